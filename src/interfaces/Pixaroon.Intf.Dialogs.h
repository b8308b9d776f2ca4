#pragma once
// The seam between the layers below the windows and the boxes the windows layer shows. The
// windows layer installs the real boxes at start-up (InstallDialogForms), tests install a
// recorder; the logic and the editor controls reach the boxes only through GetDialogService().
// The dialog routines of the windows layer (Pixaroon.Utils.Dialogs) go through it too.
// Main thread only.

#include "Pixaroon.Intf.Forms.h"

#include <QString>
#include <QStringList>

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

// Installs a service (not owned) and answers the previous one; nullptr uninstalls. The service
// is held by the application context.
inline IPXNDialogService* SetDialogService(IPXNDialogService* AService)
{
    return AppContext().Forms().DialogService.exchange(AService);
}

inline IPXNDialogService* GetDialogService() { return AppContext().Forms().DialogService.load(); }
