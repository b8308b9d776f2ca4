// The settings window under a window manager: a refused field's tip (the proxy's host, an FTP
// server's address) leaves the next field to the pointer, and the window stays where it was put while its pages change, in every language,
// also when Qt's own idea of its place has gone stale.
#include "FakeEngine.h"
#include "Pixaroon.Classes.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.UI.ConfigForm.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <optional>

namespace {

class SettingsWindowX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartWindowManager(wm));
        FOldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(home.Path()).filePath(".config").toUtf8());
        GLocalizer.set(TRef<ILocalizer>(Create<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs")).get()));
        config = TRef<IConfig>(CreateObject<TPixaroonConfig>());
        PXNConfig.set(config);
        config->Load();
        engine = TRef<IPixaroon>(CreateObject<TFakeEngine>(config));
        PXNEngine.set(engine);
    }
    void TearDown() override
    {
        delete form.data();
        PXNEngine.clear();
        PXNConfig.clear();
        GLocalizer.clear();
        qputenv("XDG_CONFIG_HOME", FOldXdg);
    }
    void Open()
    {
        form = CreateForm<TConfigForm>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form, 5000));
    }
    template <class T = QWidget>
    T* Find(const char* AName)
    {
        T* w = form->findChild<T*>(QLatin1String(AName));
        EXPECT_TRUE(w) << AName;
        return w;
    }
    // A real click of the pointer at the middle of AWidget, through the X server; AWindowAt: where
    // the server has AWidget's window, when Qt may not know it.
    static void ClickOn(QWidget* AWidget, std::optional<QPoint> AWindowAt = std::nullopt)
    {
        const QPoint middle = AWidget->rect().center();
        const QPoint p = AWindowAt ? *AWindowAt + AWidget->mapTo(AWidget->window(), middle) : AWidget->mapToGlobal(middle);
        XDo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    }
    // The tool-tip windows showing now (ours or Qt's own).
    static QList<QWidget*> ShownTips()
    {
        QList<QWidget*> tips;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::ToolTip)
                tips << w;
        return tips;
    }
    // Where the X server has the window (its outer frame's top-left corner), and its height.
    QRect ServerGeometry()
    {
        const QString info = RunProgram(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(form->winId())});
        auto number = [&](const char* AField) {
            const QRegularExpression re(QLatin1String(AField) + QStringLiteral(":\\s*(-?\\d+)"));
            return re.match(info).captured(1).toInt();
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    }

    void TellWindowItIsAt(const QPoint& APlace) { ::TellWindowItIsAt(quint32(form->winId()), APlace, form->size()); }

    TChild wm;
    TTempHome home;
    QByteArray FOldXdg;
    TRef<IConfig> config;
    TRef<IPixaroon> engine;
    QPointer<TConfigForm> form;
};

} // namespace

TEST_F(SettingsWindowX11, ARefusalTipCoversNoControlAndTheNextClickReachesTheFieldUnderThePointer)
{
    config->SetProxyActive(true);
    // An FTP server of the user's, shown in the servers page's form.
    config->GetUploadServers()->Add(ustFTP, QStringLiteral("mine"), QStringLiteral("http://files.example/"),
                                    QStringLiteral("ftp.example"), QStringLiteral("/"), QStringLiteral("u"),
                                    QStringLiteral("p"), false);
    config->SetLastServerIndex(1);
    Open();
    const struct {
        int Page;
        const char* Refused;
        const char* BadText;
        const char* Next;
    } cases[] = {
        {cpProxy, "edtProxyHost", "my proxy", "edtProxyPort"},
        {cpServers, "edtSrvAddress", "my ftp host", "edtSrvBaseURL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refused);
        form->SetActivePage(c.Page);
        auto* refused = Find<QLineEdit>(c.Refused);
        auto* next = Find<QLineEdit>(c.Next);
        ASSERT_TRUE(refused && next);
        ASSERT_TRUE(WaitUntil([&] { return refused->isVisible() && next->isVisible(); }, 3000));
        const QString nextBefore = next->text();
        refused->setFocus();
        refused->selectAll();
        QTest::keyClicks(refused, QString::fromLatin1(c.BadText));
        ASSERT_TRUE(WaitUntil([] { return !ShownTips().isEmpty(); }, 3000)) << "no tip tells why";

        // The tip lies over no control of the window.
        for (QWidget* tip : ShownTips()) {
            const QRect tipRect = tip->frameGeometry();
            for (QWidget* w : form->findChildren<QWidget*>()) {
                const auto* label = qobject_cast<QLabel*>(w);
                const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                     (label && !label->text().isEmpty());
                if (w == refused || !control || !w->isVisible() || w->window() != form)
                    continue;
                const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
                EXPECT_FALSE(tipRect.intersects(r)) << "the tip covers " << w->objectName().toStdString();
            }
        }

        // The press goes to the next field at once, and the typing with it.
        ClickOn(next);
        EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == next; }, 3000))
            << "the click ended the tip only";
        XDo({QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("1"), QStringLiteral("2")});
        EXPECT_TRUE(WaitUntil([&] { return next->text() == nextBefore + QStringLiteral("12"); }, 3000))
            << next->text().toStdString();
        EXPECT_EQ(refused->text(), QString::fromLatin1(c.BadText));
        EXPECT_TRUE(ShownTips().isEmpty()) << "the tip stays behind after the focus left";
    }
}

TEST_F(SettingsWindowX11, TheWindowKeepsItsPlaceOnEveryPageInEachLanguage)
{
    const struct {
        const char* Language;
        int Locale;
    } languages[] = {{"en", 1033}, {"ru", 1049}, {"fr", 1036}};
    const char* tabs[] = {"btnMain", "btnHotKeys", "btnProxy", "btnServers", "btnProfile", "btnMain"};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.Language);
        config->SetLanguage(l.Locale);
        GLocalizer.get()->SetLocaleID(l.Locale);
        Open();
        // Settled once the server and the window agree on where it is.
        ASSERT_TRUE(WaitUntil([&] { return ServerGeometry() == form->geometry(); }, 5000))
            << "put at " << form->x() << "," << form->y();
        const QPoint place = ServerGeometry().topLeft();
        EXPECT_NE(place, QPoint(0, 0));
        // Qt's own idea of the place goes stale as it does when a notice of the window manager's
        // first spot is read late; the first page change comes next.
        // Told again until Qt takes it: a late notice of the manager's own may come first, and a
        // page laid out anew may have set the place right already.
        WaitUntil(
            [&] {
                TellWindowItIsAt(QPoint(0, 0));
                return form->geometry().topLeft() == QPoint(0, 0);
            },
            2000);
        for (const char* tab : tabs) {
            SCOPED_TRACE(tab);
            auto* button = Find<QToolButton>(tab);
            ClickOn(button, place);
            // A stale notice read in one go with the click, before the program runs: the native
            // window takes it at once, the widget only after the click has been handled.
            TellWindowItIsAt(QPoint(0, 0));
            ASSERT_TRUE(WaitUntil([&] { return button->isChecked(); }, 3000));
            EXPECT_TRUE(WaitUntil([&] { return ServerGeometry() == QRect(place, form->size()); }, 3000))
                << "now at " << ServerGeometry().x() << "," << ServerGeometry().y() << " "
                << ServerGeometry().height() << " high";
        }
        delete form.data();
    }
}
