/*
 * Builds and drives the picture editing window: buttons, panels and keys all act on one editor
 * control, which works on FEditImage through a pointer. The constructor creates the widgets,
 * AfterConstruction fills them, and DoFirstShow sizes the window from the picture, so SetEditImage
 * has to come before the first show. Input arrives by two routes, eventFilter for the watched
 * children and the key and mouse overrides for the rest, and both share HandleWindowKey and
 * ToolClick. Handlers that change the tool or the history call UpdateTools after the change, so
 * that it sees the new state.
 */
#include "Pixaroon.UI.EditImageForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Editors.Keys.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.ToolGlyphs.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.UI.HintManager.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The result can be empty, so callers test it before using it.
TRef<IConfig> Cfg() { return PXNConfig.get(); }

} // namespace

TEditImageForm::TEditImageForm(QWidget* AOwner) : TCustomEditForm(AOwner)
{
    setObjectName(QStringLiteral("EditImageForm"));
    // With one worker thread the queued jobs run one at a time and never overlap.
    FSaveThread.setMaxThreadCount(1);
    // The editor has to exist before the builders below run, because BuildToolBar hands it to the
    // colour panel.
    FEditor = new TImageEditor(pnlBody);
    FEditor->setObjectName(QStringLiteral("FEditor"));
    FEditor->setFocusPolicy(Qt::StrongFocus);
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(FEditor);
    FEditor->SetBitmapPointer(&FEditImage);
    FEditor->installEventFilter(this);
    BuildToolBar();
    BuildBottomBar();
    BuildResizeCallout();
    BuildIntro();
    FCanCloseTimer.setSingleShot(true);
    // 600000 ms / 60000 = 10 minutes. The timer is single-shot, so one start gives one timeout.
    FCanCloseTimer.setInterval(600000);
    connect(&FCanCloseTimer, &QTimer::timeout, this, [this] { CanCloseTimer(); });

    FEditor->OnScale = [this](TImageEditor*) {
        // The zoom is a factor, not a percentage: 0.666 is shown as 67%.
        btnScale->SetText(QString::number(std::lround(FEditor->GetZoom() * 100)) + QLatin1Char('%'));
    };
    FEditor->OnText = [this](TImageEditor*, TGraphicObj* AObject, QString& AText) {
        // AText is a reference to the caller's string, so clearing it changes what the editor gets
        // back. This happens for balloons only; other objects keep their text, and AObject may be
        // null.
        if (AObject && AObject->GraphicType() == TGraphic::gtTextBalloon)
            AText.clear();
        UpdateTools();
        UpdateImageInfo();
    };
    FEditor->OnObjectListChange = [this](TImageEditor*) { UpdateTools(); };
}

TEditImageForm::~TEditImageForm()
{
    // Virtual calls in a destructor stop at this class, so this version runs while its members and
    // child widgets still exist.
    BeforeDestruction();
}

void TEditImageForm::BeforeDestruction()
{
    // No measurement reaches a window on its way out.
    FSaveThread.clear();
    // The jobs that had not started were dropped first, so this waits for the running one at most
    // and not for the whole queue. The base class must not start its own teardown before the
    // worker is idle.
    FSaveThread.waitForDone();
    TCustomEditForm::BeforeDestruction();
}

