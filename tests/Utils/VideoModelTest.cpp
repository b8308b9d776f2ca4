/*
 * Follows a recording from its data file to the finished video: frame records are written and read
 * back, times and clicks are worked out by FinishRecording, pictures are composed with cursor and
 * highlight, and the result goes to the encoder. The encoder tests come in two kinds. One puts a
 * fake program in place that logs its arguments, so exact command lines can be compared; the
 * others run a real encoder and probe the file it made. Folders are temporary, and the program set
 * by a test is reset after it.
 */
#include "Pixaroon.Utils.Video.h"
#include "Pixaroon.Utils.WavWriter.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QtEndian>

#include <clocale>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray Bytes(int ACount, char AFill) { return QByteArray(ACount, AFill); }

// Writes a mono 16-bit tone of 440 Hz, one 2-byte sample per call. The number of samples is rate
// times seconds, cut to a whole number: 8000 at 0.1 s gives 800. A failed ASSERT leaves this
// helper but not the test that called it.
void WriteSine(const QString& AFile, int ARate, double ASeconds)
{
    TWavWriter w;
    ASSERT_TRUE(w.Open(AFile, ARate, 1, TWavWriter::skInt16));
    for (int i = 0; i < int(ARate * ASeconds); ++i) {
        const qint16 s = qint16(8000 * std::sin(2 * M_PI * 440 * i / ARate));
        ASSERT_TRUE(w.Write(reinterpret_cast<const char*>(&s), 2));
    }
    w.Close();
}

} // namespace

TEST(FrameRecordTest, LayoutMatchesTheRecordFormat)
{
    const QByteArray cursor = Bytes(300, 'c');
    // A record is an 8-byte picture length, the picture and a flag byte: 8 + 1234 + 1 = 1243. With
    // a cursor the flag is 1, and another 8-byte length and the 300 cursor bytes follow, which
    // adds 308. Lengths are little-endian, so 300 (0x012C) is stored as 2c 01 and six zero bytes.
    struct Case { const QByteArray* Cursor; int Size; QByteArray Tail; } cases[] = {
        {nullptr, 1243, QByteArray(1, '\0')},
        {&cursor, 1243 + 308, QByteArray::fromHex("012c01000000000000") + cursor},
    };
    for (const Case& c : cases) {
        const QByteArray rec = EncodeFrameRecord(Bytes(1234, 'p'), c.Cursor);
        ASSERT_EQ(rec.size(), c.Size);
        // 1234 is 0x04D2, stored low byte first.
        EXPECT_EQ(rec.left(8), QByteArray::fromHex("d204000000000000"));
        EXPECT_TRUE(rec.endsWith(c.Tail));

        // Two records back to back: each is found at its own offset.
        QByteArray file = rec + EncodeFrameRecord(Bytes(5, 'q'), nullptr);
        QBuffer buf(&file);
        buf.open(QIODevice::ReadOnly);
        auto first = ReadFrameRecord(buf, 0);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->Picture, Bytes(1234, 'p'));
        EXPECT_EQ(first->Cursor.has_value(), c.Cursor != nullptr);
        auto second = ReadFrameRecord(buf, rec.size());
        ASSERT_TRUE(second);
        EXPECT_EQ(second->Picture, Bytes(5, 'q'));
        EXPECT_FALSE(second->Cursor);
    }
}

