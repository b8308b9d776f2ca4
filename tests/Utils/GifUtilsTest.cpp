#include "Utils.GifUtils.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QByteArray Fixture(const char* AName)
{
    QFile f(FixturePath(QStringLiteral("gif/") + QLatin1String(AName)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ReadBytes(const QByteArray& AData, TGifFrameList& AList, TGifReader* AReader = nullptr)
{
    QByteArray copy = AData;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TGifReader local;
    return (AReader ? *AReader : local).Read(buf, AList);
}

// Qt's own GIF reader, frame by frame, as an oracle.
std::vector<QImage> QtFrames(const char* AName)
{
    QImageReader reader(FixturePath(QStringLiteral("gif/") + QLatin1String(AName)));
    std::vector<QImage> frames;
    for (int i = 0; i < reader.imageCount(); ++i) {
        frames.push_back(reader.read().convertToFormat(QImage::Format_ARGB32));
        reader.jumpToNextImage();
    }
    return frames;
}

// Hand-made GIFs for the damaged cases: LZW codes packed least significant bit first, with the
// code width growing as a decoder's table grows.
class TGifWriter {
public:
    QByteArray Bytes;

    void Header(int W, int H, int ATableBits /* 0: no global table */, int ABackground = 0)
    {
        Bytes = "GIF89a";
        Word(W);
        Word(H);
        Bytes += char(ATableBits ? 0x80 | (ATableBits - 1) : 0);
        Bytes += char(ABackground);
        Bytes += char(0);
        for (int i = 0; ATableBits && i < (1 << ATableBits); ++i)
            Bytes += QByteArray::fromHex(i == 0 ? "000000" : i == 1 ? "FFFFFF" : "FF0000");
    }
    void Gce(int ATransparent)
    {
        Bytes += QByteArray::fromHex("21F904");
        Bytes += char(ATransparent >= 0 ? 1 : 0);
        Word(0);
        Bytes += char(ATransparent >= 0 ? ATransparent : 0);
        Bytes += char(0);
    }
    void Image(int W, int H, int AMinCodeSize, const std::vector<int>& ACodes, int ALeft = 0, int ATop = 0)
    {
        Bytes += char(0x2C);
        Word(ALeft);
        Word(ATop);
        Word(W);
        Word(H);
        Bytes += char(0);
        Bytes += char(AMinCodeSize);
        QByteArray data;
        quint32 acc = 0;
        int bits = 0, width = AMinCodeSize + 1, next = (1 << AMinCodeSize) + 2;
        bool first = true;
        for (int code : ACodes) {
            acc |= quint32(code) << bits;
            bits += width;
            while (bits >= 8) {
                data += char(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
            if (code == (1 << AMinCodeSize) + 1)
                continue; // an end code adds nothing to a decoder's table
            if (code == (1 << AMinCodeSize)) {
                width = AMinCodeSize + 1;
                next = (1 << AMinCodeSize) + 2;
                first = true;
                continue;
            }
            if (!first && next < 4096) {
                if (next == (1 << width) - 1 && width <= 11)
                    ++width;
                ++next;
            }
            first = false;
        }
        if (bits > 0)
            data += char(acc & 0xFF);
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray part = data.mid(i, 255);
            Bytes += char(part.size());
            Bytes += part;
        }
        Bytes += char(0);
    }
    void Trailer() { Bytes += char(0x3B); }

private:
    void Word(int V)
    {
        Bytes += char(V & 0xFF);
        Bytes += char((V >> 8) & 0xFF);
    }
};

} // namespace

TEST(GifReaderTest, CheckAcceptsOnlyGif87aAnd89aAndKeepsThePosition)
{
    struct Case {
        const char* head;
        int size;
        bool expected;
    };
    const Case cases[] = {
        {"GIF87a\x01\x00\x01\x00\x00\x00\x00", 13, true},  {"GIF89a\x01\x00\x01\x00\x00\x00\x00", 13, true},
        {"GIF88a\x01\x00\x01\x00\x00\x00\x00", 13, false}, {"GIF89b\x01\x00\x01\x00\x00\x00\x00", 13, false},
        {"\x89PNG\r\n\x1a\n\x00\x00\x00\x0dI", 13, false},  {"GIF89a", 6, false}, // shorter than a header
    };
    for (const Case& c : cases) {
        QByteArray data = QByteArray("xx") + QByteArray(c.head, c.size);
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        buf.seek(2);
        TGifReader reader;
        EXPECT_EQ(reader.Check(buf), c.expected) << c.head;
        EXPECT_EQ(buf.pos(), 2);
    }
}

TEST(GifReaderTest, SingleFramesMatchQtsReader)
{
    // Qt's reader misplaces rows of interlaced pictures under 5 rows high, so those are compared
    // with Qt's reading of the same picture written without interlacing.
    const std::pair<const char*, const char*> cases[] = {
        {"still87a.gif", "still87a.gif"},           {"nogce.gif", "nogce.gif"},
        {"interlaced-h1.gif", "plain-h1.gif"},      {"interlaced-h2.gif", "plain-h2.gif"},
        {"interlaced-h3.gif", "plain-h3.gif"},      {"interlaced-h4.gif", "plain-h4.gif"},
        {"interlaced-h13.gif", "interlaced-h13.gif"}, {"interlaced-h13.gif", "plain-h13.gif"},
    };
    for (const auto& [name, oracleName] : cases) {
        TGifFrameList frames;
        TGifReader reader;
        ASSERT_TRUE(reader.Read(FixturePath(QStringLiteral("gif/") + QLatin1String(name)), frames)) << name;
        const std::vector<QImage> oracle = QtFrames(oracleName);
        ASSERT_EQ(frames.size(), size_t(1)) << name;
        ASSERT_EQ(oracle.size(), size_t(1)) << name;
        EXPECT_TRUE(frames[0]->Bitmap() == oracle[0]) << name;
        EXPECT_EQ(frames[0]->FTime, 0) << name;
    }
    TGifReader reader;
    TGifFrameList frames;
    reader.Read(FixturePath(QStringLiteral("gif/still87a.gif")), frames);
    EXPECT_EQ(reader.GifVer(), ver87a);
}

TEST(GifReaderTest, NoExtensionMeansNothingTransparent)
{
    TGifFrameList frames;
    TGifReader reader;
    ASSERT_TRUE(ReadBytes(Fixture("nogce.gif"), frames, &reader));
    EXPECT_EQ(reader.Background(), 2);
    ASSERT_EQ(frames.size(), size_t(1));
    const TGifFrameItem& f = *frames[0];
    EXPECT_EQ(f.FDisposalMethod, 0);
    EXPECT_EQ(f.Bitmap().pixel(2, 0), 0xFF00FF00u); // the background index keeps its colour
    EXPECT_EQ(f.fBackColor, 0xFF00FF00u);
}

TEST(GifReaderTest, AnimationFramesDelaysAndQtOracle)
{
    TGifFrameList frames;
    ASSERT_TRUE(ReadBytes(Fixture("anim3.gif"), frames));
    const std::vector<QImage> oracle = QtFrames("anim3.gif");
    ASSERT_EQ(frames.size(), size_t(3));
    ASSERT_EQ(oracle.size(), size_t(3));
    const int delays[] = {100, 200, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i]->FTime, delays[i]);
        EXPECT_EQ(frames[i]->Bitmap(), oracle[i]) << i;
    }
    // Sub-rectangles at offsets, transparency over earlier frames, interlacing.
    ASSERT_TRUE(ReadBytes(Fixture("optimized-il.gif"), frames));
    const std::vector<QImage> optimized = QtFrames("optimized-il.gif");
    ASSERT_EQ(frames.size(), size_t(5));
    ASSERT_EQ(optimized.size(), size_t(5));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(frames[i]->Bitmap(), optimized[i]) << i;
}

TEST(GifReaderTest, CompositionFollowsDisposalTransparencyAndLocalTables)
{
    TGifFrameList frames;
    ASSERT_TRUE(ReadBytes(Fixture("gce-local.gif"), frames));
    ASSERT_EQ(frames.size(), size_t(4));
    const QRgb red = 0xFFC80000, green = 0xFF00C800, yellow = 0xFFFAFA00;
    // Extensions apply to one image: times and disposals as written, nothing carried over.
    const int times[] = {0, 70, 0, 120};
    const int disposals[] = {0, 3, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i]->FTime, times[i]) << i;
        EXPECT_EQ(frames[i]->FDisposalMethod, disposals[i]) << i;
        EXPECT_EQ(frames[i]->Bitmap().size(), QSize(4, 4)) << i;
    }
    const QImage& f2 = frames[1]->Bitmap(); // local table, index 0 transparent over red
    EXPECT_EQ(f2.pixel(1, 1), red);
    EXPECT_EQ(f2.pixel(2, 1), yellow);
    EXPECT_EQ(f2.pixel(1, 2), yellow);
    EXPECT_EQ(frames[1]->FPos, QPoint(1, 1));
    for (size_t i : {size_t(2), size_t(3)}) { // the disposal-3 frame never shows later
        const QImage& f = frames[i]->Bitmap();
        EXPECT_EQ(f.pixel(0, 0), green) << i;
        EXPECT_EQ(f.pixel(2, 1), red) << i;
        EXPECT_EQ(f.pixel(3, 3), red) << i; // frame 4's only pixel is transparent
    }
}

