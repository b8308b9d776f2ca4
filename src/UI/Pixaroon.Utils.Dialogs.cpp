/*
 * Free functions that let any code show messages, ask questions or pick files without knowing the
 * windows layer. Each call fetches the current dialog service and forwards to it; without one, the
 * function falls back to a log entry or a neutral answer, so callers need no test of their own.
 * The message box variants all end in DoMessage and differ in formatting, owner and placement.
 */
#include "Pixaroon.Utils.Dialogs.h"

#include "Utils.Logger.h"


namespace {

// A format that does not fit its arguments must not cost the user the message: the raw format text
// is shown instead. Other exceptions pass through.
QString FormatOrAsIs(const QString& AFormat, const std::vector<TVarRec>& AArgs)
{
    try {
        return Format(AFormat, AArgs);
    } catch (const EConvertError&) {
        return AFormat;
    }
}

void DoMessage(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement)
{
    if (IPXNDialogService* s = GetDialogService()) {
        s->MessageBox(AText, AOwner, APlacement);
        return;
    }
    // No windows layer: the text goes to the log instead of a box.
    GTLog(QStringLiteral("Message box without a dialog service: %s"), {AText});
}

} // namespace

void ShowMessageBox(const QString& AText)
{
    DoMessage(AText, nullptr, TDlgPlacement::Centred);
}

void ShowMessageBox(const QString& AText, QWidget* AOwner)
{
    DoMessage(AText, AOwner, TDlgPlacement::Centred);
}

void ShowMessageBoxFmt(const QString& AFormat, TVarRecs AArgs)
{
    ShowMessageBox(FormatOrAsIs(AFormat, std::vector<TVarRec>(AArgs)));
}

void ShowMessageBoxFmt(const QString& AFormat, TVarRecs AArgs, QWidget* AOwner)
{
    ShowMessageBox(FormatOrAsIs(AFormat, std::vector<TVarRec>(AArgs)), AOwner);
}

void ShowMessageBoxFmt(const QString& AFormat, const std::vector<TVarRec>& AArgs, QWidget* AOwner)
{
    ShowMessageBox(FormatOrAsIs(AFormat, AArgs), AOwner);
}

// Differs from ShowMessageBox only in asking for the Stored placement instead of Centred.
void ShowPlainMessageBox(const QString& AText)
{
    DoMessage(AText, nullptr, TDlgPlacement::Stored);
}

int ShowConfirmBigImage()
{
    if (IPXNDialogService* s = GetDialogService())
        return s->ConfirmBigImage();
    GTLog(QStringLiteral("Big image question without a dialog service"));
    // The fixed answer when nobody can be asked.
    return 2;
}

bool ShowConfirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner)
{
    if (IPXNDialogService* s = GetDialogService())
        return s->Confirm(AText, AOkText, ACancelText, AOwner);
    GTLog(QStringLiteral("Confirmation without a dialog service: %s"), {AText});
    // No service counts as a refusal, so an action that needs consent does not go ahead unasked.
    return false;
}

QString PromptOpenFileName(const QString& AFilter)
{
    IPXNDialogService* s = GetDialogService();
    // Without a service the result is empty, so callers must be ready for an empty name.
    return s ? s->OpenFileName(AFilter) : QString();
}

QStringList PromptOpenFileNames()
{
    IPXNDialogService* s = GetDialogService();
    return s ? s->OpenFileNames() : QStringList();
}

void ShowErrorBox(const QString& AText)
{
    if (IPXNDialogService* s = GetDialogService())
        s->ShowError(AText);
}
