/*
 * Builds the video edit window around a TVideoEditor and keeps its buttons, call-outs and time
 * line in step with it. The editor holds the state: tool, position, speed, sound, cursor and key
 * display. The handlers change the editor and then call UpdateTools, which reads the state back
 * into the controls. The time line works both ways: a timer moves the track bar during playback,
 * the user's moves on it go to the editor, and FTimelineUpdating keeps the first from setting off
 * the second. LoadSettings and SaveSettings carry the choices from one window to the next through
 * the configuration.
 */
#include "Pixaroon.UI.EditVideoForm.h"
#include "Pixaroon.Utils.SaveFailures.h"

#include "FMX.Ext.Buttons.h"
#include "FMX.Ext.TrackBar.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Editors.Keys.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.ToolGlyphs.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.HintManager.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Edit.Time.h"
#include "Utils.Logger.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

TRef<IConfig> Cfg() { return PXNConfig.get(); }

// The bottom bar's width in the form: right-anchored controls keep their distance to its edge.
constexpr int BottomBarWidth = 898;

// Cuts off part seconds, counts negative times as 0 and doesn't turn minutes into hours: 61999
// gives "01:01" and 3725000 gives "62:05".
QString MinSec(int AMs)
{
    const int s = std::max(0, AMs) / 1000;
    return Format(QStringLiteral("%.2d:%.2d"), {s / 60, s % 60});
}

// The glyphs of the bottom bar's buttons, by style name.
QString GlyphPath(const QString& AStyle)
{
    // The paths are drawn in a field of 34 by 34, the size SetGlyph asks for. The names are
    // compared exactly, so "imgend" must keep its small e here and in BuildBottomBar.
    static const std::map<QString, QString> paths = {
        {QStringLiteral("imgPlay"), QStringLiteral("M12 9l14 8-14 8z")},
        {QStringLiteral("imgPause"), QStringLiteral("M12 9v16M22 9v16")},
        {QStringLiteral("imgStart"), QStringLiteral("M10 9v16M25 9l-11 8 11 8z")},
        {QStringLiteral("imgend"), QStringLiteral("M24 9v16M9 9l11 8-11 8z")},
        {QStringLiteral("imgCurFull"), QStringLiteral("M12 8v17l4-4 3 7 3-1-3-7h6zM7 5a14 14 0 0 1 20 0")},
        {QStringLiteral("imgCurOn"), QStringLiteral("M12 8v17l4-4 3 7 3-1-3-7h6z")},
        {QStringLiteral("imgCurOff"), QStringLiteral("M12 8v17l4-4 3 7 3-1-3-7h6zM7 27L27 7")},
        {QStringLiteral("imgKeyOn"), QStringLiteral("M7 11h20v13H7zM10 15h2M15 15h2M20 15h4M11 20h12")},
        {QStringLiteral("imgKeyOff"), QStringLiteral("M7 11h20v13H7zM11 20h12M7 27L27 7")},
        {QStringLiteral("imgSoundOn"), QStringLiteral("M8 14h4l6-5v16l-6-5H8zM22 13a5 5 0 0 1 0 8M25 10a9 9 0 0 1 0 14")},
        {QStringLiteral("imgSoundOff"), QStringLiteral("M8 14h4l6-5v16l-6-5H8zM22 14l6 6M28 14l-6 6")},
        {QStringLiteral("imgSave"), QStringLiteral("M8 8h15l3 3v15H8zM12 8v6h9V8M12 26v-7h10v7")},
        {QStringLiteral("imgPreview"), QStringLiteral("M6 17c6-9 16-9 22 0c-6 9-16 9-22 0zM20 17a3 3 0 1 1-6 0a3 3 0 1 1 6 0")},
    };
    const auto it = paths.find(AStyle);
    return it == paths.end() ? QString() : it->second;
}

} // namespace

TEditVideoForm::TEditVideoForm(QWidget* AOwner) : TCustomEditForm(AOwner)
{
    setObjectName(QStringLiteral("EditVideoForm"));
    FOpThread = std::make_unique<TOperationThread<TOperation>>();
    FEditor = new TVideoEditor(pnlBody);
    FEditor->setObjectName(QStringLiteral("FEditor"));
    FEditor->setFocusPolicy(Qt::StrongFocus);
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(FEditor);
    // The filter sees the editor's events before the editor does, which is how the window's
    // shortcuts work while the editor has the focus.
    FEditor->installEventFilter(this);
    BuildToolBar();
    BuildBottomBar();
    BuildSpeedCallout();
    // 40 ms makes 25 updates of the time line a second during playback.
    tmrPlay.setInterval(40);
    connect(&tmrPlay, &QTimer::timeout, this, [this] { UpdateTimeline(); });
    // A zoom of 1.5 shows as "150%".
    FEditor->OnScale = [this](TImageEditor*) {
        btnScale->SetText(QString::number(std::lround(FEditor->GetZoom() * 100)) + QLatin1Char('%'));
    };
    FEditor->OnText = [this](TImageEditor*, TGraphicObj* AObject, QString& AText) {
        // A text balloon has its text emptied here; the text of other objects stays as it came.
        if (AObject && AObject->GraphicType() == TGraphic::gtTextBalloon)
            AText.clear();
        UpdateTools();
    };
    // Has to run before LoadSettings, which checks the stored format against the number of
    // entries, and before a make, whose result needs its slot in FPreviewFileNames.
    FillFormats();
}

TEditVideoForm::~TEditVideoForm() { BeforeDestruction(); }

// The order matters: timer and playback stop first, then the thread, and only then are the kept
// files deleted, when no make can add another one.
void TEditVideoForm::BeforeDestruction()
{
    tmrPlay.stop();
    if (FEditor)
        FEditor->Pause();
    // Stopping the thread cancels a running make; the editor is still there for its last calls.
    FOpThread.reset();
    DeleteKeptFiles();
    TCustomEditForm::BeforeDestruction();
}

