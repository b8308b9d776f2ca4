// Assignment and the JSON, INI and binary stream forms.

#include "PersistSamples.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Shares keys with TSample under other property names and kinds.
class TOther : public TInterfacedObjectADC {
public:
    explicit TOther(bool AAutoDestroy = true) : TInterfacedObjectADC(AAutoDestroy) {}
    qint64 GetCount64() const { return FCount64; }
    void SetCount64(qint64 A) { FCount64 = A; }
    QString GetName() const { return FName; }
    void SetName(const QString& A) { FName = A; }
    QString GetName2() const { return FName2; }
    void SetName2(const QString& A) { FName2 = A; }
    int GetUnrelated() const { return FUnrelated; }
    void SetUnrelated(int A) { FUnrelated = A; }
    // The macro declares PersistClass, which is defined just after the class.
    PXN_PERSISTENT
    qint64 FCount64 = 1;
    QString FName, FName2;
    int FUnrelated = 5;
};

const TPersistClass& TOther::PersistClass()
{
    using P = TPersistTable<TOther>;
    // Built once, on the first call. The texts in braces are section, key and default. Count64
    // uses the key Count, which TSample has as a plain int, and two properties use the key Title
    // in different sections, so the assignment test can show that sections play no part in the
    // match.
    static const TPersistClass C = P::Class("Other", 1, {
        P::Prop("Count64", &TOther::GetCount64, &TOther::SetCount64, {"", "Count", 0, true}),
        P::Prop("Name", &TOther::GetName, &TOther::SetName, {"X", "Title", "", true}),
        P::Prop("Name2", &TOther::GetName2, &TOther::SetName2, {"Y", "Title", "", true}),
        P::Prop("Unrelated", &TOther::GetUnrelated, &TOther::SetUnrelated, {"", "U", 0, true}),
    });
    return C;
}

// Item i gets Left = i + 1, so an item's position can be read from it and no item keeps the
// default 0.
TRef<TSampleMap> MapOf(int ACount)
{
    TRef<TSampleMap> m = Create<TSampleMap>();
    for (int i = 0; i < ACount; ++i) {
        TSampleArea* a = CreateObject<TSampleArea>(false);
        a->SetLeft(i + 1);
        m->Add(a);
    }
    return m;
}

// Each call builds a new object with equal values, so a test can write one and compare the result
// with another.
TRef<TSample> Filled()
{
    TRef<TSample> s = Create<TSample>();
    // Has to come first: it creates the nested area that GetArea is asked for below, and it would
    // overwrite values set earlier.
    TPersistObject::SetDefault(s.get());
    s->SetCount(-3);
    // Lies below the 32-bit range, so a form that narrows the value is caught.
    s->SetBig(Q_INT64_C(-9000000000));
    s->SetFlag(false);
    // This and the 0.25 below are exact binary fractions, so comparing them for equality after a
    // trip through text is sound.
    s->SetRatio(0.375);
    s->SetScale(0.25f);
    // A tab, quotes, a backslash and a letter outside ASCII: characters that the text forms have
    // to escape or encode.
    s->SetTitle(QString("tab\there \"q\" \\ é"));
    s->SetKind(skBlue);
    s->SetWhen(45000.5);
    s->GetArea()->SetURL("u");
    s->SetMap(MapOf(2));
    return s;
}

// Covers the simple values and the area's URL. The map is not compared, so callers check its count
// themselves.
void ExpectSame(TSample* A, TSample* B)
{
    EXPECT_EQ(A->GetCount(), B->GetCount());
    EXPECT_EQ(A->GetBig(), B->GetBig());
    EXPECT_EQ(A->GetFlag(), B->GetFlag());
    EXPECT_EQ(A->GetRatio(), B->GetRatio());
    EXPECT_EQ(A->GetScale(), B->GetScale());
    EXPECT_EQ(A->GetTitle(), B->GetTitle());
    EXPECT_EQ(A->GetKind(), B->GetKind());
    EXPECT_EQ(A->GetWhen(), B->GetWhen());
    // Guards the dereference below; on failure only this helper returns, and the calling test goes
    // on.
    ASSERT_TRUE(B->GetArea());
    EXPECT_EQ(A->GetArea()->GetURL(), B->GetArea()->GetURL());
}

} // namespace

TEST(PersistAssign, MatchesKeysAndKinds)
{
    TRef<TSample> s = Create<TSample>();
    s->SetCount(42);
    s->SetTitle("t");
    TRef<TOther> o = Create<TOther>();
    TPersistObject::Assign(s.get(), o.get());
    EXPECT_EQ(o->GetCount64(), 1); // an integer is not copied into a 64-bit integer
    EXPECT_EQ(o->GetName(), "t");  // every matching key receives the value
    EXPECT_EQ(o->GetName2(), "t");
    // No key matched, so the value from the initializer stays.
    EXPECT_EQ(o->GetUnrelated(), 5);

    // The target starts without an area, so the assignment has to create one before it can copy
    // the URL.
    TRef<TSample> d = Create<TSample>();
    TPersistObject::Assign(Filled().get(), d.get());
    ExpectSame(Filled().get(), d.get());
    EXPECT_EQ(d->GetMap()->GetCount(), 2);
    // A null source is an assertion failure, not a request to clear the target.
    EXPECT_THROW(TPersistObject::Assign(nullptr, d.get()), EAssertionFailed);
}

