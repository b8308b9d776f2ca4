// The Main page: language, the general switches, expiry, tray action, upload format, the two
// folders and the audio input.
#include "Pixaroon.UI.ConfigForm.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.ConfigControls.h"
#include "Pixaroon.UI.ShellCommon.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SoundModule.h"
#include "Pixaroon.Utils.SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int PageW = 406;
// Where the field column starts. The fields get at least 406 - 192 = 214 pixels, and after the
// 6-pixel column gap the captions have 186 left to wrap in.
constexpr int FieldX = 192;

// The default source of input names. Without a sound module the list is empty, and the combo then
// offers just its "Default" item.
QStringList MediaAudioInputs()
{
    const TSoundModule* module = SoundModule();
    return module ? module->AudioInputs() : QStringList();
}

QLabel* FieldLabel(QWidget* AParent, const char* AName)
{
    auto* l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setWordWrap(true);
    return l;
}

// The height is fixed so that a combo and the folder edits, also 26 high, line up down the page.
QComboBox* Combo(QWidget* AParent, const char* AName)
{
    auto* c = new QComboBox(AParent);
    c->setObjectName(QString::fromLatin1(AName));
    c->setFixedHeight(26);
    c->setMinimumContentsLength(8);
    // The width is based on the 8-character minimum instead of the longest item, so a long device
    // or language name can't push the field column wider than the page.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

// Returns a box whose caption can wrap, which long translations need on a page of fixed width. The
// text is left empty until Localize.
QCheckBox* Check(QWidget* AParent, const char* AName)
{
    auto* c = new TWrapCheckBox(AParent);
    c->setObjectName(QString::fromLatin1(AName));
    c->setProperty("styleLookup", QStringLiteral("checkboxstyle"));
    return c;
}

// The user can't type here: the text changes through setText alone, from the folder picker or from
// loading. textChanged fires for setText as well, so the tip and the scroll position follow both.
QLineEdit* FolderEdit(QWidget* AParent, const char* AName)
{
    auto* e = new QLineEdit(AParent);
    e->setObjectName(QString::fromLatin1(AName));
    e->setReadOnly(true);
    e->setFixedHeight(26);
    // The folder's own name is the part worth seeing; the whole path is in the tip.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& AText) {
        e->setToolTip(PlainTip(AText));
        // Moves the cursor to the end without selecting, which scrolls the tail of a long path
        // into view.
        e->end(false);
    });
    return e;
}

