// The video edit window driven through its named controls, on a small recorded video. Making
// files runs the real renderer with the real ffmpeg, or a stand-in encoder where only the
// window's handling of the result matters.

#include "Pixaroon.UI.HintManager.h"
#include "FMX.Ext.Buttons.h"
#include "FMX.Ext.TrackBar.h"
#include "Fakes.h"
#include "ShellFakes.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.ColorPicker.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.UI.EditVideoForm.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The shell windows' engine, keeping the video uploads and handing out temporary names.
struct TVideoEngine : TRecordingEngine {
    // Must end in a slash, because GetTempFileName appends the file name to it directly; SetUp
    // sets it that way.
    QString Temp;
    int Names = 0;
    struct TUpload {
        TRef<IUploadFile> File;
        int W, H;
    };
    std::vector<TUpload> Videos;
    using TRecordingEngine::UploadVideo;
    // Nothing is uploaded. The reference and the size are kept in call order, so a test can
    // inspect the handed-over file after the click has returned.
    void UploadVideo(const TRef<IUploadFile>& A, int W, int H) override { Videos.push_back({A, W, H}); }
    QString GetTempFileName(const QString& AExt, const QString&) override
    {
        // The counter makes every name differ: with extension "mp4" the first call gives Temp +
        // "tmp1.mp4" and the second "tmp2.mp4". An empty extension adds no dot.
        return Temp + QStringLiteral("tmp%1").arg(++Names) + (AExt.isEmpty() ? QString() : "." + AExt);
    }
};

// Stands in for the message and question boxes, so no test blocks on a modal window. Messages are
// collected in order, questions are only counted, and each one gets the preset Answer, which is
// "no" unless a test changes it.
struct TAnswers : IPXNDialogService {
    QStringList Messages;
    int Confirms = 0;
    bool Answer = false;
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Messages << AText; }
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override
    {
        ++Confirms;
        return Answer;
    }
};

// Sets up the global services the window relies on, then builds the window on demand through Make.
// The config, localizer, engine, dialog service and hooks are process-wide, so whatever SetUp or a
// test installs has to be undone in TearDown, or it would leak into the next test.
class EditVideoForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        FConfig->Load();
        FConfig->SetPathTemp(FTemp.path() + "/");
        FEngine->Temp = FTemp.path() + "/";
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        // The previous service is remembered because FDialogs is a member of the fixture and dies
        // with it; TearDown puts the old one back.
        FOldDialogs = SetDialogService(&FDialogs);
        // A fixed work area, so the window's placement does not depend on the screen of the
        // machine running the tests.
        TCustomEditForm::WorkAreaProvider = [] { return QRect(0, 0, 1440, 900); };
        SetFFMpegProgram(QString());
    }
    void TearDown() override
    {
        // The window goes first, while the engine, localizer and config it may use are still set.
        // If it has already deleted itself, the QPointer is null and the delete does nothing.
        delete FForm.data();
        TCustomEditForm::WorkAreaProvider = nullptr;
        // Tests install lambdas here that capture their own locals by reference; left in place,
        // they would refer to variables that no longer exist.
        TEditImageForm::SaveDialog = nullptr;
        SetFFMpegProgram(QString());
        SetFreeSpaceFunc(nullptr);
        SetDialogService(FOldDialogs);
        PXNEngine.clear();
        GLocalizer.clear();
        PXNConfig.clear();
    }
    // Builds a fresh window on a new recording and deletes the previous one, so a pointer from an
    // earlier call is invalid afterwards. Config values, and an encoder that should apply from the
    // start, have to be set before the call.
    TEditVideoForm* Make(int AFrames = 30, QSize ASize = QSize(64, 48))
    {
        delete FForm.data();
        FForm = CreateForm<TEditVideoForm>();
        // Each recording gets its own folder, rec1, rec2 and so on, so a second Make in the same
        // test does not write over the frames of the first.
        FVideo = MakeRecordedVideo(FTemp.path() + QStringLiteral("/rec%1/").arg(++FRecordings), AFrames, ASize.width(),
                                   ASize.height(), 100, 10);
        FForm->SetImageList(TRef<IVideo>(FVideo.get()));
        FForm->show();
        return FForm.data();
    }
    void WaitMade()
    {
        // Events are pumped in the predicate so the window can finish its work, for up to 60
        // seconds. A window that has disappeared counts as not done and fails by timeout. The
        // assertion returns only from this helper, so the calling test still goes on to its next
        // line.
        ASSERT_TRUE(WaitUntil([this] { QCoreApplication::processEvents(); return FForm && !FForm->Making(); }, 60000));
    }
    // A stand-in encoder; each run appends "--" to the log.
    int EncoderRuns() const
    {
        QFile f(FTemp.path() + "/ffmpeg.log");
        // A log that does not exist yet means the encoder never ran, hence 0 and no failure.
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("--\n")) : 0;
    }
    // Script and log both live in the test's own temporary folder, so the count starts at zero for
    // every test.
    void UseFakeEncoder() { SetFFMpegProgram(WriteFakeFFMpeg(FTemp.path(), FTemp.path() + "/ffmpeg.log")); }

    TTempHome FHome;
    QTemporaryDir FTemp;
    TRef<TPixaroonConfig> FConfig;
    TRef<TVideoEngine> FEngine = Create<TVideoEngine>();
    TRef<TVideo> FVideo;
    TAnswers FDialogs;
    IPXNDialogService* FOldDialogs = nullptr;
    QPointer<TEditVideoForm> FForm;
    int FRecordings = 0;
};