TEST(GifReaderTest, SmallFramesShowWhatEarlierFramesLeftOnTheirOwnBackground)
{
    // Rows that earlier frames touched only in part, with and without transparency.
    TGifWriter w;
    w.Header(4, 2, 2); // black, white, red, red; background index 0
    w.Image(2, 1, 2, {4, 1, 1, 5}, 1, 0);
    w.Gce(0);
    w.Image(1, 1, 2, {4, 2, 5}, 3, 1);
    w.Gce(0);
    w.Image(4, 1, 2, {4, 0, 2, 0, 2, 5}, 0, 1);
    w.Trailer();
    TGifFrameList frames;
    ASSERT_TRUE(ReadBytes(w.Bytes, frames));
    ASSERT_EQ(frames.size(), size_t(3));
    const QRgb k = 0xFF000000, W = 0xFFFFFFFF, R = 0xFFFF0000, o = 0x00000000; // o: transparent black
    const QRgb expected[3][2][4] = {
        {{k, W, W, k}, {k, k, k, k}},
        {{o, W, W, o}, {o, o, o, R}},
        {{o, W, W, o}, {o, R, o, R}},
    };
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(frames[size_t(i)]->Bitmap().pixel(x, y), expected[i][y][x]) << i << ' ' << x << ',' << y;
}

