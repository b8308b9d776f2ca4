#pragma once
// The message and confirmation boxes the windows show. The routines hand the box to the
// installed dialog service (Pixaroon.Intf.Dialogs.h): the windows layer installs the real boxes
// (InstallDialogForms), tests install a recorder, so nothing ever waits on a modal box in a test.
// Main thread only; the routines return when the box is closed.

#include "Intf.Base.h"
#include "Pixaroon.Intf.Dialogs.h"
#include "Utils.SysUtils.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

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