QToolButton* FolderButton(QWidget* AParent, const char* AName)
{
    auto* b = new QToolButton(AParent);
    b->setObjectName(QString::fromLatin1(AName));
    b->setFixedSize(28, 26);
    b->setText(QStringLiteral("\u2026"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFrame* BandLine(QWidget* AParent, const char* AName)
{
    auto* l = new QFrame(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background-color: #AEAEAE;"));
    return l;
}

// Index AValue, or the nearest end of the list.
int Clamped(int AValue, int ACount)
{
    // With 6 items, 9 gives 5 and -1 gives 0. An empty list gives -1, which a combo takes as
    // "nothing selected"; it must be tested first because std::clamp is undefined when its upper
    // bound is below its lower one.
    return ACount <= 0 ? -1 : std::clamp(AValue, 0, ACount - 1);
}

} // namespace

// Both hooks are replaceable function objects shared by every page instance. Their callers test
// them before use, so an empty one means no devices, or a folder button that does nothing.
std::function<QStringList()> TConfigMainPage::AudioInputs = MediaAudioInputs;
std::function<bool(QString&)> TConfigMainPage::PickFolder = SelectFolder;

// Builds the widgets, lays them out, connects their signals and binds them to the settings last.
// Captions and list items are still empty afterwards: Localize supplies the texts, LoadConfig the
// items and values.
TConfigMainPage::TConfigMainPage(QWidget* AParent) : TConfigPage(AParent)
{
    setObjectName(QStringLiteral("tabMain"));
    loSett = new QWidget(this);
    loSett->setObjectName(QStringLiteral("loSett"));
    loSett->setFixedWidth(PageW);
    // The application's check-box look is made for dark panels; this page is white.
    loSett->setStyleSheet(QStringLiteral("QCheckBox { color: #333333; } QCheckBox:disabled { color: #999999; }"));
    // Centred by stretches, not an alignment flag, so the page's height follows the wrapped lines.
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 16, 0, 16);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(loSett);
    centre->addStretch(1);
    page->addLayout(centre);
    page->addStretch(1);
    QWidget* p = loSett;

    // Two columns: wrapped captions on the left, their fields on the right; switches span both.
    auto* grid = new QGridLayout(p);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The caption column has the only stretch, so it takes whatever width the fields leave.
    grid->setColumnMinimumWidth(1, PageW - FieldX);
    grid->setColumnStretch(0, 1);
    // The next free grid row, shared by reference with the three helpers below. The order of their
    // calls is therefore the order on the page, and a row added by hand must advance it too.
    int row = 0;
    // The row is advanced only with the second widget, so caption and field land side by side.
    auto field = [&](QLabel* ALabel, QWidget* AField) {
        // No alignment flag on the caption: the grid then gives it the height its lines need.
        ALabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(ALabel, row, 0);
        grid->addWidget(AField, row++, 1, Qt::AlignVCenter);
    };
    auto wide = [&](QWidget* AWidget) { grid->addWidget(AWidget, row++, 0, 1, 2); };
    // Uses up two grid rows. The caption may be a label or a check box, since both kinds of folder
    // setting pass through here.
    auto folder = [&](QWidget* ACaption, QLineEdit* AEdit, QToolButton* AButton) {
        // The caption on its own line, the path and its button under it across the page.
        wide(ACaption);
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(AEdit, 1);
        line->addWidget(AButton);
        grid->addLayout(line, row++, 0, 1, 2);
    };

    lblSettLanguage = FieldLabel(p, "lblSettLanguage");
    cmbSettLng = Combo(p, "cmbSettLng");
    field(lblSettLanguage, cmbSettLng);
    // Adds a gap between groups as a grid row of its own, on top of the normal vertical spacing.
    grid->addItem(new QSpacerItem(0, 6), row++, 0);
    chkSettAutoStart = Check(p, "chkSettAutoStart");
    wide(chkSettAutoStart);
    chkSettAutoCheckUpdates = Check(p, "chkSettAutoCheckUpdates");
    lblSettCheckUpdates = new QLabel(p);
    lblSettCheckUpdates->setObjectName(QStringLiteral("lblSettCheckUpdates"));
    lblSettCheckUpdates->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSettCheckUpdates->setCursor(Qt::PointingHandCursor);
    lblSettCheckUpdates->setStyleSheet(QStringLiteral("color: #219ADA; text-decoration: underline;"));
    // A QLabel has no clicked signal, so the page watches the label's mouse events in eventFilter.
    lblSettCheckUpdates->installEventFilter(this);
    {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        // The stretch gives the check box all the width the link doesn't need, so its caption
        // wraps before it reaches the link.
        line->addWidget(chkSettAutoCheckUpdates, 1);
        line->addWidget(lblSettCheckUpdates, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addLayout(line, row++, 0, 1, 2);
    }
    chkSettShowDropZone = Check(p, "chkSettShowDropZone");
    chkSettPlaySounds = Check(p, "chkSettPlaySounds");
    chkSettShowHints = Check(p, "chkSettShowHints");
    chkSettOpenBrowser = Check(p, "chkSettOpenBrowser");
    chkSettLinkWindow = Check(p, "chkSettLinkWindow");
    chkSettShortLinks = Check(p, "chkSettShortLinks");
    for (QWidget* w : {chkSettShowDropZone, chkSettPlaySounds, chkSettShowHints, chkSettOpenBrowser, chkSettLinkWindow,
                       chkSettShortLinks})
        wide(w);
    grid->addItem(new QSpacerItem(0, 4), row++, 0);
    lblSettExpire = FieldLabel(p, "lblSettExpire");
    cmbSettExpire = Combo(p, "cmbSettExpire");
    field(lblSettExpire, cmbSettExpire);
    lblSettTrayAction = FieldLabel(p, "lblSettTrayAction");
    cmbSettTrayAction = Combo(p, "cmbSettTrayAction");
    field(lblSettTrayAction, cmbSettTrayAction);
    lblSettScreenCapture = new QLabel(p);
    lblSettScreenCapture->setObjectName(QStringLiteral("lblSettScreenCapture"));
    lblSettScreenCapture->setAlignment(Qt::AlignCenter);
    lblSettScreenCapture->setStyleSheet(QStringLiteral("color: #888888;"));
    // font() returns a copy, so the change takes effect only when it is handed back with setFont.
    QFont band = lblSettScreenCapture->font();
    band.setBold(true); // set on the font so the band's measure sees it
    lblSettScreenCapture->setFont(band);
    lnSettLeft = BandLine(p, "lnSettLeft");
    lnSettRight = BandLine(p, "lnSettRight");
    {
        // The caption centred on the band with a gap of 10 to each line.
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 12, 0, 8);
        line->setSpacing(10);
        for (QFrame* l : {lnSettLeft, lnSettRight})
            l->setFixedHeight(1);
        // Equal stretch on both lines keeps the caption in the middle whatever its translated
        // length.
        line->addWidget(lnSettLeft, 1, Qt::AlignVCenter);
        line->addWidget(lblSettScreenCapture, 0);
        line->addWidget(lnSettRight, 1, Qt::AlignVCenter);
        grid->addLayout(line, row++, 0, 1, 2);
    }
    chkSettShowZoomTool = Check(p, "chkSettShowZoomTool");
    chkSettShowSizePane = Check(p, "chkSettShowSizePane");
    chkSettInstantUpload = Check(p, "chkSettInstantUpload");
    for (QWidget* w : {chkSettShowZoomTool, chkSettShowSizePane, chkSettInstantUpload})
        wide(w);
    grid->addItem(new QSpacerItem(0, 4), row++, 0);
    lblSettFormat = FieldLabel(p, "lblSettFormat");
    cmbSettFormatImage = Combo(p, "cmbSettFormatImage");
    field(lblSettFormat, cmbSettFormatImage);
    chkSettSave = Check(p, "chkSettSave");
    edtSettSaveFolder = FolderEdit(p, "edtSettSaveFolder");
    btnSettSaveForlder = FolderButton(p, "btnSettSaveForlder");
    folder(chkSettSave, edtSettSaveFolder, btnSettSaveForlder);
    lblSettTempFolder = FieldLabel(p, "lblSettTempFolder");
    edtSettTempFolder = FolderEdit(p, "edtSettTempFolder");
    btnSettTempFolder = FolderButton(p, "btnSettTempFolder");
    folder(lblSettTempFolder, edtSettTempFolder, btnSettTempFolder);
    grid->addItem(new QSpacerItem(0, 4), row++, 0);
    lblSettAudioIn = FieldLabel(p, "lblSettAudioIn");
    cmbSettAudioIn = Combo(p, "cmbSettAudioIn");
    field(lblSettAudioIn, cmbSettAudioIn);

    // Switches written with the next save (ShortLinks has no handler of its own).
    for (QCheckBox* c : {chkSettAutoCheckUpdates, chkSettPlaySounds, chkSettShowHints, chkSettOpenBrowser,
                         chkSettLinkWindow, chkSettShowZoomTool, chkSettShowSizePane, chkSettInstantUpload})
        connect(c, &QCheckBox::toggled, this, [this] { emit Changed(); });
    // The drop zone is shown or hidden at once, without waiting for a save; the setting itself is
    // written through the binding. The form may not exist, and then only the signal is sent.
    connect(chkSettShowDropZone, &QCheckBox::toggled, this, [this](bool AChecked) {
        emit Changed();
        if (IDropZoneForm* zone = DropZoneForm.get())
            zone->GetWidget()->setVisible(AChecked);
    });
    // Unlike the other switches this one is applied immediately, to the settings and to the
    // system's start-up entry together, and it doesn't emit Changed.
    connect(chkSettAutoStart, &QCheckBox::toggled, this, [this](bool AChecked) {
        RunGuarded(this, "chkSettAutoStartChange", [AChecked] {
            if (const TRef<IConfig> config = PXNConfig.get()) {
                config->SetStartWithWindows(AChecked);
                SetAutoStart(GetAppFileName(), AChecked);
            }
        });
    });
    // The folder can be chosen only while copies are being kept. toggled fires only on a real
    // change of state, so LoadConfig sets the same enabled state itself.
    connect(chkSettSave, &QCheckBox::toggled, this, [this](bool AChecked) {
        edtSettSaveFolder->setEnabled(AChecked);
        btnSettSaveForlder->setEnabled(AChecked);
        emit Changed();
    });
    // Clearing and refilling a combo moves its index and fires this signal. FFilling tells such
    // changes from the user's, so a refill isn't reported as an edit.
    connect(cmbSettFormatImage, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            emit Changed();
    });
    connect(cmbSettTrayAction, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            emit Changed();
    });
    connect(edtSettSaveFolder, &QLineEdit::textChanged, this, [this] { emit Changed(); });
    connect(edtSettTempFolder, &QLineEdit::textChanged, this, [this] { emit Changed(); });
    // Expiry goes straight to the settings and is not in FShown, so LoadConfig has to show it
    // separately. An index of -1 means no selection and is not stored.
    connect(cmbSettExpire, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (FFilling || AIndex < 0)
            return;
        if (const TRef<IConfig> config = PXNConfig.get())
            config->SetLastExpire(AIndex);
    });
    // The chosen input is stored at once, outside FShown, because its position and its name must
    // be written together.
    connect(cmbSettAudioIn, &QComboBox::currentIndexChanged, this, [this] {
        if (!FFilling)
            RunGuarded(this, "cmbSettAudioInChange", [this] { AudioInChange(); });
    });
    // activated fires only for a choice made by the user, never for setCurrentIndex, so no
    // FFilling test is needed. The signal carries the locale ID kept as item data, not the
    // position in the list.
    connect(cmbSettLng, &QComboBox::activated, this, [this](int AIndex) {
        if (AIndex >= 0)
            emit LanguageChosen(cmbSettLng->itemData(AIndex).toInt());
    });
    connect(btnSettSaveForlder, &QToolButton::clicked, this,
            [this] { RunGuarded(this, "btnSettSaveForlderClick", [this] { FolderClick(edtSettSaveFolder); }); });
    connect(btnSettTempFolder, &QToolButton::clicked, this,
            [this] { RunGuarded(this, "btnSettSaveForlderClick", [this] { FolderClick(edtSettTempFolder); }); });
    // Must come after the widgets are created: the bindings copy some of their pointers.
    BindSettings();
}

