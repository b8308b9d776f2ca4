/*
 * Drives real form and dialog windows and checks what they do on construction, first show, Escape
 * and a click on the logo. TProbeForm overrides the base form's virtual hooks and counts the
 * calls, while TLogRecorder takes the global logger's place so that a failing hook can be read
 * back as text. The logger and the app service belong to the whole process, so a test that
 * installs one also removes it. Dialogs that free themselves are watched through QPointer, whereas
 * probe forms are owned by a unique_ptr.
 */
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.CustomDlgForm.h"
#include "Pixaroon.UI.HintManager.h"
#include "ShellFakes.h"
#include "TestSupport.h"
#include "Utils.Logger.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Collects log lines.
class TLogRecorder : public TInterfacedObjectADC, public IGTLogger {
public:
    QStringList Lines;
    // Keeps the text alone; level and message type are dropped, so tests match on wording.
    void OutMessage(quint8, TLogMsgType, const QString& AMessage) override { Lines << AMessage; }
    quint8 GetLevel() override { return 0; }
    void SetLevel(quint8) override {}
    qint64 GetFileSizeLimit() override { return 0; }
    void SetFileSizeLimit(qint64) override {}
};

// InitHints uses both buttons, so it must not run before the constructor body has made them. A
// base constructor cannot reach a derived override in C++, so the first call has to come after
// construction, within CreateForm.
class TProbeForm : public TCustomPXNForm {
    Q_OBJECT
public:
    QPushButton* btnA;
    QPushButton* btnB;
    int FirstShows = 0;
    int Paints = 0;
    bool Fail = false;
    explicit TProbeForm(QWidget* AOwner = nullptr) : TCustomPXNForm(AOwner)
    {
        btnA = new QPushButton(this);
        btnB = new QPushButton(this);
    }
    // The count goes up before the throw, so a failed call is counted too and a second attempt
    // would show as 2.
    void InitOnFirstShow() override
    {
        ++FirstShows;
        if (Fail)
            throw EConvertError(QStringLiteral("broken set-up"));
    }
    // Counted after the base class has painted, so Paints > 0 means that the window's pixels have
    // been written.
    void paintEvent(QPaintEvent* AEvent) override
    {
        TCustomPXNForm::paintEvent(AEvent);
        ++Paints;
    }
    void InitHints() override
    {
        TCustomPXNForm::InitHints();
        FHintManager->Add(btnA, QStringLiteral("A|first"));
        FHintManager->Add(btnB, QStringLiteral("B"));
    }
};

} // namespace

TEST(CustomPXNForm, ConstructionShowAndLocalize)
{
    TProbeForm* f = CreateForm<TProbeForm>();
    std::unique_ptr<TProbeForm> owner(f);
    // Localize ran during construction (the derived hook was reached) and can run again.
    EXPECT_EQ(f->GetHintManager()->Count(), 2);
    // If each run added to the last, two more runs would leave six hints; a count of two shows
    // that a repeat replaces them.
    f->Localize();
    f->Localize();
    EXPECT_EQ(f->GetHintManager()->Count(), 2);
    EXPECT_EQ(f->contentsMargins(), QMargins(20, 20, 20, 20));
    EXPECT_GT(f->GetScreenScale(), 0.f);
    ASSERT_TRUE(f->GetWindowMove());

    EXPECT_TRUE(f->GetIsFirstShow());
    f->show();
    f->hide();
    f->show();
    EXPECT_EQ(f->FirstShows, 1);
    EXPECT_FALSE(f->GetIsFirstShow());
}

TEST(CustomPXNForm, FailingFirstShowIsLoggedAndTheWindowShows)
{
    TRef<TLogRecorder> log = Create<TLogRecorder>();
    // The test keeps its own reference in log, so the lines can still be read after
    // GLogger.clear().
    GLogger.set(TRef<IGTLogger>(log.get()));
    TProbeForm* f = CreateForm<TProbeForm>();
    std::unique_ptr<TProbeForm> owner(f);
    f->Fail = true;
    f->show();
    GLogger.clear();
    EXPECT_TRUE(f->isVisible());
    ASSERT_EQ(log->Lines.size(), 1);
    EXPECT_TRUE(log->Lines[0].contains(QLatin1String(" TCustomPXNForm.DoShow in window TProbeForm"))) << log->Lines[0].toStdString();
    f->hide();
    // The first show counts as done although its hook threw: showing again does not retry it.
    f->show();
    EXPECT_EQ(f->FirstShows, 1);
}

