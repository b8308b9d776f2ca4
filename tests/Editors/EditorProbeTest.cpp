// Whole behaviours through the editor probe, as anyone can check them from outside the code.
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the editor probe as a separate process on a short script, then checks the state it dumps as
// JSON and the pictures it saves. RunProbe writes the script into a temporary folder, points the
// outputs there and loads them all into a TProbeRun before the folder is removed. ExitCode stays
// -1 if the script cannot be written or the probe does not finish, so tests check it before the
// other fields. Each run starts a new editor, so a script must hold every step its result depends
// on.
struct TProbeRun {
    int ExitCode = -1;
    QString Errors;
    QJsonObject Json;
    QImage Out;
    QImage Grab;
};

TProbeRun RunProbe(const QString& AScript, const QStringList& AArgs = {})
{
    TProbeRun r;
    QTemporaryDir dir;
    const QString script = dir.filePath("s.txt");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return r;
    f.write(AScript.toUtf8());
    // Closing the file flushes the script to disk before the probe opens it.
    f.close();
    QProcess p;
    QStringList args = AArgs;
    args << "--script" << script << "--out" << dir.filePath("out.png") << "--grab" << dir.filePath("grab.png")
         << "--json" << dir.filePath("dump.json");
    // The environment set on a process replaces the inherited one, so it starts as a full copy
    // with one variable changed. The offscreen platform lets Qt run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(PIXAROON_EDITOR_PROBE, args);
    // This is also false when the probe could not be started. After the kill, a short second wait
    // lets the process end before its object and the folder are destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.ExitCode = p.exitCode();
    r.Errors = QString::fromLocal8Bit(p.readAllStandardError());
    QFile jf(dir.filePath("dump.json"));
    // A missing or malformed dump leaves an empty object, whose lookups give zeros and empty
    // strings, so the expectations fail without a crash.
    if (jf.open(QIODevice::ReadOnly))
        r.Json = QJsonDocument::fromJson(jf.readAll()).object();
    r.Out.load(dir.filePath("out.png"));
    r.Grab.load(dir.filePath("grab.png"));
    return r;
}

} // namespace

TEST(EditorProbe, ArrowThenCropThenUndo)
{
    // A 400x300 white picture fills the 400x300 control: control and picture coordinates agree.
    const TProbeRun r = RunProbe(R"(tool arrow
color FFFF0000
drag 100 100 200 100
tool crop
drag 90 80 250 160
)");
    ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
    // The crop drag runs from (90, 80) to (250, 160), which leaves 160 x 80 pixels and moves old
    // coordinates by (-90, -80): (150, 100) becomes (60, 20).
    EXPECT_EQ(r.Json["picture"].toObject()["width"].toInt(), 160);
    EXPECT_EQ(r.Json["picture"].toObject()["height"].toInt(), 80);
    EXPECT_TRUE(r.Json["objects"].toArray().isEmpty());
    // The arrow lives on in the pixels: shaft at (150,100) of the old picture.
    EXPECT_EQ(r.Out.pixel(60, 20), 0xFFFF0000u);
    EXPECT_EQ(r.Out.pixel(60, 26), 0xFFFFFFFFu);

    // The whole script is repeated with an undo at the end, because the first run's editor is
    // gone. One undo must bring back both the old size and the arrow as an editable object.
    const TProbeRun u = RunProbe(R"(tool arrow
drag 100 100 200 100
tool crop
drag 90 80 250 160
undo
)");
    ASSERT_EQ(u.ExitCode, 0) << u.Errors.toStdString();
    EXPECT_EQ(u.Json["picture"].toObject()["width"].toInt(), 400);
    const QJsonArray objs = u.Json["objects"].toArray();
    ASSERT_EQ(objs.size(), 1);
    EXPECT_EQ(objs[0].toObject()["class"].toString(), "TGOArrow");
    EXPECT_EQ(objs[0].toObject()["points"].toArray()[1].toArray()[0].toDouble(), 200);
    EXPECT_TRUE(u.Json["history"].toObject()["canRedo"].toBool());
}