// Gives FShown, for each bound control, a way to read and write the matching setting. The settings
// object is passed in on each call, so no binding holds on to it. Expiry and audio input are
// missing here because their handlers store them directly.
void TConfigMainPage::BindSettings()
{
    using C = IConfig;
    // The writer changes the setting and the start-up entry together, as the toggled handler does,
    // so both routes leave them in agreement.
    FShown.AddCheck(chkSettAutoStart, [](C& c) { return c.GetStartWithWindows(); }, [](C& c, bool v) {
        c.SetStartWithWindows(v);
        SetAutoStart(GetAppFileName(), v);
    });
    FShown.AddCheck(chkSettShowDropZone, [](C& c) { return c.GetShowDropBox(); }, [](C& c, bool v) { c.SetShowDropBox(v); });
    FShown.AddCheck(chkSettInstantUpload, [](C& c) { return c.GetInstantUpload(); }, [](C& c, bool v) { c.SetInstantUpload(v); });
    // The setting has the opposite sense to the caption: silent mode on shows an unchecked box,
    // and checking the box turns silent mode off. Both directions must stay inverted.
    FShown.AddCheck(chkSettOpenBrowser, [](C& c) { return !c.GetSilentMode(); }, [](C& c, bool v) { c.SetSilentMode(!v); });
    FShown.AddCheck(chkSettLinkWindow, [](C& c) { return c.GetShowLinkWindow(); }, [](C& c, bool v) { c.SetShowLinkWindow(v); });
    FShown.AddCheck(chkSettShowSizePane, [](C& c) { return c.GetShowSizePane(); }, [](C& c, bool v) { c.SetShowSizePane(v); });
    FShown.AddCheck(chkSettShowZoomTool, [](C& c) { return c.GetShowZoomTool(); }, [](C& c, bool v) { c.SetShowZoomTool(v); });
    FShown.AddCheck(chkSettAutoCheckUpdates, [](C& c) { return c.GetAutoCheckUpdates(); },
                    [](C& c, bool v) { c.SetAutoCheckUpdates(v); });
    FShown.AddCheck(chkSettShortLinks, [](C& c) { return c.GetShortLinks(); }, [](C& c, bool v) { c.SetShortLinks(v); });
    FShown.AddCheck(chkSettShowHints, [](C& c) { return c.GetShowHints(); }, [](C& c, bool v) { c.SetShowHints(v); });
    FShown.AddCheck(chkSettPlaySounds, [](C& c) { return c.GetPlaySounds(); }, [](C& c, bool v) { c.SetPlaySounds(v); });
    FShown.AddCheck(chkSettSave, [](C& c) { return c.GetSaveToDisc(); }, [](C& c, bool v) { c.SetSaveToDisc(v); });
    FShown.AddText(edtSettSaveFolder, [](C& c) { return c.GetSaveFolder(); }, [](C& c, const QString& v) { c.SetSaveFolder(v); });
    FShown.AddText(edtSettTempFolder, [](C& c) { return c.GetPathTemp(); }, [](C& c, const QString& v) { c.SetPathTemp(v); });
    // A stored index outside the list shows the nearest end; -1 is written as 0.
    auto index = [this](QComboBox* ABox, std::function<int(C&)> ARead, std::function<void(C&, int)> AWrite) {
        FShown.Add({[ABox] { return QVariant(ABox->currentIndex()); },
                    [this, ABox](const QVariant& V) {
                        FFilling = true;
                        ABox->setCurrentIndex(Clamped(V.toInt(), ABox->count()));
                        FFilling = false;
                    },
                    [ARead](C& c) { return QVariant(ARead(c)); },
                    [AWrite](C& c, const QVariant& V) { AWrite(c, std::max(0, V.toInt())); }, nullptr});
    };
    index(cmbSettFormatImage, [](C& c) { return c.GetUploadFormat(); }, [](C& c, int v) { c.SetUploadFormat(v); });
    index(cmbSettTrayAction, [](C& c) { return c.GetTrayAction(); }, [](C& c, int v) { c.SetTrayAction(v); });
    // Language is bound by locale ID instead of position, so the setting doesn't depend on the
    // order in which the localizer lists its languages.
    FShown.Add({[this] { return cmbSettLng->currentData(); },
                [this](const QVariant& V) {
                    FFilling = true;
                    // findData gives -1 for a locale that isn't listed, which leaves the box with
                    // no selection instead of showing a wrong language.
                    cmbSettLng->setCurrentIndex(cmbSettLng->findData(V));
                    FFilling = false;
                },
                [](C& c) { return QVariant(c.GetLanguage()); },
                [](C& c, const QVariant& V) {
                    const int locale = V.toInt();
                    c.SetLanguage(locale);
                    // The localizer is switched only when its locale differs, so writing the same
                    // language again doesn't set it a second time.
                    if (const TRef<ILocalizer> localizer = GLocalizer.get())
                        if (localizer->GetLocaleID() != locale)
                            localizer->SetLocaleID(locale);
                },
                [](const QVariant& V) { return V.isValid(); }});
}