void TEditVideoForm::AfterConstruction()
{
    TCustomEditForm::AfterConstruction();
    // Both panels are children of pnlBG like the bars and the body, so they must be raised to lie
    // on top of them.
    pnlSpeed->raise();
    pnlColorPicker->raise();
    // The slider may already hold 1x: the handler runs either way, so a new window starts at 1x.
    tbSpeed->setValue(3);
    tbSpeedChange();
    UpdateColorGlyphs();
    UpdateTools(true);
}

void TEditVideoForm::BuildToolBar()
{
    loTools = new QWidget(pnlTop);
    loTools->setObjectName(QStringLiteral("loTools"));
    loTools->resize(563, 55);
    // The order must match ToolDefs: the first entry of that table makes the button stored in
    // btnUndo, the second the one in btnRedo, and so on. An entry out of place would give a button
    // the wrong glyph and name.
    TSpeedBtn** targets[] = {&btnUndo, &btnRedo, &btnMove, &btnArrow, &btnSimpleText, &btnText, &btnNumber,
                             &btnLine, &btnRectangle, &btnEllipse, &btnMarker, &btnPen, &btnBlur};
    int i = 0;
    for (const TToolDef& d : ToolDefs) {
        // Entries beyond the thirteen pointers here are left out, so the table can't write past
        // the array.
        if (i >= int(std::size(targets)))
            break;
        auto* b = new TSpeedBtn(loTools);
        b->setObjectName(QString::fromLatin1(d.Name));
        b->SetKind(bkCustomGlyph);
        b->SetGlyph(StrokeGlyph(QString::fromLatin1(d.Svg), QSize(34, 34), 0xFFECECEC));
        b->setGeometry(d.X, 10, 34, 34);
        *targets[i++] = b;
    }
    // The buttons that choose a tool. Undo and Redo are missing because they act at once and never
    // stay pressed.
    const std::pair<TSpeedBtn*, TGraphic> tools[] = {
        {btnMove, TGraphic::gtNone},           {btnArrow, TGraphic::gtArrow},     {btnSimpleText, TGraphic::gtText},
        {btnText, TGraphic::gtTextBalloon},    {btnNumber, TGraphic::gtNumber},   {btnLine, TGraphic::gtLine},
        {btnRectangle, TGraphic::gtRectangle}, {btnEllipse, TGraphic::gtEllipse}, {btnMarker, TGraphic::gtMarker},
        {btnPen, TGraphic::gtPen},             {btnBlur, TGraphic::gtBlur}};
    for (const auto& [b, g] : tools) {
        b->SetStaysPressed(true);
        b->SetGroupName(QStringLiteral("tool"));
        // UpdateTools compares this number with the editor's tool to decide which button is
        // pressed, and RestoreLastTool reads it to choose the tool.
        b->setProperty("tool", int(g));
        TSpeedBtn* button = b;
        const TGraphic tool = g;
        connect(b, &QAbstractButton::clicked, this, [this, button, tool] { ToolClick(button, tool); });
    }
    // The picker is closed first; afterwards tools and time line are read anew, since the editor's
    // state may have changed under them.
    auto undoRedo = [this](bool ARedo) {
        CloseColorPicker();
        ARedo ? FEditor->Redo() : FEditor->Undo();
        UpdateTools();
        UpdateTimeline();
    };
    connect(btnUndo, &QAbstractButton::clicked, this, [undoRedo] { undoRedo(false); });
    connect(btnRedo, &QAbstractButton::clicked, this, [undoRedo] { undoRedo(true); });
    btnColorPicker = new TSpeedBtn(loTools);
    btnColorPicker->setObjectName(QStringLiteral("btnColorPicker"));
    btnColorPicker->SetKind(bkCustomGlyph);
    btnColorPicker->SetStaysPressed(true);
    btnColorPicker->setGeometry(508, 10, 49, 34);
    // The presses of this button are handled in eventFilter, not by a clicked signal.
    btnColorPicker->installEventFilter(this);

    // A child of pnlBG, not of the tool bar: Qt clips a child to its parent, and the panel has to
    // hang down over the editor.
    pnlColorPicker = new TColorPickerPanel(pnlBG, TColorPickerPolicy::VideoWindow(), EditorPickerTarget(FEditor));
    connect(pnlColorPicker, &TColorPickerPanel::closeRequested, this, [this] { CloseColorPicker(); });
    // A new colour or size must show both on the button and in the picture.
    connect(pnlColorPicker, &TColorPickerPanel::changed, this, [this] {
        UpdateColorGlyphs();
        FEditor->update();
    });
}

// The style name is kept as a property because it also serves as state: GlyphStyle(btnPlay) equal
// to "imgPlay" means that playback stands still, and the play button and the space bar decide by
// it.
void TEditVideoForm::SetGlyph(TBitBtn* AButton, const QString& AStyle)
{
    AButton->setProperty("glyphStyle", AStyle);
    AButton->SetGlyph(StrokeGlyph(GlyphPath(AStyle), QSize(34, 34), 0xFFECECEC));
    AButton->update();
}

QString TEditVideoForm::GlyphStyle(const QWidget* AButton) { return AButton->property("glyphStyle").toString(); }

