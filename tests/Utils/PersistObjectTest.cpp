// The persisted-property model and the XML form.

#include "PersistSamples.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// Sets the nested area and map itself instead of calling SetDefault, so the expected document
// depends on the values given here and on what a new object starts with.
TRef<TSample> FilledSample()
{
    TRef<TSample> s = Create<TSample>();
    s->SetCount(-3);
    s->SetBig(Q_INT64_C(9000000000));
    s->SetFlag(true);
    s->SetRatio(2.5);
    // Not exact in binary. The document shows the float widened to double with 15 significant
    // digits, 0.100000001490116, and reading that must give the same float again.
    s->SetScale(0.1f);
    s->SetTitle("a < b & \"c\"");
    s->SetKind(skRed);
    s->SetKinds({skRed, skBlue});
    s->SetWhen(EncodeDateTime(2024, 5, 1, 10, 30, 15, 250));
    TRef<TSampleArea> area = Create<TSampleArea>(false);
    area->SetLeft(4);
    s->SetArea(area);
    TRef<TSampleMap> map = Create<TSampleMap>(false);
    for (int i = 0; i < 2; ++i) {
        TSampleArea* a = CreateObject<TSampleArea>(false);
        // The items get 120 and 121, so their order shows in the output.
        a->SetRight(120 + i);
        a->SetURL(QString("https://x/%1").arg(i));
        map->Add(a);
    }
    s->SetMap(map);
    return s;
}

// A class whose properties have orders, versions and one that fails.
class TOrdered : public TInterfacedObjectADC {
public:
    explicit TOrdered(bool AAutoDestroy = true) : TInterfacedObjectADC(AAutoDestroy) {}
    int Get(int i) const { return F[i]; }
    void Set(int i, int v)
    {
        // Index 2 is property B; refusing 666 lets a test make exactly one setter fail.
        if (i == 2 && v == 666)
            throw EConvertError(QString("bad value"));
        F[i] = v;
    }
    PXN_PERSISTENT
    int F[5] = {0, 0, 0, 0, 0};
};

const TPersistClass& TOrdered::PersistClass()
{
    using P = TPersistTable<TOrdered>;
    // Makes a getter for one array slot. The index is captured by value, so the returned lambda
    // stays valid after this call.
    auto g = [](int i) { return [i](TOrdered& o) { return o.Get(i); }; };
    auto s = [](int i) { return [i](TOrdered& o, int v) { o.Set(i, v); }; };
    // Declared out of order on purpose. C, A and B carry the orders 3, 1 and 2, and Z has none.
    // Old is limited to data versions 1 to 2 and has order 5, as its three leading numbers are
    // minimum version, maximum version and order.
    static const TPersistClass C = P::Class("Ord", 1, {
        P::Prop("C", g(0), s(0), {3, "", "C", 0, true}),
        P::Prop("A", g(1), s(1), {1, "", "A", 0, true}),
        P::Prop("B", g(2), s(2), {2, "", "B", 0, true}),
        P::Prop("Z", g(3), s(3), {"", "Z", 0, true}),
        P::Prop("Old", g(4), s(4), {1, 2, 5, "", "Old", "0", true}),
    });
    return C;
}

class TNoProps : public TInterfacedObjectADC {
public:
    PXN_PERSISTENT
};
const TPersistClass& TNoProps::PersistClass()
{
    // An empty table: this class exists to be refused by the serializer and by SetDefault.
    static const TPersistClass C = TPersistTable<TNoProps>::Class("N", 1, {});
    return C;
}

class TFirstIsObject : public TInterfacedObjectADC {
public:
    TRef<TSampleArea> GetArea() const { return FArea; }
    void SetArea(const TRef<TSampleArea>& A) { FArea = A; }
    TOwnedRef<TSampleArea> FArea;
    PXN_PERSISTENT
};
const TPersistClass& TFirstIsObject::PersistClass()
{
    using P = TPersistTable<TFirstIsObject>;
    // The sole property is an object, so whether this class can be serialized depends on that
    // object being present.
    static const TPersistClass C = P::Class("F", 1, {P::Prop("Area", &TFirstIsObject::GetArea, &TFirstIsObject::SetArea, {"", "Area", "", false})});
    return C;
}

