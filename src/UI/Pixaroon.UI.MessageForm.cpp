/*
 * Builds a family of small dialog boxes: a plain message, a question based on it, and two
 * specialised questions based on that one. Each constructor creates the widgets, and
 * AfterConstruction sets the size once the base class has set its own. A click on OK or Cancel
 * passes through Guarded to a click method and on to the virtual DoOk or DoCancel, where a derived
 * box decides the outcome. Text given to SetMessage is stored unchanged, prepared for the label by
 * BreakableText and measured by FitToText, which grows the window.
 */
#include "Pixaroon.UI.MessageForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Utils.Logger.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The size is fixed, so a layout can place the button but not stretch it. AParent owns it;
// caption, default state and click handler are left to the caller.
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

// Logs a std::exception that leaves a click handler, so that it does not travel on through Qt's
// event dispatch. metaObject() is virtual, so the log names the real class of the window even when
// AContext names the base class whose handler ran.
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
    // Plain text keeps characters such as < and & literal; automatic detection could take them for
    // markup.
    lblMessage->setTextFormat(Qt::PlainText);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = lblMessage->font();
    f.setPointSizeF(14);
    lblMessage->setFont(f);
    ml->addWidget(lblMessage);
    // With the stretch of 1 the message takes all the height that the fixed bottom bar leaves.
    // FitToText relies on this when it counts each pixel added to the window as added to the
    // label.
    FBodyLayout->addWidget(message, 1);

    pnlBottom = new TStyledPanel(pnlBG, QStringLiteral("panelbottomstyle"));
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFixedHeight(63);
    FBodyLayout->addWidget(pnlBottom);
    auto* bl = new QHBoxLayout(pnlBottom);
    loButtons = new QWidget(pnlBottom);
    loButtons->setObjectName(QStringLiteral("loButtons"));
    // This stretch and its twin after loButtons share the spare width equally, which keeps the
    // buttons centred however many a derived box adds.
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
    // btnOkClick leads to the virtual DoOk, looked up at the click and not here in the
    // constructor, so the override of a derived box is the one that runs.
    connect(btnOk, &QAbstractButton::clicked, this, [this] { Guarded(this, "TMessageForm.btnOkClick", [this] { btnOkClick(btnOk); }); });
}

// Derived boxes call this first and then resize again, so the last size in the chain wins: a
// TConfirmForm goes from 400x220 to 415x200.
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

namespace {

// Neither character has a visible width. The first allows a line break where it stands, the second
// forbids one. They are in the label's text, so keyPressEvent has to take them out of anything it
// copies.
constexpr QChar ZeroWidthSpace(0x200B);
constexpr QChar WordJoiner(0x2060);

} // namespace

// Works word by word. In a word of more than 24 characters a break is allowed after each
// separator, or after 30 characters without one: 70 plain letters may break after the 30th and the
// 60th. Shorter words get no break places, only the joiners after their opening marks.
QString BreakableText(const QString& AText)
{
    constexpr int LongWord = 24, Chunk = 30;
    const QString separators = QStringLiteral("/\\_-.:?&=,");
    QString out;
    out.reserve(AText.size() + AText.size() / 8);
    int i = 0;
    while (i < AText.size()) {
        // White space is copied as it is, so the line ends of the message survive.
        if (AText.at(i).isSpace()) {
            out += AText.at(i++);
            continue;
        }
        int end = i;
        while (end < AText.size() && !AText.at(end).isSpace())
            ++end;
        const bool longWord = end - i > LongWord;
        // The word's opening marks (a quote, the root "/") stay with its first name: the line
        // breaker would otherwise end a line with "/ and carry the whole path to the next.
        bool head = true;
        for (int run = 1; i < end; ++i, ++run) {
            const QChar c = AText.at(i);
            out += c;
            // True until the first letter or digit of the word. In "/home the quote and the slash
            // are each followed by a joiner, and from the h on the rule for long words applies.
            head = head && !c.isLetterOrNumber();
            // After the last character comes white space or the end of the text, so no mark is
            // needed there.
            if (i + 1 >= end)
                continue;
            if (head) {
                out += WordJoiner;
            } else if (longWord && (separators.contains(c) || run >= Chunk)) {
                out += ZeroWidthSpace;
                // The loop's ++run makes this 1 for the next character, so run counts the
                // characters since the last break place.
                run = 0;
            }
        }
    }
    return out;
}