void TEditVideoForm::BuildBottomBar()
{
    auto bit = [this](QWidget* AParent, const char* AName, const char* AStyle, QRect AGeometry) {
        auto* b = new TBitBtn(AParent);
        b->setObjectName(QString::fromLatin1(AName));
        b->SetKind(bkCustomGlyph);
        b->setGeometry(AGeometry);
        SetGlyph(b, QString::fromLatin1(AStyle));
        return b;
    };
    auto label = [](QWidget* AParent, const char* AName) {
        auto* l = new QLabel(AParent);
        l->setObjectName(QString::fromLatin1(AName));
        l->setStyleSheet(QStringLiteral("color: #ECECEC;"));
        return l;
    };
    loTrack = new QWidget(pnlBottom);
    loTrack->setObjectName(QStringLiteral("loTrack"));
    loTrack->setGeometry(52, 12, 565, 40);
    btnPlay = bit(loTrack, "btnPlay", "imgPlay", QRect(0, 0, 60, 40));
    lblTime = label(loTrack, "lblTime");
    lblTime->setGeometry(60, 0, 50, 40);
    lblTime->setText(QStringLiteral("00:00"));
    tbTime = new TTrackBarMinMax(loTrack);
    tbTime->setObjectName(QStringLiteral("tbTime"));
    // The bar takes what labels and buttons leave: 565 - 110 - 130 = 325. PlaceCallouts repeats
    // these sums with the real width, so a change here must be made there too.
    tbTime->setGeometry(110, 4, 565 - 110 - 130, 32);
    lblDuration = label(loTrack, "lblDuration");
    lblDuration->setGeometry(565 - 130, 0, 50, 40);
    lblDuration->setText(QStringLiteral("00:00"));
    btnGoStart = bit(loTrack, "btnGoStart", "imgStart", QRect(565 - 80, 0, 40, 40));
    btnGoEnd = bit(loTrack, "btnGoEnd", "imgend", QRect(565 - 40, 0, 40, 40));
    // One button for both: the glyph it shows tells what the click does.
    connect(btnPlay, &QPushButton::clicked, this, [this] {
        GlyphStyle(btnPlay) == QLatin1String("imgPlay") ? StartPlayback() : PausePlayback();
    });
    connect(btnGoStart, &QPushButton::clicked, this, [this] { btnGoStartClick(); });
    connect(btnGoEnd, &QPushButton::clicked, this, [this] { btnGoEndClick(); });
    tbTime->installEventFilter(this);

    btnSpeed = new TSpeedBtn(pnlBottom);
    btnSpeed->setObjectName(QStringLiteral("btnSpeed"));
    btnSpeed->SetStaysPressed(true);
    btnSpeed->setGeometry(688, 12, 40, 40);
    btnSpeed->setStyleSheet(QStringLiteral("color: #ECECEC; font-family: Arial; font-size: 14px;"));
    // The button keeps its own pressed state; UpdateTools shows or hides the speed call-out by it.
    connect(btnSpeed, &QAbstractButton::clicked, this, [this] { UpdateTools(); });
    btnCursor = bit(pnlBottom, "btnCursor", "imgCurFull", QRect(760, 12, 40, 40));
    btnSound = bit(pnlBottom, "btnSound", "imgSoundOff", QRect(800, 12, 40, 40));
    btnKey = bit(pnlBottom, "btnKey", "imgKeyOff", QRect(840, 12, 40, 40));
    connect(btnCursor, &QPushButton::clicked, this, [this] { btnCursorClick(); });
    connect(btnSound, &QPushButton::clicked, this, [this] { btnSoundClick(); });
    connect(btnKey, &QPushButton::clicked, this, [this] { btnKeyClick(); });
    btnPreview = bit(pnlBottom, "btnPreview", "imgPreview", QRect(592, 70, 40, 40));
    btnSave = bit(pnlBottom, "btnSave", "imgSave", QRect(644, 70, 40, 40));
    connect(btnPreview, &QPushButton::clicked, this, [this] { btnPreviewClick(); });
    // The keys are read at the click, since Alt turns saving the video into saving the current
    // frame.
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(QGuiApplication::keyboardModifiers()); });

    btnScale = new TSpeedBtn(pnlBottom);
    btnScale->setObjectName(QStringLiteral("btnScale"));
    btnScale->SetText(QStringLiteral("100%"));
    btnScale->setGeometry(8, 99, 41, 18);
    connect(btnScale, &QAbstractButton::clicked, this, [this] { FEditor->SetZoom(1); });
    lblInfo = new QLabel(pnlBottom);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setGeometry(53, 99, 300, 20);
    lblInfo->setStyleSheet(QStringLiteral("color: #999999; font-family: Arial; font-size: 11px;"));

    lblFormat = new QLabel(pnlSettings);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    lblFormat->setStyleSheet(QStringLiteral("color: #333333;"));
    lblFormat->setGeometry(20, 206, 179, 20);
    cmbFormat = new QComboBox(pnlSettings);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    cmbFormat->setGeometry(20, 228, 179, 30);

    imgAni = new QLabel(pnlBG);
    imgAni->setObjectName(QStringLiteral("imgAni"));
    imgAni->resize(42, 39);
    imgAni->setPixmap(QPixmap::fromImage(StrokeGlyph(QStringLiteral("M6 8h30v24H6zM6 14h30M6 26h30M12 8v6M20 8v6M28 8v6M12 26v6M20 26v6M28 26v6"),
                                                     QSize(42, 39), 0xFFECECEC)));
    imgAni->hide();
    // The distance to the right edge is stored once, at the design width, and used by
    // PlaceCallouts at every width. btnSpeed at 688 stores 898 - 688 = 210 and so stands at 990 in
    // a bar 1200 wide.
    for (QWidget* w : {static_cast<QWidget*>(btnSpeed), static_cast<QWidget*>(btnCursor), static_cast<QWidget*>(btnSound),
                       static_cast<QWidget*>(btnKey), static_cast<QWidget*>(btnSave), static_cast<QWidget*>(btnPreview)})
        w->setProperty("anchorRight", BottomBarWidth - w->x());
    // Two rows: the time line above the common caption, folder and Send row.
    pnlBottom->setFixedHeight(125);
    // These controls come from the common window and are moved down into the second row to make
    // room for the time line.
    btnSettings->move(10, 70);
    edtCaption->move(52, 70);
    cmbFolder->setGeometry(284, 66, 140, 30);
    edtLastFolderTimeLeft->move(434, 66);
}

