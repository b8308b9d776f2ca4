// The engine driven through fake windows and fake platform services: the area actions and
// their guard, the publishing windows, the operation handlers and the engine's services.
#include "FakeService.h"
#include "Fakes.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.Engine.h"
#include "Pixaroon.Logic.Operations.h"
#include "Pixaroon.Logic.Transport.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Clipboard.h"
#include "Pixaroon.Intf.Dialogs.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// ---------------------------------------------------------------- fake windows

struct TCaptureScript {
    // What the fake overlay's ShowModal returns. The default accepts the selection, so a test sets
    // it only to cancel.
    int Result = mrOk;
    QImage Image;
    QRectF Rect;
    // Runs inside ShowModal, while the engine's action is still in progress, so a test can call
    // the engine again from there.
    std::function<void()> DuringModal;
    bool Throw = false;
    // Counted by the factory when a window is made, so cancelled and failing selections count as
    // well.
    int Created = 0;
};
// Global because the engine makes the window through a factory, and a test has no instance to set
// up beforehand.
TCaptureScript GCapture;

// Reads the script at the moment of each call, so changes made between two actions take effect on
// the next one. DuringModal runs first, then Throw is looked at, then Result is returned.
class TFakeCapture : public QWidget, public ICaptureForm {
public:
    QWidget* GetWidget() override { return this; }
    void CreateSnapshot() override {}
    int ShowModal() override
    {
        if (GCapture.DuringModal)
            GCapture.DuringModal();
        if (GCapture.Throw)
            throw EOSError(QStringLiteral("no display"));
        return GCapture.Result;
    }
    QImage GetResultImage() override { return GCapture.Image; }
    QRectF GetResultRect() override { return GCapture.Rect; }
};

class TFakeEditor : public QWidget, public IEditImageForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetCaption(const QString& ACaption) override { Caption = ACaption; HasCaption = true; }
    void SetEditImage(QImage AImage) override { Image = std::move(AImage); }
    QString Caption;
    // Tells a caption that was set to an empty string from one that was not set at all; both cases
    // are tested.
    bool HasCaption = false;
    QImage Image;
};

class TFakeRecord : public QWidget, public IRecordVideoForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetRect(const QRect& ARect) override { Rect = ARect; }
    void SetTitle(const QString& ATitle) override { Title = ATitle; }
    void VideoActionAgain() override { ++Again; }
    QRect Rect;
    QString Title;
    int Again = 0;
};

class TFakeText : public QWidget, public IEditTextForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetText(const QString& AText) override { Text = AText; }
    QString Text;
};

class TFakeFiles : public QWidget, public IUploadFilesForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetFiles(const QString& AFiles) override { Files = AFiles; }
    // Joins with a carriage return, as in the engine's own file lists, so one string shows what
    // both calls delivered.
    void AddFiles(const QString& AFiles) override { Files += QLatin1Char('\r') + AFiles; }
    QString Files;
};

class TFakeTutorial : public QWidget, public ITutorialForm {
public:
    QWidget* GetWidget() override { return this; }
    int GetStep() override { return Step; }
    void SetStep(int AStep) override { Step = AStep; }
    int Step = 1;
};

// An operation that is not a web job. The handler tests mostly leave it unexecuted and pass the
// result code by hand.
class TPlainOperation : public TOperation {
protected:
    int DoExecute() override { return 0; }
};

// A web job that says what it is doing, then fails the way it is told to.
class TFailingWebOperation : public TWebOperation {
public:
    // Called on the thread that runs the job. It may throw, or return and let the job end with the
    // code woNotXML. It has to be set, since calling an empty std::function throws.
    std::function<void(TFailingWebOperation*)> Fail;
protected:
    int DoExecute() override
    {
        // Set before the failure, so the completion has a line of its own to tell.
        SetInfo(QStringLiteral("Sending"));
        Fail(this);
        return woNotXML;
    }
};

// Ends when cancelled, which the context's teardown does to a running job.
class TWaitingWebOperation : public TWebOperation {
public:
    // Lets the test wait until the job is really running before it starts the teardown.
    TEvent Started;
protected:
    int DoExecute() override
    {
        Started.SetEvent();
        // The limit of five seconds ends the job even if no cancel arrives, so a broken teardown
        // fails the test instead of hanging it.
        CancelledEvent().WaitFor(5000);
        return woCancelled;
    }
};

// ---------------------------------------------------------------- fixture