// Answers an empty text on success, else the class and message of the exception, so a test can
// compare the outcome in one line. Tests that look just at the object ignore the answer.
QString ReadBack(TObject* AObject, const QString& AXML)
{
    try {
        TPersistObject::FromXMLString(AObject, AXML);
        return QString();
    } catch (const Exception& E) {
        return E.ClassName() + ": " + E.Message();
    }
}

} // namespace

TEST(PersistModel, AttributesStoreTrimmedTexts)
{
    const TPersistValueAttribute a(" Upload ", "\tHost ", " x", true);
    EXPECT_EQ(a.GetSection(), "Upload");
    EXPECT_EQ(a.GetName(), "Host");
    // Section and name lose their outer blanks, but the default keeps its own because a blank can
    // be part of a value.
    EXPECT_EQ(a.GetDefValue(), " x");
    EXPECT_EQ(a.GetMinVersion(), 1);
    // Without explicit versions the minimum is 1 and the maximum 0. The properties declared that
    // way are still read from version 3 data in a later test, so 0 sets no upper limit.
    EXPECT_EQ(a.GetMaxVersion(), 0);
    // A numeric default is stored as text.
    EXPECT_EQ(TPersistValueAttribute("S", "K", -5, false).GetDefValue(), "-5");
    const TPersistValueAttribute full(2, 3, 4, "S", "K", "d", false);
    EXPECT_EQ(full.GetOrder(), 4);
    EXPECT_EQ(full.GetMaxVersion(), 3);
    EXPECT_EQ(TPersistValueAttribute("True", true).GetName(), "");
    try {
        // Blanks alone are trimmed to nothing and then refused as an empty name.
        TPersistObjectAttribute(1, "  ");
        FAIL();
    } catch (const EAssertionFailed& E) {
        EXPECT_EQ(E.Message(), "Name of Serializable Object can't be an empty string.");
    }
}

TEST(PersistModel, ProcessingOrderAndFailingProperty)
{
    TRef<TOrdered> o = Create<TOrdered>();
    QStringList seen;
    TPersistObject::ForEachProperty(o.get(), [&](const TPersistProperty& P) { seen << P.Name; });
    // Z, which has no order, comes before the numbered ones; A, B, C and Old follow by 1, 2, 3 and
    // 5.
    EXPECT_EQ(seen, QStringList({"Z", "A", "B", "C", "Old"}));

    TLogCapture log;
    // B's setter throws, yet the read succeeds as a whole and C, which comes after B, is still
    // set. The failure shows up as one log line naming the property.
    EXPECT_EQ(ReadBack(o.get(), "<Ord A=\"1\" B=\"666\" C=\"3\"/>"), "");
    EXPECT_EQ(o->F[1], 1);
    EXPECT_EQ(o->F[0], 3);
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_EQ(log.Lines()[0], "EXCEPTION \"EConvertError\". TPersistObject.ForEachProperty.For B: bad value");
}

TEST(PersistModel, CanSerialize)
{
    TRef<TNoProps> none = Create<TNoProps>();
    EXPECT_FALSE(TPersistObject::CanSerialize(none.get()));
    // A list counts as serializable by being a list, even while it is empty.
    TRef<TInterfacedObjectList<TSampleArea>> plainList = Create<TInterfacedObjectList<TSampleArea>>(true, true);
    EXPECT_TRUE(TPersistObject::CanSerialize(plainList.get()));
    TRef<TFirstIsObject> f = Create<TFirstIsObject>();
    // With its object property still null there is nothing to write; the same instance passes once
    // an area is set.
    EXPECT_FALSE(TPersistObject::CanSerialize(f.get()));
    f->SetArea(Create<TSampleArea>(false));
    EXPECT_TRUE(TPersistObject::CanSerialize(f.get()));
    try {
        TPersistObject::ToXMLString(none.get());
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Can't serialize object of class \"" + none->ClassName() + "\"");
    }
}

