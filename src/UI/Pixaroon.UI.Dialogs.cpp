#include "Pixaroon.UI.Dialogs.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.MessageForm.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>

namespace {

TDialogForms GDialogForms;

} // namespace

void InstallDialogForms()
{
    if (!GetDialogService())
        SetDialogService(&GDialogForms);
}

void CenterDialog(QWidget* ADialog, QWidget* AOwner)
{
    const QRect area = AOwner ? AOwner->window()->frameGeometry() : WorkAreaUnderPointer();
    ADialog->move(CenterBoxIn(area, ADialog->size()));
}

TMessageForm* PrepareMessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement)
{
    TMessageForm* f = CreateForm<TMessageForm>(AOwner);
    if (APlacement == TDlgPlacement::Centred)
        CenterDialog(f, AOwner);
    f->lblMessage->setText(AText);
    return f;
}

void TDialogForms::MessageBox(const QString& AText, QWidget* AOwner, TDlgPlacement APlacement)
{
    PrepareMessageBox(AText, AOwner, APlacement)->ShowModal();
}

TConfirmForm* PrepareConfirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner)
{
    TConfirmForm* f = CreateForm<TConfirmForm>(AOwner);
    CenterDialog(f, AOwner);
    f->btnOk->SetText(AOkText);
    f->btnCancel->SetText(ACancelText);
    f->btnOk->setFocus();
    f->lblMessage->setText(AText);
    if (AText.contains(QLatin1String("\r\n"))) {
        // Grows downward from its centred place by one text height.
        f->resize(f->width(), int(f->height() + QFontMetrics(f->lblMessage->font()).height()));
    }
    return f;
}

bool TDialogForms::Confirm(const QString& AText, const QString& AOkText, const QString& ACancelText, QWidget* AOwner)
{
    const int result = PrepareConfirm(AText, AOkText, ACancelText, AOwner)->ShowModal();
    return result == mrOk || result == mrYes;
}

int TDialogForms::ConfirmBigImage()
{
    TConfirmBigImageForm* f = CreateForm<TConfirmBigImageForm>(nullptr);
    // Centred on the whole display under the pointer, not on its work area.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect r = screen->geometry();
        f->move(r.left() + (r.width() - f->width()) / 2, r.top() + (r.height() - f->height()) / 2);
    }
    return f->ShowModal();
}
