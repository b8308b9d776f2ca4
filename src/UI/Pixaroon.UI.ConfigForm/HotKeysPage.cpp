// The Hotkeys page: one edit per configurable global shortcut, filled by pressing the keys.
// While an edit has the focus the program's own shortcuts are off (the fixed tutorial keys stay),
// so a press reaches the edit instead of starting an action.
#include "Pixaroon.UI.ConfigForm.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.SysUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TRow {
    int Id;
    const char* Edit;
    const char* Label;
    int Text;
};

// Top to bottom.
const TRow Rows[] = {
    {1, "edtHK1", "lblHK1", txtHotKeyUploadScreenshot},   {6, "edtHK6", "lblHK6", txtHotKeyInstantScreenshot},
    {2, "edtHK2", "lblHK2", txtHotKeyUploadClipboard},    {9, "edtHK9", "lblHK9", txtHotKeyInstantClipboard},
    {3, "edtHK3", "lblHK3", txtHotKeyUploadFiles},        {7, "edtHK7", "lblHK7", txtHotKeyUploadVideo},
    {4, "edtHK4", "lblHK4", txtHotKeyDropZone},           {8, "edtHK8", "lblHK8", txtHotKeyOpenFile},
    {10, "edtHK10", "lblHK10", txtHotKeyBlankEditor},
};

constexpr int KeyPrint = 44;
constexpr int ModifierBits = HotKeyOption | HotKeyControl | HotKeyShift | HotKeyCommand;

// Editing shortcuts of the program's own windows.
constexpr int Reserved[] = {0x10D, 0x20D, 0x253, 0x24F, 0x250, 0x244, 0x243, 0x256, 0x25A, 0x65A};

TRef<IPXNHotKeysService> HotKeys()
{
    return PlatformService<IPXNHotKeysService>();
}

int ModifierOfKey(int AQtKey)
{
    switch (AQtKey) {
    case Qt::Key_Shift: return HotKeyShift;
    case Qt::Key_Control: return HotKeyControl;
    case Qt::Key_Alt: return HotKeyOption;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return HotKeyCommand;
    default: return 0;
    }
}

// The key byte of a Qt key that names the key itself, 0 otherwise.
int KeyOfQtKey(int AKey)
{
    if (AKey >= Qt::Key_A && AKey <= Qt::Key_Z)
        return AKey; // same codes
    if (AKey >= Qt::Key_0 && AKey <= Qt::Key_9)
        return AKey;
    if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F24)
        return 112 + (AKey - Qt::Key_F1);
    switch (AKey) {
    case Qt::Key_Print: return KeyPrint;
    case Qt::Key_Space: return 32;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Minus: return 189;
    case Qt::Key_QuoteLeft: return 192;
    default: return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- THotKeyEdit

THotKeyEdit::THotKeyEdit(TConfigHotKeysPage* APage, int AId, QWidget* AParent)
    : QLineEdit(AParent), FPage(APage), FId(AId)
{
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::ArrowCursor);
    setContextMenuPolicy(Qt::NoContextMenu);
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    SetState(QStringLiteral("neutral"));
}

void THotKeyEdit::SetState(const QString& AState)
{
    setProperty("hkState", AState);
    const char* border = AState == QLatin1String("error") ? "#A42D2D" : AState == QLatin1String("valid") ? "#48D84D" : "#999999";
    setStyleSheet(QStringLiteral("THotKeyEdit { background: white; color: #333333; border: 1px solid %1; "
                                 "border-radius: 3px; padding-left: 6px; }")
                      .arg(QLatin1String(border)));
}