TEST(FrameRecordTest, DamagedOrShortRecordsReadAsMissing)
{
    const QByteArray cursor = Bytes(20, 'c');
    const QByteArray good = EncodeFrameRecord(Bytes(100, 'p'), &cursor);
    QByteArray badFlag = good;
    // The flag byte comes right after the 8-byte length and the 100 picture bytes.
    badFlag[8 + 100] = 7;
    QByteArray negative = good;
    qToLittleEndian<qint64>(-5, negative.data());
    QByteArray huge = good;
    // A positive length like this passes a test for negative values; it has to be compared with
    // what the file really holds before anything is read or reserved.
    qToLittleEndian<qint64>(Q_INT64_C(1) << 60, huge.data());
    QByteArray hugeCursor = good;
    // The cursor length starts one byte past the flag, at offset 109.
    qToLittleEndian<qint64>(Q_INT64_C(1) << 40, hugeCursor.data() + 8 + 100 + 1);
    // The intact record has 8 + 100 + 1 + 8 + 20 = 137 bytes. Cut to 108 it ends just before the
    // flag, and cut to 112 it keeps 3 of the 8 bytes of the cursor length.
    struct Case { const char* Name; QByteArray Data; qint64 Offset; } cases[] = {
        {"cut in the picture", good.left(50), 0},
        {"cut before the flag", good.left(108), 0},
        {"cut in the cursor length", good.left(112), 0},
        {"cut in the cursor", good.left(good.size() - 1), 0},
        {"flag neither 0 nor 1", badFlag, 0},
        {"negative length", negative, 0},
        {"length beyond the file", huge, 0},
        {"cursor length beyond the file", hugeCursor, 0},
        {"offset past the end", good, good.size()},
        {"negative offset", good, -1},
    };
    // The reference is not const because QBuffer takes a pointer to a byte array it may change.
    for (auto& c : cases) {
        QBuffer buf(&c.Data);
        buf.open(QIODevice::ReadOnly);
        EXPECT_FALSE(ReadFrameRecord(buf, c.Offset)) << c.Name;
    }
}

TEST(VideoModelTest, FinishRecordingRebasesTimesAndMeasuresTheRate)
{
    QTemporaryDir dir;
    // The rate is the number of intervals over the time between first and last frame: 9 intervals
    // in 900 ms give 10 a second. One frame has no interval, and three frames with the same time
    // have no span to divide by, so both keep the requested 25.
    struct Case { int Frames; quint32 Step; float Expected; } cases[] = {
        {10, 100, 10.0f},           // 900 ms over the 9 intervals of 10 frames
        {1, 40, 25.0f},             // nothing to measure: the requested rate stays
        {3, 0, 25.0f},
    };
    for (const Case& c : cases) {
        TRef<TVideo> v = MakeRecordedVideo(dir.path(), c.Frames, 8, 8, c.Step, 25);
        v->FinishRecording();
        // Finishing shifts the times so that the first frame is at 0; the last then lies at
        // (frames - 1) * step.
        EXPECT_EQ(v->GetFrame(0)->GetTimeCreate(), 0u);
        EXPECT_NEAR(v->GetFPS(), c.Expected, 0.01);
        v->FinishRecording(); // again: nothing changes
        EXPECT_NEAR(v->GetFPS(), c.Expected, 0.01);
        EXPECT_EQ(v->GetFrame(c.Frames - 1)->GetTimeCreate(), quint32(c.Frames - 1) * c.Step);
    }
    TRef<TVideo> empty = Create<TVideo>(25.0f, 8, 8, dir.path());
    // Without a first frame there is no start time to count from, so finishing an empty recording
    // is an error.
    EXPECT_THROW(empty->FinishRecording(), Exception);
}