TEST(GifReaderTest, FullScreenRestoreToBackgroundStartsAfresh)
{
    TGifFrameList frames;
    TGifReader reader;
    ASSERT_TRUE(ReadBytes(Fixture("disposal-121.gif"), frames, &reader));
    ASSERT_EQ(frames.size(), size_t(3));
    EXPECT_EQ(frames[0]->Bitmap().pixel(7, 7), 0xFFFFFFFFu); // the background entry, opaque
    EXPECT_EQ(frames[1]->Bitmap().pixel(0, 0), 0xFF00FF00u);
    const QImage& f3 = frames[2]->Bitmap();
    EXPECT_EQ(f3.pixel(5, 5), 0xFF0000FFu);
    // Neither frame 1 (red) nor the start frame 2 (green) is drawn: frame 3 on its background.
    EXPECT_EQ(frames[2]->fBackColor, 0xFFFFFFFFu);
    EXPECT_EQ(f3.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(f3.pixel(7, 7), 0xFFFFFFFFu);
}

TEST(GifReaderTest, TruncatedFilesEndWithTheCompleteFrames)
{
    const QByteArray whole = Fixture("anim3.gif");
    ASSERT_GT(whole.size(), 100);
    for (int len = 0; len < whole.size(); ++len) {
        TGifFrameList frames;
        EXPECT_FALSE(ReadBytes(whole.left(len), frames)) << len;
        EXPECT_LE(frames.size(), size_t(len == whole.size() - 1 ? 3 : 2)) << len; // all but ';'
        for (const auto& f : frames)
            EXPECT_EQ(f->Bitmap().size(), QSize(20, 10)) << len;
    }
}

TEST(GifReaderTest, CorruptedBytesFinishInBoundedTime)
{
    QRandomGenerator rng(7);
    QElapsedTimer clock;
    clock.start();
    for (const char* name : {"anim3.gif", "gce-local.gif", "interlaced-h13.gif", "disposal-121.gif"}) {
        const QByteArray whole = Fixture(name);
        for (int round = 0; round < 150; ++round) {
            QByteArray damaged = whole;
            for (int k = 0; k < 4; ++k)
                damaged[int(rng.bounded(6, int(damaged.size())))] = char(rng.bounded(256));
            TGifFrameList frames;
            ReadBytes(damaged, frames);
            for (const auto& f : frames)
                EXPECT_LE(qint64(f->Bitmap().width()) * f->Bitmap().height(), TGifReader::MaxGifScreenPixels);
        }
    }
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(GifReaderTest, HostileHeadersAndCodesAreBounded)
{
    { // a logical screen of 65535 x 65535: refused, nothing allocated for it
        TGifWriter w;
        w.Header(65535, 65535, 1);
        w.Image(1, 1, 2, {4, 0, 5});
        w.Trailer();
        TGifFrameList frames;
        EXPECT_FALSE(ReadBytes(w.Bytes, frames));
        EXPECT_TRUE(frames.empty());
    }
    { // the code table fills up and code 4095 is named again and again: no endless chain
        std::vector<int> codes = {4};
        for (int i = 0; i < 4095 - 6 + 2; ++i)
            codes.push_back(i % 2);
        for (int i = 0; i < 50; ++i)
            codes.push_back(4095);
        TGifWriter w;
        w.Header(256, 64, 2);
        w.Image(256, 64, 2, codes);
        w.Trailer();
        TGifFrameList frames;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(ReadBytes(w.Bytes, frames));
        EXPECT_LT(clock.elapsed(), 2000);
        ASSERT_EQ(frames.size(), size_t(1));
    }
    { // pixel and transparent indexes beyond a two-colour table
        TGifWriter w;
        w.Header(3, 1, 1);
        w.Gce(200);
        w.Image(3, 1, 2, {4, 1, 3, 3, 5});
        w.Trailer();
        TGifFrameList frames;
        ASSERT_TRUE(ReadBytes(w.Bytes, frames));
        ASSERT_EQ(frames.size(), size_t(1));
        EXPECT_EQ(frames[0]->Bitmap().pixel(0, 0), 0xFFFFFFFFu);
        EXPECT_EQ(frames[0]->Bitmap().pixel(1, 0), 0xFF000000u); // no entry: opaque black
    }
    { // a minimum code size that no colour table can use: the image stays at index 0
        TGifWriter w;
        w.Header(2, 2, 1);
        w.Image(2, 2, 12, {});
        w.Trailer();
        TGifFrameList frames;
        ASSERT_TRUE(ReadBytes(w.Bytes, frames));
        EXPECT_EQ(frames[0]->Bitmap().pixel(1, 1), 0xFF000000u);
    }
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{0, 2}, {2, 0}}) {
        // a first image with no area, before any decoding buffer exists
        TGifWriter w;
        w.Header(2, 2, 1);
        w.Image(width, height, 2, {4, 5});
        w.Image(2, 2, 2, {4, 1, 1, 1, 1, 5});
        w.Trailer();
        TGifFrameList frames;
        ASSERT_TRUE(ReadBytes(w.Bytes, frames)) << width << "x" << height;
        ASSERT_EQ(frames.size(), size_t(2));
        EXPECT_EQ(frames[1]->Bitmap().pixel(1, 1), 0xFFFFFFFFu);
    }
}