bool THotKeyEdit::event(QEvent* AEvent)
{
    // Tab and Backtab are keys to capture here, not a move to the next control.
    if (AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(AEvent);
        if (AEvent->type() == QEvent::ShortcutOverride) {
            AEvent->accept();
            return true;
        }
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(AEvent);
}

void THotKeyEdit::keyPressEvent(QKeyEvent* AEvent)
{
    AEvent->accept(); // nothing reaches the window, Esc included
    RunGuarded(FPage, "edtHK1KeyDown", [&] { FPage->EditKeyDown(this, AEvent); });
}

void THotKeyEdit::keyReleaseEvent(QKeyEvent* AEvent)
{
    AEvent->accept();
    RunGuarded(FPage, "edtHK1KeyUp", [&] { FPage->EditKeyUp(this, AEvent); });
}

void THotKeyEdit::focusInEvent(QFocusEvent* AEvent)
{
    QLineEdit::focusInEvent(AEvent);
    RunGuarded(FPage, "edtHK1Enter", [&] { FPage->EditEnter(this); });
}

void THotKeyEdit::focusOutEvent(QFocusEvent* AEvent)
{
    QLineEdit::focusOutEvent(AEvent);
    RunGuarded(FPage, "edtHK1Exit", [&] { FPage->EditExit(this); });
}

void THotKeyEdit::enterEvent(QEnterEvent* AEvent)
{
    QLineEdit::enterEvent(AEvent);
    FPage->EditMouseEnter(this);
}

void THotKeyEdit::leaveEvent(QEvent* AEvent)
{
    QLineEdit::leaveEvent(AEvent);
    FPage->EditMouseLeave(this);
}

void THotKeyEdit::mousePressEvent(QMouseEvent* AEvent)
{
    // Focus only: no caret placing or selecting in a field that holds no text to edit.
    setFocus(Qt::MouseFocusReason);
    AEvent->accept();
}

void THotKeyEdit::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    AEvent->accept();
}

void THotKeyEdit::contextMenuEvent(QContextMenuEvent* AEvent)
{
    AEvent->accept();
}

// ---------------------------------------------------------------- TConfigHotKeysPage

TConfigHotKeysPage::TConfigHotKeysPage(QWidget* AParent) : TConfigPage(AParent)
{
    setObjectName(QStringLiteral("tabHotKeys"));
    auto* lo = new QWidget(this);
    lo->setObjectName(QStringLiteral("loHK"));
    lo->setFixedWidth(400);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 16, 0, 16);
    page->addWidget(lo, 0, Qt::AlignHCenter | Qt::AlignTop);
    page->addStretch(1);
    // Captions wrap in their column; a row grows with its caption.
    auto* grid = new QGridLayout(lo);
    grid->setContentsMargins(5, 0, 1, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnMinimumWidth(1, 195);
    grid->setColumnStretch(0, 1);
    int row = 0;
    for (const TRow& r : Rows) {
        auto* l = new QLabel(lo);
        l->setObjectName(QString::fromLatin1(r.Label));
        l->setWordWrap(true);
        QFont f = l->font();
        f.setPixelSize(12);
        l->setFont(f);
        Labels << l;
        auto* e = new THotKeyEdit(this, r.Id, lo);
        e->setObjectName(QString::fromLatin1(r.Edit));
        e->setFixedSize(195, 30);
        Edits << e;
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row++, 1, Qt::AlignVCenter);
    }
    imgHKAbout = new QLabel(lo);
    imgHKAbout->setObjectName(QStringLiteral("imgHKAbout"));
    imgHKAbout->setFixedSize(30, 35);
    imgHKAbout->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    imgHKAbout->setAlignment(Qt::AlignCenter);
    lblHKAbout = new QLabel(lo);
    lblHKAbout->setObjectName(QStringLiteral("lblHKAbout"));
    lblHKAbout->setWordWrap(true);
    lblHKAbout->setStyleSheet(QStringLiteral("color: #219ADA; text-decoration: underline;"));
    for (QLabel* l : {imgHKAbout, lblHKAbout}) {
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }
    btnHKSetDefault = new QPushButton(lo);
    btnHKSetDefault->setObjectName(QStringLiteral("btnHKSetDefault"));
    btnHKSetDefault->setFixedWidth(195);
    btnHKSetDefault->setMinimumHeight(35);
    btnHKSetDefault->setFocusPolicy(Qt::StrongFocus);
    connect(btnHKSetDefault, &QPushButton::clicked, this,
            [this] { RunGuarded(this, "btnHKSetDefaultClick", [this] { SetDefaults(); }); });
    {
        auto* about = new QHBoxLayout;
        about->setSpacing(5);
        about->addWidget(imgHKAbout, 0, Qt::AlignVCenter);
        about->addWidget(lblHKAbout, 1, Qt::AlignVCenter);
        grid->addItem(new QSpacerItem(0, 6), row++, 0);
        grid->addLayout(about, row, 0);
        grid->addWidget(btnHKSetDefault, row++, 1, Qt::AlignVCenter);
    }
    btnHKClear = new QToolButton(this);
    btnHKClear->setObjectName(QStringLiteral("btnHKClear"));
    btnHKClear->setText(QStringLiteral("\u2715"));
    btnHKClear->setAutoRaise(true);
    btnHKClear->setFocusPolicy(Qt::NoFocus);
    btnHKClear->setCursor(Qt::PointingHandCursor);
    btnHKClear->resize(24, 24);
    btnHKClear->hide();
    btnHKClear->installEventFilter(this);
    connect(btnHKClear, &QToolButton::clicked, this, [this] { RunGuarded(this, "btnHKClearClick", [this] { ClearClick(); }); });
}