TEST(PersistXML, WritesTheDocumentShape)
{
    TRef<TSample> s = FilledSample();
    // Values without a section become attributes of the root, and the section Data becomes a child
    // element. Ratio and Title are written as elements inside it, and the list puts its items
    // under Items with their count.
    const QString expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Sample Version=\"1\" Count=\"-3\">\n"
        "  <Data Big=\"9000000000\" Flag=\"True\" Scale=\"0.100000001490116\" Kind=\"skRed\" Kinds=\"[skRed,skBlue]\" When=\"%1\">\n"
        "    <Ratio>2.5</Ratio>\n"
        "    <Title>a &lt; b &amp; \"c\"</Title>\n"
        "  </Data>\n"
        "  <Area Version=\"1\" Left=\"4\" Right=\"0\" URL=\"\" />\n"
        "  <Map Version=\"1\">\n"
        "    <Items Count=\"2\">\n"
        "      <Area Version=\"1\" Left=\"0\" Right=\"120\" URL=\"https://x/0\" />\n"
        "      <Area Version=\"1\" Left=\"0\" Right=\"121\" URL=\"https://x/1\" />\n"
        "    </Items>\n"
        "  </Map>\n"
        "</Sample>\n";
    // The date text comes from the library's own function, so this test fixes the document's shape
    // and not the date format.
    EXPECT_EQ(TPersistObject::ToXMLString(s.get()), expected.arg(PersistDateTimeToStr(s->GetWhen())));
}

TEST(PersistXML, RoundTripThroughFile)
{
    TTempHome home;
    const QString file = home.Path() + "/s.xml";
    TRef<TSample> s = FilledSample();
    TPersistObject::ToXMLFile(s.get(), file);
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::Files), QStringList("s.xml")); // no temporary left

    TRef<TSample> r = Create<TSample>();
    TPersistObject::FromXMLFile(r.get(), file);
    EXPECT_EQ(r->GetCount(), -3);
    EXPECT_EQ(r->GetBig(), Q_INT64_C(9000000000));
    EXPECT_TRUE(r->GetFlag());
    EXPECT_EQ(r->GetRatio(), 2.5);
    EXPECT_EQ(r->GetScale(), 0.1f);
    EXPECT_EQ(r->GetTitle(), s->GetTitle());
    EXPECT_EQ(r->GetKind(), skRed);
    EXPECT_TRUE(r->GetKinds() == TSet<TSampleKind>({skRed, skBlue}));
    EXPECT_EQ(r->GetWhen(), s->GetWhen()); // the date-time reads back what was written
    ASSERT_TRUE(r->GetArea());
    EXPECT_EQ(r->GetArea()->GetLeft(), 4);
    // Nested objects created by the reader must have automatic destruction off, like those built
    // by hand in FilledSample.
    EXPECT_FALSE(r->GetArea()->GetAutoDestroy());
    ASSERT_TRUE(r->GetMap());
    ASSERT_EQ(r->GetMap()->GetCount(), 2);
    EXPECT_EQ(r->GetMap()->GetItem(1)->GetURL(), "https://x/1");
    EXPECT_FALSE(r->GetMap()->GetItem(1)->GetAutoDestroy());

    // Through the adapter, from a stream with a byte-order mark.
    QByteArray bytes = "\xEF\xBB\xBF" + ReadTextFile(file).toUtf8();
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TRef<TSample> viaAdapter = Create<TSample>();
    Supports<IXMLPersistence>(viaAdapter)->FromStream(&buf);
    EXPECT_EQ(viaAdapter->GetTitle(), s->GetTitle());
}

