#pragma once
// The real boxes behind the dialog routines (Pixaroon.Utils.Dialogs): message and confirmation
// windows, placed on their owner or in the work area under the pointer and shown modally.

#include "Pixaroon.Utils.Dialogs.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class TDialogForms : public IPXNDialogService {
public:
    void MessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement) override;
    bool Confirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner) override;
    int ConfirmBigImage() override;
    QString OpenFileName(const QString& AFilter) override;
    QStringList OpenFileNames() override;
    void ShowError(const QString& AText) override;
};

class TMessageForm;
class TConfirmForm;

// The boxes made, placed and filled, not yet shown (ShowModal shows them).
TMessageForm* PrepareMessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement);
TConfirmForm* PrepareConfirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner);

// Installs the real boxes as the dialog service (once; a service already installed stays).
void InstallDialogForms();

// Top-left corner of a box of ABoxSize centred in AArea (whole points, halves toward zero).
QPoint CenterBoxIn(const QRect& AArea, const QSize& ABoxSize);
// The work area of the display that holds the pointer.
QRect WorkAreaUnderPointer();

class QFileDialog;

// What a file dialog is for: its first folder follows from it.
enum class TFileKind { Picture, Video, Other };
// The first folder of a file dialog: ARemembered while it exists, else the user's pictures or
// videos folder (XDG user folders), else the home folder; never the working folder.
QString FirstDialogFolder(const QString& ARemembered, TFileKind AKind);
// The desktop's own file chooser where the platform theme offers one; else Qt's dialog with
// room for its columns and types told by names only (reading a special file, a FIFO or a file
// under /proc, for its type could block the program).
void PrepareFileDialog(QFileDialog& ADialog);
// An existing file chosen by the user; an empty answer when the dialog was cancelled.
QString AskOpenFileName(QWidget* AParent, const QString& AFilter, TFileKind AKind);
// The save dialog of the editors; an empty answer when it was cancelled.
QString AskSaveFileName(QWidget* AParent, const QString& AFolder, const QString& AFileName, const QString& AFilter,
                        int AFilterIndex, const QString& ADefaultSuffix, TFileKind AKind);

// Moves a window of its current size to the centre of AOwner, or of the work area under the
// pointer when AOwner is nullptr.
void CenterDialog(QWidget* ADialog, QWidget* AOwner);