THotKeyEdit* TConfigHotKeysPage::EditOf(int AId) const
{
    for (THotKeyEdit* e : Edits)
        if (e->Id() == AId)
            return e;
    return nullptr;
}

bool TConfigHotKeysPage::IsReserved(int AValue)
{
    return std::find(std::begin(Reserved), std::end(Reserved), AValue) != std::end(Reserved);
}

bool TConfigHotKeysPage::CheckHotKey(int AId, int AValue, bool ASystem)
{
    const TRef<IPXNHotKeysService> service = HotKeys();
    if (!service)
        return false;
    const int key = AValue & 0xFF;
    const bool shaped = (service->IsKeyMapped(key) && (AValue & ModifierBits) != 0) || key == KeyPrint;
    if (!shaped)
        return false;
    if (IsReserved(AValue))
        return false;
    const TRef<IConfig> config = PXNConfig.get();
    if (config) {
        for (int id = 1; id <= 10; ++id)
            if (id != AId && config->GetHotKeyValue(id) == AValue)
                return false;
    }
    if (!ASystem)
        return true;
    const bool ok = service->RegisterHotKey(AId, AValue);
    service->UnregisterHotKey(AId); // the test grab never stays
    return ok;
}

bool TConfigHotKeysPage::ShowHotKey(THotKeyEdit* AEdit)
{
    const bool ok = CheckHotKey(AEdit->Id(), AEdit->Value());
    // A hot key that is switched off is no error.
    AEdit->SetState(ok || AEdit->Value() == 0 ? QStringLiteral("neutral") : QStringLiteral("error"));
    AEdit->setText(HotKeyToText(AEdit->Value()));
    return ok;
}

int TConfigHotKeysPage::TranslateHotKeyChar(int AKey, QChar AChar)
{
    if (AKey != 0 || AChar.isNull())
        return AKey;
    static const QString latin = QStringLiteral("QWERTYUIOPASDFGHJKLZXCVBNM");
    static const QString russian = QStringLiteral("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ");
    const QChar c = AChar.toUpper();
    if (latin.contains(c))
        return c.unicode();
    const qsizetype i = russian.indexOf(c);
    return i >= 0 ? latin.at(i).unicode() : 0;
}

int TConfigHotKeysPage::KeyOfEvent(const QKeyEvent* AEvent) const
{
    int key = 0;
    if (AEvent->nativeScanCode() != 0)
        if (const TRef<IPXNHotKeysService> service = HotKeys())
            key = service->KeyOfScanCode(AEvent->nativeScanCode());
    if (!key)
        key = KeyOfQtKey(AEvent->key());
    return TranslateHotKeyChar(key, AEvent->text().isEmpty() ? QChar() : AEvent->text().at(0));
}

void TConfigHotKeysPage::ModState(THotKeyEdit* AEdit, const QKeyEvent* AEvent)
{
    const Qt::KeyboardModifiers m = AEvent->modifiers();
    int mods = 0;
    if (m & Qt::MetaModifier)
        mods |= HotKeyCommand;
    if (m & Qt::ControlModifier)
        mods |= HotKeyControl;
    if (m & Qt::AltModifier)
        mods |= HotKeyOption;
    if (m & Qt::ShiftModifier)
        mods |= HotKeyShift;
    // The event's flags may not yet count the modifier key that is itself pressed or released.
    const int own = ModifierOfKey(AEvent->key());
    if (AEvent->type() == QEvent::KeyPress)
        mods |= own;
    else
        mods &= ~own;
    AEdit->SetValue((AEdit->Value() & 0xFF) | mods);
    ShowHotKey(AEdit);
}