void TEditImageForm::BuildToolBar()
{
    loTools = new QWidget(pnlTop);
    loTools->setObjectName(QStringLiteral("loTools"));
    loTools->resize(669, 55);
    // The order has to match ToolDefs, because the loop pairs buttons and definitions by position
    // alone. A new tool needs an entry at the same place in both; otherwise buttons get each
    // other's names and glyphs, or the index runs past the array.
    TSpeedBtn** targets[] = {&btnUndo, &btnRedo, &btnMove, &btnArrow, &btnSimpleText, &btnText, &btnNumber, &btnLine,
                           &btnRectangle, &btnEllipse, &btnMarker, &btnPen, &btnBlur, &btnCrop, &btnResize};
    int i = 0;
    for (const TToolDef& d : ToolDefs) {
        auto* b = new TSpeedBtn(loTools);
        b->setObjectName(QString::fromLatin1(d.Name));
        b->SetKind(bkCustomGlyph);
        b->SetGlyph(StrokeGlyph(QString::fromLatin1(d.Svg), QSize(34, 34), 0xFFECECEC));
        b->setGeometry(d.X, 10, 34, 34);
        *targets[i++] = b;
    }
    // Undo and redo are missing here because they are actions, not tools, and btnResize because it
    // opens a panel and has its own handler. btnMove maps to gtNone: moving draws no object.
    const std::pair<TSpeedBtn*, TGraphic> tools[] = {
        {btnMove, TGraphic::gtNone},        {btnArrow, TGraphic::gtArrow},     {btnSimpleText, TGraphic::gtText},
        {btnText, TGraphic::gtTextBalloon}, {btnNumber, TGraphic::gtNumber},   {btnLine, TGraphic::gtLine},
        {btnRectangle, TGraphic::gtRectangle}, {btnEllipse, TGraphic::gtEllipse}, {btnMarker, TGraphic::gtMarker},
        {btnPen, TGraphic::gtPen},          {btnBlur, TGraphic::gtBlur},       {btnCrop, TGraphic::gtCrop}};
    for (const auto& [b, g] : tools) {
        b->SetStaysPressed(true);
        // btnResize is not given this group name, so the code that leaves resizing releases it by
        // hand and then presses btnMove.
        b->SetGroupName(QStringLiteral("tool"));
        b->setProperty("tool", int(g));
        // The lambda needs plain variables, since a structured binding cannot be captured before
        // C++20. It copies them, because the array is gone by the time of a click.
        TSpeedBtn* button = b;
        const TGraphic tool = g;
        connect(b, &QAbstractButton::clicked, this, [this, button, tool] { ToolClick(button, tool); });
    }
    btnResize->SetStaysPressed(true);
    connect(btnResize, &QAbstractButton::clicked, this, [this] { btnResizeClick(); });
    // The picker and the resize button are reset before the history moves, and UpdateTools comes
    // last so that it reads the history after the step.
    connect(btnUndo, &QAbstractButton::clicked, this, [this] {
        CloseColorPicker();
        btnResize->SetIsPressed(false);
        FEditor->Undo();
        UpdateTools();
    });
    connect(btnRedo, &QAbstractButton::clicked, this, [this] {
        CloseColorPicker();
        btnResize->SetIsPressed(false);
        FEditor->Redo();
        UpdateTools();
    });
    btnColorPicker = new TSpeedBtn(loTools);
    btnColorPicker->setObjectName(QStringLiteral("btnColorPicker"));
    btnColorPicker->SetKind(bkCustomGlyph);
    btnColorPicker->SetStaysPressed(true);
    btnColorPicker->setGeometry(564, 10, 49, 34);
    // Opens on the press, not the click.
    btnColorPicker->installEventFilter(this);

    // The parent is pnlBG and not the tool bar: a child widget is clipped to its parent, and this
    // panel hangs below the bar.
    pnlColorPicker = new TColorPickerPanel(pnlBG, TColorPickerPolicy::ImageWindow(), EditorPickerTarget(FEditor));
    connect(pnlColorPicker, &TColorPickerPanel::closeRequested, this, [this] { CloseColorPicker(); });
    connect(pnlColorPicker, &TColorPickerPanel::changed, this, [this] {
        UpdateColorGlyphs();
        FEditor->update();
    });
}