class EngineTest : public ::testing::Test {
protected:
    // Fills the global holders in the order configuration, localizer, engine, then registers the
    // fake services and the window factories. TearDown drops the engine before the configuration
    // and the localizer.
    void SetUp() override
    {
        // The script is global, so values from the previous test would otherwise carry over.
        GCapture = TCaptureScript{};
        Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(Config);
        Config->Load();
        GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs"))));
        EngineObj = CreateObject<TPixaroonEngine>();
        Engine = TRef<IPixaroon>(EngineObj);
        PXNEngine.set(Engine);

        auto& reg = TPlatformServices::Current();
        Notifications = Create<TFakeNotifications>();
        Tray = Create<TFakeTray>();
        reg.AddPlatformService<IPXNNotificationService>(TRef<IPXNNotificationService>(Notifications.get()));
        reg.AddPlatformService<IPXNTrayService>(TRef<IPXNTrayService>(Tray.get()));
        reg.AddPlatformService<IPXNClipboardService>(CreateClipboardService());

        PXNForms.CreateCaptureForm = [] { ++GCapture.Created; return new TFakeCapture(); };
        // Stored before it is returned, so Editors lists the windows in the order in which they
        // were opened.
        PXNForms.CreateEditImageForm = [this] { Editors.push_back(new TFakeEditor()); return Editors.back(); };
        // Owned keeps plain widgets of several kinds, so the cast gives the factory back the type
        // it has to return.
        PXNForms.CreateRecordVideoForm = [this] { Owned.emplace_back(new TFakeRecord()); return static_cast<TFakeRecord*>(Owned.back().get()); };
        PXNForms.CreateEditTextForm = [this] { Owned.emplace_back(new TFakeText()); return static_cast<TFakeText*>(Owned.back().get()); };
        PXNForms.CreateUploadFilesForm = [this] { Owned.emplace_back(new TFakeFiles()); return static_cast<TFakeFiles*>(Owned.back().get()); };
        DropZoneForm.set(&DropZone);
        MenuForm.set(&Menu);
    }

    void TearDown() override
    {
        // The factories capture this fixture and must not outlive it.
        PXNForms = TPXNForms{};
        for (auto* e : Editors)
            delete e;
        Owned.clear();
        DropZoneForm.clear();
        MenuForm.clear();
        TutorialForm.clear();
        RecordVideoForm.clear();
        UploadFilesForm.clear();
        auto& reg = TPlatformServices::Current();
        reg.RemovePlatformService<IPXNNotificationService>();
        reg.RemovePlatformService<IPXNTrayService>();
        // SetUp does not register this service; the two window tests add it themselves, and it is
        // removed here for both.
        reg.RemovePlatformService<IPXNWindowCaptureService>();
        reg.RemovePlatformService<IPXNClipboardService>();
        PXNEngine.clear();
        Engine = nullptr;
        PXNConfig.clear();
        Config = nullptr;
        GLocalizer.clear();
    }

    QStringList TempFiles() { return QDir(Config->GetPathTemp()).entryList(QDir::Files); }

    // Declared first, so it exists before SetUp loads the configuration and is destroyed after the
    // other members.
    TTempHome Home;
    TRef<IConfig> Config;
    // Plain pointer to the same object as Engine, for the handlers that the tests call on the
    // class. Engine holds the counted reference, so this pointer ends with it.
    TPixaroonEngine* EngineObj = nullptr;
    TRef<IPixaroon> Engine;
    TRef<TFakeNotifications> Notifications;
    TRef<TFakeTray> Tray;
    // Plain pointers that the fixture owns and deletes in TearDown.
    std::vector<TFakeEditor*> Editors;
    std::vector<std::unique_ptr<QWidget>> Owned;
    TFakeDropZone DropZone;
    TFakeMenu Menu;
};

QImage Filled(int W, int H, QColor AColor)
{
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(AColor);
    return img;
}

} // namespace

// ---------------------------------------------------------------- area actions

TEST_F(EngineTest, AreaCaptureOpensTheEditorAndIgnoresAreaActionsMeanwhile)
{
    // With instant upload off, an accepted picture goes to an editor window.
    Config->SetInstantUpload(false);
    Config->SetShowDropBox(true);
    GCapture.Image = Filled(30, 20, Qt::red);
    // Tries the area actions from within the open overlay. If one got past the guard, the factory
    // would count a second window; the check after the outer call expects exactly one.
    GCapture.DuringModal = [this] {
        EXPECT_TRUE(CaptureForm);
        Engine->PublishScreen();
        Engine->PublishEmptyScreen();
        Engine->PublishScreenImmediately();
        Engine->PublishVideo();
    };
    Engine->PublishScreen();
    EXPECT_EQ(GCapture.Created, 1);
    EXPECT_FALSE(CaptureForm);
    ASSERT_EQ(Editors.size(), 1u);
    EXPECT_TRUE(Editors[0]->HasCaption);
    EXPECT_EQ(Editors[0]->Caption, QString());
    EXPECT_EQ(Editors[0]->Image.size(), QSize(30, 20));
    // The overlay's pixels are handed over, not copied.
    EXPECT_EQ(Editors[0]->Image.constBits(), GCapture.Image.constBits());
    EXPECT_TRUE(Editors[0]->isVisible());
    EXPECT_TRUE(DropZone.isVisible());

    // The guard is free again.
    GCapture.DuringModal = nullptr;
    // A cancelled selection makes a second overlay, which proves that the guard was released, but
    // no second editor.
    GCapture.Result = mrCancel;
    Engine->PublishScreen();
    EXPECT_EQ(GCapture.Created, 2);
    EXPECT_EQ(Editors.size(), 1u);
}