void TEditVideoForm::BuildSpeedCallout()
{
    pnlSpeed = new TCalloutBox(pnlBG);
    pnlSpeed->setObjectName(QStringLiteral("pnlSpeed"));
    // The box is higher by the length of its pointer, and slider and labels are set lower by the
    // same amount.
    pnlSpeed->resize(210, 66 + pnlSpeed->GetCalloutLength());
    const int top = pnlSpeed->GetCalloutLength();
    tbSpeed = new QSlider(Qt::Horizontal, pnlSpeed);
    tbSpeed->setObjectName(QStringLiteral("tbSpeed"));
    // The steps 1 to 5, less one, are the indexes into SpeedSteps and lblSpeeds; step 3 is normal
    // speed.
    tbSpeed->setRange(1, 5);
    tbSpeed->setPageStep(1);
    tbSpeed->setTickPosition(QSlider::TicksBelow);
    tbSpeed->setGeometry(16, top + 8, 177, 24);
    const char* names[5] = {"lblSpeed05", "lblSpeed075", "lblSpeed1", "lblSpeed15", "lblSpeed2"};
    const QString texts[5] = {QStringLiteral("\u00BDx"), QStringLiteral("\u00BEx"), QStringLiteral("1x"),
                              QStringLiteral("1\u00BDx"), QStringLiteral("2x")};
    const int lefts[5] = {14, 53, 92, 132, 171};
    for (int i = 0; i < 5; ++i) {
        lblSpeeds[i] = new QLabel(texts[i], pnlSpeed);
        lblSpeeds[i]->setObjectName(QString::fromLatin1(names[i]));
        lblSpeeds[i]->setAlignment(Qt::AlignCenter);
        lblSpeeds[i]->setGeometry(lefts[i] - 10, top + 36, 28, 18);
    }
    connect(tbSpeed, &QSlider::valueChanged, this, [this] { tbSpeedChange(); });
    pnlSpeed->hide();
}

void TEditVideoForm::SetCaption(const QString& ACaption) { edtCaption->setText(ACaption); }

// Accepts a null video: the counts and sizes then show as 0 and the track bar has the single
// position 0.
void TEditVideoForm::SetImageList(const TRef<IVideo>& AVideo)
{
    FEditor->SetImageList(AVideo);
    const int n = AVideo ? AVideo->Count() : 0;
    // Frames whose data cannot be read would show an empty canvas: the user is told why.
    if (n > 0 && FEditor->Bitmap().isNull())
        ReportRefusal(LocalizeFmt(txtRecordingUnreadable, {AVideo->GetFolder()}));
    // While the limits are set one by one, the bar holds mixed values. The flag makes tbTimeChange
    // ignore them; otherwise a second recording would have its start and end set from a
    // half-filled bar.
    FTimelineUpdating = true;
    tbTime->SetMin(0);
    // Positions are frame numbers from 0: 250 frames give 0 to 249.
    tbTime->SetMax(std::max(0, n - 1));
    tbTime->SetValueMin(0);
    tbTime->SetValueMax(std::max(0, n - 1));
    tbTime->SetValue(0);
    FTimelineUpdating = false;
    tbTime->OnChange = [this](QObject*) { tbTimeChange(); };
    lblInfo->setText(Format(QStringLiteral("%d x %d px  %s"), {AVideo ? AVideo->GetWidth() : 0,
                                                               AVideo ? AVideo->GetHeight() : 0, MinSec(FEditor->Duration())}));
    lblTime->setText(QStringLiteral("00:00"));
    lblDuration->setText(MinSec(FEditor->Duration()));
}

// ---------------------------------------------------------------- tools

void TEditVideoForm::ToolClick(TSpeedBtn* AButton, TGraphic ATool)
{
    // Clicking Move always drops the tool. A button now pressed chooses its tool, and one released
    // while its tool is active drops it. The number tool is the exception: it stays, and
    // UpdateTools presses its button again.
    if (AButton == btnMove)
        FEditor->SetGraphic(TGraphic::gtNone);
    else if (AButton->GetIsPressed())
        FEditor->SetGraphic(ATool);
    else if (AButton != btnNumber && FEditor->GetGraphic() == ATool)
        FEditor->SetGraphic(TGraphic::gtNone);
    UpdateTools();
}

// Brings all controls in line with the editor and may be called at any time. APause tells whether
// an active drawing tool stops playback; StartPlayback passes false, or it would stop what it has
// just started.
void TEditVideoForm::UpdateTools(bool APause)
{
    // The editor's callbacks can come here while the window is still being built.
    if (!FEditor || !btnColorPicker || !btnSpeed)
        return;
    const TGraphic tool = FEditor->GetGraphic();
    // The pressed state follows the editor's tool and not the last click, so a tool changed by
    // other means shows correctly too.
    for (TSpeedBtn* b : {btnArrow, btnSimpleText, btnText, btnNumber, btnLine, btnRectangle, btnEllipse, btnMarker,
                         btnPen, btnBlur})
        b->SetIsPressed(b->property("tool").toInt() == int(tool));
    btnMove->SetIsPressed(tool == TGraphic::gtNone);
    if (tool != TGraphic::gtNone && APause)
        PausePlayback();
    const TGraphicObjPtr sel = FEditor->SelectedObject();
    // The picker button shows for a tool that has a colour or, with no tool active, for a selected
    // object that has one.
    btnColorPicker->setVisible(HasColour(tool) || (tool == TGraphic::gtNone && sel && HasColour(sel->GraphicType())));
    // The panel depends on the button twice: pressed and visible. When the button goes, the panel
    // goes with it.
    pnlColorPicker->setVisible(btnColorPicker->GetIsPressed() && btnColorPicker->isVisible());
    LoadToolState();
    btnUndo->setEnabled(FEditor->GetCanUndo());
    btnRedo->setEnabled(FEditor->GetCanRedo());
    // The last tool is stored on each call, which is why SaveSettings doesn't store it.
    if (Cfg())
        Cfg()->SetLastTool(int(tool));
    UpdateColorGlyphs();
    UpdateVideoSwitches();
    PlaceCallouts();
    if (pnlColorPicker->isVisible())
        pnlColorPicker->raise();
    update();
}