void TEditImageForm::BuildBottomBar()
{
    auto bit = [this](const char* AName, int AX, const QString& ASvg) {
        auto* b = new TBitBtn(pnlBottom);
        b->setObjectName(QString::fromLatin1(AName));
        b->SetKind(bkCustomGlyph);
        b->SetGlyph(StrokeGlyph(ASvg, QSize(34, 34), 0xFFECECEC));
        b->setGeometry(AX, 16, 40, 40);
        return b;
    };
    btnPrint = bit("btnPrint", 540, QStringLiteral("M11 14V7h12v7M11 23H8v-9h18v9h-3M11 19h12v8H11z"));
    btnSave = bit("btnSave", 590, QStringLiteral("M8 8h15l3 3v15H8zM12 8v6h9V8M12 26v-7h10v7"));
    btnCopy = bit("btnCopy", 640, QStringLiteral("M12 12h13v14H12zM9 22V8h13"));
    connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    btnScale = new TSpeedBtn(pnlBottom);
    btnScale->setObjectName(QStringLiteral("btnScale"));
    btnScale->SetText(QStringLiteral("100%"));
    btnScale->setGeometry(8, 60, 41, 18);
    // The caption is not touched here; OnScale writes it.
    connect(btnScale, &QAbstractButton::clicked, this, [this] { FEditor->SetZoom(1); });
    lblImageFormat = new QLabel(pnlBottom);
    lblImageFormat->setObjectName(QStringLiteral("lblImageFormat"));
    lblImageFormat->setGeometry(56, 60, 40, 18);
    lblImageInfo = new QLabel(pnlBottom);
    lblImageInfo->setObjectName(QStringLiteral("lblImageInfo"));
    lblImageInfo->setGeometry(92, 60, 300, 18);
    // A QLabel has no clicked signal, so eventFilter watches for the mouse release and measures
    // the picture again.
    for (QLabel* l : {lblImageFormat, lblImageInfo}) {
        l->setStyleSheet(QStringLiteral("color: #999999; font-size: 11px;"));
        l->installEventFilter(this);
    }
    lblQuality = new QLabel(pnlSettings);
    lblQuality->setObjectName(QStringLiteral("lblQuality"));
    lblQuality->setStyleSheet(QStringLiteral("color: #333333;"));
    cmbFormat = new QComboBox(pnlSettings);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    lblQuality->setGeometry(16, 206, 185, 20);
    cmbFormat->setGeometry(16, 228, 185, 28);
    // activated is emitted for a choice by the user, not when code changes the index, so filling
    // the list does not start a measurement through this connection.
    connect(cmbFormat, QOverload<int>::of(&QComboBox::activated), this, [this] { UpdateImageInfo(); });
}

void TEditImageForm::BuildIntro()
{
    loIntro = new QWidget(pnlBG);
    loIntro->setObjectName(QStringLiteral("loIntro"));
    loIntro->setStyleSheet(QStringLiteral("QLabel { color: #ECECEC; }"));
    auto* v = new QVBoxLayout(loIntro);
    v->addStretch(1);
    auto* tip = new QLabel(loIntro);
    tip->setObjectName(QStringLiteral("imgIntroTC"));
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    tip->setStyleSheet(QStringLiteral("font-size: 18px;"));
    v->addWidget(tip);
    lblIntroTime = new QLabel(loIntro);
    lblIntroTime->setObjectName(QStringLiteral("lblIntroTime"));
    lblIntroTime->setAlignment(Qt::AlignCenter);
    lblIntroTime->setStyleSheet(QStringLiteral("color: #999999; font-size: 13px; text-decoration: underline;"));
    v->addWidget(lblIntroTime);
    v->addStretch(1);
    // A press that a label inside ignores travels up to loIntro, so one filter serves the whole
    // tip.
    loIntro->installEventFilter(this);
    loIntro->hide();
}