TEST_F(EditVideoForm, TimeLineTrimsWhileTheDurationTextsKeepTheWholeRecording)
{
    TEditVideoForm* f = Make(30);
    EXPECT_EQ(f->tbTime->GetMin(), 0);
    // Positions are frame indexes from 0, so 30 frames end at 29.
    EXPECT_EQ(f->tbTime->GetMax(), 29);
    EXPECT_EQ(f->tbTime->GetValueMax(), 29);
    EXPECT_EQ(f->lblInfo->text(), "64 x 48 px  00:02");
    EXPECT_EQ(f->lblDuration->text(), "00:02");
    f->tbTime->SetValueMin(10);
    EXPECT_EQ(f->Editor()->GetPosStart(), 10);
    // The position was 0 and would now lie before the kept range, so it is moved along to the new
    // start.
    EXPECT_EQ(f->Editor()->GetPosition(), 10);
    f->tbTime->SetValueMax(20);
    EXPECT_EQ(f->Editor()->GetPosEnd(), 20);
    EXPECT_EQ(f->lblDuration->text(), "00:02");
    // "Go to end" stops at the trimmed end, frame 20, and not at the last recorded frame, 29.
    QTest::mouseClick(f->btnGoEnd, Qt::LeftButton);
    EXPECT_EQ(f->Editor()->GetPosition(), 20);
    EXPECT_EQ(f->lblTime->text(), "00:01");
}

TEST_F(EditVideoForm, SharedToolBarHintsFindTheirButtonsByName)
{
    TEditVideoForm* f = Make(10);
    THintManager* hints = f->GetHintManager();
    ASSERT_NE(hints, nullptr);
    for (QWidget* w : std::initializer_list<QWidget*>{f->btnUndo, f->btnRedo, f->btnMove, f->btnArrow, f->btnBlur,
                                                      f->btnColorPicker, f->btnScale, f->btnPlay, f->btnSave})
        EXPECT_NE(hints->Find(w), nullptr) << w->objectName().toStdString();
    // Hint part 1 is the shortcut. The expected text comes from HotKeyToText as well, so the test
    // does not depend on how a key combination is spelled.
    EXPECT_EQ(hints->Find(f->btnUndo)->GetHint(1), HotKeyToText(HotKeyControl | 'Z'));
}