// FMessage keeps the text with its own line ends for GetMessage and for copying, while the label
// gets a prepared copy. The label must have its text before FitToText, which measures it.
void TMessageForm::SetMessage(const QString& AText)
{
    FMessage = AText;
    QString shown = AText;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lblMessage->setText(BreakableText(shown));
    FitToText();
}

namespace {

// Lays out every widget of the window now, top down, even while it is hidden (Qt would do the
// inner layouts only when the window shows).
void LayOutNow(QWidget* AWidget)
{
    // The cached sizes are dropped first, because the layout could otherwise answer with those of
    // the previous text. A parent goes before its children, as its layout gives them the
    // rectangles they divide further.
    if (QLayout* l = AWidget->layout()) {
        l->invalidate();
        l->activate();
    }
    for (QWidget* c : AWidget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow())
            LayOutNow(c);
}

} // namespace

// Compares the height the text needs with the height the label has now. If the label has 80
// pixels, the text needs 140 at the chosen width and the window is 220 high, the new height is 220
// + 140 - 80 = 280. A box whose text fits keeps its height, so a short text does not shrink it,
// except to the work area.
void TMessageForm::FitToText()
{
    // The style can change the label's font, so it has to be applied before anything is measured.
    ensurePolished();
    LayOutNow(this);
    QScreen* s = QGuiApplication::screenAt(geometry().center());
    if (!s)
        s = QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    // The label takes every pixel the box gains in either direction; what the box gives it now is
    // its designed room.
    const int given = lblMessage->height();
    auto need = [this](int AWidth) { return lblMessage->heightForWidth(lblMessage->width() + AWidth - width()); };
    // A line the box was made for fits even where the label asks for its font's few pixels of leading.
    const int slack = QFontMetrics(lblMessage->font()).lineSpacing() / 2;
    auto fits = [&](int AWidth) { return need(AWidth) <= given + slack; };
    // At most three fifths of the work area and at most 760, but not less than the present width:
    // a work area 1920 wide gives 1152 and so 760, one 1000 wide gives 600.
    const int maxWidth = std::max(width(), std::min(area.width() * 3 / 5, 760));
    int w = width();
    // Wider only while that still saves lines; then taller.
    const int leastHeight = need(maxWidth);
    // Grows in steps of 40, from 400 to 440, 480 and so on, and stops at the limit, when the text
    // fits, or when it is already as low as it would be at the full width.
    while (w < maxWidth && !fits(w) && need(w) > leastHeight)
        w = std::min(maxWidth, w + 40);
    const int h = std::min(fits(w) ? height() : height() + need(w) - given, area.height());
    w = std::min(w, area.width());
    // A box that already fits is not moved either.
    if (w == width() && h == height())
        return;
    // Read before the resize, which keeps the top left corner and would shift the centre.
    const QPoint centre = geometry().center();
    resize(w, h);
    QRect r(QPoint(centre.x() - w / 2, centre.y() - h / 2), QSize(w, h));
    // QRect::right() is the last pixel inside, hence the + 1. The max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - w)));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - h)));
    move(r.topLeft());
}

// Copies the selected part, or the whole message when nothing is selected. Boxes that write to the
// label without SetMessage leave FMessage empty, and for them the label's own text is taken.
void TMessageForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->matches(QKeySequence::Copy)) {
        QString text = lblMessage->hasSelectedText() ? lblMessage->selectedText() : FMessage;
        if (text.isEmpty())
            text = lblMessage->text();
        text.remove(ZeroWidthSpace).remove(WordJoiner);
        if (QClipboard* c = QGuiApplication::clipboard())
            c->setText(text);
        return;
    }
    TCustomDlgForm2::keyPressEvent(AEvent);
}