void TEditImageForm::AfterConstruction()
{
    TCustomEditForm::AfterConstruction();
    UpdateColorGlyphs();
    // Siblings stack in the order of their creation, and loIntro was made after the colour panel.
    // Raising lifts the panels above it again.
    pnlColorPicker->raise();
    pnlResize->raise();
    FillFormats();
    UpdateTools();
    edtPassword->setEnabled(false);
    FCanClose = true;
    // The grace period counts from here, not from the first show or the first edit.
    FCanCloseTimer.start();
    // Changing a window flag hides a window that is already visible, so this belongs before the
    // first show.
    if (TutorialForm)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TEditImageForm::SetCaption(const QString& ACaption) { edtCaption->setText(ACaption); }

void TEditImageForm::SetEditImage(QImage AImage)
{
    // In place when the picture is ours alone: an opaque picture's pixels (0xffRRGGBB) are
    // already premultiplied, so only its label changes.
    FEditImage = std::move(AImage);
    // The RGB32 test is what allows the relabelling. A picture with alpha needs its colours
    // multiplied: half-transparent red 0x80FF0000 has to become 0x80800000, and a new label alone
    // would leave it too bright. Such formats, and a relabelling that fails, take the real
    // conversion.
    if (FEditImage.format() != QImage::Format_RGB32 || !FEditImage.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        FEditImage.convertTo(QImage::Format_ARGB32_Premultiplied);
    // The editor holds only the address of FEditImage and cannot notice the assignment, so it has
    // to be told.
    FEditor->BitmapChanged();
    UpdateImageInfo();
}

// ---------------------------------------------------------------- texts and first show

void TEditImageForm::Localize()
{
    TCustomEditForm::Localize();
    if (!lblQuality)
        return;
    lblQuality->setText(::Localize(txtScreenshotQuality));
    edtCaption->setPlaceholderText(::Localize(txtEnterTitle));
    btnResizeOk->SetText(::Localize(txtResize));
    // The button grows with the translated text: 80 pixels of text give 80 × 1.5 + 20 = 140, and
    // in a panel 300 wide it starts at (300 - 140) / 2 = 80.
    const int w = int(QFontMetrics(btnResizeOk->font()).horizontalAdvance(btnResizeOk->text()) * 1.5 + 20);
    btnResizeOk->setGeometry((pnlResize->width() - w) / 2, 126 + pnlResize->GetCalloutLength(), w, 34);
}

void TEditImageForm::InitHints()
{
    TCustomEditForm::InitHints();
    if (!FHintManager || !btnUndo)
        return;
    auto add = [this](QWidget* W, const QString& T) { FHintManager->Add(W, T); };
    AddToolBarHints(this, add);
    add(btnCrop, ::Localize(txtCropHint));
    add(btnResize, ::Localize(txtResizeHint));
    add(edtCaption, ::Localize(txtFileCaption));
    // The shortcuts are only described here. HandleWindowKey carries them out, so a changed key
    // has to be changed in both places.
    add(btnSave, LocalizeFmt(txtSaveHint, {HotKeyToText(HotKeyControl | 'S')}));
    add(btnCopy, LocalizeFmt(txtCopyHint, {HotKeyToText(HotKeyControl | 'C')}));
    add(btnPrint, LocalizeFmt(txtPrintHint, {HotKeyToText(HotKeyControl | 'P')}));
}

void TEditImageForm::DoFirstShow()
{
    TCustomEditForm::DoFirstShow();
    const TRef<IConfig> c = Cfg();
    bool tip = c && c->GetShowEditImageTip();
    // Step 2 of the tutorial shows the tip even when the setting has turned it off.
    if (ITutorialForm* t = TutorialForm.get())
        tip = tip || t->GetStep() == 2;
    // A false value takes the closing path of ShowIntro, which also stores false. That changes
    // nothing here, because the setting was already off.
    ShowIntro(tip);
    // Sized from the picture; the common show then keeps it within 900 x 500 .. the work area.
    const QRect wa = WorkArea();
    // For an 800 wide picture on a 1920 wide work area this gives 860, placed at (1920 - 860) / 2
    // = 530 from the left. The height also makes room for the two bars.
    const int w = std::min(wa.width(), FEditImage.width() + 60);
    const int h = std::min(wa.height(), FEditImage.height() + pnlTop->height() + pnlBottom->height() + 60);
    setGeometry(wa.left() + (wa.width() - w) / 2, wa.top() + (wa.height() - h) / 2, w, h);
    FEditor->SetZoom(1);
    // The picture has the keys from the start (paste, tool keys); the title takes them when clicked.
    FEditor->setFocus();
}

void TEditImageForm::ShowIntro(bool AShow)
{
    Darken(AShow);
    if (AShow) {
        // The tip dims the whole window but leaves the bars usable: their clicks go through.
        if (FDarkenRect)
            FDarkenRect->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Darken has just disabled the tool bar, so this must come after it. In the bottom bar
        // only direct children are enabled; widgets nested deeper keep their own setting.
        loTools->setEnabled(true);
        for (QWidget* w : pnlBottom->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            w->setEnabled(true);
        loIntro->setGeometry(pnlBody->geometry());
        // BuildIntro keeps no pointer to this label, so it is found by its object name. If the
        // name changes in one place only, the tip has no text and no error shows.
        if (auto* tc = loIntro->findChild<QLabel*>(QStringLiteral("imgIntroTC")))
            tc->setText(::Localize(txtTutorialAddNotes));
        lblIntroTime->setText(::Localize(txtCloseTip));
        // The order of the two raises matters: pnlSettings comes last and so stays above the tip
        // wherever they overlap.
        loIntro->raise();
        pnlSettings->raise();
    }
    loIntro->setVisible(AShow);
    // Dismissing the tip is remembered, so later windows open without it unless the tutorial asks
    // for it.
    if (!AShow && Cfg())
        Cfg()->SetShowEditImageTip(false);
}

// The tool bar is switched off and on with the dimming. ShowIntro relies on being able to switch
// it on again afterwards.
void TEditImageForm::Darken(bool AOn)
{
    TCustomEditForm::Darken(AOn);
    loTools->setEnabled(!AOn);
}

// ---------------------------------------------------------------- events

bool TEditImageForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    const QEvent::Type t = AEvent->type();
    // Only the first paint gets in here. There is no return, so the editor still receives the
    // event and draws.
    if (AObject == FEditor && t == QEvent::Paint && !FDrawn) {
        FDrawn = true;
        // Queued: the window's first frame is flushed before the measurement starts.
        if (FInfoDue)
            QTimer::singleShot(0, this, [this] {
                FInfoDue = false;
                UpdateImageInfo();
            });
    }
    // Qt reports the second press of a quick pair as a double click. Counting it as a press lets
    // two fast clicks open and close the picker; without it the second would be lost.
    if (AObject == btnColorPicker && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick)) {
        btnResize->SetIsPressed(false);
        btnColorPicker->SetIsPressed(!btnColorPicker->GetIsPressed());
        UpdateTools();
        FPickerPressSwallowed = true;
        return true;
    }
    // The button never saw the press, so the matching release is kept from it too. The flag limits
    // this to releases whose press was swallowed above.
    if (AObject == btnColorPicker && t == QEvent::MouseButtonRelease && FPickerPressSwallowed) {
        FPickerPressSwallowed = false;
        return true;
    }
    if ((AObject == lblImageFormat || AObject == lblImageInfo) && t == QEvent::MouseButtonRelease) {
        UpdateImageInfo();
        return true;
    }
    if ((AObject == edtWidth || AObject == edtHeight) && t == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(AEvent);
        auto* e = static_cast<QLineEdit*>(AObject);
        const QString text = k->text();
        // Enter is consumed even while the button is disabled, so it does not travel on to the
        // window.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (btnResizeOk->isEnabled())
                btnResizeOkClick();
            return true;
        }
        // The sign goes to the end wherever the cursor stands, and only once. setText does not
        // emit textEdited, so the typing handler is called directly.
        if (text == QLatin1String("%")) {
            if (!e->text().endsWith(QLatin1Char('%')))
                e->setText(e->text() + QLatin1Char('%'));
            edtSizeTyping(e == edtWidth);
            return true;
        }
        // Backspace, the arrows and Ctrl combinations carry no printable text and pass through to
        // the field. The limit of four counts the percent sign, so "100%" is already full.
        if (!text.isEmpty() && text.at(0).isPrint()) {
            if (!text.at(0).isDigit() || (e->text().length() >= 4 && !e->hasSelectedText()))
                return true; // only digits, at most four unless replacing a selection
        }
    }
    if (AObject == loIntro && t == QEvent::MouseButtonPress) {
        ShowIntro(false);
        return true;
    }
    if (AObject == FEditor) {
        // The window's own keys are tried before the editor sees them, and a key handled here does
        // not reach it.
        if (t == QEvent::KeyPress && HandleWindowKey(static_cast<QKeyEvent*>(AEvent)))
            return true;
        if (t == QEvent::MouseButtonPress) {
            // A press on the picture leaves resizing for the move tool. It is not consumed, so the
            // editor handles the same press with that tool active.
            if (btnResize->GetIsPressed()) {
                btnResize->SetIsPressed(false);
                btnMove->SetIsPressed(true);
                ToolClick(btnMove, TGraphic::gtNone);
            }
            // The count before the stroke, compared on release to tell whether an object was
            // drawn.
            FObjectsCount = int(FEditor->GraphicObjectList().size());
            UpdateTools();
        } else if (t == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(AEvent);
            // Only a drag with the left button alone closes the picker; plain movement leaves it
            // open.
            if (m->buttons() == Qt::LeftButton && btnColorPicker->GetIsPressed()) {
                CloseColorPicker();
                UpdateColorGlyphs();
            }
        } else if (t == QEvent::MouseButtonRelease) {
            // After the editor has handled the release.
            QMetaObject::invokeMethod(this, [this] {
                // With 3 objects at the press, 4 now mean that one was drawn, and the picker
                // closes. It also closes when nothing is selected, but stays open when the click
                // selected an existing object.
                if (btnColorPicker->GetIsPressed() &&
                    (int(FEditor->GraphicObjectList().size()) == FObjectsCount + 1 || !FEditor->SelectedObject()))
                    CloseColorPicker();
                UpdateTools();
            }, Qt::QueuedConnection);
        }
    }
    return TCustomEditForm::eventFilter(AObject, AEvent);
}