TEST_F(EditVideoForm, SpeedSoundAndCursorSwitches)
{
    TEditVideoForm* f = Make();
    EXPECT_EQ(f->Editor()->Accelerate(), 1.0f) << "a new window starts at 1x";
    QTest::mouseClick(f->btnSound, Qt::LeftButton);
    EXPECT_TRUE(f->Editor()->WithAudio());
    EXPECT_EQ(TEditVideoForm::GlyphStyle(f->btnSound), "imgSoundOn");
    // Slider step 4 stands for one and a half times the speed. Moving it also switches off the
    // sound that was turned on just before.
    f->tbSpeed->setValue(4);
    EXPECT_EQ(f->btnSpeed->text(), QString::fromUtf8("1\u00BDx"));
    EXPECT_EQ(f->Editor()->Accelerate(), 1.5f);
    EXPECT_FALSE(f->Editor()->WithAudio()) << "no sound at another speed";
    // The button cannot bring the sound back while the speed differs from 1x.
    QTest::mouseClick(f->btnSound, Qt::LeftButton);
    EXPECT_FALSE(f->Editor()->WithAudio());

    f->Editor()->SetShowCursor(true);
    f->Editor()->SetShowMouse(false);
    // The two settings above were made on the editor directly, so the window is asked to bring its
    // buttons in line before the clicks start.
    f->UpdateTools();
    const char* styles[] = {"imgCurOff", "imgCurFull", "imgCurOn"};
    for (const char* s : styles) {
        // Each click moves one state on: off, full, on. The next click would start again at off,
        // which is why the hint checked after the loop offers to hide the cursor.
        QTest::mouseClick(f->btnCursor, Qt::LeftButton);
        EXPECT_EQ(TEditVideoForm::GlyphStyle(f->btnCursor), s);
    }
    EXPECT_EQ(f->btnCursor->property("hintText").toString(), Localize(txtHideCursor));
}

TEST_F(EditVideoForm, SpaceHomeAndEndPlayOnlyOutsideTextEntry)
{
    TEditVideoForm* f = Make();
    f->Editor()->setFocus();
    QTest::keyClick(f->Editor(), Qt::Key_End);
    EXPECT_EQ(f->Editor()->GetPosition(), 29);
    QTest::keyClick(f->Editor(), Qt::Key_Home);
    EXPECT_EQ(f->Editor()->GetPosition(), 0);
    QTest::keyClick(f->Editor(), Qt::Key_Space);
    EXPECT_EQ(TEditVideoForm::GlyphStyle(f->btnPlay), "imgPause");
    EXPECT_TRUE(f->Editor()->Playing());
    QTest::keyClick(f->Editor(), Qt::Key_Space);
    EXPECT_EQ(TEditVideoForm::GlyphStyle(f->btnPlay), "imgPlay");

    f->edtCaption->setFocus();
    f->edtCaption->clear();
    // These characters have the codes 32, 35 and 36, which Windows also uses as virtual key codes
    // for Space, End and Home. A handler that mixed up the two would play or jump here; they must
    // simply arrive as text.
    QTest::keyClicks(f->edtCaption, " #$");
    EXPECT_EQ(f->edtCaption->text(), " #$");
    EXPECT_EQ(TEditVideoForm::GlyphStyle(f->btnPlay), "imgPlay");
    EXPECT_EQ(f->Editor()->GetPosition(), 0);
}