void TMessageForm::btnOkClick(QObject*)
{
    DoOk();
}

// Only closes the box and sets no result here; the derived boxes replace this with a modal result
// of their own.
void TMessageForm::DoOk()
{
    close();
}

// ---------------------------------------------------------------- TConfirmForm

TConfirmForm::TConfirmForm(QWidget* AOwner) : TMessageForm(AOwner)
{
    // The base class made this button 90 wide at 14 points; it is changed to match the Cancel
    // button created next.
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

// In a box with two buttons, Cancel is the answer No. TConfirmBigImageForm has a separate No
// button and overrides this to report mrCancel.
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
    // removeWidget took Cancel out of the layout only; it is still a child of loButtons, so adding
    // it again after No puts it last.
    FButtonsLayout->addWidget(btnNo);
    FButtonsLayout->addWidget(btnCancel);
    btnOk->setFixedSize(95, 30);
    btnCancel->setFixedSize(95, 30);
    QFont f = lblMessage->font();
    f.setPointSizeF(13);
    lblMessage->setFont(f);
    lblMessage->setWordWrap(true);
    // Three or four lines of question between the bars: narrower margins than a plain message,
    // still clear of the title bar; a longer translation grows the box.
    lblMessage->parentWidget()->layout()->setContentsMargins(20, 14, 20, 6);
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
    // The :: is needed because the member Localize() hides the global function. The label is
    // written directly, so FMessage stays as it was.
    lblMessage->setText(::Localize(txtConfirmBigImage));
    btnOk->SetText(::Localize(txtYes));
    btnNo->SetText(::Localize(txtNo));
    btnCancel->SetText(::Localize(txtCancel));
}

void TConfirmBigImageForm::DoCancel()
{
    SetModalResult(mrCancel);
}

void TConfirmBigImageForm::btnNoClick(QObject*)
{
    SetModalResult(mrNo);
}

// ---------------------------------------------------------------- TAnonymAlertForm

TAnonymAlertForm::TAnonymAlertForm(QWidget* AOwner) : TConfirmForm(AOwner)
{
    QFont mf = lblMessage->font();
    mf.setPointSizeF(15);
    lblMessage->setFont(mf);
    lblMessage->setWordWrap(true);
    // The list of advantages needs the room a plain message keeps below its text.
    lblMessage->parentWidget()->layout()->setContentsMargins(30, 12, 30, 4);

    // The advantages of an account, between the message and the buttons.
    Layout1 = new QWidget(pnlBG);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    auto* l1 = new QVBoxLayout(Layout1);
    l1->setContentsMargins(40, 0, 40, 10);
    lblRegisterFor = new QLabel(Layout1);
    lblRegisterFor->setObjectName(QStringLiteral("lblRegisterFor"));
    lblRegisterFor->setTextFormat(Qt::PlainText);
    QFont bf = lblRegisterFor->font();
    bf.setBold(true);
    lblRegisterFor->setFont(bf);
    l1->addWidget(lblRegisterFor);
    Layout2 = new QWidget(Layout1);
    Layout2->setObjectName(QStringLiteral("Layout2"));
    auto* l2 = new QVBoxLayout(Layout2);
    l2->setContentsMargins(16, 0, 0, 0);
    // Addresses of the member pointers, so that the loop can create each label and store it in its
    // own member.
    QLabel** lines[] = {&lblRegisterFor1, &lblRegisterFor2, &lblRegisterFor3, &lblRegisterFor4, &lblRegisterFor5};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(Layout2);
        l->setObjectName(QStringLiteral("lblRegisterFor%1").arg(i + 1));
        l->setTextFormat(Qt::PlainText);
        l2->addWidget(l);
        *lines[i] = l;
    }
    l1->addWidget(Layout2);
    chkDontShow = new QCheckBox(Layout1);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    l1->addWidget(chkDontShow);
    // Inserted before the bottom bar, so the buttons stay last. Without a stretch of its own the
    // list leaves the spare height to the message.
    FBodyLayout->insertWidget(FBodyLayout->indexOf(pnlBottom), Layout1);
}

