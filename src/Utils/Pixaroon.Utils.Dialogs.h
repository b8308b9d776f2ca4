#pragma once
// The message and confirmation boxes every part of the program shows. The routines hand the
// box to the installed dialog service: the windows layer installs the real boxes
// (InstallDialogForms), tests install a recorder, so nothing ever waits on a modal box in a test.
// Main thread only; the routines return when the box is closed.

#include "Intf.Base.h"
#include "Utils.SysUtils.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

// How a message box is placed.
enum class TDlgPlacement {
    Centred,  // on the owner, or in the work area under the pointer when there is none
    Stored,   // the box's own stored placement
};

struct IPXNDialogService {
    virtual ~IPXNDialogService() = default;
    // AOwner may be nullptr (the application).
    virtual void MessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement) = 0;
    // True for OK (or Yes).
    virtual bool Confirm(const QString& AText, const QString& AOkText, const QString& ACancelText,
                         QWidget* AOwner) = 0;
    // The question asked before a picture larger than the edited one is pasted, placed in the
    // middle of the display under the pointer: 6 Yes (grow the canvas), 7 No, 2 Cancel.
    virtual int ConfirmBigImage() { return 2; }
    // The file the user picks to open, "" when none (AFilter: "Name (*.ext);;..."). Without
    // windows nobody picks anything.
    virtual QString OpenFileName(const QString& AFilter) { (void)AFilter; return QString(); }
    virtual QStringList OpenFileNames() { return {}; }
    // An error that reached a platform entry, shown without waiting for the user.
    virtual void ShowError(const QString& AText) { (void)AText; }
};

// Installs a service (not owned) and answers the previous one; nullptr uninstalls.
IPXNDialogService* SetDialogService(IPXNDialogService* AService);
IPXNDialogService* GetDialogService();

void ShowMessageBox(const QString& AText);
void ShowMessageBox(const QString& AText, QWidget* AOwner);
// The format is filled by Format; a format that does not fit its arguments is shown as it is.
void ShowMessageBoxFmt(const QString& AFormat, TVarRecs AArgs);
void ShowMessageBoxFmt(const QString& AFormat, TVarRecs AArgs, QWidget* AOwner);
void ShowMessageBoxFmt(const QString& AFormat, const std::vector<TVarRec>& AArgs, QWidget* AOwner = nullptr);
void ShowPlainMessageBox(const QString& AText);
bool ShowConfirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner);
// 6 Yes, 7 No, 2 Cancel (also when no dialog service is installed).
int ShowConfirmBigImage();

// The file dialogs and the error box of the platform entries, through the same service.
QString PromptOpenFileName(const QString& AFilter);
QStringList PromptOpenFileNames();
void ShowErrorBox(const QString& AText);
