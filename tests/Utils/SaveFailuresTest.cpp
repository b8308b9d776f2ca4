// A failed save of the program's own files reaches the user once while a window is open.

#include "Pixaroon.Intf.Dialogs.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>

namespace {

// Replaces the dialogs so that nothing waits for a click. Error texts are kept for the tests, and
// a question is answered with no.
struct TErrorRecorder : IPXNDialogService {
    QStringList Errors;
    void MessageBox(const QString&, QWidget*, TDlgPlacement) override {}
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return false; }
    void ShowError(const QString& AText) override { Errors << AText; }
};

// Puts the recorder in place of the dialog service for each test and gives each one its own
// folder.
class SaveFailures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Whether the user has already been told is remembered outside the fixture, so without
        // this an earlier test could silence the notice expected here.
        ResetSaveFailureNotices();
        FPrevious = SetDialogService(&Recorder);
    }
    void TearDown() override
    {
        // The recorder is destroyed with the fixture, so the previous service has to be back
        // before that.
        SetDialogService(FPrevious);
        ResetSaveFailureNotices();
    }
    QString File(const char* AName) const { return Dir.filePath(QString::fromLatin1(AName)); }

    TErrorRecorder Recorder;
    QTemporaryDir Dir;
    // Larger than the 4096-byte limit the tests set, so writing it fails.
    const QByteArray Big = QByteArray(8000, 'x');

private:
    IPXNDialogService* FPrevious = nullptr;
};

} // namespace

TEST_F(SaveFailures, AFullDiskIsToldOnceWhileAWindowIsOpen)
{
    // A shown window is the condition for telling the user; the next test covers its absence.
    QWidget window;
    window.show();
    // Written before the limit starts, to give the failing saves an earlier copy to preserve.
    ASSERT_TRUE(WriteFileAtomic(File("Pixaroon.cfg"), "good"));
    {
        TFileSizeLimit full(4096);
        // The same file again and again, then the other files of the same moment.
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(WriteFileAtomic(File("Pixaroon.cfg"), Big));
        EXPECT_FALSE(WriteFileAtomic(File("UploadHistory.xml"), Big));
        // 200 x 200 pixels of 4 bytes make 160000 bytes, well over the limit.
        EXPECT_FALSE(SaveImageAtomic(QImage(200, 200, QImage::Format_ARGB32), File("shot.bmp"), "BMP"));
        // A worker's failure is told on the main thread, and folded in just the same.
        std::thread([&] { EXPECT_FALSE(WriteFileAtomic(File("icon.png"), Big)); }).join();
        // Lets notices queued for the main thread run, including the one from the worker, before
        // the errors are counted.
        QCoreApplication::processEvents();
    }
    // Eight failures, five of them on the same file, must give one notice. The assertion stops the
    // test here if there is none, since the next lines read the first entry.
    ASSERT_EQ(Recorder.Errors.size(), 1) << Recorder.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Recorder.Errors[0].contains(File("Pixaroon.cfg"))) << Recorder.Errors[0].toStdString();
    EXPECT_TRUE(Recorder.Errors[0].contains(QLatin1String("previous copy is kept"))) << Recorder.Errors[0].toStdString();
    QFile kept(File("Pixaroon.cfg"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("good"));
}

TEST_F(SaveFailures, NobodyIsToldWithoutAWindowOrWhileTheCallerTellsItself)
{
    TFileSizeLimit full(4096);
    EXPECT_FALSE(WriteFileAtomic(File("a.cfg"), Big)); // no window: the log and the terminal only
    QCoreApplication::processEvents();
    QWidget window;
    window.show();
    {
        // Failures inside this scope are left to the caller to report, even though a window is
        // open.
        TQuietSaveFailures quiet;
        EXPECT_FALSE(WriteFileAtomic(File("b.cfg"), Big));
    }
    // Runs after the quiet scope has ended, so a notice that was merely postponed would show up
    // here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Recorder.Errors.isEmpty()) << Recorder.Errors.join(QLatin1Char('\n')).toStdString();
    // Nothing was told, so the next failure with the window open is.
    EXPECT_FALSE(WriteFileAtomic(File("a.cfg"), Big));
    QCoreApplication::processEvents();
    // The first failure of a.cfg was never shown, so it must not count as already told.
    EXPECT_EQ(Recorder.Errors.size(), 1);
}

TEST_F(SaveFailures, APictureWrittenStraightToItsFileKeepsThePreviousOneWhenTheDiskIsFull)
{
    QImage noisy(300, 300, QImage::Format_RGB32);
    // A fixed seed gives the same noise on every run. Noise hardly compresses, so the PNG stays
    // far above 4096 bytes, whereas a flat picture of this size could fit.
    quint32 seed = 7;
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The shift drops the low 8 bits and leaves 24 for red, green and blue.
            noisy.setPixel(x, y, seed >> 8);
        }
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(SaveImageAtomic(small, File("shot.png"), "PNG"));
    QFile file(File("shot.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The exact bytes are kept, so that the comparison after the failure shows the file was not
    // touched at all.
    const QByteArray previous = file.readAll();
    file.close();
    {
        TFileSizeLimit full(4096);
        QString error;
        EXPECT_FALSE(SaveImageAtomic(noisy, File("shot.png"), "PNG", &error));
        EXPECT_TRUE(error.startsWith(QLatin1String("Cannot write file"))) << error.toStdString();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), previous);
    file.close();
    // The failed save must not leave a temporary file beside the picture.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("shot.png")});
    // With room, the file holds the picture exactly.
    ASSERT_TRUE(SaveImageAtomic(noisy, File("shot.png"), "PNG"));
    EXPECT_EQ(QImage(File("shot.png")).convertToFormat(QImage::Format_RGB32), noisy);
}