TEST_F(EditVideoForm, CtrlOPastesAPictureChosenInTheOpenDialog)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString good = FTemp.filePath(QStringLiteral("pic.png"));
    ASSERT_TRUE(picture.save(good));
    struct Case {
        QString File; // empty: the dialog is cancelled
        int Objects;
        int Messages;
    };
    const Case cases[] = {{good, 1, 0}, {QString(), 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // A new window for each case, so the object count starts at zero and a picture from the
        // case before is not counted.
        TEditVideoForm* f = Make();
        FDialogs.Messages.clear();
        bool asked = false;
        // The real open dialog, answered as a user would once it shows.
        QTimer answer;
        // The key press below returns only after the modal dialog is closed, so the answer has to
        // come from a timer running inside the dialog's own event loop. It repeats every 100 ms
        // until the dialog is visible.
        answer.setInterval(100);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QFileDialog*>(w);
                if (!d || !d->isVisible())
                    continue;
                asked = true;
                answer.stop();
                // The name typed whole, as a user would: a selection of a file the dialog has not
                // listed yet would not hold.
                if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && !c.File.isEmpty()) {
                    name->setText(c.File);
                    // QFileDialog declares accept as protected, while QDialog has it public. The
                    // call through the base is virtual and still runs the file dialog's own
                    // version.
                    static_cast<QDialog*>(d)->accept();
                } else {
                    // Also reached when the name field is not found, so the dialog closes and the
                    // test fails on the object count rather than hanging.
                    static_cast<QDialog*>(d)->reject();
                }
                return;
            }
        });
        answer.start();
        f->Editor()->setFocus();
        QTest::keyClick(f->Editor(), Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(asked) << "Ctrl+O opens the open dialog";
        EXPECT_EQ(int(f->Editor()->GraphicObjectList().size()), c.Objects);
        EXPECT_EQ(FDialogs.Messages.size(), c.Messages);
        if (c.Messages) {
            EXPECT_EQ(FDialogs.Messages.value(0), QStringLiteral("Can't paste image"));
        }
    }
}

TEST_F(EditVideoForm, StoredToolAndColourFallBackToMoveAndRed)
{
    // Both values are stored before Make, since the window picks up its starting tool and colour
    // when it is created.
    FConfig->SetLastTool(int(TGraphic::gtBlur));
    FConfig->SetLastColor(int(0xFF123456));
    TEditVideoForm* f = Make();
    EXPECT_TRUE(f->btnMove->GetIsPressed());
    EXPECT_EQ(f->Editor()->GetGraphic(), TGraphic::gtNone);
    EXPECT_EQ(f->Editor()->GetToolColor(), 0xFFD60808u);
}

TEST_F(EditVideoForm, SaveMakesMp4AndGifWithTheKeptFrames)
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    TEditVideoForm* f = Make(12);
    // Both ends are kept: frames 2 to 9 are 9 - 2 + 1 = 8 frames, the number ffprobe has to count
    // in each file below.
    f->tbTime->SetValueMin(2);
    f->tbTime->SetValueMax(9);
    const QString out = FTemp.path() + "/out";
    QDir().mkpath(out);
    QString answer;
    // The hook captures answer by reference, so assigning a new path is enough to redirect the
    // next save.
    TEditImageForm::SaveDialog = [&](QWidget*, const TEditImageForm::TSaveRequest& R) {
        EXPECT_TRUE(R.FileName.startsWith("Pixaroon_"));
        return answer;
    };
    // The upper-case extension is deliberate: the format has to be recognised whatever the case.
    for (const char* name : {"clip.MP4", "clip.gif"}) {
        answer = out + "/" + name;
        f->btnSaveClick();
        WaitMade();
        const QJsonObject s = ProbeStream(answer, "v");
        EXPECT_EQ(s.value("nb_read_frames").toString().toInt(), 8) << name;
        EXPECT_EQ(s.value("width").toInt(), 64);
    }
    EXPECT_EQ(FConfig->GetLastSavePath(), out + "/");
    EXPECT_TRUE(FDialogs.Messages.isEmpty()) << FDialogs.Messages.join('\n').toStdString();
    // Unchanged since: the kept file is copied, nothing is made again.
    answer = out + "/again.mp4";
    SetFFMpegProgram(FTemp.path() + "/no-encoder-needed");
    UseFakeEncoder();
    f->btnSaveClick();
    EXPECT_FALSE(f->Making());
    EXPECT_EQ(EncoderRuns(), 0);
    EXPECT_GT(QFileInfo(answer).size(), 100);
}