// Acts on the release of the left button over the label and consumes that event. The type is
// tested before the cast, because only a mouse event can be read as QMouseEvent. Everything else
// goes to the base class.
bool TConfigMainPage::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == lblSettCheckUpdates && AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) {
        RunGuarded(this, "lblSettCheckUpdatesClick", [] {
            if (const TRef<IPixaroon> engine = PXNEngine.get())
                engine->CheckUpdates(true, false);
        });
        return true;
    }
    return TConfigPage::eventFilter(AWatched, AEvent);
}

// The order matters: the default folder is stored and the lists are filled first, then FShown
// shows the values, and last come the enabled states and the expiry, which depend on those steps.
// Without settings the page is left as it is.
void TConfigMainPage::LoadConfig()
{
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return;
    // Brings the system's start-up entry in line with the stored setting on each load.
    SetAutoStart(GetAppFileName(), config->GetStartWithWindows());
    // The settings read an empty folder as the bare delimiter.
    const QString saveFolder = config->GetSaveFolder();
    if (saveFolder.isEmpty() || saveFolder == QLatin1String("/")) {
        QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (docs.isEmpty())
            docs = QDir::homePath();
        // For a documents folder of /docs this gives /docs/Pixaroon/Send/, with the closing
        // delimiter. It is stored before FShown.Load, so the edit shows the new path.
        const QString folder = QDir(docs).filePath(QStringLiteral("Pixaroon/Send")) + QLatin1Char('/');
        // A folder that cannot be made is stored and shown all the same.
        QDir().mkpath(folder);
        config->SetSaveFolder(folder);
    }
    FillAudioItems();
    FFilling = true;
    cmbSettFormatImage->clear();
    // The position in this list is the stored value: Auto is 0, PNG 1, up to TIFF at 5. Reordering
    // the names would change the meaning of saved settings.
    cmbSettFormatImage->addItem(PageText(txtAuto));
    for (const char* f : {"png", "jpeg", "gif", "bmp", "tiff"})
        cmbSettFormatImage->addItem(QString::fromLatin1(f).toUpper());
    FFilling = false;
    // Each of these fillers sets FFilling and clears it again. The flag is a plain bool and
    // doesn't nest, so it has to be raised anew for the expiry below.
    FillLanguageItems();
    FillExpireItems();
    FillTrayActionItems();
    FShown.Load(*config);
    // Needed even after the load: if the box already had the loaded state, toggled didn't fire and
    // the folder controls weren't updated.
    edtSettSaveFolder->setEnabled(chkSettSave->isChecked());
    btnSettSaveForlder->setEnabled(chkSettSave->isChecked());
    FFilling = true;
    cmbSettExpire->setCurrentIndex(Clamped(config->GetLastExpire(), cmbSettExpire->count()));
    FFilling = false;
}