TEST(GifReaderTest, EndCodesInsideTheDataAreSkippedWithoutLosingBits)
{
    // Each end code makes the decoder load another byte before it goes on (the data after the
    // picture's codes provides them); a run of them must not push bits out of its accumulator.
    std::vector<int> codes = {4, 1};
    codes.insert(codes.end(), 12, 5);
    for (int x = 1; x < 17; ++x)
        codes.push_back((x - 1) % 3);
    codes.insert(codes.end(), 60, 1);
    codes.push_back(5);
    TGifWriter w;
    w.Header(17, 1, 2);
    w.Image(17, 1, 2, codes);
    w.Trailer();
    TGifFrameList frames;
    ASSERT_TRUE(ReadBytes(w.Bytes, frames));
    ASSERT_EQ(frames.size(), size_t(1));
    const QImage& f = frames[0]->Bitmap();
    const QRgb colours[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000};
    EXPECT_EQ(f.pixel(0, 0), colours[1]);
    for (int x = 1; x < 17; ++x)
        EXPECT_EQ(f.pixel(x, 0), colours[(x - 1) % 3]) << x;
}

TEST(GifReaderTest, LargePicturesOutliveTheReaderAndTheList)
{
    // Pictures of 2 MB share memory blocks: more frames than one block holds, with and without
    // composition, and copies of pictures kept after the list is gone.
    TGifWriter w;
    w.Header(1024, 512, 2);
    for (int i = 0; i < 20; ++i)
        w.Image(1024, 512, 2, {4, 1 + i % 2, 5}); // the first pixel white or red, the rest index 0
    w.Trailer();
    const QRgb white = 0xFFFFFFFF, red = 0xFFFF0000, black = 0xFF000000;
    for (bool compose : {false, true}) {
        std::vector<QImage> copies;
        {
            TGifReader reader;
            TGifFrameList frames;
            ASSERT_TRUE(reader.ReadData(w.Bytes, frames, compose));
            ASSERT_EQ(frames.size(), size_t(20));
            for (size_t i = 0; i < frames.size(); ++i) {
                const QImage& f = frames[i]->Bitmap();
                ASSERT_EQ(f.size(), QSize(1024, 512));
                EXPECT_EQ(f.pixel(0, 0), i % 2 ? red : white) << i;
                EXPECT_EQ(f.pixel(1, 0), black) << i;
                EXPECT_EQ(f.pixel(1023, 511), black) << i;
            }
            copies = {frames[0]->Bitmap(), frames[19]->Bitmap()};
            frames.erase(frames.begin() + 1, frames.end());
        }
        EXPECT_EQ(copies[0].pixel(0, 0), white);
        EXPECT_EQ(copies[1].pixel(0, 0), red);
        copies[1].setPixel(1023, 511, white);
        EXPECT_EQ(copies[1].pixel(1023, 511), white);
    }
}