void TConfigHotKeysPage::Accept(THotKeyEdit* AEdit)
{
    AEdit->SetState(QStringLiteral("valid"));
    if (const TRef<IConfig> config = PXNConfig.get())
        config->SetHotKeyValue(AEdit->Id(), AEdit->Value());
    EndEditing();
}

void TConfigHotKeysPage::EndEditing()
{
    btnHKSetDefault->setFocus(Qt::OtherFocusReason);
}

void TConfigHotKeysPage::EditEnter(THotKeyEdit* AEdit)
{
    AEdit->SetRefused(false);
    AEdit->SetState(QStringLiteral("neutral"));
    AEdit->setText(::Localize(txtEnterHotkeys));
    AEdit->SetValue(0);
    if (const TRef<IPXNHotKeysService> service = HotKeys())
        service->UnregisterAll();
}

void TConfigHotKeysPage::EditKeyDown(THotKeyEdit* AEdit, QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Escape)
        return;
    AEdit->SetRefused(false);
    const int key = KeyOfEvent(AEvent);
    ModState(AEdit, AEvent);
    // Print screen is taken on release.
    const TRef<IPXNHotKeysService> service = HotKeys();
    if (key == KeyPrint || !service || !service->IsKeyMapped(key))
        return;
    AEdit->SetValue((AEdit->Value() & ModifierBits) | key);
    if (ShowHotKey(AEdit))
        Accept(AEdit);
    else {
        AEdit->SetState(QStringLiteral("error"));
        AEdit->SetValue(0); // the refused combination stays in the text only
        AEdit->SetRefused(true);
    }
}

void TConfigHotKeysPage::EditKeyUp(THotKeyEdit* AEdit, QKeyEvent* AEvent)
{
    const TRef<IConfig> config = PXNConfig.get();
    if (AEvent->key() == Qt::Key_Escape) {
        AEdit->SetValue(config ? config->GetHotKeyValue(AEdit->Id()) : 0);
        ShowHotKey(AEdit);
        EndEditing();
        return;
    }
    if (KeyOfEvent(AEvent) == KeyPrint) {
        ModState(AEdit, AEvent);
        AEdit->SetValue((AEdit->Value() & ModifierBits) | KeyPrint);
        if (CheckHotKey(AEdit->Id(), AEdit->Value())) {
            AEdit->setText(HotKeyToText(AEdit->Value()));
            Accept(AEdit);
        } else {
            AEdit->setText(HotKeyToText(AEdit->Value()));
            AEdit->SetState(QStringLiteral("error"));
            AEdit->SetValue(0);
            AEdit->SetRefused(true);
        }
        return;
    }
    // Releasing the keys of a refused combination leaves the refusal on screen.
    if (AEdit->Refused())
        return;
    if (hasFocus() || AEdit->hasFocus())
        ModState(AEdit, AEvent);
}

void TConfigHotKeysPage::EditExit(THotKeyEdit* AEdit)
{
    AEdit->SetRefused(false);
    const TRef<IPXNHotKeysService> service = HotKeys();
    if (!CheckHotKey(AEdit->Id(), AEdit->Value())) {
        const TRef<IConfig> config = PXNConfig.get();
        int stored = config ? config->GetHotKeyValue(AEdit->Id()) : 0;
        // Only a value that can never work is switched off; one the system refused now (another
        // program holds it, or no hot-key service) stays stored and shows as refused.
        if (stored != 0 && service && !CheckHotKey(AEdit->Id(), stored, false)) {
            stored = 0;
            if (config)
                config->SetHotKeyValue(AEdit->Id(), 0);
        }
        AEdit->SetValue(stored);
        ShowHotKey(AEdit);
    }
    if (service)
        service->RegisterAll(true, true);
}

void TConfigHotKeysPage::EditMouseEnter(THotKeyEdit* AEdit)
{
    btnHKClear->setParent(AEdit);
    btnHKClear->move(AEdit->width() - 24 - 3, 3);
    btnHKClear->raise();
    btnHKClear->show();
}