TEST(PersistXML, ValueTexts)
{
    struct Case { const char* Xml; int Count; };
    // Bad text such as 12abc, empty text and numbers beyond 32 bits read as 0, while an absent
    // attribute gives the default 7. Hexadecimal that fills 32 bits is taken as a bit pattern:
    // $FFD60808 is 4292216840, less 4294967296 gives -2750456.
    const Case ints[] = {
        {"<Sample Count=\"12abc\"/>", 0}, {"<Sample Count=\"$1F\"/>", 31}, {"<Sample Count=\"-0x10\"/>", -16},
        {"<Sample Count=\"  42\"/>", 42}, {"<Sample Count=\"$FFD60808\"/>", -2750456}, {"<Sample Count=\"\"/>", 0},
        {"<Sample Count=\"99999999999\"/>", 0}, {"<Sample/>", 7},
    };
    for (const Case& c : ints) {
        TRef<TSample> s = Create<TSample>();
        EXPECT_EQ(ReadBack(s.get(), c.Xml), "");
        EXPECT_EQ(s->GetCount(), c.Count) << c.Xml;
    }

    TRef<TSample> s = Create<TSample>();
    // Letter case doesn't matter for booleans and enumerations, and a set may come without its
    // brackets.
    ReadBack(s.get(), "<Sample><Data Flag=\"tRUE\" Kind=\"SKBLUE\" Kinds=\"skGreen, skRed\"><Ratio>1.5E-6</Ratio></Data></Sample>");
    EXPECT_TRUE(s->GetFlag());
    EXPECT_EQ(s->GetKind(), skBlue);
    EXPECT_TRUE(s->GetKinds() == TSet<TSampleKind>({skRed, skGreen}));
    EXPECT_EQ(s->GetRatio(), 1.5e-6);
    // The document has no Title, so the property takes its default.
    EXPECT_EQ(s->GetTitle(), "untitled");

    // An empty enumeration text keeps the value; an unknown identifier reads as the default.
    ReadBack(s.get(), "<Sample><Data Flag=\"\" Kind=\"\" Kinds=\"[skPurple]\"/></Sample>");
    EXPECT_TRUE(s->GetFlag());
    // The value comes from the read before, as the default is skGreen. The same object therefore
    // has to be reused here.
    EXPECT_EQ(s->GetKind(), skBlue);
    EXPECT_TRUE(s->GetKinds() == TSet<TSampleKind>({skRed}));
    ReadBack(s.get(), "<Sample><Data Flag=\"Yes\" Kind=\"skPurple\"/></Sample>");
    EXPECT_TRUE(s->GetFlag());
    EXPECT_EQ(s->GetKind(), skGreen);

    // Float texts.
    const std::pair<double, const char*> floats[] = {
        {1.5e-6, "1.5E-6"}, {1e20, "1E20"}, {0.00001, "0.00001"}, {-123.45, "-123.45"}, {1e15, "1E15"},
        {123456789012345.0, "123456789012345"}, {1.0 / 3, "0.333333333333333"}, {0, "0"},
    };
    // A type filled in by hand suffices to call the conversion without a persistent class around
    // it.
    TPersistType dbl;
    dbl.Kind = tkFloat;
    dbl.Size = 8;
    for (const auto& f : floats) {
        TPersistValue v;
        v.Float = f.first;
        EXPECT_EQ(TPersistObject::GetValue(dbl, v), f.second);
    }
}

TEST(PersistXML, DateTimeTexts)
{
    TRef<TSample> s = Create<TSample>();
    // A plain number is accepted as the date-time value itself, besides the written date below.
    ReadBack(s.get(), "<Sample><Data When=\"45000.25\"/></Sample>");
    EXPECT_EQ(s->GetWhen(), 45000.25);
    ReadBack(s.get(), "<Sample><Data When=\"2024-05-01 10:30\"/></Sample>");
    EXPECT_EQ(s->GetWhen(), EncodeDateTime(2024, 5, 1, 10, 30));
    ReadBack(s.get(), "<Sample><Data When=\"soon\"/></Sample>");
    // Unreadable text gives 0 without an error, and 0 is then written as a plain number.
    EXPECT_EQ(s->GetWhen(), 0);
    EXPECT_TRUE(TPersistObject::ToXMLString(s.get()).contains("When=\"0\""));
}

TEST(PersistXML, SectionsAndElementsAreShared)
{
    // Writing twice into one document reuses the section and element children.
    TRef<TSample> s = Create<TSample>();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Sample");
    TPersistObject::ToXMLNode(s.get(), root);
    TPersistObject::ToXMLNode(s.get(), root);
    int data = 0, ratio = 0, area = 0;
    for (pugi::xml_node c : root.children()) {
        // The comparison adds 1 for a match and 0 otherwise.
        data += QString(c.name()) == "Data";
        area += QString(c.name()) == "Area";
    }
    for (pugi::xml_node c : root.child("Data").children())
        ratio += QString(c.name()) == "Ratio";
    EXPECT_EQ(data, 1);
    EXPECT_EQ(ratio, 1);
    EXPECT_EQ(area, 2); // object values always append
}

TEST(PersistXML, Versions)
{
    TRef<TOrdered> o = Create<TOrdered>();
    ReadBack(o.get(), "<Ord Version=\"3\" A=\"1\" Old=\"5\"/>");
    EXPECT_EQ(o->F[1], 1);
    EXPECT_EQ(o->F[4], 0); // MaxVersion 2 < data version 3
    // A version that is absent, empty or not a number must still let Old through, so it counts as
    // one within Old's range of 1 to 2.
    for (const char* xml : {"<Ord Old=\"5\"/>", "<Ord Version=\"\" Old=\"5\"/>", "<Ord Version=\"x\" Old=\"5\"/>"}) {
        // Cleared each round, so the 5 has to come from the current document.
        o->F[4] = 0;
        ReadBack(o.get(), xml);
        EXPECT_EQ(o->F[4], 5) << xml;
    }
}