TEST_F(EngineTest, CancelledSelectionShowsTheTutorialAgainAndRestoresTheDropZone)
{
    TFakeTutorial tutorial;
    TutorialForm.set(&tutorial);
    Config->SetShowDropBox(false);
    // Visible beforehand although the setting is off. After the cancel the window follows the
    // setting, not its earlier state, and ends up hidden.
    DropZone.show();
    GCapture.Result = mrCancel;
    Engine->PublishEmptyScreen();
    EXPECT_TRUE(tutorial.isVisible());
    EXPECT_FALSE(DropZone.isVisible());
    EXPECT_TRUE(Editors.empty());
}

TEST_F(EngineTest, EmptyScreenGivesAWhitePictureOfTheSelectionSize)
{
    Config->SetShowDropBox(true);
    GCapture.Image = Filled(40, 10, Qt::red);
    Engine->PublishEmptyScreen();
    ASSERT_EQ(Editors.size(), 1u);
    // Only the size of the red capture is used; its pixels give way to opaque white. The first and
    // last pixel are checked for that.
    const QImage img = Editors[0]->Image;
    ASSERT_EQ(img.size(), QSize(40, 10));
    EXPECT_EQ(img.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(39, 9), 0xFFFFFFFFu);
    EXPECT_TRUE(DropZone.isVisible());
}

TEST_F(EngineTest, VideoOpensTheRecordWindowOnTheRoundedSelectionOnlyOnce)
{
    GCapture.Rect = QRectF(10.5, 20.5, 100.4, 50.6); // edges 10.5, 20.5, 110.9, 71.1
    Engine->PublishVideo();
    ASSERT_TRUE(RecordVideoForm);
    auto* record = static_cast<TFakeRecord*>(RecordVideoForm.get());
    // The edges are rounded, not the size: 10.5 and 20.5 go to 10 and 20, 110.9 to 111 and 71.1 to
    // 71. The width is 111 - 10 = 101 and the height 71 - 20 = 51, where rounding 100.4 itself
    // would give 100.
    EXPECT_EQ(record->Rect, QRect(10, 20, 101, 51));
    EXPECT_EQ(record->Title, QString());
    // The action again goes to the window (which may stop its recording).
    Engine->PublishVideo();
    // No second overlay was made: the open record window got the call instead.
    EXPECT_EQ(GCapture.Created, 1);
    EXPECT_EQ(record->Again, 1);
}

TEST_F(EngineTest, AFailingOverlayFreesTheGuardAndTheDropZone)
{
    Config->SetShowDropBox(true);
    DropZone.show();
    GCapture.Throw = true;
    // The error reaches the caller, so the clean-up checked below has to happen while the
    // exception passes through the engine.
    EXPECT_THROW(Engine->PublishScreenImmediately(), EOSError);
    EXPECT_FALSE(CaptureForm);
    EXPECT_TRUE(DropZone.isVisible());
    GCapture.Throw = false;
    GCapture.Result = mrCancel;
    Engine->PublishScreenImmediately();
    // A second overlay can only appear if the failed one released the guard.
    EXPECT_EQ(GCapture.Created, 2);
}

// ---------------------------------------------------------------- other publish actions

TEST_F(EngineTest, PublishWindowEditsTheFrontWindowUnderItsName)
{
    Config->SetInstantUpload(false);
    Config->SetShowDropBox(true);
    TRef<TFakeWindowCapture> capture = Create<TFakeWindowCapture>();
    TPlatformServices::Current().AddPlatformService<IPXNWindowCaptureService>(
        TRef<IPXNWindowCaptureService>(capture.get()));
    // The fake has no front window yet, so nothing opens, but the drop zone must still come back.
    Engine->PublishWindow(); // no ordinary window on screen: nothing
    EXPECT_TRUE(Editors.empty());
    EXPECT_TRUE(DropZone.isVisible());
    capture->Front = 77;
    Engine->PublishWindow();
    ASSERT_EQ(Editors.size(), 1u);
    // The fake's window name becomes the caption. The instant upload test below uses the same
    // window and must not send that name.
    EXPECT_EQ(Editors[0]->Caption, QStringLiteral("Terminal"));
    EXPECT_EQ(Editors[0]->Image.size(), QSize(12, 8));
}