TEST(CustomPXNForm, AScreenSizedWindowsPixelsAreHugePages)
{
    // The capture overlay is such a window, made afresh at every capture: its first paint into
    // 2025 small fresh pages costs tens of milliseconds on a virtual machine.
    if (const QString off = HugePagesOff(); !off.isEmpty())
        GTEST_SKIP() << off.toStdString();
    TProbeForm* f = CreateForm<TProbeForm>();
    std::unique_ptr<TProbeForm> owner(f);
    f->setFixedSize(1920, 1080);
    f->show();
    // Memory that was never written has no pages behind it, so smaps is read only after a paint.
    ASSERT_TRUE(WaitUntil([&] { return f->Paints > 0; }));
    const auto* pixels = dynamic_cast<const QImage*>(f->backingStore()->paintDevice());
    ASSERT_TRUE(pixels);
    // Its whole huge pages (at least two of its 7.9 MiB, wherever it starts) are huge pages.
    const quint64 from = quint64(quintptr(pixels->constBits())), to = from + quint64(pixels->sizeInBytes());
    qint64 hugeKb = 0;
    // In smaps a header line with an address range comes before the attribute lines of its
    // mapping. This flag carries the last header's verdict over to them.
    bool inside = false;
    for (const QString& line : ReadTextFile(QStringLiteral("/proc/self/smaps")).split(QLatin1Char('\n'))) {
        // A header such as "7f00-7f10 rw-p" gives two hexadecimal parts; an attribute line such as
        // "Rss:" gives one, so both flags stay false.
        const QStringList range = line.section(QLatin1Char(' '), 0, 0).split(QLatin1Char('-'));
        bool start = false, end = false;
        const quint64 a = range.size() == 2 ? range[0].toULongLong(&start, 16) : 0;
        const quint64 b = range.size() == 2 ? range[1].toULongLong(&end, 16) : 0;
        if (start && end)
            inside = a < to && b > from;
        else if (inside && line.startsWith(QLatin1String("AnonHugePages:")))
            hugeKb += line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    // Rounding the start up to a 2 MiB boundary loses less than 2 MiB of the 7.9, which leaves
    // room for two whole pages of 2048 kB.
    EXPECT_GE(hugeKb, 4096);
}

TEST(CustomDlgForm, EscapeAndSystemButtons)
{
    // Non-modal: Escape closes, and the dialog frees itself.
    QPointer<TCustomDlgForm2> f = CreateForm<TCustomDlgForm2>();
    f->resize(300, 200);
    f->show();
    QCursor::setPos(QPoint(-500, -500));
    f->UpdateSystemButtons();                                      // not hovered: red when active
    EXPECT_EQ(f->btnClose->GetGlyphSVG(), f->isActiveWindow() ? SysGlyphRed : SysGlyphGrey);
    EXPECT_EQ(f->btnMinimize->GetGlyphSVG(), SysGlyphGrey);
    EXPECT_EQ(f->btnClose->geometry(), QRect(0, 0, 12, 12));
    EXPECT_EQ(f->btnRestore->geometry(), QRect(40, 0, 12, 12));
    QCursor::setPos(f->loSystem->mapToGlobal(QPoint(3, 3)));
    f->UpdateSystemButtons();
    // Some platforms do not let a program move the pointer, so hovering is checked only if it
    // really arrived.
    if (f->loSystem->rect().contains(f->loSystem->mapFromGlobal(QCursor::pos()))) {
        EXPECT_EQ(f->btnClose->GetGlyphSVG(), SysGlyphRedCross);
        EXPECT_EQ(f->btnClose->GetStyleLookup(), QStringLiteral("buttonsysclosestyle"));
        EXPECT_EQ(f->btnMinimize->GetGlyphSVG(), SysGlyphGrey);
    }
    QCursor::setPos(QPoint(-500, -500));
    QTest::keyClick(f.data(), Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return f.isNull(); }, 2000));

    // Modal: Escape ends it with mrCancel.
    QPointer<TCustomDlgForm> d = CreateForm<TCustomDlgForm>();
    // ShowModal blocks, so the key press is queued beforehand and runs inside its event loop.
    QTimer::singleShot(0, d, [d] { QTest::keyClick(d.data(), Qt::Key_Escape); });
    QTimer::singleShot(3000, d, [d] { d->SetModalResult(99); }); // bounds the wait
    EXPECT_EQ(d->ShowModal(), 2);
    EXPECT_TRUE(WaitUntil([&] { return d.isNull(); }, 2000));
}

TEST(CustomDlgForm, LogoOpensTheHomePage)
{
    EXPECT_TRUE(TCustomDlgForm::HomePageURL().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(TCustomDlgForm::HomePageURL().endsWith(QLatin1String("/")));
    // A click on the logo hands that page to the opener.
    TRef<TRecordingAppService> app = Create<TRecordingAppService>();
    TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(app.get()));
    QPointer<TCustomDlgForm> form = CreateForm<TCustomDlgForm>();
    form->resize(500, 300);
    form->show();
    // The logo has no usable centre to click until the layout has given it a width.
    ASSERT_TRUE(WaitUntil([&] { return form->imgLogo->isVisible() && form->imgLogo->width() > 0; }, 2000));
    QTest::mouseClick(form->imgLogo, Qt::LeftButton, Qt::NoModifier, form->imgLogo->rect().center());
    EXPECT_EQ(app->Opened, QStringList{TCustomDlgForm::HomePageURL()});
    TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
    delete form.data();
}

#include "CustomFormTest.moc"
