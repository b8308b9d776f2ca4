#include "Pixaroon.UI.MessageForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Utils.Logger.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

TBitBtn* DialogButton(QWidget* AParent, const char* AName, int W, int H, qreal AFontSize)
{
    auto* b = new TBitBtn(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFixedSize(W, H);
    QFont f = b->font();
    f.setPointSizeF(AFontSize);
    b->setFont(f);
    return b;
}

template <class F>
void Guarded(QWidget* AForm, const char* AContext, F AProc)
{
    try {
        AProc();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" %s in window %s"),
                       {QString::fromLatin1(AContext), QString::fromLatin1(AForm->metaObject()->className())});
    }
}

} // namespace

// ---------------------------------------------------------------- TMessageForm

TMessageForm::TMessageForm(QWidget* AOwner) : TCustomDlgForm2(AOwner, 22)
{
    imgLogo->hide();
    auto* message = new QWidget(pnlBG);
    auto* ml = new QVBoxLayout(message);
    ml->setContentsMargins(30, 20, 30, 30);
    lblMessage = new QLabel(message);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setProperty("styleLookup", QStringLiteral("messagestyle"));
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    lblMessage->setWordWrap(true);
    lblMessage->setTextFormat(Qt::PlainText);
    QFont f = lblMessage->font();
    f.setPointSizeF(14);
    lblMessage->setFont(f);
    ml->addWidget(lblMessage);
    FBodyLayout->addWidget(message, 1);

    pnlBottom = new TStyledPanel(pnlBG, QStringLiteral("panelbottomstyle"));
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(63);
    FBodyLayout->addWidget(pnlBottom);
    auto* bl = new QHBoxLayout(pnlBottom);
    loButtons = new QWidget(pnlBottom);
    loButtons->setObjectName(QStringLiteral("loButtons"));
    bl->addStretch(1);
    bl->addWidget(loButtons);
    bl->addStretch(1);
    FButtonsLayout = new QHBoxLayout(loButtons);
    FButtonsLayout->setContentsMargins(0, 0, 0, 0);
    btnOk = DialogButton(loButtons, "btnOk", 90, 30, 14);
    btnOk->SetText(QStringLiteral("ОК")); // the stored caption: two Cyrillic capitals
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    FButtonsLayout->addWidget(btnOk);
    connect(btnOk, &QAbstractButton::clicked, this, [this] { Guarded(this, "TMessageForm.btnOkClick", [this] { btnOkClick(btnOk); }); });
}

void TMessageForm::AfterConstruction()
{
    TCustomDlgForm2::AfterConstruction();
    resize(400, 220);
}

void TMessageForm::showEvent(QShowEvent* AEvent)
{
    TCustomDlgForm2::showEvent(AEvent);
    btnOk->setFocus();
}

void TMessageForm::btnOkClick(QObject*)
{
    DoOk();
}

void TMessageForm::DoOk()
{
    close();
}

// ---------------------------------------------------------------- TConfirmForm

TConfirmForm::TConfirmForm(QWidget* AOwner) : TMessageForm(AOwner)
{
    btnOk->setFixedSize(105, 30);
    QFont f = btnOk->font();
    f.setPointSizeF(13);
    btnOk->setFont(f);
    btnCancel = DialogButton(loButtons, "btnCancel", 105, 30, 13);
    btnCancel->SetText(QStringLiteral("Cancel"));
    btnCancel->setAutoDefault(false);
    FButtonsLayout->addWidget(btnCancel);
    QFont mf(QStringLiteral("Arial"));
    mf.setPointSizeF(20);
    lblMessage->setFont(mf);
    lblMessage->setWordWrap(false);
    lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    connect(btnCancel, &QAbstractButton::clicked, this,
            [this] { Guarded(this, "TConfirmForm.btnCancelClick", [this] { btnCancelClick(btnCancel); }); });
}

void TConfirmForm::AfterConstruction()
{
    TMessageForm::AfterConstruction();
    resize(415, 200);
    btnOk->setFocus();
}

void TConfirmForm::DoOk()
{
    SetModalResult(mrYes);
}

void TConfirmForm::DoCancel()
{
    SetModalResult(mrNo);
}

void TConfirmForm::btnCancelClick(QObject*)
{
    DoCancel();
}

// ---------------------------------------------------------------- TConfirmBigImageForm

TConfirmBigImageForm::TConfirmBigImageForm(QWidget* AOwner) : TConfirmForm(AOwner)
{
    btnNo = DialogButton(loButtons, "btnNo", 95, 30, 13);
    btnNo->setAutoDefault(false);
    // Yes, No, Cancel.
    FButtonsLayout->removeWidget(btnCancel);
    FButtonsLayout->addWidget(btnNo);
    FButtonsLayout->addWidget(btnCancel);
    btnOk->setFixedSize(95, 30);
    btnCancel->setFixedSize(95, 30);
    QFont f = lblMessage->font();
    f.setPointSizeF(13);
    lblMessage->setFont(f);
    lblMessage->setWordWrap(true);
    connect(btnNo, &QAbstractButton::clicked, this,
            [this] { Guarded(this, "TConfirmBigImageForm.btnNoClick", [this] { btnNoClick(btnNo); }); });
}

void TConfirmBigImageForm::AfterConstruction()
{
    TConfirmForm::AfterConstruction();
    resize(405, 228);
    btnOk->setFocus();
}

void TConfirmBigImageForm::Localize()
{
    TCustomDlgForm2::Localize(); // the base's hint reset (the message box itself skips it)
    lblMessage->setText(::Localize(376));
    btnOk->SetText(::Localize(41));
    btnNo->SetText(::Localize(48));
    btnCancel->SetText(::Localize(36));
}

void TConfirmBigImageForm::DoCancel()
{
    SetModalResult(mrCancel);
}

void TConfirmBigImageForm::btnNoClick(QObject*)
{
    SetModalResult(mrNo);
}