TEST_F(EngineTest, InstantWindowUploadSendsClipNotTheLocalPath)
{
    TFakeService service;
    // The host has to be in the environment before the configuration is built again below; the one
    // from SetUp was made without it.
    qputenv("PIXAROON_SERVICE_HOST", service.Host().toUtf8());
    qputenv("PIXAROON_CA_BUNDLE", TFakeService::CABundle().toUtf8());
    TFakeAnswer answer;
    answer.Body = "<xml><url>http://s/1</url></xml>";
    service.On("POST", "/upload/", answer);
    // The built-in server takes the service host when the settings are made.
    Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
    PXNConfig.set(Config);
    Config->Load();
    // The upload takes the place of the editor, which the last check confirms by finding no
    // window.
    Config->SetInstantUpload(true);
    Config->SetUploadFormat(1);
    Config->SetPXNUserActive(false);
    Config->SetShortLinks(false);
    Config->SetSilentMode(true);
    Config->SetShowLinkWindow(false);
    Config->SetSaveToDisc(false);
    TRef<TFakeWindowCapture> capture = Create<TFakeWindowCapture>();
    capture->Front = 77;
    TPlatformServices::Current().AddPlatformService<IPXNWindowCaptureService>(
        TRef<IPXNWindowCaptureService>(capture.get()));
    // SetUp creates no transfer thread; a test that needs the job queue starts its own.
    TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());

    Engine->PublishWindow();
    const bool sent = WaitUntil([&] { return !service.Requests().empty(); }, 10000);
    // The upload has ended once the tray animation stopped.
    WaitUntil([&] { return Tray->Stopped.load() > 0; }, 10000);
    TransferThread.clear();
    qunsetenv("PIXAROON_SERVICE_HOST");
    qunsetenv("PIXAROON_CA_BUNDLE");

    // On failure the notifications are printed, as they may tell why nothing was sent.
    ASSERT_TRUE(sent) << Notifications->Take().join(QLatin1Char('\n')).toStdString();
    const std::vector<TRecordedRequest> requests = service.Requests();
    const TRecordedRequest& upload = requests.front();
    EXPECT_EQ(upload.Field("orig_file"), "clip.png");
    EXPECT_EQ(upload.Field("title"), "");
    ASSERT_NE(upload.Part("file"), nullptr);
    // A slash here would mean that the path of the temporary file had gone out with the upload.
    EXPECT_EQ(upload.Part("file")->FileName.find('/'), std::string::npos);
    EXPECT_TRUE(Editors.empty());
}

TEST_F(EngineTest, PublishFilesAddsToTheOpenWindow)
{
    Config->SetInstantUpload(false);
    Engine->PublishFiles(QStringLiteral("/a.txt"));
    // Two paths in one call, parted by a carriage return. They are appended to the open window, so
    // the number of windows stays at one.
    Engine->PublishFiles(QStringLiteral("/b.txt\r/c.txt"));
    EXPECT_EQ(Owned.size(), 1u);
    ASSERT_TRUE(UploadFilesForm);
    EXPECT_EQ(static_cast<TFakeFiles*>(UploadFilesForm.get())->Files, QStringLiteral("/a.txt\r/b.txt\r/c.txt"));
    EXPECT_TRUE(UploadFilesForm->GetWidget()->isVisible());
}

TEST_F(EngineTest, ClipboardTextOpensTheTextWindowAndAnEmptyOneNothing)
{
    Config->SetInstantUpload(false);
    // The clipboard is shared by the whole process and may still hold text from an earlier test.
    QGuiApplication::clipboard()->clear();
    Engine->PublishClipboard();
    EXPECT_TRUE(Owned.empty());
    QGuiApplication::clipboard()->setText(QStringLiteral("hello there"));
    Engine->PublishClipboard();
    ASSERT_EQ(Owned.size(), 1u);
    EXPECT_EQ(static_cast<TFakeText*>(Owned[0].get())->Text, QStringLiteral("hello there"));
}

// A picture is decoded on a worker, so that the running copy keeps answering meanwhile; only a
// readable one opens, and one whose engine has ended opens nothing.
TEST_F(EngineTest, PublishImageFileDecodesOffTheMainThreadAndOpensReadableFilesOnly)
{
    const QString big = Home.Path() + QStringLiteral("/big.png");
    // 25 million pixels give the worker a decode that takes noticeable time, which matters for the
    // engine that ends halfway.
    ASSERT_TRUE(Filled(5000, 5000, Qt::green).save(big));
    const QString good = Home.Path() + QStringLiteral("/p.png");
    ASSERT_TRUE(Filled(5, 6, Qt::green).save(good));
    const QString bad = Home.Path() + QStringLiteral("/bad.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const struct {
        QString File;
        QSize Opened; // invalid: nothing opens
    } cases[] = {
        {bad, {}},
        {Home.Path() + QStringLiteral("/missing.png"), {}},
        {good, {5, 6}},
        {big, {5000, 5000}},
    };
    for (const auto& c : cases) {
        const size_t before = Editors.size();
        Engine->PublishImageFile(c.File);
        // The window may open only once the main thread processes its queue, so even the small
        // picture must not be there directly after the call.
        EXPECT_EQ(Editors.size(), before) << "decoded on the caller's thread: " << c.File.toStdString();
        // Both steps are needed in this order: the worker has to finish first, and then the result
        // it queued has to be run on the main thread.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        TMainThread::ProcessPending();
        ASSERT_EQ(Editors.size(), before + (c.Opened.isValid() ? 1 : 0)) << c.File.toStdString();
        if (c.Opened.isValid()) {
            EXPECT_EQ(Editors.back()->Image.size(), c.Opened);
            // A picture opened from a file leaves the caption unset, unlike an area capture, which
            // sets an empty one.
            EXPECT_FALSE(Editors.back()->HasCaption);
        }
    }
    // The engine ends while the picture is decoded: it comes back to nobody.
    const size_t before = Editors.size();
    // A second engine beside the fixture's. The test holds just this one reference to it and drops
    // it right after the call.
    TRef<IPixaroon> ending(CreateObject<TPixaroonEngine>());
    ending->PublishImageFile(big);
    ending = nullptr;
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    TMainThread::ProcessPending();
    EXPECT_EQ(Editors.size(), before);
}

// ---------------------------------------------------------------- operation handlers