TEST(GifReaderTest, FailuresByKind)
{
    TGifReader reader;
    TGifFrameList frames;
    ASSERT_TRUE(ReadBytes(Fixture("anim3.gif"), frames));
    // Not a GIF: False, the list untouched.
    EXPECT_FALSE(ReadBytes("\x89PNG\r\n\x1a\nxxxxxxxxxxxx", frames));
    EXPECT_EQ(frames.size(), size_t(3));
    // A header at the current position but not at 0: the second validation raises.
    QByteArray shifted = QByteArray("junk") + Fixture("nogce.gif");
    QBuffer buf(&shifted);
    buf.open(QIODevice::ReadOnly);
    buf.seek(4);
    EXPECT_THROW(reader.Read(buf, frames), EInvalidGraphic);
    // The file forms: a missing file raises, a damaged one answers False.
    EXPECT_THROW(reader.Read(QStringLiteral("/nonexistent/x.gif"), frames), EInOutError);
    EXPECT_THROW(reader.Check(QStringLiteral("/nonexistent/x.gif")), EInOutError);
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("bad.gif")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(shifted);
    f.close();
    EXPECT_FALSE(reader.Check(f.fileName()));
    EXPECT_FALSE(reader.Read(f.fileName(), frames));
    // Resources: missing ones raise; a picture that is not a GIF answers False.
    EXPECT_THROW(reader.ReadRes(QStringLiteral("NoSuchAnimation"), frames), EResNotFound);
    EXPECT_THROW(reader.ReadRes(123456, frames), EResNotFound);
    EXPECT_FALSE(reader.ReadRes(QStringLiteral("watermark"), frames));
}

// ---------------------------------------------------------------- player

TEST(GifPlayerTest, IntervalsFollowDelaysAndSpeedup)
{
    QByteArray data = Fixture("gce-local.gif"); // delays 0, 70, 0, 120 ms
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    TGifPlayer player;
    player.LoadFromStream(buf);
    EXPECT_EQ(player.ScreenWidth(), 4);
    EXPECT_EQ(player.GetActiveFrameIndex(), 0);
    struct Case {
        float speedup;
        int frame;
        int interval;
    };
    const Case cases[] = {
        {1.0f, 0, 100},   // no delay: 100 ms
        {2.0f, 1, 35},    // 70 / 2
        {100.0f, 1, 3},   // 0.7 ms: 3 at least
        {0.0f, 0, 100000}, // speedups at or below 0.001 become 0.001
        {-4.0f, 3, 120000},
    };
    for (const Case& c : cases) {
        player.SetSpeedup(c.speedup);
        player.SetActiveFrameIndex(c.frame);
        EXPECT_NEAR(player.GetInterval(), c.interval, 1) << c.speedup; // single precision, truncated
    }
    EXPECT_FLOAT_EQ(player.GetSpeedup(), 0.001f);
}