void TEditVideoForm::LoadToolState()
{
    const TRef<IConfig> c = Cfg();
    const TGraphic tool = FEditor->GetGraphic();
    // Each drawing tool has its own size and colour in the configuration. With no tool or with the
    // crop tool nothing is loaded, and the editor keeps the values it has.
    if (c && tool != TGraphic::gtNone && tool != TGraphic::gtCrop) {
        // A colour is stored as a signed number: opaque red, 0xFFFF0000, is -65536. The casts
        // through qint32 and quint32 keep the bits as they are both ways.
        int size = 1, color = int(qint32(DefaultToolColor));
        c->GetToolState(int(tool), size, color);
        FEditor->SetToolSize(size);
        FEditor->SetToolColor(TAlphaColor(quint32(color)));
    }
    // A colour outside the palette shows (and becomes) red.
    const auto& palette = PaletteColors();
    if (std::find(palette.begin(), palette.end(), QRgb(FEditor->GetToolColor())) == palette.end())
        FEditor->SetToolColor(DefaultToolColor);
    pnlColorPicker->SyncColorSizeButtons();
}

void TEditVideoForm::CloseColorPicker()
{
    // The button has to be released as well as the panel hidden, since the next UpdateTools would
    // show the panel again for a pressed button.
    btnColorPicker->SetIsPressed(false);
    pnlColorPicker->hide();
    UpdateColorGlyphs();
}

void TEditVideoForm::UpdateColorGlyphs()
{
    // isHidden rather than isVisible: before the window is first shown, isVisible is false for
    // every child, and the glyph would not be drawn in time.
    if (!btnColorPicker || !pnlColorPicker || btnColorPicker->isHidden())
        return;
    UpdatePickerGlyphs(btnColorPicker, pnlColorPicker, *FEditor);
}

void TEditVideoForm::RestoreLastTool()
{
    // Without a configuration the arrow is chosen.
    const int last = Cfg() ? Cfg()->GetLastTool() : int(TGraphic::gtArrow);
    TSpeedBtn* b = loTools->findChild<TSpeedBtn*>(QString::fromLatin1(LastToolButtonName(last)));
    // A stored tool that has no button in this window falls back to Move.
    if (!b)
        b = btnMove;
    // ToolClick chooses a tool only for a pressed button, so the press that a real click would
    // bring is set first.
    b->SetIsPressed(true);
    ToolClick(b, TGraphic(b->property("tool").toInt()));
    if (const TRef<IConfig> c = Cfg()) {
        FEditor->SetShowCursor(c->GetLastShowCursor());
        FEditor->SetShowKeys(c->GetLastShowKeys());
        FEditor->SetShowMouse(c->GetLastShowMouse());
        FEditor->SetAccelerate(c->GetLastAccelerate());
        FEditor->SetWithAudio(c->GetLastWithAudio());
    }
}

// ---------------------------------------------------------------- time line and playback

void TEditVideoForm::tbTimeChange()
{
    // A change that came from the code itself must not go back to the editor.
    if (FTimelineUpdating)
        return;
    // One event serves all three handles of the bar: only values that differ from the editor's are
    // passed on, so moving the position leaves start and end alone.
    const int vmin = int(tbTime->GetValueMin()), vmax = int(tbTime->GetValueMax()), v = int(tbTime->GetValue());
    if (vmin != FEditor->GetPosStart())
        FEditor->SetPosStart(vmin);
    if (vmax != FEditor->GetPosEnd())
        FEditor->SetPosEnd(vmax);
    if (v != FEditor->GetPosition())
        FEditor->SetPosition(v);
    lblTime->setText(MinSec(FEditor->CurrentTime()));
}

void TEditVideoForm::UpdateTimeline()
{
    FTimelineUpdating = true;
    try {
        // Playback stops at the end. The timer is asked as well because Undo and Redo also come
        // here, with nothing playing.
        if (FEditor->CurrentTime() >= FEditor->Duration() && tmrPlay.isActive())
            PausePlayback();
        tbTime->SetValue(FEditor->GetPosition());
        lblTime->setText(MinSec(FEditor->CurrentTime()));
    } catch (...) {
        // Without this reset an exception would leave the flag set, and the bar would no longer
        // react to the user.
        FTimelineUpdating = false;
        throw;
    }
    FTimelineUpdating = false;
}

void TEditVideoForm::StartPlayback()
{
    FEditor->Play();
    tmrPlay.start();
    SetGlyph(btnPlay, QStringLiteral("imgPause"));
    // The hint changes together with the glyph, here and in PausePlayback, so that it names what
    // the next click does.
    if (FHintManager)
        FHintManager->Add(btnPlay, ::Localize(txtPauseHint));
    UpdateTools(false);
}

// May be called when nothing is playing; many handlers do so before they change anything that
// playback depends on.
void TEditVideoForm::PausePlayback()
{
    FEditor->Pause();
    tmrPlay.stop();
    SetGlyph(btnPlay, QStringLiteral("imgPlay"));
    if (FHintManager)
        FHintManager->Add(btnPlay, ::Localize(txtPlayHint));
}

void TEditVideoForm::btnGoStartClick()
{
    // Goes to the start of the chosen range, not of the recording: with a range of 30 to 200 the
    // position becomes 30.
    tbTime->SetValue(tbTime->GetValueMin());
    FEditor->SetPosition(int(tbTime->GetValueMin()));
    UpdateTools();
}

void TEditVideoForm::btnGoEndClick()
{
    // The end of the chosen range, 200 in a range of 30 to 200.
    tbTime->SetValue(tbTime->GetValueMax());
    FEditor->SetPosition(int(tbTime->GetValueMax()));
    UpdateTools();
}