TEST(EditorProbe, TextTypedIntoABoxAndTheEmptyTextRule)
{
    const TProbeRun r = RunProbe(R"(tool text
color FF000000
click 50 50
type Hi
key Return ctrl
tool text
click 200 200
key Return ctrl
)");
    ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
    const QJsonArray objs = r.Json["objects"].toArray();
    ASSERT_EQ(objs.size(), 1) << "the empty second box left the list when deselected";
    EXPECT_EQ(objs[0].toObject()["class"].toString(), "TGOText");
    EXPECT_EQ(objs[0].toObject()["text"].toString(), "Hi");
    EXPECT_FALSE(objs[0].toObject()["selected"].toBool());
    // Dark glyph pixels near the click, none far from it.
    int dark = 0;
    // The window surrounds the click at (50, 50), and each comparison adds 0 or 1. Asking only for
    // some dark pixels keeps the test independent of the font's exact shapes.
    for (int y = 40; y < 90; ++y)
        for (int x = 40; x < 120; ++x)
            dark += qGray(r.Out.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0);
    EXPECT_EQ(r.Out.pixel(300, 250), 0xFFFFFFFFu);
}

TEST(EditorProbe, ZoomScrollAndHelp)
{
    const TProbeRun r = RunProbe("zoom 2\nwheel 10 10 -120\nkey Right ctrl+shift\n", {"--blank", "400x300"});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
    EXPECT_EQ(r.Json["zoom"].toDouble(), 2);
    const QJsonObject s = r.Json["scroll"].toObject();
    // At zoom 2 the 400 x 300 picture takes 800 x 600, and the control shows 400 x 300 of it,
    // leaving 400 and 300 to scroll.
    EXPECT_EQ(s["hmax"].toInt(), 400);
    EXPECT_EQ(s["vmax"].toInt(), 300);
    // Zoom 2 keeps the centre: (200,150) then one wheel notch down and Ctrl+Shift+Right.
    EXPECT_EQ(s["v"].toInt(), 200);
    EXPECT_EQ(s["h"].toInt(), 250);

    // The help run uses its own process because RunProbe does not keep standard output.
    QProcess p;
    p.start(PIXAROON_EDITOR_PROBE, {"--help"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardOutput()).contains("Script lines"));
    // An unknown command must give exit code 2 and name the script line, counted from 1.
    const TProbeRun bad = RunProbe("fly 1 2\n");
    EXPECT_EQ(bad.ExitCode, 2);
    EXPECT_TRUE(bad.Errors.contains("line 1"));
}

TEST(EditorProbe, ControlWithAnyLetterButTheTextShortcutsEndsTextEditing)
{
    // A letter typed with Control ends the editing; Ctrl+C, X, V, Z and A keep their meanings
    // and (with nothing to copy, cut or paste) leave the text being edited.
    struct Case { const char* Key; bool StillEdited; };
    const Case cases[] = {{"b", false}, {"q", false}, {"c", true}, {"x", true}, {"a", true}};
    for (const Case& c : cases) {
        const TProbeRun r = RunProbe(QStringLiteral("tool balloon\nclick 100 100\ntype Costs fell\nkey %1 ctrl\n")
                                         .arg(QLatin1String(c.Key)));
        ASSERT_EQ(r.ExitCode, 0) << r.Errors.toStdString();
        const QJsonArray objs = r.Json["objects"].toArray();
        ASSERT_EQ(objs.size(), 1) << c.Key;
        EXPECT_EQ(objs[0].toObject()["text"].toString(), "Costs fell") << c.Key;
        // The text survives in every case; the selection is what tells whether the balloon is
        // still being edited.
        EXPECT_EQ(objs[0].toObject()["selected"].toBool(), c.StillEdited) << "Ctrl+" << c.Key;
    }
}