// Rebuilds the device list and finds the stored device in it again. Item 0 is "Default", so a
// device's position in the combo is one more than in the list of inputs. A stored 0 means
// "Default" and its remembered name is not looked up.
void TConfigMainPage::FillAudioItems()
{
    const TRef<IConfig> config = PXNConfig.get();
    FFilling = true;
    cmbSettAudioIn->clear();
    cmbSettAudioIn->addItem(PageText(txtDefault));
    const QStringList inputs = AudioInputs ? AudioInputs() : QStringList();
    cmbSettAudioIn->addItems(inputs);
    int index = config ? config->GetLastAudioIn() : 0;
    // Devices come and go: the stored name wins over a stored position that now names another.
    const QString name = config ? config->GetLastAudioInName() : QString();
    // Say position 2 and the name "Mic B" are stored, and the first device has since gone. The
    // combo holds "Default" and "Mic B", so 2 is past the end; the name is found at 0 among the
    // inputs and the position becomes 1.
    if (index > 0 && !name.isEmpty() && (index >= cmbSettAudioIn->count() || cmbSettAudioIn->itemText(index) != name)) {
        const int byName = inputs.indexOf(name);
        if (byName >= 0)
            index = byName + 1;
    }
    const bool valid = index >= 0 && index < cmbSettAudioIn->count();
    cmbSettAudioIn->setCurrentIndex(valid ? index : 0);
    FFilling = false;
    // Stores the position if it had to be corrected. The call is direct because the signal was
    // held back by FFilling while the list was being filled.
    if (config && (!valid || index != config->GetLastAudioIn()))
        AudioInChange();
}