TEST(GifPlayerTest, PlaysEndlesslyPausesAndStops)
{
    QLabel label;
    TGifPlayer player;
    player.SetImage(&label);
    player.LoadFromFile(FixturePath(QStringLiteral("gif/anim3.gif")));
    ASSERT_EQ(player.Frames().size(), size_t(3));
    EXPECT_EQ(label.pixmap().size(), QSize(20, 10));
    EXPECT_FALSE(player.IsPlaying());

    player.SetSpeedup(2.0f); // 50, 100 and 50 ms
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    std::vector<int> seen;
    EXPECT_TRUE(WaitUntil([&] {
        if (seen.empty() || seen.back() != player.GetActiveFrameIndex())
            seen.push_back(player.GetActiveFrameIndex());
        return seen.size() >= 5;
    }, 5000));
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[3], 0); // wrapped to the first frame

    player.Pause();
    const int shown = player.GetActiveFrameIndex();
    // A second player at the same pace: while it shows two more frames, the paused one stays.
    QLabel pacerLabel;
    TGifPlayer pacer;
    pacer.SetImage(&pacerLabel);
    pacer.LoadFromFile(FixturePath(QStringLiteral("gif/anim3.gif")));
    pacer.SetSpeedup(2.0f);
    pacer.Play();
    int changes = 0;
    int pacerFrame = pacer.GetActiveFrameIndex();
    EXPECT_TRUE(WaitUntil([&] {
        if (pacer.GetActiveFrameIndex() != pacerFrame) {
            pacerFrame = pacer.GetActiveFrameIndex();
            ++changes;
        }
        return changes >= 2;
    }, 5000));
    pacer.stop();
    EXPECT_EQ(player.GetActiveFrameIndex(), shown);

    player.SetActiveFrameIndex(2);
    const QImage last = label.pixmap().toImage();
    player.stop();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetActiveFrameIndex(), 0);
    EXPECT_EQ(label.pixmap().toImage(), last); // the picture stays until Play
    player.SetSpeedup(0.0f);
    player.Play();
    EXPECT_EQ(label.pixmap().toImage(), player.Frames()[0]->Bitmap().convertToFormat(last.format()));
}

TEST(GifPlayerTest, FailedLoadsAndAVanishingLabel)
{
    auto* label = new QLabel;
    TGifPlayer player;
    player.SetImage(label);
    player.LoadFromFile(FixturePath(QStringLiteral("gif/anim3.gif")));
    // Data that fails the header check keeps the frames of the previous load.
    QByteArray notGif("not a gif at all, not at all");
    QBuffer b1(&notGif);
    b1.open(QIODevice::ReadOnly);
    player.LoadFromStream(b1);
    EXPECT_EQ(player.Frames().size(), size_t(3));
    EXPECT_EQ(player.GetActiveFrameIndex(), 0);

    // Data that fails to decode leaves nothing to show, and playing does not spin a timer.
    QByteArray huge = QByteArray("GIF89a") + QByteArray::fromHex("FFFFFFFF000000") + QByteArray(";");
    QBuffer b2(&huge);
    b2.open(QIODevice::ReadOnly);
    player.LoadFromStream(b2);
    EXPECT_TRUE(player.Frames().empty());
    EXPECT_EQ(player.GetActiveFrameIndex(), -1);
    EXPECT_TRUE(label->pixmap().isNull());
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FALSE(player.IsTimerActive());
    EXPECT_THROW(player.LoadFromResByName(QStringLiteral("NoSuchAnimation")), EResNotFound);

    // New frames while playing: they play; the label going away is noticed.
    player.LoadFromFile(FixturePath(QStringLiteral("gif/anim3.gif")));
    EXPECT_TRUE(player.IsTimerActive());
    delete label;
    EXPECT_EQ(player.GetImage(), nullptr);
    player.SetSpeedup(50.0f);
    player.SetActiveFrameIndex(0);
    EXPECT_TRUE(WaitUntil([&] { return player.GetActiveFrameIndex() == 2; }, 5000));
}