// Saves the choice however the box was closed: a ticked box stores false. The check box is still
// alive here, as child widgets are deleted later by the QWidget destructor. An exception must not
// leave a destructor, hence the catch.
TAnonymAlertForm::~TAnonymAlertForm()
{
    try {
        if (TRef<IConfig> cfg = PXNConfig.get())
            cfg->SetShowAnonymAlert(!chkDontShow->isChecked());
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TAnonymAlertForm.BeforeDestruction "));
    }
}

void TAnonymAlertForm::AfterConstruction()
{
    TConfirmForm::AfterConstruction();
    resize(490, 365);
    btnOk->setFocus();
}

// OK becomes sign up and Cancel becomes sign in. Each button is as wide as its caption plus 24,
// but at least 105: a caption of 70 pixels gives 105, one of 100 gives 124.
void TAnonymAlertForm::Localize()
{
    TCustomDlgForm2::Localize();
    btnOk->SetText(::Localize(txtSignUp));
    btnCancel->SetText(::Localize(txtSignIn));
    // The box has room for captions longer than the two English words.
    for (TBitBtn* b : {btnOk, btnCancel})
        b->setFixedWidth(std::max(105, QFontMetrics(b->font()).horizontalAdvance(b->text()) + 24));
    lblMessage->setText(::Localize(txtAnonymMessage));
    lblRegisterFor->setText(::Localize(txtRegisterFor));
    // Must keep the same order as lines below, since one index serves both.
    const int ids[] = {txtRegisterFor1, txtRegisterFor2, txtRegisterFor3, txtRegisterFor4, txtRegisterFor5};
    QLabel* lines[] = {lblRegisterFor1, lblRegisterFor2, lblRegisterFor3, lblRegisterFor4, lblRegisterFor5};
    for (int i = 0; i < 5; ++i)
        lines[i]->setText(::Localize(ids[i]));
    chkDontShow->setText(::Localize(txtDontShowUntilRestart));
}

// The address already has a query part, so the partner parameter is joined with &, and only when
// the partner code is not empty.
QString TAnonymAlertForm::SignUpURL()
{
    QString url = QStringLiteral("https://") + ServiceHost() + QStringLiteral("/signup.html?pro=1");
    if (TRef<IConfig> cfg = PXNConfig.get()) {
        if (!cfg->GetPartnerCode().isEmpty())
            url += QLatin1Char('&') + cfg->GetPartnerCodeParam();
    }
    return url;
}

// Ends with mrOk, not the mrYes of the base class, whether or not a platform service was there to
// open the page.
void TAnonymAlertForm::DoOk()
{
    if (TRef<IPXNAppService> app = PlatformService<IPXNAppService>())
        app->OpenURL(SignUpURL());
    SetModalResult(mrOk);
}

// Sign in happens in the configuration window: an open one is brought to the front, otherwise a
// new one is created. The box reports mrCancel after that.
void TAnonymAlertForm::DoCancel()
{
    if (IConfigForm* form = ConfigForm.get()) {
        QWidget* w = form->GetWidget();
        w->show();
        w->raise();
        w->activateWindow();
    } else if (PXNForms.CreateConfigForm) {
        if (IConfigForm* created = PXNForms.CreateConfigForm()) {
            // Registered before it is shown, so a later request finds this window instead of
            // creating another.
            ConfigForm.set(created);
            created->GetWidget()->show();
        }
    }
    SetModalResult(mrCancel);
}