TEST(VideoModelTest, ClickRingsGrowOverHalfASecondAndANewClickStopsTheOld)
{
    QTemporaryDir dir;
    TRef<TVideo> v = Create<TVideo>(25.0f, 100, 100, dir.path());
    for (int i = 0; i < 40; ++i) {
        // Frames come 40 ms apart from 5000, so frame 2 is at 5080 and frame 20 at 5800. The hooks
        // below use those raw times, as FinishRecording has not rebased them yet.
        v->Add(5000 + quint32(i) * 40, QPointF(i, 50), QPointF());
        if (i == 2) {
            v->RegisterHook(5000 + 80, QPointF(3, 50), 1, 1);
            v->RegisterHook(5000 + 81, QPointF(4, 50), 1, 1); // same frame: no second hook
        }
        if (i == 20)
            v->RegisterHook(5000 + 800, QPointF(21, 50), 3, 2);
        if (i == 24)
            v->RegisterHook(5000 + 960, QPointF(25, 50), 3, 2);
    }
    v->FinishRecording();
    auto* f2 = dynamic_cast<TVideoFrame*>(v->GetFrame(2).get());
    EXPECT_EQ(f2->HookList().Count(), 1);
    // 13 frames lie within 500 ms at 25 fps: 60 div 13 = 4 per frame.
    for (int i = 2; i <= 14; ++i) {
        auto* f = dynamic_cast<TVideoFrame*>(v->GetFrame(i).get());
        // The ring starts at 4 on the clicked frame and gains 4 on each later one, reaching 52 on
        // frame 14.
        EXPECT_EQ(f->KeyStates()[1], 4 + 4 * (i - 2)) << i;
        EXPECT_EQ(f->GetMousePos(), QPointF(3, 50)) << "the highlight stays where the button went down";
    }
    // Frame 14 is 480 ms after the click and still within the half second; frame 15 is at 520 ms
    // and shows no ring.
    EXPECT_EQ(dynamic_cast<TVideoFrame*>(v->GetFrame(15).get())->KeyStates()[1], 0);
    // The right click on frame 20 grows until frame 24 clicks again.
    EXPECT_EQ(dynamic_cast<TVideoFrame*>(v->GetFrame(23).get())->KeyStates()[2], 4 + 3 * 4);
    // Frame 23 had reached 16. The new click starts again at 4 instead of adding to the old ring.
    EXPECT_EQ(dynamic_cast<TVideoFrame*>(v->GetFrame(24).get())->KeyStates()[2], 4);
}

TEST(VideoModelTest, FrameComposesCursorHighlightAndRing)
{
    QTemporaryDir dir;
    // 100 x 80 points at scale 2 make pictures of 200 x 160 pixels.
    TRef<TVideo> v = Create<TVideo>(25.0f, 100, 80, dir.path(), 2.0f);
    const QString dat = v->GetFolder() + QStringLiteral("A.dat");
    QFile f(dat);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QImage cursor(4, 4, QImage::Format_ARGB32_Premultiplied);
    cursor.fill(Qt::black);
    const QByteArray cursorPng = PngBytes(cursor);
    for (int i = 0; i < 3; ++i) {
        // points (10,10) at scale 2 with hot spot (1,1): the cursor's corner at pixels (18,18)
        TRef<IVideoFrame> fr = v->Add(quint32(i) * 40, QPointF(10, 10), QPointF(1, 1));
        v->AddDataFile(dat);
        // The position is taken before the write, so it names the start of the record. The three
        // frames share one file and differ in this offset alone.
        fr->SetDataPos(dat, f.pos());
        f.write(EncodeFrameRecord(PngBytes(FramePicture(0, 200, 160)), &cursorPng));
        // Time 1 falls between frame 0 at 0 ms and frame 1 at 40 ms, so the click belongs to frame
        // 0.
        if (i == 0)
            v->RegisterHook(1, QPointF(10, 10), 1, 1);
    }
    // Closing writes out what the file object still buffers; the pictures are read from disk
    // further down.
    f.close();
    v->FinishRecording();
    EXPECT_EQ(v->GetFrame(1)->GetCursorPos(), QPointF(18, 18));

    const QImage plain = v->GetFrame(1)->MakeFrameBmp(false, false, false);
    ASSERT_EQ(plain.size(), QSize(200, 160)) << "pictures keep their native pixels";
    // With the overlays off, the pixel where the cursor would lie shows the bare background.
    EXPECT_EQ(plain.pixelColor(19, 19), QColor(0, 40, 200));

    const QImage full = v->GetFrame(1)->MakeFrameBmp(true, true, false);
    // The cursor is black, so half of the highlight's red, 255 / 2, is what remains.
    EXPECT_NEAR(full.pixelColor(19, 19).red(), 127, 2) << "cursor under the half-transparent yellow";
    // The pointer at points (10,10) is at pixels (20,20): the highlight spans 30 pixels around
    // it. Three frames lie within the click's 500 ms: frame 1's ring has diameter 4 + 20.
    const QColor highlight = full.pixelColor(45, 20);
    // This pixel is 25 to the right of the pointer: inside the highlight's 30 but well outside the
    // ring. Pure yellow at half strength over (0, 40, 200) would give about (127, 147, 100).
    EXPECT_GT(highlight.red(), 100);
    EXPECT_GT(highlight.green(), 120);
    const QColor ring = full.pixelColor(32, 20);
    // With three frames the ring grows by 60 div 3 = 20 a frame, so its diameter here is 24. The
    // pixel 12 to the right of the pointer lies on its line, where red outweighs the yellow.
    EXPECT_GT(ring.red(), 180);
    EXPECT_LT(ring.green(), 100);
    EXPECT_EQ(full.pixelColor(150, 20), QColor(0, 40, 200)) << "nothing drawn far from the pointer";
}

