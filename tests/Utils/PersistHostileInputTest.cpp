// Hostile input to the persistence readers: extreme integers, enumeration bytes out of range,
// declared lengths a pipe does not hold, texts the XML form must carry unchanged, and
// documents with something besides their one root.

#include "PersistSamples.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime (its header does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
// Without this macro the check on allocation sizes is compiled out; the check that the read fails
// remains.
#define PXN_HAVE_MALLOC_HOOKS 1
#endif

namespace {

QByteArray StreamOf(TObject* AObject)
{
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    TPersistObject::ToStream(AObject, &b);
    return data;
}

// A pipe-like device: no size known in advance, no seeking.
class TPipe : public QIODevice {
public:
    // Opens itself, so a reader can use the device at once.
    explicit TPipe(const QByteArray& AData) : FData(AData) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    // The base class part counts bytes that QIODevice has already fetched into its own buffer but
    // not yet handed out.
    qint64 bytesAvailable() const override { return FData.size() - FPos + QIODevice::bytesAvailable(); }
protected:
    qint64 readData(char* AOut, qint64 AMax) override
    {
        // Near the end fewer bytes than asked for are handed out, and after it 0, so a reader has
        // to cope with short reads.
        const qint64 n = qMin(AMax, FData.size() - FPos);
        std::memcpy(AOut, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
private:
    QByteArray FData;
    qint64 FPos = 0;
};

#ifdef PXN_HAVE_MALLOC_HOOKS
// Atomic because the hook runs for allocations on any thread. The flag limits the measurement to
// the one read under test.
std::atomic<bool> gWatch{false};
std::atomic<size_t> gLargest{0};
void OnMalloc(const volatile void*, size_t ASize)
{
    if (gWatch && ASize > gLargest)
        gLargest = ASize;
}
// Does nothing, but the hooks are installed as a pair.
void OnFree(const volatile void*) {}
#endif

} // namespace

TEST(PersistHostileInput, TheMostNegativeIntegerIsReadWithoutOverflow)
{
    TPersistType t;
    t.Kind = tkInt64;
    t.Size = 8;
    // The magnitude of the lowest value, 2^63, is one more than the highest qint64, so reading the
    // digits first and negating afterwards would overflow. The hexadecimal text $8000000000000000
    // is the same magnitude. Values beyond the range still answer true, with 0.
    const struct {
        const char* Text;
        bool Ok;
        qint64 Value;
    } cases[] = {
        {"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
        {"-$8000000000000000", true, std::numeric_limits<qint64>::min()},
        {"9223372036854775807", true, std::numeric_limits<qint64>::max()},
        {"9223372036854775808", true, 0}, // out of range: read as 0, as every bad integer is
        {"-9223372036854775809", true, 0},
    };
    for (const auto& c : cases) {
        TPersistValue v;
        EXPECT_EQ(TPersistObject::SetValue(t, QString::fromLatin1(c.Text), v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v.Int, c.Value) << c.Text;
        }
    }
    TRef<TSample> s = Create<TSample>();
    // The same limit once more, through the whole XML reader instead of the single conversion.
    TPersistObject::FromXMLString(s.get(), QStringLiteral("<Sample><Data Big=\"-9223372036854775808\"/></Sample>"));
    EXPECT_EQ(s->GetBig(), std::numeric_limits<qint64>::min());
}

TEST(PersistHostileInput, StreamEnumerationBytesOutOfRangeAreRefused)
{
    // The two objects differ just in Kind, so the position where their streams differ is that of
    // the enumeration byte. This finds it without fixing the stream layout in the test.
    TRef<TSample> a = Create<TSample>(), b = Create<TSample>();
    a->SetKind(skRed);
    b->SetKind(skBlue);
    const QByteArray sa = StreamOf(a.get()), sb = StreamOf(b.get());
    ASSERT_EQ(sa.size(), sb.size());
    qsizetype at = -1;
    for (qsizetype i = 0; i < sa.size(); ++i)
        if (sa[i] != sb[i])
            at = i;
    // Stays at -1 if the streams are equal, and then the index below would be invalid.
    ASSERT_GE(at, 0);
    for (char bad : {char(3), char(200)}) {
        QByteArray data = sa;
        data[at] = bad;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        TRef<TSample> r = Create<TSample>();
        EXPECT_THROW(TPersistObject::FromStream(r.get(), &buffer), EReadError) << int(bad);
        // Where char is signed, char(200) is -56; the cast to quint8 gives 200 again, the value
        // that must not have reached the object.
        EXPECT_NE(int(r->GetKind()), int(quint8(bad)));
    }
}

TEST(PersistHostileInput, AStreamFromAPipeIsNotTrustedWithItsDeclaredLengths)
{
    TRef<TSample> s = Create<TSample>();
    s->SetTitle(QStringLiteral("title"));
    QByteArray data = StreamOf(s.get());
    // The title's length field: the 32-bit 5 just before its characters.
    const QByteArray title("t\0i\0t\0l\0e\0", 10);
    // Without a match indexOf gives -1 and this becomes -5, which the ASSERT catches before memcpy
    // writes outside the array.
    const qsizetype at = data.indexOf(title) - 4;
    ASSERT_GE(at, 0);
    // Declares 2147483632 characters, while the stream is cut right after the 10 bytes of the real
    // title. The declared length can thus never be satisfied.
    const qint32 huge = qToLittleEndian<qint32>(0x7FFFFFF0);
    std::memcpy(data.data() + at, &huge, 4);
    data.truncate(at + 4 + 10);

#ifdef PXN_HAVE_MALLOC_HOOKS
    // Static, so a repeated run in the same process does not install the hooks again.
    static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
    ASSERT_TRUE(hooked);
    gLargest = 0;
    gWatch = true;
#endif
    TPipe pipe(data);
    TRef<TSample> r = Create<TSample>();
    EXPECT_THROW(TPersistObject::FromStream(r.get(), &pipe), EReadError);
#ifdef PXN_HAVE_MALLOC_HOOKS
    gWatch = false;
    // The bound is 16 MiB: wide enough for reading in pieces, yet far below the roughly two
    // billion characters declared.
    EXPECT_LT(gLargest.load(), size_t(16) << 20) << "a declared length was allocated before it was read";
#endif
    // The honest stream reads back from a pipe as well.
    TPipe good(StreamOf(s.get()));
    // Reads into the object whose previous read failed, so it must still be usable after the
    // exception.
    TPersistObject::FromStream(r.get(), &good);
    EXPECT_EQ(r->GetTitle(), QStringLiteral("title"));
}

TEST(PersistHostileInput, TextsSurviveTheXMLFormUnchanged)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.xml"));
    // These are texts that XML handling tends to change: parsers turn a carriage return into a
    // line feed unless it is written as a reference, text made of blanks alone is easily dropped,
    // and ]]> may not stand literally in character data.
    for (const QString& title : {QStringLiteral("a\rb"), QStringLiteral("a\r\nb"), QStringLiteral("\r"), QStringLiteral("  "),
                                 QStringLiteral("\t\n "), QStringLiteral(" lead and trail "), QStringLiteral("x]]>y")}) {
        TRef<TSample> s = Create<TSample>();
        s->SetTitle(title);
        // String and file are read separately, since one may keep a text that the other changes.
        TRef<TSample> viaString = Create<TSample>(), viaFile = Create<TSample>();
        TPersistObject::FromXMLString(viaString.get(), TPersistObject::ToXMLString(s.get()));
        TPersistObject::ToXMLFile(s.get(), file);
        TPersistObject::FromXMLFile(viaFile.get(), file);
        EXPECT_EQ(viaString->GetTitle(), title) << title.toStdString();
        EXPECT_EQ(viaFile->GetTitle(), title) << title.toStdString();
    }
}

TEST(PersistHostileInput, OnlyOneRootAndNoNulEveryReaderAlike)
{
    QTemporaryDir dir;
    // The lengths are given where a document contains a zero byte, because the constructor would
    // otherwise stop there. In the third such document, 19 characters of markup plus the zero make
    // 20.
    const QByteArray bad[] = {
        QByteArray("<Sample Count=\"1\"></Sample\0>", 28),
        QByteArray("<Sample Count=\"1\"\0/>", 20),
        QByteArray("<Sample Count=\"1\"/>trailing"),
        QByteArray("<Sample Count=\"1\"/><Sample Count=\"2\"/>"),
        QByteArray("<Sample Count=\"1\"/>\0", 20),
        // One byte after the root: the in-place reader of files once took it for its terminator.
        QByteArray("<Sample Count=\"1\"></Sample>1"),
        QByteArray("<Sample Count=\"1\"/>x"),
        QByteArray("<Sample Count=\"1\"/>\n<"),
    };
    for (const QByteArray& doc : bad) {
        const QString file = dir.filePath(QStringLiteral("bad.xml"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(doc);
        // Closing flushes the document, so the file reader below sees all of it.
        f.close();
        TRef<TSample> s = Create<TSample>();
        // Any error type derived from Exception will do; what matters is that both readers refuse
        // the same document.
        EXPECT_THROW(TPersistObject::FromXMLBytes(s.get(), doc), Exception) << doc.toStdString();
        EXPECT_THROW(TPersistObject::FromXMLFile(s.get(), file), Exception) << doc.toStdString();
    }
    // Blanks, a declaration and a comment around the root are fine.
    TRef<TSample> s = Create<TSample>();
    TPersistObject::FromXMLBytes(s.get(), "<?xml version=\"1.0\"?>\r\n<!-- c --><Sample Count=\"4\"/>\r\n\r\n");
    EXPECT_EQ(s->GetCount(), 4);
}