TEST(PersistXML, ListsAppendElementItemsOnly)
{
    TRef<TSampleMap> map = Create<TSampleMap>();
    // The item already in the list must survive the read. The document then adds three elements,
    // Area, X and Y, which makes four. Their names don't matter, the declared count of 9 is
    // ignored, and the comment, the text and the processing instruction are skipped.
    map->Add(CreateObject<TSampleArea>(false));
    EXPECT_EQ(ReadBack(map.get(),
                       "<Map><Items Count=\"9\">\n  <!-- note -->\n  <Area Right=\"5\"/> text <X URL=\"u\"/><?pi x?><Y/></Items></Map>"),
              "");
    ASSERT_EQ(map->GetCount(), 4);
    EXPECT_EQ(map->GetItem(1)->GetRight(), 5);
    // Item 3 comes from the empty Y element and has just its defaults.
    EXPECT_EQ(map->GetItem(3)->GetRight(), 0);
    ReadBack(map.get(), "<Map/>");
    // Without an Items element the list stays as it was; reading doesn't clear it.
    EXPECT_EQ(map->GetCount(), 4);

    // A missing nested element gives the nested object its defaults.
    TRef<TSample> s = Create<TSample>();
    ReadBack(s.get(), "<Sample/>");
    ASSERT_TRUE(s->GetArea());
    EXPECT_EQ(s->GetArea()->GetRight(), 0);
    EXPECT_EQ(s->GetMap()->GetCount(), 0);
}

TEST(PersistXML, Errors)
{
    TRef<TSample> s = Create<TSample>();
    // The document is well formed, but the root must bear the class's own element name.
    EXPECT_EQ(ReadBack(s.get(), "<?xml version=\"1.0\"?><!-- c --><Other/>"),
              "Exception: Wrong XML file format. Can't find root node.");
    // Only the start is compared, because the rest of the message depends on the parser.
    EXPECT_TRUE(ReadBack(s.get(), "<Sample Count=\"1\"><Data></Sample>").startsWith("EXMLDocError: "));
    // The broken document also carries Count="1"; the 0 shows that parsing fails before any
    // property is set.
    EXPECT_EQ(s->GetCount(), 0);
    try {
        // Unlike the JSON and INI readers, this one throws when the file is missing.
        TPersistObject::FromXMLFile(s.get(), "/nonexistent/none.xml");
        FAIL();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "File format. Can't find root node.");
    }

    // A declared entity is not expanded, neither inside nor outside the document.
    ReadBack(s.get(),
             "<!DOCTYPE Sample [<!ENTITY big \"xxxxxxxx\"><!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
             "<Sample><Data><Title>&big;&ext;</Title></Data></Sample>");
    // The first check covers the entity declared inside the document, the second the one that
    // points to a file, whose lines would contain root:.
    EXPECT_FALSE(s->GetTitle().contains("xxxxxxxx"));
    EXPECT_FALSE(s->GetTitle().contains("root:"));
}

TEST(PersistDefaults, SetDefault)
{
    TRef<TSample> s = Create<TSample>();
    TPersistObject::SetDefault(s.get());
    EXPECT_EQ(s->GetCount(), 7);
    EXPECT_TRUE(s->GetFlag());
    EXPECT_EQ(s->GetRatio(), 0.5);
    EXPECT_EQ(s->GetTitle(), "untitled");
    EXPECT_EQ(s->GetKind(), skGreen);
    ASSERT_TRUE(s->GetArea()); // created, with its own defaults
    EXPECT_EQ(s->GetArea()->GetRight(), 0);
    ASSERT_TRUE(s->GetMap());

    TRef<TSampleArea> a = Create<TSampleArea>();
    // A value other than the default, to show that SetDefault overwrites existing values as well
    // as filling new objects.
    a->SetLeft(9);
    TPersistObject::SetDefault(a.get());
    EXPECT_EQ(a->GetLeft(), 0);

    TRef<TNoProps> none = Create<TNoProps>();
    // A class without properties has no defaults to apply, and this is reported instead of being
    // passed over.
    EXPECT_THROW(TPersistObject::SetDefault(none.get()), Exception);
}
