// The publish text and publish files windows, driven through their named controls.
#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.EditFileListForm.h"
#include "Pixaroon.UI.EditTextForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "ShellFakes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Puts a real config and localizer and a recording engine into the program's globals, makes the
// windows with CreateForm and then reads what they sent from FEngine->Uploads. Nothing is really
// uploaded.
class PublishWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConfig = Create<TPixaroonConfig>();
        PXNConfig.set(TRef<IConfig>(FConfig.get()));
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        PXNEngine.set(TRef<IPixaroon>(FEngine.get()));
        QDir().mkpath(FConfig->GetPathTemp());
    }
    // The globals are emptied while the fixture's own references still hold the objects, so the
    // next test starts without this one's engine or config.
    void TearDown() override
    {
        PXNEngine.clear();
        GLocalizer.clear();
        PXNConfig.clear();
    }
    // Creates parent folders too, so "dir/inner.bin" works. The check is EXPECT because ASSERT
    // cannot be used in a function that returns a value. The file is closed when f goes out of
    // scope, so its size on disk is final for the caller.
    QString MakeFile(const QString& AName, const QByteArray& AData = "data")
    {
        const QString path = FFiles.filePath(AName);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AData);
        return path;
    }

    TTempHome FHome;
    QTemporaryDir FFiles;
    TRef<TPixaroonConfig> FConfig;
    TRef<TRecordingEngine> FEngine = Create<TRecordingEngine>();
};

} // namespace

TEST_F(PublishWindows, TextTitleFollowsASingleAddress)
{
    // A QPointer turns null if the window deletes itself, which keeps the delete at the end of the
    // test harmless in either case.
    QPointer<TEditTextForm> f = CreateForm<TEditTextForm>();
    f->Localize();
    // The scheme is matched without regard to case, and ftp does not count. A line break or a
    // leading blank makes the text ordinary, although the blanks are trimmed from the memo.
    const struct {
        const char* Text;
        const char* Title;
        const char* Memo;
    } cases[] = {
        {"HTTPS://x.org/a", "Create short link", "HTTPS://x.org/a"},
        {"http://a.b/c", "Create short link", "http://a.b/c"},
        {"https://a\nb", "Publish Text", "https://a\nb"},        // a line feed is a line break too
        {"https://a\rb", "Publish Text", "https://a\rb"},
        {"  https://a  ", "Publish Text", "https://a"},          // blanks before: not an address
        {"ftp://a", "Publish Text", "ftp://a"},
    };
    for (const auto& c : cases) {
        f->Localize();
        f->SetText(QString::fromUtf8(c.Text));
        EXPECT_EQ(f->lblCaption->text().toStdString(), c.Title) << c.Text;
        // Both sides are brought to line feeds first, so the check is about the text and not about
        // which line break the memo hands back.
        EXPECT_EQ(f->memText->toPlainText().replace('\r', '\n').toStdString(), QString::fromUtf8(c.Memo).replace('\r', '\n').toStdString());
    }
    delete f.data();
}