TEST(PersistAssign, ListReplacesItems)
{
    // The target is longer, so the two surplus items have to go. The items that remain must be
    // copies, which the pointer comparison below checks.
    TRef<TSampleMap> src = MapOf(3), dst = MapOf(5);
    TPersistObject::Assign(src.get(), dst.get());
    ASSERT_EQ(dst->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dst->GetItem(i)->GetLeft(), i + 1);
        EXPECT_NE(dst->GetItem(i), src->GetItem(i));
    }
}

TEST(PersistJSON, OwnText)
{
    EXPECT_EQ(TPersistObject::ToJSON(nullptr), "{}");
    EXPECT_EQ(TPersistObject::ToJSON(Create<TSampleMap>().get()), "[]");

    TRef<TSampleArea> a = Create<TSampleArea>();
    a->SetRight(2);
    a->SetURL(QString("a\"b\tc") + QChar(233));
    EXPECT_EQ(TPersistObject::ToJSON(a.get()),
              "{\r\n  \"Left\": 0,\r\n  \"Right\": 2,\r\n  \"URL\": \"a\\\"b\\tc\\u00e9\"\r\n}");

    TRef<TSample> s = Create<TSample>();
    s->SetFlag(true);
    s->SetMap(MapOf(1));
    const QString json = TPersistObject::ToJSON(s.get());
    EXPECT_TRUE(json.contains("\r\n  \"Flag\": 1,\r\n")) << qPrintable(json);
    EXPECT_FALSE(json.contains("\"Area\"")); // an absent object is left out
    // The enumeration stands as a bare identifier without quotes, so this text is not standard
    // JSON; the file form tested below has to parse with QJsonDocument.
    EXPECT_TRUE(json.contains("\"Kind\": skBlue,"));
    EXPECT_TRUE(json.endsWith("  \"Map\": [\r\n    {\r\n      \"Left\": 1,\r\n      \"Right\": 0,\r\n      \"URL\": \"\"\r\n    }\r\n  ]\r\n}"))
        << qPrintable(json);
}

TEST(PersistJSON, StandardFormRoundTrip)
{
    TTempHome home;
    const QString file = home.Path() + "/s.json";
    TPersistObject::ToJSONFile(Filled().get(), file);
    // QJsonDocument gives a null document for text it can't parse, so this checks the file with an
    // independent reader.
    EXPECT_FALSE(QJsonDocument::fromJson(ReadTextFile(file).toUtf8()).isNull());
    TRef<TSample> r = Create<TSample>();
    TPersistObject::FromJSONFile(r.get(), file);
    ExpectSame(Filled().get(), r.get());
    EXPECT_EQ(r->GetMap()->GetCount(), 2);
    // A missing file must not throw, whereas the malformed text on the next line must.
    TPersistObject::FromJSONFile(r.get(), home.Path() + "/missing.json");
    EXPECT_THROW(TPersistObject::FromJSONString(r.get(), "{"), EConvertError);
}

TEST(PersistINI, RoundTripAndDefaults)
{
    TTempHome home;
    const QString file = home.Path() + "/s.ini";
    TRef<TSample> r = Create<TSample>();
    // The file doesn't exist yet: reading it gives the defaults, and the nested area is created
    // too.
    TPersistObject::FromINIFile(r.get(), file);
    EXPECT_EQ(r->GetCount(), 7);
    EXPECT_EQ(r->GetTitle(), "untitled");
    ASSERT_TRUE(r->GetArea());

    TPersistObject::ToINIFile(Filled().get(), file);
    EXPECT_TRUE(ReadTextFile(file).contains("[Data]\nBig=-9000000000\nFlag=False\n"));
    TRef<TSample> back = Create<TSample>();
    TPersistObject::FromINIFile(back.get(), file);
    ExpectSame(Filled().get(), back.get());
}

TEST(PersistStream, RoundTripAndTruncation)
{
    QByteArray data;
    {
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        TPersistObject::ToStream(Filled().get(), &buf);
    }
    // Integers are little-endian: 01 00 00 00 is version 1, and fd ff ff ff is -3. The explicit
    // length 8 is needed because the literal contains zero bytes.
    EXPECT_EQ(data.left(8), QByteArray("\x01\0\0\0\xfd\xff\xff\xff", 8)); // version, then Count
    {
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        TRef<TSample> r = Create<TSample>();
        TPersistObject::FromStream(r.get(), &buf);
        ExpectSame(Filled().get(), r.get());
        EXPECT_EQ(r->GetMap()->GetCount(), 2);
        // The reader must take exactly what the writer produced, with nothing left over.
        EXPECT_EQ(buf.bytesAvailable(), 0);
    }
    TLogCapture log;
    // A cut at 2 falls inside the four-byte version, 20 lies beyond version and Count, and the
    // last one drops a single byte from the end.
    for (int cut : {2, 20, int(data.size()) - 1}) {
        QByteArray part = data.left(cut);
        QBuffer buf(&part);
        buf.open(QIODevice::ReadOnly);
        TRef<TSample> r = Create<TSample>();
        EXPECT_THROW(TPersistObject::FromStream(r.get(), &buf), EReadError) << cut;
    }
}
