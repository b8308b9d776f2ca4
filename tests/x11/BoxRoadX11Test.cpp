// Every kind of box over its real parent window, answered each way a user can (each button,
// Escape, the box's own close disc, the window manager's close), and then the parent and
// another window of the program still take a click and a key. One probe process runs the whole
// table, so the boxes also follow each other as they do in a user's session.
#include "TestSupport.h"
#include "X11TestEnv.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class TBoxProbe {
public:
    explicit TBoxProbe(const QString& AHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), AHome);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(PIXAROON_BINARY_DIR "/tests/box_probe"), {});
    }
    ~TBoxProbe()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished(2000);
    }
    void Send(const QString& ALine) { FProcess.write((ALine + QLatin1Char('\n')).toUtf8()); }
    // The next line starting with APrefix (the lines before it are dropped); empty after
    // ATimeoutMs (a minute unless told).
    QStringList WaitLine(const QString& APrefix, int ATimeoutMs = 60000)
    {
        for (int i = 0; i < ATimeoutMs / 100; ++i) {
            while (FProcess.canReadLine()) {
                const QString line = QString::fromLocal8Bit(FProcess.readLine()).trimmed();
                if (line.startsWith(APrefix))
                    return line.split(QLatin1Char(' '));
            }
            FProcess.waitForReadyRead(100);
        }
        return {};
    }

private:
    QProcess FProcess;
};

void ClickAt(const QString& AX, const QString& AY) { XDo({"mousemove", AX, AY, "click", "1"}); }

} // namespace

TEST(BoxRoadX11, EveryBoxAnsweredEveryWayLeavesTheWindowsTakingInput)
{
    TChild wm;
    ASSERT_TRUE(StartWindowManager(wm));
    QTemporaryDir home;
    TBoxProbe probe(home.path());
    QStringList windows = probe.WaitLine(QStringLiteral("WINDOWS"));
    ASSERT_EQ(windows.size(), 5);

    // How each box is answered: a button by its name, "esc", or "wm" (the window manager's
    // close, as from the title bar). The answer the box gives, when it returns one.
    const struct {
        const char* Kind;
        const char* Answer;
        int Result;
    } table[] = {
        {"close", "cancel", 7},    {"close", "esc", 7},     {"close", "close", 7},   {"close", "wm", 7},
        {"close", "ok", 6},        {"confirm", "ok", 6},    {"confirm", "cancel", 7}, {"confirm", "esc", 7},
        {"paste", "ok", 6},        {"paste", "no", 7},      {"paste", "cancel", 2},  {"paste", "esc", 2},
        {"paste", "close", 2},     {"message", "ok", 0},    {"message", "esc", 0},   {"message", "close", 0},
        {"message", "wm", 0},      {"savefail", "ok", 0},   {"savefail", "esc", 0},  {"savefail", "wm", 0},
        {"links", "esc", 0},       {"links", "close", 0},   {"update", "esc", 0},    {"update", "close", 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(QStringLiteral("%1 answered %2").arg(QLatin1String(row.Kind), QLatin1String(row.Answer)).toStdString());
        probe.Send(QLatin1String(row.Kind));
        const QStringList box = probe.WaitLine(QStringLiteral("BOX"));
        ASSERT_GT(box.size(), 1) << "the box never came up with the focus";
        QMap<QString, QPair<QString, QString>> buttons;
        for (int i = 1; i + 2 < box.size(); i += 3)
            buttons[box[i]] = {box[i + 1], box[i + 2]};
        const QString answer = QLatin1String(row.Answer);
        if (answer == QLatin1String("esc"))
            XDo({"key", "Escape"});
        else if (answer == QLatin1String("wm"))
            XDo({"key", "alt+F4"});
        else {
            ASSERT_TRUE(buttons.contains(answer)) << box.join(' ').toStdString();
            ClickAt(buttons[answer].first, buttons[answer].second);
        }
        const QStringList ended = probe.WaitLine(QStringLiteral("ANSWER"), 15000);
        ASSERT_EQ(ended.size(), 2) << "the box did not end; it told " << box.join(' ').toStdString();
        EXPECT_EQ(ended[1].toInt(), row.Result);
        windows = probe.WaitLine(QStringLiteral("WINDOWS"));
        ASSERT_EQ(windows.size(), 5);
        // The window behind the box and another window of the program each take a click, then a key.
        for (const auto& [who, x, y] : {std::tuple{"parent", windows[1], windows[2]}, std::tuple{"other", windows[3], windows[4]}}) {
            ClickAt(x, y);
            EXPECT_EQ(probe.WaitLine(QStringLiteral("INPUT %1 press").arg(QLatin1String(who))).size(), 3) << who << " took no click";
            XDo({"key", "shift"});
            EXPECT_EQ(probe.WaitLine(QStringLiteral("INPUT %1 key").arg(QLatin1String(who))).size(), 3) << who << " took no key";
        }
    }
}