TEST(VideoModelTest, FramesWithoutAReadablePictureShowThePreviousOne)
{
    QTemporaryDir dir;
    TRef<TVideo> v = MakeRecordedVideo(dir.path(), 4, 16, 8, 40);
    // Points frame 1 at a data file that does not exist, with a negative offset as well.
    v->GetFrame(1)->SetDataPos(v->GetFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF.dat"), -1);
    // The last record is cut short, as after a full disk.
    const QString dat = v->GetDataFiles().first();
    // The last record belongs to frame 3; losing its final 10 bytes makes it read as missing,
    // while the records before it stay whole.
    QFile::resize(dat, QFileInfo(dat).size() - 10);
    v->FinishRecording();
    // The red value of a picture carries its frame number: frame 1 falls back to picture 0 and
    // frame 3 to picture 2.
    const int reds[] = {0, 0, 2, 2};
    for (int i = 0; i < 4; ++i) {
        const QImage img = v->GetFrame(i)->MakeFrameBmp(false, false, false);
        ASSERT_FALSE(img.isNull()) << i;
        EXPECT_EQ(img.pixelColor(3, 3).red(), reds[i]) << i;
    }
}

TEST(VideoModelTest, OnlyTheRecordingsOwnFolderUnderTheTemporaryFolderIsRemoved)
{
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    const QString inside = temp.path() + QStringLiteral("/ABC/");
    QDir().mkpath(inside);
    struct Case { QString Folder; QString Root; bool Removed; } cases[] = {
        {inside, temp.path(), true},
        {inside, QString(), false},                 // not marked as the recording's
        {elsewhere.path(), temp.path(), false},      // outside the temporary folder
        {temp.path(), temp.path(), false},           // the temporary folder itself
        {QString(), temp.path(), false},
    };
    for (const Case& c : cases) {
        // Made anew for each case, since the first one removes its folder. An empty name stands
        // for the current folder here, which exists anyway.
        QDir().mkpath(c.Folder.isEmpty() ? QStringLiteral(".") : c.Folder);
        {
            // The inner block drops the last reference, so the removal done when the video is
            // destroyed is over before the checks below.
            TRef<TVideo> w = Create<TVideo>(25.0f, 4, 4, c.Folder);
            if (!c.Root.isEmpty())
                w->SetOwnedFolder(c.Root);
        }
        // An empty path would make QDir look at the current folder, so that case is judged by the
        // two roots alone.
        if (!c.Folder.isEmpty()) {
            EXPECT_EQ(QDir(c.Folder).exists(), !c.Removed) << c.Folder.toStdString();
        }
        EXPECT_TRUE(QDir(temp.path()).exists());
        EXPECT_TRUE(QDir(elsewhere.path()).exists());
    }
}

TEST(WavWriterTest, SizesArePatchedOnClose)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("audio.wav"));
    WriteSine(wav, 44100, 0.5);
    QFile f(wav);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    // Half a second at 44100 Hz is 22050 samples of 2 bytes, which makes 44100 data bytes after a
    // 44-byte header.
    ASSERT_EQ(b.size(), 44 + 44100);
    EXPECT_EQ(b.left(4), "RIFF");
    // The RIFF size leaves out its own 8 leading bytes, so it is the other 36 header bytes plus
    // the data.
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 4), quint32(36 + 44100));
    // Offset 24 holds the sample rate and offset 40 the data size; both are 44100 here because
    // half a second of 2-byte samples equals the rate.
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 24), 44100u);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 40), 44100u);
    const QJsonObject a = ProbeStream(wav, QStringLiteral("a"));
    EXPECT_EQ(a.value(QStringLiteral("codec_name")).toString(), QStringLiteral("pcm_s16le"));
    EXPECT_EQ(a.value(QStringLiteral("duration")).toString().toDouble(), 0.5);
}