TEST_F(EngineTest, CompletionReportsFailuresButNotCancels)
{
    TPlainOperation op;
    // Connects the engine's handlers to the operation; the calls below then go to the completion
    // handler directly.
    EngineObj->AssignOperationEvents(&op);

    op.SetInfo(QStringLiteral("It broke"));
    EngineObj->OperationComplete(&op, 5);
    // Take hands over the notifications since the last call, so each check sees just the newest
    // ones. The part after the bar is empty.
    EXPECT_EQ(Notifications->Take(), QStringList{QStringLiteral("It broke | ")});
    EXPECT_EQ(Tray->Stopped, 1);
    EXPECT_FALSE(DropZone.ProgressVisible);

    op.SetInfo(QStringLiteral("Done"));
    EngineObj->OperationComplete(&op, 0); // not an upload: always told
    EXPECT_EQ(Notifications->Take(), QStringList{QStringLiteral("Done | ")});

    op.Cancel();
    EngineObj->OperationComplete(&op, 1223);
    EXPECT_TRUE(Notifications->Take().isEmpty());
    // Not a web operation: the menu window hears nothing.
    EXPECT_TRUE(Menu.Events.isEmpty());
}

// The reservation and the completion read one clock: an upload finished 5000 ms after its
// reservation stays quiet, one finished a millisecond later is announced.
TEST_F(EngineTest, AnUploadIsAnnouncedOnlyMoreThanFiveSecondsAfterItsReservation)
{
    TFakeService service;
    qputenv("PIXAROON_SERVICE_HOST", service.Host().toUtf8());
    qputenv("PIXAROON_CA_BUNDLE", TFakeService::CABundle().toUtf8());
    TFakeAnswer answer;
    answer.Body = "<xml><url>http://s/7</url></xml>";
    service.On("POST", "/upload/", answer);
    Config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
    PXNConfig.set(Config);
    Config->Load();
    Config->SetPXNUserActive(false);
    Config->SetShortLinks(false);
    Config->SetSilentMode(true);
    Config->SetShowLinkWindow(false);
    Config->SetSaveToDisc(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.zip"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the threshold, so that the upload asks for a reservation first.
        f.write(QByteArray(ReserveSizeThreshold + 1, 'a'));
    }
    // Atomic because the worker reads the clock while the test thread owns and changes it.
    std::atomic<quint32> now{700000};
    SetTickSourceForTesting([&now] { return now.load(); });
    TUploadFileOperation op(TRef<IUploadFile>(CreateObject<TUploadFile>(
        Config->GetUploadServers()->GetPixaroonHTTPServer(), QStringLiteral("Cap"), path,
        QStringLiteral("application/zip"), QStringLiteral("big.zip"), 0, QString(), QString(), QString())));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // An exception that left the thread function would end the whole process. The outcome is
        // judged by the reserved time instead.
        try {
            op.Execute();
        } catch (...) {
        }
        done = true;
    });
    WaitUntil([&] { return done.load(); }, 15000);
    worker.join();
    qunsetenv("PIXAROON_SERVICE_HOST");
    qunsetenv("PIXAROON_CA_BUNDLE");
    // The reservation is what counts here; the body's transfer has no FTP endpoint to go to.
    ASSERT_EQ(op.GetReservedTime(), 700000u) << op.GetInfo().toStdString();

    struct Case { quint32 elapsed; bool announced; };
    // The same operation is completed twice with success and only the clock differs: at 705000
    // nothing is told, at 705001 one notification appears.
    for (const Case c : {Case{5000, false}, Case{5001, true}}) {
        now = 700000 + c.elapsed;
        EngineObj->OperationComplete(&op, 0);
        EXPECT_EQ(Notifications->Take().size() == 1, c.announced) << c.elapsed;
    }
    // The tick source refers to the local variable now, so it has to be replaced before that
    // variable goes away.
    SetTickSourceForTesting(nullptr);
}

// A main-thread action holding the engine's lock while a worker completes an operation: the
// completion is served on the main thread instead of waiting for the lock on the worker.
TEST_F(EngineTest, ACompletionNeverWaitsForTheEngineLockOnItsWorker)
{
    TPlainOperation op;
    op.SetInfo(QStringLiteral("Done"));
    std::atomic<bool> done{false};
    std::thread worker;
    {
        // Held until the end of the block, so the worker's completion runs into a taken lock from
        // its first moment.
        TLockGuard held(EngineObj);
        worker = std::thread([&] {
            EngineObj->OperationComplete(&op, 0);
            done = true;
        });
        // Waiting here lets the main thread serve the completion while it still holds the lock. If
        // the worker needed the lock itself, done would stay false and this wait would run out.
        EXPECT_TRUE(WaitUntil([&] { return done.load(); }, 5000));
    }
    // If the first wait failed, the released lock lets the worker finish now, so that the join
    // does not hang.
    WaitUntil([&] { return done.load(); }, 5000);
    worker.join();
    EXPECT_EQ(Notifications->Take(), QStringList{QStringLiteral("Done | ")});
}