void TConfigHotKeysPage::EditMouseLeave(THotKeyEdit* AEdit)
{
    Q_UNUSED(AEdit);
    if (QApplication::widgetAt(QCursor::pos()) != btnHKClear)
        btnHKClear->hide();
}

bool TConfigHotKeysPage::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == btnHKClear && AEvent->type() == QEvent::Leave) {
        btnHKClear->hide();
        return false;
    }
    if ((AWatched == imgHKAbout || AWatched == lblHKAbout) && AEvent->type() == QEvent::MouseButtonRelease) {
        RunGuarded(this, "imgHKAboutClick", [this] { AboutClick(); });
        return true;
    }
    return TConfigPage::eventFilter(AWatched, AEvent);
}

void TConfigHotKeysPage::ClearClick()
{
    auto* edit = qobject_cast<THotKeyEdit*>(btnHKClear->parentWidget());
    if (!edit)
        return;
    if (const TRef<IPXNHotKeysService> service = HotKeys())
        service->ClearHotKey(edit->Id());
    if (const TRef<IConfig> config = PXNConfig.get())
        config->SetHotKeyValue(edit->Id(), 0);
    edit->SetValue(0);
    edit->clear();
}

void TConfigHotKeysPage::AboutClick()
{
    OpenWebLink(InfoPageLink());
}

void TConfigHotKeysPage::SetDefaults()
{
    const TRef<IPXNHotKeysService> service = HotKeys();
    const TRef<IConfig> config = PXNConfig.get();
    if (!service || !config)
        return;
    service->UnregisterAll();
    // Try a value under its id; the desktop may hold it already.
    auto tryValue = [&](int AId, int AValue, int AAttempts) {
        bool ok = false;
        for (int i = 0; i < AAttempts && !ok; ++i)
            ok = service->RegisterHotKey(AId, AValue);
        service->UnregisterHotKey(AId);
        return ok;
    };
    const int first = tryValue(1, 3159, 3) ? 3159 : 3162;
    tryValue(6, 2647, 1);
    const int blank = tryValue(10, 2382, 1) ? 2382 : 334;
    const std::pair<int, int> values[] = {{1, first}, {2, 3137}, {3, 3142}, {4, 2392}, {6, 2647},
                                          {7, 0},     {8, 2383}, {9, 2625}, {10, blank}};
    for (const auto& [id, value] : values) {
        config->SetHotKeyValue(id, value);
        if (THotKeyEdit* e = EditOf(id))
            e->SetValue(value);
    }
    for (THotKeyEdit* e : Edits)
        ShowHotKey(e);
    service->RegisterAll(true, true);
}

void TConfigHotKeysPage::LoadConfig()
{
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return;
    if (!QFileInfo::exists(config->GetFileName()))
        SetDefaults();
    for (THotKeyEdit* e : Edits)
        e->SetValue(config->GetHotKeyValue(e->Id()));
    const TRef<IPXNHotKeysService> service = HotKeys();
    if (service)
        service->UnregisterAll();
    try {
        for (THotKeyEdit* e : Edits)
            ShowHotKey(e);
    } catch (...) {
        if (service)
            service->RegisterAll(true, true);
        throw;
    }
    if (service)
        service->RegisterAll(true, true);
}

void TConfigHotKeysPage::SaveConfig()
{
    if (const TRef<IPXNHotKeysService> service = HotKeys()) {
        service->UnregisterAll();
        service->RegisterAll(true, true);
    }
}

void TConfigHotKeysPage::Localize()
{
    for (int i = 0; i < Labels.size(); ++i)
        Labels[i]->setText(::Localize(Rows[i].Text));
    btnHKSetDefault->setText(::Localize(txtSetDefault));
    lblHKAbout->setText(::Localize(txtAboutShortcuts));
    for (THotKeyEdit* e : Edits)
        if (e->hasFocus() && e->Value() == 0 && e->State() == QLatin1String("neutral"))
            e->setText(::Localize(txtEnterHotkeys));
}

bool TConfigHotKeysPage::PageKeyDown(int& AKey, QChar&, Qt::KeyboardModifiers)
{
    // Esc belongs to the hot-key edit that has the focus, not to the window.
    return AKey == Qt::Key_Escape && qobject_cast<THotKeyEdit*>(QApplication::focusWidget()) != nullptr;
}