TEST_F(PublishWindows, TextSendWritesUtf8LinesAndUploadsThem)
{
    QPointer<TEditTextForm> f = CreateForm<TEditTextForm>();
    f->memText->setPlainText(QString::fromUtf8("é\nx"));
    f->edtCaption->setText("notes");
    f->btnSendClick(Qt::AltModifier); // Alt keeps the window open
    ASSERT_EQ(FEngine->Uploads.size(), 1);
    const TRef<IUploadFile> up = FEngine->Uploads[0];
    // The caption "notes" does not become the file's name: the upload keeps a fixed original name,
    // while the file on disk has another one that starts with a brace.
    EXPECT_EQ(up->GetOrigName(), "htmlclip.txt");
    EXPECT_EQ(up->GetSocialURL(), "");
    QFile file(up->GetFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // C3 A9 is é in UTF-8. There is no byte order mark, and the last line gets a line feed as
    // well, which makes five bytes.
    EXPECT_EQ(file.readAll(), QByteArray("\xC3\xA9\nx\n"));
    EXPECT_TRUE(QFileInfo(up->GetFilePath()).fileName().startsWith('{'));
    EXPECT_TRUE(f->isVisible() || !f->GetWasSend() || f); // still there
    ASSERT_FALSE(f.isNull());

    // An empty memo is sent as an empty file.
    f->memText->clear();
    f->btnSendClick(Qt::AltModifier);
    ASSERT_EQ(FEngine->Uploads.size(), 2);
    // Size 0 means that no lone line feed is written for an empty memo.
    EXPECT_EQ(QFileInfo(FEngine->Uploads[1]->GetFilePath()).size(), 0);
    delete f.data();
}

TEST_F(PublishWindows, FilesListSizesDuplicatesAndRemoval)
{
    const QString a = MakeFile("a.txt", "");
    const QString b = MakeFile("B.txt", "12345");
    const QString bLower = MakeFile("b.txt", "1");
    MakeFile("dir/inner.bin", QByteArray(3000, 'x'));
    const QString dir = FFiles.filePath("dir");
    QPointer<TUploadFilesForm> f = CreateForm<TUploadFilesForm>();
    f->Localize();
    // Seven entries go in, separated by carriage returns. The missing path, the second a.txt and
    // the empty entry are dropped, and the other four keep their order.
    f->SetFiles(QStringList{a, "/nonexistent/x", a, b, bLower, "", dir}.join('\r'));
    EXPECT_EQ(f->FileList(), (QStringList{a, b, bLower, dir})); // case matters on this system
    EXPECT_EQ(f->SizeText(0), "-");
    EXPECT_FALSE(f->SizeText(1).isEmpty());
    // A folder's size arrives later than the sizes of plain files, so it is polled for instead of
    // being read at once.
    EXPECT_TRUE(WaitUntil([&] { return !f->SizeText(3).isEmpty(); }, 3000)); // the folder, measured aside
    // The list comes back with a line feed after each path, the last included, unlike the carriage
    // returns it was given with.
    EXPECT_EQ(f->GetFiles(), a + '\n' + b + '\n' + bLower + '\n' + dir + '\n');

    // Dropping adds existing local paths once; other drags are refused.
    const QString c = MakeFile("c.txt");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(c), QUrl::fromLocalFile(a), QUrl("https://x/y")});
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f, &drop);
    // Four entries plus c.txt: a.txt is already listed and the https address is not a local path.
    EXPECT_EQ(f->FileList().size(), 5);

    while (f->lbFiles->count())
        f->DeleteEntry(0);
    EXPECT_FALSE(f->btnSend->isEnabled());
    EXPECT_FALSE(f->loPublishAs->isEnabled());
    // Send is called directly, past the disabled button, to show that it refuses an empty list by
    // itself.
    EXPECT_FALSE(f->Send());
    EXPECT_TRUE(FEngine->Uploads.isEmpty());
    delete f.data();
}

TEST_F(PublishWindows, FilesPublishAsChoices)
{
    const QString a = MakeFile("a.txt"), b = MakeFile("b.txt");
    MakeFile("d/x.txt");
    const QString d = FFiles.filePath("d");
    QPointer<TUploadFilesForm> f = CreateForm<TUploadFilesForm>();
    f->Localize();
    ASSERT_GE(f->cmbServer->count(), 1);
    f->cmbServer->setCurrentIndex(0);
    // Setting index 0 when it is already current emits no signal, so the handler is called by
    // hand.
    f->cmbServerChange();
    const struct {
        QStringList Files;
        bool LinksVisible;
        const char* LinksText;
    } cases[] = {
        {{a}, true, "Original"},
        {{a, b}, true, "Gallery"},
        {{a, d}, false, ""}, // a folder: only the archive
    };
    for (const auto& c : cases) {
        f->SetFiles(c.Files.join('\r'));
        // isHidden asks about the control's own state. isVisible would also be false just because
        // the window has not been opened.
        EXPECT_EQ(!f->rbLinksGroup->isHidden(), c.LinksVisible);
        if (c.LinksVisible)
            EXPECT_EQ(f->rbLinksGroup->text().toStdString(), c.LinksText);
        else
            EXPECT_TRUE(f->rbZipArchive->isChecked());
    }

    // One file as the file itself: the bare path, unpacked by the service, the pack choice kept.
    FConfig->SetLastPackFiles(true);
    // The pack choice was set to true just before, so if sending a single file as itself overwrote
    // it, the check below would fail.
    f->SetFiles(a);
    f->rbLinksGroup->setChecked(true);
    f->btnSendClick(Qt::AltModifier);
    ASSERT_EQ(FEngine->Uploads.size(), 1);
    EXPECT_EQ(FEngine->Uploads[0]->GetFilePath(), a);
    EXPECT_TRUE(FEngine->Uploads[0]->GetNeedExtract());
    EXPECT_TRUE(FConfig->GetLastPackFiles());

    // Two files as an archive: joined by carriage returns, the choice remembered.
    f->SetFiles(a + '\r' + b);
    f->rbZipArchive->setChecked(true);
    f->btnSendClick(Qt::AltModifier);
    ASSERT_EQ(FEngine->Uploads.size(), 2);
    // The archive is one upload whose path field holds both paths, and it is not marked for
    // unpacking.
    EXPECT_EQ(FEngine->Uploads[1]->GetFilePath(), a + '\r' + b);
    EXPECT_FALSE(FEngine->Uploads[1]->GetNeedExtract());
    EXPECT_TRUE(FConfig->GetLastPackFiles());
    delete f.data();
}