// Runs when the slider moves and once directly from AfterConstruction. Playback is stopped before
// the speed changes under it.
void TEditVideoForm::tbSpeedChange()
{
    PausePlayback();
    const int step = std::clamp(tbSpeed->value(), 1, 5);
    FEditor->SetAccelerate(SpeedSteps[step - 1]);
    // Sound plays at normal speed only.
    FEditor->SetWithAudio(FEditor->WithAudio() && FEditor->Accelerate() == 1.0f);
    UpdateSpeedLabels();
    UpdateTools();
}

void TEditVideoForm::UpdateSpeedLabels()
{
    // Step 4 becomes index 3: the fourth label turns dark, the others grey, and its text goes onto
    // the speed button.
    const int current = std::clamp(tbSpeed->value(), 1, 5) - 1;
    for (int i = 0; i < 5; ++i)
        lblSpeeds[i]->setStyleSheet(QStringLiteral("font-family: Arial; font-size: 11px; color: %1;")
                                        .arg(i == current ? QStringLiteral("#333333") : QStringLiteral("#999999")));
    btnSpeed->SetText(lblSpeeds[current]->text());
}

// Shows the speed call-out by its button, and sets glyph and hint of the cursor, key and sound
// buttons from the editor. The hints name what the next click does, so they have to be given to
// the hint manager anew each time.
void TEditVideoForm::UpdateVideoSwitches()
{
    pnlSpeed->setVisible(btnSpeed->GetIsPressed());
    if (pnlSpeed->isVisible())
        pnlSpeed->raise();
    const bool cursor = FEditor->GetShowCursor(), mouse = FEditor->GetShowMouse();
    QString style;
    int hint = 0;
    // Three looks for the cursor button: cursor with mouse display, cursor alone, and no cursor.
    // The steps between them are in btnCursorClick.
    if (cursor && mouse) {
        style = QStringLiteral("imgCurFull");
        hint = txtShowCursor;
    } else if (cursor) {
        style = QStringLiteral("imgCurOn");
        hint = txtHideCursor;
    } else {
        style = QStringLiteral("imgCurOff");
        hint = txtShowCursorHighlight;
    }
    SetGlyph(btnCursor, style);
    SetGlyph(btnKey, FEditor->GetShowKeys() ? QStringLiteral("imgKeyOn") : QStringLiteral("imgKeyOff"));
    SetGlyph(btnSound, FEditor->WithAudio() ? QStringLiteral("imgSoundOn") : QStringLiteral("imgSoundOff"));
    btnCursor->setProperty("hintText", ::Localize(hint));
    btnKey->setProperty("hintText", ::Localize(FEditor->GetShowKeys() ? txtHideKeys : txtShowKeys));
    btnSound->setProperty("hintText", ::Localize(FEditor->WithAudio() ? txtMuteSound : txtPlaySound));
    if (FHintManager)
        for (QWidget* b : {static_cast<QWidget*>(btnCursor), static_cast<QWidget*>(btnKey), static_cast<QWidget*>(btnSound)})
            FHintManager->Add(b, b->property("hintText").toString());
}

void TEditVideoForm::btnCursorClick()
{
    PausePlayback();
    const bool cursor = FEditor->GetShowCursor(), mouse = FEditor->GetShowMouse();
    // Each click goes one step round: cursor with mouse display, cursor alone, neither, and back
    // to both.
    if (cursor && mouse) {
        FEditor->SetShowMouse(false);
    } else if (cursor) {
        FEditor->SetShowCursor(false);
    } else if (!mouse) {
        FEditor->SetShowCursor(true);
        FEditor->SetShowMouse(true);
    }
    UpdateTools();
}

void TEditVideoForm::btnKeyClick()
{
    PausePlayback();
    FEditor->SetShowKeys(!FEditor->GetShowKeys());
    UpdateTools();
}

void TEditVideoForm::btnSoundClick()
{
    PausePlayback();
    // Sound can be switched on at 1x only; at any other speed a click leaves it off.
    FEditor->SetWithAudio(!FEditor->WithAudio() && FEditor->Accelerate() == 1.0f);
    UpdateTools();
}

// ---------------------------------------------------------------- settings and frame

void TEditVideoForm::FillFormats()
{
    cmbFormat->clear();
    // The order must match FormatExts, because the index of an entry is passed on as the format.
    cmbFormat->addItems({QStringLiteral("MP4 (H.264 / MPEG-4 Part 10)"), QStringLiteral("MOV (QuickTime Format)"),
                         QStringLiteral("GIF (Graphics Interchange Format)"), QStringLiteral("MKV (H.264 / MPEG-4 AVC)"),
                         QStringLiteral("FLV (Sorenson H.263 / Flash Video)")});
    // One empty slot for each format, to hold the file made last in it. ReusableFile and
    // OperationComplete check their index against the size of this list.
    FPreviewFileNames.clear();
    for (int i = 0; i < cmbFormat->count(); ++i)
        FPreviewFileNames << QString();
}

void TEditVideoForm::LoadSettings()
{
    TCustomEditForm::LoadSettings();
    const TRef<IConfig> c = Cfg();
    if (!c || !cmbFormat)
        return;
    const int f = c->GetLastVideoFormat();
    // A stored format outside the list becomes 0, the MP4 entry.
    cmbFormat->setCurrentIndex(f >= 0 && f < cmbFormat->count() ? f : 0);
    FEditor->SetToolColor(TAlphaColor(quint32(c->GetLastColor())));
    FEditor->SetToolSize(c->GetLastSize());
    // Comes last: for a drawing tool, LoadToolState replaces the general colour and size set above
    // by the tool's own. They remain only when no tool is restored.
    RestoreLastTool();
}

void TEditVideoForm::SaveSettings()
{
    TCustomEditForm::SaveSettings();
    const TRef<IConfig> c = Cfg();
    if (!c)
        return;
    c->SetLastVideoFormat(cmbFormat->currentIndex());
    c->SetLastShowCursor(FEditor->GetShowCursor());
    c->SetLastShowMouse(FEditor->GetShowMouse());
    c->SetLastWithAudio(FEditor->WithAudio());
    c->SetLastShowKeys(FEditor->GetShowKeys());
    c->SetLastAccelerate(FEditor->Accelerate());
}