TEST_F(EditVideoForm, AFailedMakeSaysWhyAndKeepsTheUsersFile)
{
    const QString bad = FTemp.path() + "/bad-ffmpeg";
    {
        // The inner block closes the file, so the script is completely written before anything
        // runs it.
        QFile s(bad);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write("#!/bin/sh\nexit 1\n");
    }
    QFile::setPermissions(bad, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct TCase {
        const char* Name;
        std::function<void()> Arrange;
        QString Message; // the box's text begins so
    };
    const TCase cases[] = {
        {"the encoder fails", [&] { SetFFMpegProgram(bad); }, Localize(txtVideoNotConverted)},
        {"no room for the frames",
         [&] {
             // The encoder itself would work here, so the reported 1000 free bytes are the only
             // cause of the failure.
             UseFakeEncoder();
             SetFreeSpaceFunc([](const QString&) { return std::optional<qint64>(1000); });
         },
         Localize(txtVideoNotConverted) + "\nNot enough free space on drive \"/\" to prepare the video ("},
    };
    const QString target = FTemp.path() + "/mine.mp4";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // Written anew for each case, so the content check at the end cannot pass or fail
            // because of the case before.
            QFile t(target);
            ASSERT_TRUE(t.open(QIODevice::WriteOnly));
            t.write("precious");
        }
        c.Arrange();
        TEditVideoForm* f = Make(4);
        FDialogs.Messages.clear();
        TEditImageForm::SaveDialog = [&](QWidget*, const TEditImageForm::TSaveRequest&) { return target; };
        f->btnSaveClick();
        WaitMade();
        ASSERT_EQ(FDialogs.Messages.size(), 1);
        EXPECT_TRUE(FDialogs.Messages[0].startsWith(c.Message)) << FDialogs.Messages[0].toStdString();
        // The second message begins with the whole text of the first, so a prefix check alone
        // would accept extra text after the plain failure. This case therefore demands the exact
        // message.
        if (c.Message == Localize(txtVideoNotConverted)) {
            EXPECT_EQ(FDialogs.Messages[0], c.Message) << "said once";
        }
        QFile t(target);
        ASSERT_TRUE(t.open(QIODevice::ReadOnly));
        EXPECT_EQ(t.readAll(), "precious");
        EXPECT_TRUE(f->PreviewFileNames().join("").isEmpty());

        // Send: the tray stops, nothing is uploaded and the window stays.
        auto tray = Create<TFakeTray>();
        // Registered only after the failed save, so the counts below belong to the sending alone.
        TPlatformServices::Current().AddPlatformService<IPXNTrayService>(TRef<IPXNTrayService>(tray.get()));
        f->btnSendClick(Qt::NoModifier);
        EXPECT_EQ(tray->Started, 1);
        WaitMade();
        EXPECT_GE(tray->Stopped, 1);
        EXPECT_TRUE(FEngine->Videos.empty());
        EXPECT_TRUE(f->isVisible());
        // Removed within the loop, so the next case starts without a tray and registers its own.
        TPlatformServices::Current().RemovePlatformService<IPXNTrayService>();
        SetFreeSpaceFunc(nullptr);
    }
}