TEST_F(EngineTest, ExceptionsBecomeErrorNotifications)
{
    TPlainOperation op;
    const QString head = Localize(1027) + QStringLiteral("\r\n\r\n");
    // Calls the handler directly on the test's thread, so no operation has to fail for real.
    auto notifyOf = [&](const std::exception& E) { EngineObj->OperationException(&op, E); };
    notifyOf(EWebError(QStringLiteral("Connection refused")));
    notifyOf(EInOutError(QStringLiteral("Disk full")));
    // The text of a network error is replaced by a general localized one, while a file error keeps
    // its own words.
    EXPECT_EQ(Notifications->Take(), (QStringList{head + Localize(98) + QStringLiteral(" | "),
                                                  head + QStringLiteral("Disk full | ")}));
    // A close by the peer and an FTP error reply were already reported by the completion.
    const int stopped = Tray->Stopped;
    notifyOf(EWebConnectionClosed(QStringLiteral("closed")));
    notifyOf(EWebReplyError(QStringLiteral("530 Login incorrect")));
    EXPECT_TRUE(Notifications->Take().isEmpty());
    // The tray must not be stopped a second time for these two, so the count stays where the first
    // errors left it.
    EXPECT_EQ(Tray->Stopped, stopped);
    op.Cancel();
    notifyOf(EWebError(QStringLiteral("aborted")));
    EXPECT_TRUE(Notifications->Take().isEmpty());
    // The class sits in an unnamed namespace, yet the name comes back without any qualifier.
    EXPECT_EQ(TPixaroonEngine::OperationClassName(&op), QStringLiteral("TPlainOperation"));
}

// A job run on a worker ends in one result: the completion tells its own line, then the error
// the exception gave (none for a close by the peer), and nothing once the user cancelled.
TEST_F(EngineTest, AFailureOnAWorkerEndsInOneResultToldInOrder)
{
    const QString head = Localize(txtError) + QStringLiteral("\r\n\r\n");
    struct Case {
        const char* Name;
        std::function<void(TFailingWebOperation*)> Fail;
        TOperationResult::TKind Kind;
        // The notifications expected for the case, in the order in which they must appear.
        QStringList Told;
    };
    const Case cases[] = {
        {"disk", [](TFailingWebOperation*) { throw EInOutError(QStringLiteral("Disk full")); },
         TOperationResult::orFailed, {QStringLiteral("Sending | "), head + QStringLiteral("Disk full | ")}},
        {"network", [](TFailingWebOperation*) { throw EWebError(QStringLiteral("refused")); },
         TOperationResult::orFailed, {QStringLiteral("Sending | "), head + Localize(txtServerNotAvailable) + QStringLiteral(" | ")}},
        {"peer closed", [](TFailingWebOperation*) { throw EWebConnectionClosed(QStringLiteral("closed")); },
         TOperationResult::orFailed, {QStringLiteral("Sending | ")}},
        {"code only", [](TFailingWebOperation*) {}, TOperationResult::orFailed, {QStringLiteral("Sending | ")}},
        {"cancelled", [](TFailingWebOperation* AOp) { AOp->Cancel(); throw EWebError(QStringLiteral("aborted")); },
         TOperationResult::orCancelled, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOperationResult result;
        std::atomic<bool> done{false};
        {
            // The inner block destroys the thread before the result and the notifications are
            // compared below.
            TOperationThread<TWebOperation> thread;
            auto* op = new TFailingWebOperation();
            op->Fail = c.Fail;
            EngineObj->AssignOperationEvents(op);
            // The engine's handler is kept and called first, so the test adds to it instead of
            // replacing it. The result is copied after that.
            const TOperationCompleteEvent complete = op->OnComplete;
            op->OnComplete = [&result, &done, complete](TOperation* AOp, int ACode) {
                complete(AOp, ACode);
                result = AOp->GetResult();
                // Set last: once the waiting thread sees it, the result above has been written.
                done = true;
            };
            thread.SendCommand(op);
            ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 5000));
        }
        EXPECT_EQ(result.Kind, c.Kind);
        EXPECT_EQ(Notifications->Take(), c.Told);
    }
}

// The context ends the transfer thread before the engine: a running job is cancelled and its
// completion still finds the engine; afterwards the holders, form variables and services are empty.
TEST_F(EngineTest, TheContextEndsTheOperationThreadsBeforeTheEngine)
{
    TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());
    auto* op = new TWaitingWebOperation();
    std::atomic<bool> engineAtCompletion{false};
    // Replaces the usual handler and records whether the engine's holder was still filled at the
    // moment of completion.
    op->OnComplete = [&](TOperation*, int) { engineAtCompletion = bool(PXNEngine); };
    TransferThread->SendCommand(op);
    // Without this wait the teardown could meet a job that is still queued, and the cancelling of
    // a running one would go untested.
    ASSERT_EQ(op->Started.WaitFor(5000), TWaitResult::wrSignaled);
    // Cancels the waiting job, which then completes while the engine is still there. The fixture's
    // TearDown runs later on holders that are already empty.
    AppContext().TearDown();
    EXPECT_TRUE(engineAtCompletion);
    EXPECT_FALSE(TransferThread);
    EXPECT_FALSE(PXNEngine);
    EXPECT_FALSE(PXNConfig);
    EXPECT_FALSE(DropZoneForm);
    EXPECT_FALSE(PlatformService<IPXNTrayService>());
}