void TEditVideoForm::cmbServerChange()
{
    // The common part goes first; the format row is then placed anew, since its position depends
    // on the rows above it.
    TCustomEditForm::cmbServerChange();
    if (lblFormat)
        PlacePasswordAndFormatRows(lblFormat, cmbFormat);
}

void TEditVideoForm::Localize()
{
    TCustomEditForm::Localize();
    if (lblFormat)
        lblFormat->setText(::Localize(txtVideoFormat));
}

void TEditVideoForm::InitHints()
{
    TCustomEditForm::InitHints();
    if (!FHintManager || !btnUndo)
        return;
    auto add = [this](QWidget* W, const QString& T) { FHintManager->Add(W, T); };
    AddToolBarHints(this, add);
    add(btnSave, LocalizeFmt(txtSaveHint, {HotKeyToText(HotKeyControl | 'S')}));
    add(btnPreview, LocalizeFmt(txtPreviewExternalHint, {HotKeyToText(HotKeyControl | 'P')}));
    add(btnPlay, ::Localize(txtPlayHint));
    add(btnGoStart, ::Localize(txtGoStartHint));
    add(btnGoEnd, ::Localize(txtGoEndHint));
    add(btnSpeed, ::Localize(txtChangeSpeed));
    // The cursor, key and sound hints depend on the current state and are therefore set there and
    // not in the list above.
    UpdateVideoSwitches();
}

void TEditVideoForm::DoFirstShow()
{
    TCustomEditForm::DoFirstShow();
    const TRef<IVideo> v = FEditor->GetImageList();
    const QSize size = v ? QSize(v->GetWidth(), v->GetHeight()) : QSize();
    const QRect wa = WorkArea();
    // The window takes the size of the video plus a margin, but never more than the work area: a
    // video 800 wide on an area 1920 wide gives 860, placed 530 from the left.
    const int w = std::min(wa.width(), size.width() + 60);
    const int h = std::min(wa.height(), pnlTop->height() + pnlBottom->height() + size.height() + 60);
    setGeometry(wa.left() + (wa.width() - w) / 2, wa.top() + (wa.height() - h) / 2, w, h);
    // The picture starts at its true size; a video larger than the window is not shrunk to fit.
    FEditor->SetZoom(1);
}

void TEditVideoForm::Darken(bool AOn)
{
    TCustomEditForm::Darken(AOn);
    if (loTools)
        loTools->setEnabled(!AOn);
}

void TEditVideoForm::PlaceCallouts()
{
    TCustomEditForm::PlaceCallouts();
    // The common window may ask for its layout before the panels of this one are built.
    if (!loTools || !pnlColorPicker || !pnlSpeed)
        return;
    loTools->move((pnlTop->width() - loTools->width()) / 2, 0);
    // The right-hand buttons keep their distance from the bar's right edge.
    for (QWidget* w : {static_cast<QWidget*>(btnSpeed), static_cast<QWidget*>(btnCursor), static_cast<QWidget*>(btnSound),
                       static_cast<QWidget*>(btnKey), static_cast<QWidget*>(btnSave), static_cast<QWidget*>(btnPreview)})
        w->move(pnlBottom->width() - w->property("anchorRight").toInt(), w->y());
    // Has to follow the loop above, as the track ends 20 before the speed button's new place. In a
    // bar 1200 wide that is 990 - 20 - 52 = 918; below 300 it doesn't shrink further.
    loTrack->resize(std::max(300, btnSpeed->x() - 20 - loTrack->x()), loTrack->height());
    const int lw = loTrack->width();
    tbTime->setGeometry(110, 4, lw - 110 - 130, 32);
    lblDuration->move(lw - 130, 0);
    btnGoStart->move(lw - 80, 0);
    btnGoEnd->move(lw - 40, 0);
    // Centres a panel under its button with a gap of 2. Button and panel have different parents,
    // so the point is first mapped to pnlBG; a panel that would stick out on the left is moved to
    // 0.
    auto under = [this](QWidget* APanel, QWidget* AButton) {
        const QPoint c = AButton->mapTo(pnlBG, QPoint(AButton->width() / 2, AButton->height()));
        APanel->move(std::max(0, c.x() - APanel->width() / 2), c.y() + 2);
    };
    under(pnlColorPicker, btnColorPicker);
    btnSend->move(btnSend->x(), 70);
    // The speed call-out opens above its button, which sits in the bottom bar.
    const QPoint s = btnSpeed->mapTo(pnlBG, QPoint(btnSpeed->width() / 2, 0));
    pnlSpeed->move(std::max(0, s.x() - pnlSpeed->width() / 2), s.y() - pnlSpeed->height() - 2);
    if (imgAni)
        imgAni->move((pnlBG->width() - imgAni->width()) / 2, (pnlBG->height() - imgAni->height()) / 2);
}

// ---------------------------------------------------------------- events and keys

bool TEditVideoForm::TextEntryHasFocus() const
{
    // With no focus at all f is null; each cast then gives null and the answer is false. A combo
    // box counts only when text can be typed into it.
    QWidget* f = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f) || qobject_cast<QPlainTextEdit*>(f) ||
           qobject_cast<QTextEdit*>(f) || (qobject_cast<QComboBox*>(f) && static_cast<QComboBox*>(f)->isEditable());
}