TEST_F(EditVideoForm, PreviewThenSendUploadsACopyOfTheKeptFileAndClosingDeletesIt)
{
    UseFakeEncoder();
    TRef<TRecordingAppService> app = Create<TRecordingAppService>();
    TPlatformServices::Current().AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(app.get()));
    TEditVideoForm* f = Make(4);
    f->btnPreviewClick();
    WaitMade();
    EXPECT_EQ(EncoderRuns(), 1);
    const QString kept = f->PreviewFileNames().value(0);
    ASSERT_TRUE(QFileInfo::exists(kept));
    // The preview opens the made file as the program's own file, made and then reused.
    f->btnPreviewClick();
    EXPECT_EQ(EncoderRuns(), 1);
    EXPECT_EQ(app->OwnFiles, (QStringList{kept, kept}));
    EXPECT_TRUE(app->Opened.isEmpty());
    EXPECT_TRUE(IsOpenableOwnFile(kept));
    TPlatformServices::Current().RemovePlatformService<IPXNAppService>();
    f->btnSendClick(Qt::AltModifier); // Alt keeps the window open
    EXPECT_EQ(EncoderRuns(), 1) << "unchanged: reused";
    ASSERT_EQ(FEngine->Videos.size(), 1u);
    const TRef<IUploadFile> r = FEngine->Videos[0].File;
    // The upload deletes its file when done, so it has to get a copy; handing over the kept file
    // would break the next preview, save or send.
    EXPECT_NE(r->GetFilePath(), kept);
    EXPECT_TRUE(QFileInfo::exists(r->GetFilePath()));
    EXPECT_EQ(r->GetOrigName(), "clip.mp4");
    EXPECT_EQ(r->GetFileTypeStr(), "image/jpeg");
    EXPECT_EQ(FEngine->Videos[0].W, 64);
    EXPECT_EQ(FEngine->Videos[0].H, 48);
    QFile::remove(r->GetFilePath()); // as the upload does
    f->btnSendClick(Qt::AltModifier);
    ASSERT_EQ(FEngine->Videos.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(FEngine->Videos[1].File->GetFilePath())) << "each upload has its own file";
    EXPECT_TRUE(f->isVisible());
    f->close();
    // Closing only schedules the deletion of the window, and no event loop is running here to
    // carry it out. Delivering the deferred deletes by hand makes the window go, and the kept file
    // with it, before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(EditVideoForm, MissingEncoderAndEscWhileMaking)
{
    SetFFMpegProgram(FTemp.path() + "/none");
    TEditVideoForm* f = Make(4);
    f->btnSendClick(Qt::NoModifier);
    // The missing program is noticed before any making starts, so the message is there as soon as
    // the click returns, without waiting.
    ASSERT_EQ(FDialogs.Messages.size(), 1);
    EXPECT_TRUE(FDialogs.Messages[0].contains("\"UPLOAD\""));
    EXPECT_FALSE(f->Making());

    // An encoder that waits until it is stopped.
    const QString slow = FTemp.path() + "/slow-ffmpeg";
    {
        QFile s(slow);
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // With exec, sleep takes the place of the shell, so stopping the process ends the sleep
        // itself and leaves no child behind.
        s.write("#!/bin/sh\nexec sleep 30\n");
    }
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SetFFMpegProgram(slow);
    f->btnPreviewClick();
    ASSERT_TRUE(f->Making());
    ASSERT_TRUE(f->StatusLabel());
    EXPECT_EQ(f->StatusLabel()->text(), LocalizeFmt(txtAssemblingVideo, {QStringLiteral("0%")}));
    ASSERT_TRUE(WaitUntil([f] { QCoreApplication::processEvents(); return f->Ani->isVisible(); }, 30000))
        << "the spinner follows the rendering";
    // While a file is being made, Esc cancels the making and leaves the window open; only the next
    // Esc is about closing.
    QTest::keyClick(f, Qt::Key_Escape);
    WaitMade();
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->StatusLabel());
    // The one message is still that of the missing encoder above.
    EXPECT_EQ(FDialogs.Messages.size(), 1) << "a cancel is no failure";
    // The editor starts out modified: the next Esc asks.
    FDialogs.Answer = false;
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_EQ(FDialogs.Confirms, 1);
    EXPECT_TRUE(f->isVisible());
}

} // namespace