TEST_F(EngineTest, AnOperationRunOnAWorkerDrivesTheTrayTheLabelAndTheMenu)
{
    TOperationThread<TOperation> thread;
    auto* op = new TPlainOperation();
    // Handlers and text are set before the command is sent, because from then on the worker may
    // run the operation.
    EngineObj->AssignOperationEvents(op);
    op->SetInfo(QStringLiteral("Ready"));
    thread.SendCommand(op);
    ASSERT_TRUE(WaitUntil([&] { return Tray->Stopped.load() == 1; }, 5000));
    EXPECT_EQ(Tray->Started, 1);
    EXPECT_FALSE(DropZone.ProgressVisible);
    // Waited for separately, as the notification may arrive after the tray has stopped.
    EXPECT_TRUE(WaitUntil([&] { return !Notifications->Shown.isEmpty(); }, 5000));
    EXPECT_EQ(Notifications->Take(), QStringList{QStringLiteral("Ready | ")});
}

// ---------------------------------------------------------------- services

TEST_F(EngineTest, SaveBitmapKeepsOneFileInTheChosenOrSmallerFormat)
{
    // Random pixels hardly compress without loss, so JPEG comes out smaller for this picture,
    // while PNG wins for the flat white one.
    QImage noise(160, 120, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xFF000000u | (rng->generate() & 0xFFFFFFu));
    const QImage flat = Filled(160, 120, Qt::white);
    const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.(png|jpg)$"));
    struct Case { const QImage* img; int format; const char* ext; };
    // Format 1 gives PNG even for noise and 2 gives JPEG even for the flat picture. Format 0 takes
    // the smaller result: PNG for the flat picture, JPEG for noise. The cases with 3 and 5 expect
    // the smaller one too.
    const Case cases[] = {{&flat, 1, "png"}, {&noise, 1, "png"}, {&flat, 2, "jpg"},
                          {&flat, 0, "png"}, {&noise, 0, "jpg"}, {&noise, 3, "jpg"}, {&flat, 5, "png"}};
    for (const Case& c : cases) {
        const QString file = Engine->SaveBitmap(*c.img, c.format);
        const QFileInfo info(file);
        EXPECT_EQ(info.suffix(), QLatin1String(c.ext)) << c.format;
        EXPECT_TRUE(guid.match(info.fileName()).hasMatch()) << file.toStdString();
        EXPECT_EQ(info.absolutePath() + QLatin1Char('/'), Config->GetPathTemp());
        // Exactly one file may remain, so a second encoding made for comparison must not be left
        // behind.
        EXPECT_EQ(TempFiles(), QStringList{info.fileName()});
        // Empties the folder again, since the next round also expects a single file.
        QFile::remove(file);
    }
}

TEST_F(EngineTest, TemporaryNames)
{
    // An empty folder argument stands for the configured temporary folder, and the extension is
    // taken with its dot.
    const QString zip = Engine->GetTempFileName(QStringLiteral(".zip"), QString());
    // The path is escaped because its characters, such as dots, would otherwise act as parts of
    // the pattern.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1[0-9A-F]{32}\\.zip$").arg(QRegularExpression::escape(Config->GetPathTemp())))
                    .match(zip).hasMatch()) << zip.toStdString();
    // A folder without a closing slash gets one, and an empty extension adds no dot. The next
    // check covers the reverse: a slash already there and an extension without its dot.
    const QString plain = Engine->GetTempFileName(QString(), QStringLiteral("/tmp/x"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/tmp/x/[0-9A-F]{32}$")).match(plain).hasMatch()) << plain.toStdString();
    EXPECT_TRUE(Engine->GetTempFileName(QStringLiteral("txt"), QStringLiteral("/tmp/x/")).endsWith(QStringLiteral(".txt")));
    // The call makes up a name and creates no file; that is left to the caller.
    EXPECT_FALSE(QFileInfo::exists(zip));
}

TEST_F(EngineTest, HistoryIconsAreWrittenOnlyWhenMissing)
{
    const QString folder = Config->GetPathAppData() + QStringLiteral("History/");
    const QStringList kinds{QStringLiteral("Arch"), QStringLiteral("Group"), QStringLiteral("Text"),
                            QStringLiteral("Video"), QStringLiteral("Other")};
    for (const QString& k : kinds) {
        // The icons are expected without any call in this test, so they must have been written
        // during SetUp.
        const QImage icon(folder + QLatin1Char('_') + k + QStringLiteral(".png"));
        EXPECT_FALSE(icon.isNull()) << k.toStdString();
    }
    // A changed icon stays as it is; a deleted one comes back.
    QFile changed(folder + QStringLiteral("_Text.png"));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    // Not a valid picture on purpose: it shows that an existing file is left alone whatever it
    // contains.
    changed.write("mine");
    changed.close();
    QFile::remove(folder + QStringLiteral("_Video.png"));
    Engine->ExtractHistoryIcons();
    EXPECT_EQ(ReadTextFile(folder + QStringLiteral("_Text.png")), QStringLiteral("mine"));
    EXPECT_FALSE(QImage(folder + QStringLiteral("_Video.png")).isNull());
    // A resource that does not exist leaves no file and raises nothing.
    TPixaroonEngine::ExtractResourceFile(folder + QStringLiteral("none.png"), QStringLiteral("HIST_None"), true);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("none.png")));
}