// Reached from eventFilter while the editor has the focus and from keyPressEvent otherwise. A true
// result means the key is used up and must not be passed on.
bool TEditImageForm::HandleWindowKey(QKeyEvent* AEvent)
{
    // Keys on the number pad carry an extra modifier. Left in, Ctrl with the keypad Enter would
    // match none of the exact comparisons below.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    const int key = AEvent->key();
    // Equality, not a bit test: Ctrl+Shift+S does not save, and Ctrl+Shift+Z gets through to the
    // redo branch.
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_C: btnCopyClick(); return true;
        case Qt::Key_D:
            DuplicateSelection(*FEditor);
            return true;
        case Qt::Key_O: PasteImageFromFile(); return true;
        case Qt::Key_P: btnPrintClick(); return true;
        case Qt::Key_S: btnSaveClick(); return true;
        case Qt::Key_Z: FEditor->Undo(); UpdateTools(); return true;
        default: break;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) {
        FEditor->Redo();
        UpdateTools();
        return true;
    }
    if (key == Qt::Key_Escape || ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                                  (mods == Qt::ControlModifier || mods == Qt::AltModifier))) {
        // The base version is named explicitly. A virtual call would enter this class's
        // keyPressEvent, which calls this method again, without end.
        TCustomEditForm::keyPressEvent(AEvent);
        return true;
    }
    return false;
}

void TEditImageForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (HandleWindowKey(AEvent))
        return;
    // The editor's keys work while another control (not a text field) has the focus.
    if (!edtCaption->hasFocus() && !FEditor->hasFocus() && !pnlResize->isVisible()) {
        // The title keeps its typing and an open resize panel its digits. An editor with the focus
        // has already been offered the key, and a second delivery would act twice.
        const TKeyInfo k = TranslateKey(*AEvent);
        FEditor->ProcessKeyDown(k.Key, k.KeyChar, k.Shift);
        return;
    }
    TCustomEditForm::keyPressEvent(AEvent);
}

void TEditImageForm::keyReleaseEvent(QKeyEvent* AEvent)
{
    // Acts on the release, when the press has been dealt with and the object whose colour was
    // being picked may be gone.
    if (AEvent->key() == Qt::Key_Delete && btnColorPicker->GetIsPressed()) {
        CloseColorPicker();
        UpdateTools();
    }
    TCustomEditForm::keyReleaseEvent(AEvent);
}

// Gets the presses that no child accepted, such as those on empty parts of the window, and leaves
// colour picking and resizing just as a press on the picture does.
void TEditImageForm::mousePressEvent(QMouseEvent* AEvent)
{
    CloseColorPicker();
    if (btnResize->GetIsPressed()) {
        btnResize->SetIsPressed(false);
        btnMove->SetIsPressed(true);
        ToolClick(btnMove, TGraphic::gtNone);
    }
    UpdateTools();
    TCustomEditForm::mousePressEvent(AEvent);
}

void TEditImageForm::PlaceCallouts()
{
    TCustomEditForm::PlaceCallouts();
    if (!loTools || !pnlColorPicker)
        return;
    // The bar moves first, because the panels below are placed from the position of its buttons.
    // At a width of 900 it stands at (900 - 669) / 2 = 115.
    loTools->move((pnlTop->width() - loTools->width()) / 2, 0);
    auto under = [this](QWidget* APanel, QWidget* AButton) {
        // The middle of the button's lower edge, in the coordinates of pnlBG. A panel 260 wide
        // under a button centred at 600 starts at 470; one centred at 100 would start at -30 and
        // is held at 0.
        const QPoint c = AButton->mapTo(pnlBG, QPoint(AButton->width() / 2, AButton->height()));
        APanel->move(std::max(0, c.x() - APanel->width() / 2), c.y() + 2);
    };
    under(pnlColorPicker, btnColorPicker);
    under(pnlResize, btnResize);
    if (loIntro && loIntro->isVisible())
        loIntro->setGeometry(pnlBody->geometry());
}