// Stores the combo's current selection, for the user's choice and for a correction made by
// FillAudioItems alike.
void TConfigMainPage::AudioInChange()
{
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return;
    const int index = cmbSettAudioIn->currentIndex();
    // No selection, -1, is stored as 0, which is "Default".
    config->SetLastAudioIn(std::max(0, index));
    // "Default" keeps the name of the device chosen before.
    if (index > 0)
        config->SetLastAudioInName(cmbSettAudioIn->itemText(index));
}

// Languages are listed by name with the locale ID as item data, which the binding and the
// LanguageChosen signal rely on. Without a localizer the box stays empty.
void TConfigMainPage::FillLanguageItems()
{
    FFilling = true;
    cmbSettLng->clear();
    const TRef<ILocalizer> localizer = GLocalizer.get();
    const TRef<IConfig> config = PXNConfig.get();
    if (localizer) {
        if (const TRef<ILanguageList> list = localizer->GetLanguages()) {
            for (int i = 0; i < list->Count(); ++i) {
                const TRef<ILanguage> lang = list->GetItem(i);
                cmbSettLng->addItem(lang->GetName(), lang->GetLocaleID());
            }
        }
    }
    // Adding the first item to an empty combo selects it, so the stored language has to be
    // selected explicitly, or the selection cleared when it isn't listed.
    cmbSettLng->setCurrentIndex(config ? cmbSettLng->findData(config->GetLanguage()) : -1);
    FFilling = false;
}