// ---------------------------------------------------------------- encoder

class EncoderTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a fake program set by one test does not carry over into
    // the next.
    void TearDown() override { SetFFMpegProgram(QString()); }
};

TEST_F(EncoderTest, ArgumentListsUseADotTheFolderAndTheSoundOffset)
{
    // A locale whose decimal separator is ",".
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the text that setlocale returns may be overwritten by the next call
    // to it.
    const std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));

    QTemporaryDir tools;
    const QString log = tools.filePath(QStringLiteral("argv.log"));
    SetFFMpegProgram(WriteFakeFFMpeg(tools.path(), log));
    QTemporaryDir temp;
    // The encoder reads a percent sign in an input pattern as the start of a frame number. The one
    // in the folder name must therefore arrive doubled, as in the expected path below, while %010d
    // stays single.
    const QString folder = temp.path() + QStringLiteral("/rec 50%d/");
    QDir().mkpath(folder);
    const QString frames = temp.path() + QStringLiteral("/rec 50%%d/%010d.bmp");
    const QString out = temp.filePath(QStringLiteral("out.x"));

    // Piped: the frames come down a pipe while they are written.
    struct Case { int Format; bool Sound; int PosStart; QStringList Expected; bool Piped = false; } cases[] = {
        {0, true, 0, {"-y", "-r", "10.000", "-i", frames, "-i", folder + "audio.wav", "-c:a", "libmp3lame", "-shortest",
                      "-f", "mp4", "-c:v", "libx264", "-profile", "high", "-pix_fmt", "yuv420p", out, "--"}},
        {1, true, 10, {"-y", "-r", "10.000", "-i", frames, "-ss", "1", "-i", folder + "audio.wav", "-c:a", "libmp3lame",
                       "-shortest", "-f", "mov", "-c:v", "libx264", "-profile", "high", "-pix_fmt", "yuv420p", out, "--"}},
        {3, false, 10, {"-y", "-r", "10.000", "-i", frames, "-f", "matroska", "-c:v", "libx264", "-preset", "veryslow",
                        "-qp", "0", out, "--"}},
        {4, false, 0, {"-y", "-r", "10.000", "-i", frames, "-c:v", "flv", "-b:v", "1800k", "-g", "20", out, "--"}},
        {0, true, 10, {"-y", "-r", "10.000", "-f", "bmp_pipe", "-i", "pipe:0", "-ss", "1", "-i", folder + "audio.wav",
                       "-c:a", "libmp3lame", "-shortest", "-f", "mp4", "-c:v", "libx264", "-profile", "high",
                       "-pix_fmt", "yuv420p", out, "--"}, true},
        {2, true, 10, {"-v", "warning", "-f", "image2", "-i", frames, "-vf", "palettegen=stats_mode=diff", "-y",
                       "palette.png", out, "--", "-y", "-f", "image2", "-framerate", "10", "-i", frames, "-i",
                       "palette.png", "-lavfi", "paletteuse=dither=floyd_steinberg", out, "--"}},
    };
    for (const Case& c : cases) {
        // 100 frames over 9,900 ms: 99 intervals of 100 ms, 10 frames a second.
        TRef<TVideo> v = MakeRecordedVideo(folder, 100, 8, 8, 100);
        // Sound is asked for in each case below; a missing audio.wav is what leaves it out of the
        // command.
        if (c.Sound)
            WriteSine(folder + QStringLiteral("audio.wav"), 8000, 0.1);
        else
            QFile::remove(folder + QStringLiteral("audio.wav"));
        v->SetWithAudio(true);
        v->SetPosStart(c.PosStart);
        // The log is removed so that it holds just the runs of this case.
        QFile::remove(log);
        int ends[2] = {-1, -1};
        if (c.Piped) {
            ASSERT_EQ(::pipe(ends), 0);
        }
        ASSERT_TRUE(v->MakeVideo(c.Format, out, {}, ends[0])) << c.Format;
        // The encoder's end is not left open here: a writer must see the pipe break.
        if (c.Piped) {
            EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);
            ::close(ends[1]);
        }
        QStringList lines = ReadTextFile(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Every run works in the recording folder, where GIF's palette goes.
        for (int i = lines.size() - 1; i >= 0; --i)
            if (lines[i].startsWith(QStringLiteral("CWD="))) {
                EXPECT_EQ(QDir(lines[i].mid(4)).canonicalPath(), QDir(folder).canonicalPath());
                // The list is walked from the end, so removing a line does not shift those still
                // to be looked at.
                lines.removeAt(i);
            }
        EXPECT_EQ(lines, c.Expected) << c.Format;
    }
    TRef<TVideo> v = MakeRecordedVideo(folder, 3, 8, 8, 100);
    EXPECT_THROW(v->MakeVideo(5, out), ENotSupportedException);
    // GIF's two runs read the files: a pipe is refused, and closed all the same.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_FALSE(v->MakeVideo(vfGIF, out, {}, ends[0]));
    EXPECT_EQ(::fcntl(ends[0], F_GETFD), -1);
    ::close(ends[1]);

    // Both locale settings hold for the whole process and are put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST_F(EncoderTest, RealEncoderMakesEveryFormatWithTheMeasuredRateAndSound)
{
    QTemporaryDir temp;
    // A %1 in the folder name would be replaced by QString::arg, or read as a frame number by the
    // encoder, if the path went through either unescaped.
    const QString folder = temp.path() + QStringLiteral("/rec%1/");
    QDir().mkpath(folder);
    TRef<TVideo> v = MakeRecordedVideo(folder, 100, 8, 8, 100);
    WriteBmpFrames(folder, 100, 64, 48);
    // 10 seconds of sound match 100 frames at 10 a second. The encoder is told to stop at the
    // shorter input, so less sound could cut frames and spoil the count below.
    WriteSine(folder + QStringLiteral("audio.wav"), 48000, 10);
    v->SetWithAudio(true);
    const QString mp4 = temp.filePath(QStringLiteral("out.mp4"));
    ASSERT_TRUE(v->MakeVideo(vfMP4, mp4));
    const QJsonObject vs = ProbeStream(mp4, QStringLiteral("v"));
    EXPECT_EQ(vs.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(vs.value(QStringLiteral("profile")).toString(), QStringLiteral("High"));
    EXPECT_EQ(vs.value(QStringLiteral("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    EXPECT_EQ(vs.value(QStringLiteral("nb_read_frames")).toString(), QStringLiteral("100"));
    // The probe gives the rate as a fraction such as 10/1, hence the division.
    const QStringList rate = vs.value(QStringLiteral("r_frame_rate")).toString().split(QLatin1Char('/'));
    ASSERT_EQ(rate.size(), 2);
    EXPECT_NEAR(rate[0].toDouble() / rate[1].toDouble(), 10.0, 0.01);
    EXPECT_EQ(ProbeStream(mp4, QStringLiteral("a")).value(QStringLiteral("codec_name")).toString(), QStringLiteral("mp3"));

    v->SetWithAudio(false);
    for (int format : {vfMOV, vfGIF, vfMKV, vfFLV}) {
        const QString out = temp.filePath(QStringLiteral("out.") + VideoFormatExt(format));
        ASSERT_TRUE(v->MakeVideo(format, out)) << format;
        EXPECT_EQ(ProbeStream(out, QStringLiteral("v")).value(QStringLiteral("nb_read_frames")).toString(),
                  QStringLiteral("100"))
            << format;
    }
    // Left behind by the first GIF run, which shows that the palette was written to the recording
    // folder.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("palette.png")));
}

TEST_F(EncoderTest, FailedOrCancelledEncodesReportFailureAndLeaveNoFile)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/");
    // Odd frame sizes: x264's 4:2:0 output refuses them.
    TRef<TVideo> v = MakeRecordedVideo(folder, 5, 8, 8, 40);
    WriteBmpFrames(folder, 5, 101, 51);
    const QString mp4 = temp.filePath(QStringLiteral("odd.mp4"));
    EXPECT_FALSE(v->MakeVideo(vfMP4, mp4));
    EXPECT_FALSE(QFileInfo::exists(mp4));

    // A file the failed run never touched stays.
    const QString keep = temp.filePath(QStringLiteral("keep.mp4"));
    // This program fails without opening the output, so the old file is not this run's to delete.
    SetFFMpegProgram(QStringLiteral("/bin/false"));
    { QFile k(keep); k.open(QIODevice::WriteOnly); k.write("old"); }
    EXPECT_FALSE(v->MakeVideo(vfMP4, keep));
    EXPECT_TRUE(QFileInfo::exists(keep));
    SetFFMpegProgram(QString());

    // A cancel stops a long encoder run at once.
    QTemporaryDir big;
    const QString bigFolder = big.path() + QStringLiteral("/");
    TRef<TVideo> w = MakeRecordedVideo(bigFolder, 3, 8, 8, 40);
    {
        // Noise makes the lossless encoder slow: a 640x480 frame takes it far longer than the cancel.
        QByteArray bytes(640 * 480 * 3 + 4096, Qt::Uninitialized);
        // The spare 4096 bytes let each picture start at another offset of the same noise. The
        // largest is 199 * 17 = 3383, so the 200 frames differ without 200 buffers being filled.
        quint32 x = 12345;
        for (char& b : bytes) {
            // The product wraps at 32 bits, which is defined for unsigned numbers. The top byte is
            // used because the low bits of such a generator repeat after short cycles.
            x = x * 1103515245u + 12345u;
            b = char(x >> 24);
        }
        for (int i = 0; i < 200; ++i) {
            // QImage uses these bytes without copying them, so the buffer has to outlive the
            // image. The row length of 640 * 3 is given because rows follow each other without
            // padding.
            QImage noise(reinterpret_cast<const uchar*>(bytes.constData()) + (i * 17) % 4096, 640, 480, 640 * 3,
                         QImage::Format_RGB888);
            noise.save(bigFolder + QStringLiteral("%1.bmp").arg(i, 10, 10, QLatin1Char('0')), "BMP");
        }
    }
    const QString mkv = temp.filePath(QStringLiteral("long.mkv"));
    // MakeVideo blocks until the encoder ends, so the cancel has to come from another thread. The
    // 700 ms delay gives the encoder time to start.
    std::thread canceller([&] {
        QThread::msleep(700);
        w->CancelSave();
    });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(w->MakeVideo(vfMKV, mkv));
    canceller.join();
    // The limit includes the 700 ms before the cancel; a full lossless run over the noise would
    // take longer.
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_FALSE(QFileInfo::exists(mkv));
}

TEST_F(EncoderTest, OneFrameEncodesAtTheRequestedRate)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/");
    // The step of 40 ms would suggest 25 frames a second, so a result of 10/1 can come only from
    // the requested rate.
    TRef<TVideo> v = MakeRecordedVideo(folder, 1, 8, 8, 40, 10);
    WriteBmpFrames(folder, 1, 32, 32);
    const QString mp4 = temp.filePath(QStringLiteral("one.mp4"));
    ASSERT_TRUE(v->MakeVideo(vfMP4, mp4));
    EXPECT_EQ(ProbeStream(mp4, QStringLiteral("v")).value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("10/1"));
}