TEST_F(EngineTest, SignedOutUserIsToldOnlyWhenAsked)
{
    struct TRecorder : IPXNDialogService {
        void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Texts << AText; }
        bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return false; }
        QStringList Texts;
    } recorder;
    // The previous service is kept because the recorder lives on the stack and has to be unhooked
    // before the test ends.
    IPXNDialogService* old = SetDialogService(&recorder);
    Config->SetPXNUserActive(false);
    // The result is the same in both calls; the first argument decides only whether the user gets
    // a message.
    EXPECT_FALSE(Engine->CheckLoggedIn(false, nullptr));
    EXPECT_TRUE(recorder.Texts.isEmpty());
    EXPECT_FALSE(Engine->CheckLoggedIn(true, nullptr));
    EXPECT_EQ(recorder.Texts, QStringList{QStringLiteral("This function is available for registered users only")});
    SetDialogService(old);
}

TEST_F(EngineTest, FFMpegIsFoundInTheDataFolderFirst)
{
    const QString data = Home.Path() + QStringLiteral("/data/");
    QDir().mkpath(data);
    const QByteArray oldPath = qgetenv("PATH");
    // Points to a folder that is not created, so an ffmpeg installed on the machine cannot be
    // found and the first search comes back empty.
    qputenv("PATH", QFile::encodeName(Home.Path() + QStringLiteral("/nothing")));
    EXPECT_EQ(TPixaroonEngine::FindFFMpeg(data), QString());
    QFile f(data + QStringLiteral("ffmpeg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file stays empty and gets no execute permission, so it is found by its presence in the
    // folder alone.
    f.close();
    EXPECT_EQ(TPixaroonEngine::FindFFMpeg(data), data + QStringLiteral("ffmpeg"));
    // The environment belongs to the whole process, so later tests need the old path back.
    qputenv("PATH", oldPath);
}

TEST_F(EngineTest, NothingIsFetchedWithoutADigest)
{
    qunsetenv("PIXAROON_FFMPEG_SHA256");
    if (!TPixaroonEngine::FFMpegArchiveSHA256().isEmpty())
        GTEST_SKIP() << "this build names an archive digest";
    TFakeService service;
    qputenv("PIXAROON_SERVICE_HOST", service.Host().toUtf8());
    qputenv("PIXAROON_CA_BUNDLE", TFakeService::CABundle().toUtf8());
    TransferThread.set(std::make_shared<TOperationThread<TWebOperation>>());
    // Counts only requests for the archive, so other traffic to the service cannot disturb the
    // result.
    auto fetches = [&] {
        int n = 0;
        for (const auto& r : service.Requests())
            n += r.Path == "/download/ffmpeg_mac.zip";
        return n;
    };
    Engine->DownloadFFMpeg();
    // The same call with a digest fetches once.
    qputenv("PIXAROON_FFMPEG_SHA256", QByteArray(64, '0'));
    Engine->DownloadFFMpeg();
    // The queue runs in order: once a job queued after both calls has run, every fetch either
    // call queued has been made.
    std::atomic<bool> after{false};
    auto* last = new TFailingWebOperation;
    // The function does nothing but must be set, because the job calls it without a check.
    last->Fail = [](TFailingWebOperation*) {};
    last->OnComplete = [&](TOperation*, int) { after = true; };
    TransferThread->SendCommand(last);
    ASSERT_TRUE(WaitUntil([&] { return after.load(); }, 10000));
    // The one fetch belongs to the second call; two would mean that the call without a digest had
    // fetched as well.
    EXPECT_EQ(fetches(), 1);
    TransferThread.clear();
    qunsetenv("PIXAROON_FFMPEG_SHA256");
    qunsetenv("PIXAROON_SERVICE_HOST");
    qunsetenv("PIXAROON_CA_BUNDLE");
}

TEST_F(EngineTest, SaveImageOperationMeasuresItsOwnCopyAndLeavesNoFile)
{
    TOperationThread<TSaveImageOperation> thread;
    QImage img = Filled(100, 100, Qt::white);
    auto* op = new TSaveImageOperation(img, 1);
    std::atomic<bool> done{false};
    QString ext, size;
    op->OnComplete = [&](TOperation* o, int code) {
        EXPECT_EQ(code, 0);
        ext = static_cast<TSaveImageOperation*>(o)->GetExtension();
        size = static_cast<TSaveImageOperation*>(o)->GetFileSize();
        // Set after both texts are stored, since the test thread reads them as soon as it sees the
        // flag.
        done = true;
    };
    // Images share their pixels by reference count, so emptying this one leaves the operation's
    // picture intact.
    img = QImage(); // the caller's picture may go at once
    thread.SendCommand(op);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 5000));
    EXPECT_EQ(ext, QStringLiteral("PNG"));
    EXPECT_FALSE(size.isEmpty());
    EXPECT_NE(size, QStringLiteral("-"));
    // The operation has to encode the picture to learn its size, and nothing of that may stay in
    // the temporary folder.
    EXPECT_TRUE(TempFiles().isEmpty());
}