void TConfigMainPage::FillItems(QComboBox* ACombo, std::initializer_list<int> ATextIds)
{
    // The chosen item survives a refill in another language.
    FFilling = true;
    // Read before clear, which resets it to -1. Refilling then selects item 0, so a choice of 3 is
    // put back afterwards. Without FFilling the expiry handler would store that passing 0 as the
    // user's choice.
    const int index = ACombo->currentIndex();
    ACombo->clear();
    for (int id : ATextIds)
        ACombo->addItem(PageText(id));
    if (index >= 0 && index < ACombo->count())
        ACombo->setCurrentIndex(index);
    FFilling = false;
}

void TConfigMainPage::FillExpireItems()
{
    // The position is what gets stored: 0 for the longest period, 1 for one day, up to 4 for three
    // months. New entries can only go at the end without shifting saved values.
    FillItems(cmbSettExpire,
              {txtExpireLongest, txtExpireOneDay, txtExpireSevenDays, txtExpireOneMonth, txtExpireThreeMonths});
}

void TConfigMainPage::FillTrayActionItems()
{
    // Here too the position, 0 to 5, is the stored action, so this order is part of the settings
    // format.
    FillItems(cmbSettTrayAction, {txtTrayOpenMenu, txtTrayCaptureScreen, txtTrayCaptureWindow, txtTrayPublishFiles,
                                  txtTrayPublishClipboard, txtPublishVideo});
}

// Writes the bound controls only. Expiry and audio input were already stored when they changed.
void TConfigMainPage::SaveConfig()
{
    if (const TRef<IConfig> config = PXNConfig.get())
        FShown.Save(*config);
}

void TConfigMainPage::FollowConfig()
{
    if (const TRef<IConfig> config = PXNConfig.get())
        FShown.Follow(*config);
}

// Can be repeated whenever the language changes, and also works before LoadConfig, while some
// lists are still empty. Selections are kept.
void TConfigMainPage::Localize()
{
    lblSettLanguage->setText(PageText(txtLanguage));
    chkSettAutoStart->setText(PageText(txtRunAtStartup));
    chkSettAutoCheckUpdates->setText(PageText(txtAutoCheckUpdates));
    lblSettCheckUpdates->setText(PageText(txtCheckNow));
    chkSettShowDropZone->setText(PageText(txtShowDropZone));
    chkSettPlaySounds->setText(PageText(txtSoundNotifications));
    chkSettShowHints->setText(PageText(txtShowTrayNotifications));
    chkSettOpenBrowser->setText(PageText(txtOpenInBrowser));
    chkSettLinkWindow->setText(PageText(txtShowLinkWindow));
    chkSettShortLinks->setText(PageText(txtDirectShortLinks));
    lblSettExpire->setText(PageText(txtKeepFilesOnServer));
    lblSettTrayAction->setText(PageText(txtTrayClickAction));
    lblSettScreenCapture->setText(PageText(txtScreenCapture));
    chkSettShowZoomTool->setText(PageText(txtShowMagnifier));
    chkSettShowSizePane->setText(PageText(txtShowCoordinates));
    chkSettInstantUpload->setText(PageText(txtInstantUpload));
    lblSettFormat->setText(PageText(txtImageUploadFormat));
    chkSettSave->setText(PageText(txtSaveLocalCopy));
    lblSettTempFolder->setText(PageText(txtTempFolder));
    lblSettAudioIn->setText(PageText(txtAudioDevice));
    FFilling = true;
    // Only the first item is translated; the rest are device names. Changing its text in place
    // avoids querying the devices again and leaves the selection alone. The format list below is
    // treated likewise, as its other items are format names.
    if (cmbSettAudioIn->count() > 0)
        cmbSettAudioIn->setItemText(0, PageText(txtDefault));
    if (cmbSettFormatImage->count() > 0)
        cmbSettFormatImage->setItemText(0, PageText(txtAuto));
    FFilling = false;
    // All items of these two lists are translated, so they are rebuilt, and FillItems restores the
    // selected position.
    FillExpireItems();
    FillTrayActionItems();
}

// Serves both folder buttons. The picker receives the current path and replaces it in place; if it
// returns false the edit keeps its text. A different path fires textChanged, which updates the tip
// and emits Changed, so nothing more is needed here.
void TConfigMainPage::FolderClick(QLineEdit* AEdit)
{
    QString folder = AEdit->text();
    if (PickFolder && PickFolder(folder))
        AEdit->setText(folder);
}