// Returns true when the key was used, and the caller must then pass it no further. Called from
// keyPressEvent and, for keys pressed in the editor, from eventFilter.
bool TEditVideoForm::HandleWindowKey(QKeyEvent* AEvent)
{
    // Qt marks keys of the number pad with a modifier of their own; without removing it Ctrl+Enter
    // there would match none of the comparisons.
    const Qt::KeyboardModifiers mods = AEvent->modifiers() & ~Qt::KeypadModifier;
    const int key = AEvent->key();
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_D:
            DuplicateSelection(*FEditor);
            return true;
        case Qt::Key_O: PasteImageFromFile(); return true;
        case Qt::Key_P: btnPreviewClick(); return true;
        case Qt::Key_S: btnSaveClick(); return true;
        case Qt::Key_Z: FEditor->Undo(); UpdateTools(); UpdateTimeline(); return true;
        default: break;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) {
        FEditor->Redo();
        UpdateTools();
        UpdateTimeline();
        return true;
    }
    // Playback keys, never while text is being typed (a text field, or a text object selected).
    const TGraphicObjPtr sel = FEditor->SelectedObject();
    // With a text object selected, space, Home and End belong to its text and must reach the
    // editor.
    const bool textObject = sel && (sel->GraphicType() == TGraphic::gtText || sel->GraphicType() == TGraphic::gtTextBalloon);
    if (mods == Qt::NoModifier && !textObject && !TextEntryHasFocus()) {
        if (key == Qt::Key_Space) {
            GlyphStyle(btnPlay) == QLatin1String("imgPlay") ? StartPlayback() : PausePlayback();
            return true;
        }
        if (key == Qt::Key_Home) {
            btnGoStartClick();
            return true;
        }
        if (key == Qt::Key_End) {
            btnGoEndClick();
            return true;
        }
    }
    // Esc, Ctrl+Enter and Alt+Enter go to the common window from here, so they work while the
    // editor has the focus too. Enter alone is left to whoever has the focus.
    if (key == Qt::Key_Escape || ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                                  (mods == Qt::ControlModifier || mods == Qt::AltModifier))) {
        TCustomEditForm::keyPressEvent(AEvent);
        return true;
    }
    return false;
}

void TEditVideoForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (HandleWindowKey(AEvent))
        return;
    // With the focus on neither editor nor text field, say on a button, the key is handed to the
    // editor by hand, so its own keys go on working.
    if (!edtCaption->hasFocus() && !FEditor->hasFocus() && !TextEntryHasFocus()) {
        const TKeyInfo k = TranslateKey(*AEvent);
        FEditor->ProcessKeyDown(k.Key, k.KeyChar, k.Shift);
        return;
    }
    TCustomEditForm::keyPressEvent(AEvent);
}

void TEditVideoForm::mousePressEvent(QMouseEvent* AEvent)
{
    TCustomEditForm::mousePressEvent(AEvent);
    // A press outside closes the speed call-out. A press on its button is left out, because the
    // button changes its own state and would open the call-out again after closing it here.
    if (btnSpeed->GetIsPressed()) {
        const QPoint p = AEvent->position().toPoint();
        // Call-out and button have different parents; both are mapped to the window, in whose
        // coordinates the press arrives.
        const QRect speed(pnlSpeed->mapTo(this, QPoint()), pnlSpeed->size());
        const QRect button(btnSpeed->mapTo(this, QPoint()), btnSpeed->size());
        if (!speed.contains(p) && !button.contains(p)) {
            btnSpeed->SetIsPressed(false);
            UpdateTools();
        }
    }
}

bool TEditVideoForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    const QEvent::Type t = AEvent->type();
    // The press switches the button here and is kept from it, or it would switch itself a second
    // time. A double click counts as one more press, so quick clicks each take effect.
    if (AObject == btnColorPicker && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick)) {
        btnColorPicker->SetIsPressed(!btnColorPicker->GetIsPressed());
        UpdateTools();
        FPickerPressSwallowed = true;
        return true;
    }
    // The release that belongs to a swallowed press is swallowed too; the button has seen no press
    // for it.
    if (AObject == btnColorPicker && t == QEvent::MouseButtonRelease && FPickerPressSwallowed) {
        FPickerPressSwallowed = false;
        return true;
    }
    if (AObject == tbTime && t == QEvent::MouseButtonPress)
        UpdateTools();
    if (AObject == FEditor) {
        if (t == QEvent::KeyPress && HandleWindowKey(static_cast<QKeyEvent*>(AEvent)))
            return true;
        if (t == QEvent::MouseButtonPress) {
            UpdateTools();
            // The filter runs before the editor handles the press, so this is the number of
            // objects before a new one can be drawn.
            FObjectsCount = int(FEditor->GraphicObjectList().size());
        } else if (t == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(AEvent);
            // Dragging in the picture with the left button closes the picker, which could lie over
            // the place being drawn on.
            if (m->buttons() == Qt::LeftButton && btnColorPicker->GetIsPressed())
                CloseColorPicker();
        } else if (t == QEvent::MouseButtonRelease) {
            // Queued, because the editor hasn't handled the release yet at this point. Afterwards
            // 4 objects grown to 5 mean a new one was drawn; in that case, or with nothing
            // selected, the picker closes.
            QMetaObject::invokeMethod(this, [this] {
                if (btnColorPicker->GetIsPressed() &&
                    (int(FEditor->GraphicObjectList().size()) == FObjectsCount + 1 || !FEditor->SelectedObject()))
                    CloseColorPicker();
                UpdateTools();
            }, Qt::QueuedConnection);
        }
    }
    return TCustomEditForm::eventFilter(AObject, AEvent);
}

void TEditVideoForm::PasteImageFromFile()
{
    try {
        QString refusal;
        const QImage img = TEditImageForm::ChoosePicture(this, refusal);
        if (!refusal.isEmpty())
            ShowMessageBox(::Localize(txtCantPasteImage) + QLatin1Char('\n') + refusal, this);
        // No picture means that the user cancelled or that the file was refused; in the second
        // case the reason has been shown just above.
        if (img.isNull())
            return;
        FEditor->PasteImage(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        FEditor->update();
        UpdateTools();
    } catch (const std::exception& E) {
        // The details of an exception go to the log only; the user sees the general text.
        GTLogException(E, QStringLiteral(" TEditVideoForm.PasteImageFromFile "));
        ShowMessageBox(::Localize(txtCantPasteImage), this);
    }
}
