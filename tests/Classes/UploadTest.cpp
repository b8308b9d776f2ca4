// Upload servers and their list, upload requests, the service answer and its code templates.

#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// Checks the upload server list, the request that holds on to one of its servers, and the response
// that reads the service's XML and picks one code template from it. Each test creates its own
// objects and holds them in TRef handles, so the tests share no state. Within a test the order
// matters: later counts, indexes and lookups rest on the Add and Delete calls before them.
TEST(UploadServerListTest, BuiltInServersAndLookup)
{
    TRef<TUploadServerList> list = Create<TUploadServerList>(true);
    TRef<IUploadServer> http = list->GetPixaroonHTTPServer();
    EXPECT_EQ(http->GetName(), QStringLiteral("Pixaroon"));
    EXPECT_EQ(http->GetBaseURL(), QStringLiteral("https://"));
    EXPECT_EQ(http->GetURL(), ServiceHost() + QStringLiteral("/upload/"));
    EXPECT_TRUE(http->GetChecked());
    TRef<IUploadServer> ftp = list->GetPixaroonFTPServer();
    EXPECT_EQ(ftp->GetKind(), ustFTP);
    EXPECT_EQ(ftp->GetPath(), QStringLiteral("/incoming/"));
    EXPECT_EQ(ftp->GetUserName(), ServiceFTPUser());
    EXPECT_TRUE(ftp->GetPassive());

    // The built-in servers stand outside the indexed list: both getters have already returned one,
    // yet the count is 0 and their name is not found.
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(list->FindByName(QStringLiteral("Pixaroon")));
    TRef<IUploadServer> s = list->Add(ustFTP, "My Server", "http://b/", "host", "/p", "u", "pw", true);
    EXPECT_FALSE(s->GetChecked());
    // A name that differs only in letter case updates the existing entry instead of adding a
    // second one. The handle s therefore sees the new kind and host, while the name keeps its
    // first spelling.
    TRef<IUploadServer> same = list->Add(ustHTTP, "MY SERVER", "http://c/", "host2", "", "u2", "pw2", false);
    EXPECT_EQ(same.get(), s.get());
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(s->GetName(), QStringLiteral("My Server"));
    EXPECT_EQ(s->GetKind(), ustHTTP);
    EXPECT_EQ(s->GetURL(), QStringLiteral("host2"));
    EXPECT_EQ(list->FindByName(QStringLiteral("my server")).get(), s.get());
    // only ASCII letters fold
    list->Add(ustFTP, QStringLiteral("Ärger"), "", "h", "", "", "", false);
    EXPECT_FALSE(list->FindByName(QStringLiteral("ärger")));
    // The list now holds two servers, so indexes 0 and 1 are valid; -1 and 2 are the nearest ones
    // on either side.
    for (int bad : {-1, 2})
        EXPECT_THROW(list->GetItem(bad), Exception) << bad;
    EXPECT_THROW(list->Delete(5), Exception);
}

TEST(UploadServerListTest, RequestKeepsItsServerAliveAfterDeletion)
{
    TRef<TUploadServerList> list = Create<TUploadServerList>(true);
    list->Add(ustFTP, "Gone", "http://g/", "g", "/", "u", "p", true);
    TRef<IUploadFile> request = Create<TUploadFile>(list->GetItem(0), "Title", "/tmp/a.png", "image/png", "a.png", 7,
                                                    "folder", "secret", "https://social");
    // The list lets go of the server here, and Clear then runs on a list that is already empty.
    // The request must hold its own reference, or GetServer below would reach a destroyed object.
    list->Delete(0);
    list->Clear();
    EXPECT_EQ(request->GetServer()->GetName(), QStringLiteral("Gone"));
    EXPECT_EQ(request->GetCaption(), QStringLiteral("Title"));
    EXPECT_EQ(request->GetFilePath(), QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(request->GetFileTypeStr(), QStringLiteral("image/png"));
    EXPECT_EQ(request->GetOrigName(), QStringLiteral("a.png"));
    EXPECT_EQ(request->GetExpire(), 7);
    EXPECT_EQ(request->GetFolder(), QStringLiteral("folder"));
    EXPECT_EQ(request->GetPassword(), QStringLiteral("secret"));
    EXPECT_EQ(request->GetSocialURL(), QStringLiteral("https://social"));
    EXPECT_FALSE(request->GetNeedExtract());
}

TEST(UploadResponseTest, MessengerVariantOfTheCodeTemplates)
{
    // Entries end with a tab and may carry a name before "||". Four entries give the third one's
    // code, and a single entry gives its own. Entities are decoded whatever their letter case, so
    // &LT; becomes <.
    const std::pair<QString, QString> cases[] = {
        {"a||A\tb||B\tc||C\td||D\t", "C"},
        {"a||&lt;A&gt;\tb||B\tc||&LT;img src=&QUOT;x&quot;&gt;\td||D\t", "<img src=\"x\">"},
        {"one||only", "only"},
        {"", ""},
        {"A\tB\tC", "C"},
    };
    for (const auto& [templates, expected] : cases) {
        TRef<TUploadResponse> r = Create<TUploadResponse>();
        r->SetCodeTemplates(templates);
        EXPECT_EQ(r->GetURLIM(), expected) << templates.toStdString();
    }
}

TEST(UploadResponseTest, ReadsTheServiceAnswer)
{
    TRef<TUploadResponse> r = Create<TUploadResponse>();
    EXPECT_TRUE(r->GetQRCodeImg()->isNull());
    EXPECT_TRUE(r->GetURL().isEmpty());
    TPersistObject::FromXMLString(r.get(), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><code>C1</code><url>https://s/x</url>"
        "<codeTemplates>a||A&amp;lt;\tb||B\t</codeTemplates><message>Hi</message><messageurl>https://m</messageurl>"
        "<folders>f1|f2</folders><qrcode>https://q</qrcode><socialurl>https://so</socialurl><version>3</version>"
        "<extra>ignored</extra></xml>"));
    EXPECT_EQ(r->GetCode(), QStringLiteral("C1"));
    EXPECT_EQ(r->GetURL(), QStringLiteral("https://s/x"));
    // Reading the XML removes one level of escaping: &amp;lt; in the answer is stored as &lt;. The
    // codes stay escaped here, and GetURLIM decodes the one it returns.
    EXPECT_EQ(r->GetCodeTemplates(), QStringLiteral("a||A&lt;\tb||B\t"));
    EXPECT_EQ(r->GetMessageStr(), QStringLiteral("Hi"));
    EXPECT_EQ(r->GetMessageURL(), QStringLiteral("https://m"));
    EXPECT_EQ(r->GetFolders(), QStringLiteral("f1|f2"));
    EXPECT_EQ(r->GetQRCode(), QStringLiteral("https://q"));
    EXPECT_EQ(r->GetSocialURL(), QStringLiteral("https://so"));
    EXPECT_EQ(r->GetVersion(), QStringLiteral("3"));
}
