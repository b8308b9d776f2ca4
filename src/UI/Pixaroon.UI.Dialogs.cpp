#include "Pixaroon.UI.Dialogs.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.MessageForm.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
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

QString TDialogForms::OpenFileName(const QString& AFilter)
{
    return QFileDialog::getOpenFileName(nullptr, QString(), QString(), AFilter);
}

QStringList TDialogForms::OpenFileNames()
{
    return QFileDialog::getOpenFileNames(nullptr);
}

void TDialogForms::ShowError(const QString& AText)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Pixaroon"), AText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

QPoint CenterBoxIn(const QRect& AArea, const QSize& ABoxSize)
{
    // C++ integer division drops the remainder toward zero, as the placement wants.
    return QPoint(AArea.left() + (AArea.width() - ABoxSize.width()) / 2,
                  AArea.top() + (AArea.height() - ABoxSize.height()) / 2);
}

QRect WorkAreaUnderPointer()
{
    QScreen* s = QGuiApplication::screenAt(QCursor::pos());
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}
