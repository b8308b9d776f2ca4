// Drives the image editor control from a text script and writes what came out: the composed
// picture, a grab of the control and a JSON dump of objects, history and view.
#include "Pixaroon.Editors.Image.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Intf.Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextStream>
#include <QWheelEvent>

#include <cstdio>

namespace {

// Printed for --help and kept by hand: a new option or script command needs its branch in main and
// its line here.
const char* kHelp = R"(editor_probe: replays a script of events on the image editor control.

Usage: editor_probe [--in PICTURE.png | --blank WxH] [--size WxH] --script FILE
                    [--out COMPOSED.png] [--grab GRAB.png] [--json DUMP.json]

  --in      picture to edit (PNG or any format Qt reads)
  --blank   start from an opaque white picture of this size instead (default 400x300)
  --size    size of the control (default 400x300)
  --script  the events, one per line; "-" reads standard input
  --out     the composed picture (all completed objects drawn into it)
  --grab    what the control shows
  --json    objects (class, points, text, selected, completed, colour, size), history
            position, zoom, scroll, picture size and the messages shown

Script lines (blank lines and lines starting with # are skipped). X and Y are control
coordinates; MODS is "-" or modifiers joined by "+": shift, ctrl, alt. The pointer and the
live modifier keys follow every event.
  tool NAME            line arrow pen rectangle ellipse balloon crop marker blur text number none
  color AARRGGBB       tool colour (hex)
  size N               tool size 1..3
  zoom Z               public zoom
  fit                  best fit
  press X Y [BUTTON] [MODS]     BUTTON: left (default), right, middle
  move X Y [BUTTONS] [MODS]     BUTTONS: none (default), left, right, middle
  release X Y [BUTTON] [MODS]
  click X Y [MODS]              left press and release
  drag X1 Y1 X2 Y2 [MODS] [STEPS]  left press, STEPS moves (default 5), release
  key NAME [MODS]      Return Delete Backspace Escape Tab Left Right Up Down PageUp PageDown
                       Home End KP* KP+ KP- KP/ Space, or one character (with ctrl: its key)
  type TEXT            types the rest of the line, character by character
  wheel X Y DELTA [MODS]        DELTA in eighths of a degree (120 = one notch up)
  gesture begin|step|end D      the zoom gesture with finger distance D
  undo | redo
  answer yes|no|cancel the answer to the question before a larger picture is pasted
  paste FILE           pastes a picture through the control's paste
  clip FILE            puts a picture on the clipboard (then "key V ctrl" pastes it)
  cliptext TEXT        puts text on the clipboard
  resize W H           resizes the picture
  duplicate            duplicates the selected object with offset (the window's Ctrl+D)
  delete               deletes the selected objects
)";

// Stands in for the live keyboard and pointer, which a replayed script does not move. Whoever
// sends an event must first set Mods and Pos, so that an editor asking for the current state sees
// the same as the event says.
class TProbeInput : public TInputState {
public:
    Qt::KeyboardModifiers Mods;
    QPoint Pos;
    Qt::KeyboardModifiers Modifiers() const override { return Mods; }
    QPoint MouseScreenPos() const override { return Pos; }
};

// Answers the editor's questions without opening a window, so a script never stops to wait for a
// user. Each text is kept in Messages and ends up in the JSON dump.
class TProbeDialogs : public IPXNDialogService {
public:
    // Result for the big image question: the "answer" command sets 6 for yes, 7 for no and 2 for
    // cancel. Without that command the answer is cancel.
    int Answer = 2;
    QStringList Messages;
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Messages << AText; }
    bool Confirm(const QString& AText, const QString&, const QString&, QWidget*) override
    {
        // Every question asked this way is declined; the "answer" command has no effect on it.
        Messages << AText;
        return false;
    }
    int ConfirmBigImage() override
    {
        // This call brings no text of its own, so a fixed marker shows in the dump that the
        // question was asked.
        Messages << QStringLiteral("<big image question>");
        return Answer;
    }
};

// Turns "shift+ctrl" into both flags. The placeholder "-" is one part that matches no name and so
// gives no modifiers; unknown names are skipped in the same way, without an error.
Qt::KeyboardModifiers ParseMods(const QString& S)
{
    Qt::KeyboardModifiers m;
    for (const QString& p : S.toLower().split('+', Qt::SkipEmptyParts)) {
        if (p == "shift") m |= Qt::ShiftModifier;
        else if (p == "ctrl") m |= Qt::ControlModifier;
        else if (p == "alt") m |= Qt::AltModifier;
    }
    return m;
}

// Whatever is not one of the three words counts as the left button. "none" is there for moves,
// where no button is the default.
Qt::MouseButton ParseButton(const QString& S)
{
    if (S == "right") return Qt::RightButton;
    if (S == "middle") return Qt::MiddleButton;
    if (S == "none") return Qt::NoButton;
    return Qt::LeftButton;
}

// The position in the list is cast straight to TGraphic, so the names must stay in the order of
// that enum: "pen" is at index 2 and becomes TGraphic(2). On an unknown name G is left untouched.
bool ParseTool(const QString& S, TGraphic& G)
{
    static const QStringList names = {"line", "arrow", "pen", "rectangle", "ellipse", "balloon", "crop",
                                      "marker", "blur", "text", "number", "none", "image"};
    const int i = names.indexOf(S.toLower());
    if (i < 0)
        return false;
    G = TGraphic(i);
    return true;
}

// Sends events to the editor and keeps the simulated input in step with them. Ed is only borrowed.
// In main the probe is declared before the editor, so Input and Dialogs outlive the editor that
// uses them.
struct TProbe {
    TImageEditor* Ed;
    TProbeInput Input;
    TProbeDialogs Dialogs;
    // Buttons down after the last mouse event, carried from one script line to the next; wheel
    // events report it too.
    Qt::MouseButtons Held;

    // Input is updated before the event goes out, because a handler may ask for the pointer or the
    // modifiers while it runs. sendEvent returns only after delivery, so the event can live on the
    // stack.
    void Mouse(QEvent::Type AType, int X, int Y, Qt::MouseButton AButton, Qt::MouseButtons AButtons,
               Qt::KeyboardModifiers AMods)
    {
        const QPointF local(X, Y);
        const QPointF global = Ed->mapToGlobal(local);
        Input.Pos = global.toPoint();
        Input.Mods = AMods;
        QMouseEvent e(AType, local, global, AButton, AButtons, AMods);
        QCoreApplication::sendEvent(Ed, &e);
    }
    // A press reports its own button as already held and a release reports it as already gone,
    // which is how Qt fills buttons() for real events.
    void Press(int X, int Y, Qt::MouseButton B, Qt::KeyboardModifiers M)
    {
        Held |= B;
        Mouse(QEvent::MouseButtonPress, X, Y, B, Held, M);
    }
    void Release(int X, int Y, Qt::MouseButton B, Qt::KeyboardModifiers M)
    {
        Held &= ~Qt::MouseButtons(B);
        Mouse(QEvent::MouseButtonRelease, X, Y, B, Held, M);
    }
    // The given buttons replace Held instead of adding to it. A script that presses and then moves
    // by hand must therefore name the button on each move, as in "move 50 60 left"; a plain "move
    // 50 60" is a move with nothing held.
    void Move(int X, int Y, Qt::MouseButtons B, Qt::KeyboardModifiers M)
    {
        Held = B;
        Mouse(QEvent::MouseMove, X, Y, Qt::NoButton, B, M);
    }
    // One call is a full keystroke, a press and its release with the same modifiers. Input.Mods
    // keeps them afterwards, until the next event sets its own.
    void Key(int AQtKey, const QString& AText, Qt::KeyboardModifiers M)
    {
        Input.Mods = M;
        QKeyEvent d(QEvent::KeyPress, AQtKey, M, AText);
        QCoreApplication::sendEvent(Ed, &d);
        QKeyEvent u(QEvent::KeyRelease, AQtKey, M, AText);
        QCoreApplication::sendEvent(Ed, &u);
    }
};

// Fills in key code, text and modifiers for one word of the "key" command. Named keys leave T as
// it was, which is empty in the caller, so they carry no text. A longer word that matches no name
// returns false, and the caller stops the script.
bool NamedKey(const QString& N, int& K, QString& T, Qt::KeyboardModifiers& M)
{
    static const QHash<QString, int> keys = {
        {"return", Qt::Key_Return}, {"delete", Qt::Key_Delete}, {"backspace", Qt::Key_Backspace},
        {"escape", Qt::Key_Escape}, {"tab", Qt::Key_Tab}, {"left", Qt::Key_Left}, {"right", Qt::Key_Right},
        {"up", Qt::Key_Up}, {"down", Qt::Key_Down}, {"pageup", Qt::Key_PageUp}, {"pagedown", Qt::Key_PageDown},
        {"home", Qt::Key_Home}, {"end", Qt::Key_End}};
    const QString l = N.toLower();
    if (keys.contains(l)) {
        K = keys[l];
        return true;
    }
    if (l == "space") {
        K = Qt::Key_Space;
        T = " ";
        return true;
    }
    // "KP+" has been lowered to "kp+": its third character picks the key and is also the text. The
    // keypad flag goes into the caller's modifiers, since it is what tells this key from the plus
    // on the main block.
    if (l.size() == 3 && l.startsWith("kp")) {
        static const QHash<QChar, int> kp = {{'*', Qt::Key_Asterisk}, {'+', Qt::Key_Plus}, {'-', Qt::Key_Minus}, {'/', Qt::Key_Slash}};
        if (!kp.contains(l[2]))
            return false;
        K = kp[l[2]];
        T = l.mid(2);
        M |= Qt::KeypadModifier;
        return true;
    }
    if (N.size() == 1) {
        const QChar c = N[0];
        // Qt's key codes for ASCII letters are those of the capitals, so "v" becomes 86, which is
        // Qt::Key_V. Other characters use their own code: "5" is 53, Qt::Key_5.
        K = c.isLetter() && c.unicode() < 128 ? c.toUpper().unicode() : c.unicode();
        // With ctrl the text stays empty, so that the event reads as a shortcut and not as a typed
        // character.
        T = (M & Qt::ControlModifier) ? QString() : QString(c);
        return true;
    }
    return false;
}

// Collects the state at the end of the script; objects keep the order of the editor's list. The
// colour is written in hex without padding, so 0x0A00FF00 comes out as "A00FF00".
QJsonObject Dump(TProbe& P)
{
    TImageEditor* ed = P.Ed;
    QJsonArray objs;
    for (const TGraphicObjPtr& o : ed->GraphicObjectList()) {
        QJsonArray pts;
        for (const QPointF& p : o->PointList().Items())
            pts.append(QJsonArray{p.x(), p.y()});
        objs.append(QJsonObject{{"class", o->ClassName()},
                                {"points", pts},
                                {"text", o->Text()},
                                {"selected", o->Selected()},
                                {"completed", o->Completed()},
                                {"color", QString::number(o->Color(), 16).toUpper()},
                                {"size", o->Size()}});
    }
    QJsonObject r;
    r["objects"] = objs;
    r["picture"] = QJsonObject{{"width", ed->Bitmap().width()}, {"height", ed->Bitmap().height()}};
    r["zoom"] = double(ed->GetZoom());
    r["scroll"] = QJsonObject{{"h", ed->HScroll().Current}, {"v", ed->VScroll().Current},
                              {"hmax", ed->HScroll().Max}, {"vmax", ed->VScroll().Max}};
    r["topLeft"] = QJsonArray{ed->TopLeft().x(), ed->TopLeft().y()};
    r["history"] = QJsonObject{{"position", ed->History().Position()}, {"count", ed->History().Count()},
                               {"canUndo", ed->GetCanUndo()}, {"canRedo", ed->GetCanRedo()}};
    r["modified"] = ed->Modified();
    r["messages"] = QJsonArray::fromStringList(P.Dialogs.Messages);
    // Without a clipboard the key is missing from the dump, which differs from an empty text.
    if (QClipboard* cb = QGuiApplication::clipboard())
        r["clipboardText"] = cb->text();
    return r;
}

// Returns the exit code 2, so that main can report and leave in one statement.
int Fail(const QString& AText)
{
    std::fprintf(stderr, "editor_probe: %s\n", qPrintable(AText));
    return 2;
}

// Accepts "400x300" or "400X300". Both parts must be whole numbers above zero: "400x" fails
// because its second part is empty, "0x300" because of the zero. R may already be overwritten when
// false is returned, so callers must not go on with it.
bool ParseSize(const QString& S, QSize& R)
{
    const QStringList p = S.toLower().split('x');
    bool a = false, b = false;
    if (p.size() == 2)
        R = QSize(p[0].toInt(&a), p[1].toInt(&b));
    return a && b && R.width() > 0 && R.height() > 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is built, since its constructor loads the platform plugin.
    // A platform chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString in, script, out, grab, json;
    QSize blank(400, 300), size(400, 300);
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args[i];
        // Takes the argument after the option and moves i past it. For an option at the very end
        // it gives an empty string, which ParseSize refuses and which leaves --script unset for
        // the check below.
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (a == "--in") in = next();
        else if (a == "--blank") { if (!ParseSize(next(), blank)) return Fail("bad --blank"); }
        else if (a == "--size") { if (!ParseSize(next(), size)) return Fail("bad --size"); }
        else if (a == "--script") script = next();
        else if (a == "--out") out = next();
        else if (a == "--grab") grab = next();
        else if (a == "--json") json = next();
        else return Fail("unknown argument " + a + " (see --help)");
    }
    if (script.isEmpty())
        return Fail("--script is required (see --help)");

    QImage picture;
    if (!in.isEmpty()) {
        if (!picture.load(in))
            return Fail("cannot read " + in);
    } else {
        picture = QImage(blank, QImage::Format_ARGB32_Premultiplied);
        picture.fill(0xFFFFFFFF);
    }

    TProbe p;
    // The dialog service is global and only pointed to, so it is set before the editor can ask
    // anything and taken back at the end of main.
    SetDialogService(&p.Dialogs);
    TImageEditor ed;
    p.Ed = &ed;
    ed.SetInputState(&p.Input);
    // A fixed scale keeps the results independent of the screen the probe runs on.
    ed.ScreenScaleSource = [] { return 1.0f; };
    ed.resize(size);
    ed.SetToolColor(0xFFFF0000);
    ed.SetToolSize(1);
    ed.SetBitmap(picture);
    ed.show();
    // Comes after the setup calls, so that "modified" in the dump speaks only of what the script
    // did.
    ed.SetModified(false);

    QFile f;
    if (script == "-") {
        if (!f.open(stdin, QIODevice::ReadOnly))
            return Fail("cannot read standard input");
    } else {
        f.setFileName(script);
        if (!f.open(QIODevice::ReadOnly))
            return Fail("cannot read " + script);
    }
    QTextStream ts(&f);
    int lineNo = 0;
    while (!ts.atEnd()) {
        // Skipped lines are counted as well, so the number in an error message matches the line in
        // the script file.
        const QString line = ts.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Words are split at blanks, so a file name for "paste" or "clip" cannot contain one.
        // "type" and "cliptext" read from the whole line instead.
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        const QString cmd = w[0].toLower();
        // A missing or unreadable number becomes 0 without an error: "press 10" presses at (10,
        // 0).
        auto num = [&](int k) { return k < w.size() ? w[k].toDouble() : 0.0; };
        auto word = [&](int k, const QString& d) { return k < w.size() ? w[k] : d; };
        auto mods = [&](int k) { return ParseMods(word(k, "-")); };
        const QString err = QStringLiteral("line %1: %2").arg(lineNo).arg(line);
        if (cmd == "tool") {
            TGraphic g;
            if (!ParseTool(word(1, ""), g))
                return Fail(err);
            ed.SetGraphic(g);
        } else if (cmd == "color") {
            bool ok = false;
            const uint c = word(1, "").toUInt(&ok, 16);
            if (!ok)
                return Fail(err);
            ed.SetToolColor(c);
        } else if (cmd == "size") {
            ed.SetToolSize(int(num(1)));
        } else if (cmd == "zoom") {
            ed.SetZoom(num(1));
        } else if (cmd == "fit") {
            ed.Fit(TFitMode::fmBest);
        } else if (cmd == "press") {
            // Modifiers are the fifth word, so the button has to be written out before them, as in
            // "press 10 20 left shift".
            p.Press(int(num(1)), int(num(2)), ParseButton(word(3, "left")), mods(4));
        } else if (cmd == "move") {
            const Qt::MouseButton b = ParseButton(word(3, "none"));
            p.Move(int(num(1)), int(num(2)), b == Qt::NoButton ? Qt::MouseButtons() : Qt::MouseButtons(b), mods(4));
        } else if (cmd == "release") {
            p.Release(int(num(1)), int(num(2)), ParseButton(word(3, "left")), mods(4));
        } else if (cmd == "click") {
            p.Press(int(num(1)), int(num(2)), Qt::LeftButton, mods(3));
            p.Release(int(num(1)), int(num(2)), Qt::LeftButton, mods(3));
        } else if (cmd == "drag") {
            const int x1 = int(num(1)), y1 = int(num(2)), x2 = int(num(3)), y2 = int(num(4));
            const Qt::KeyboardModifiers m = mods(5);
            // The step count comes after the modifiers, so "-" must hold their place: "drag 0 0
            // 100 50 - 4". At least one move is made, even for 0.
            const int steps = w.size() > 6 ? std::max(1, int(num(6))) : 5;
            p.Press(x1, y1, Qt::LeftButton, m);
            // Multiplying before dividing makes the last move land exactly on the end point. From
            // (0, 0) to (100, 50) in 4 steps the moves are (25, 12), (50, 25), (75, 37) and (100,
            // 50), fractions cut off.
            for (int s = 1; s <= steps; ++s)
                p.Move(x1 + (x2 - x1) * s / steps, y1 + (y2 - y1) * s / steps, Qt::LeftButton, m);
            p.Release(x2, y2, Qt::LeftButton, m);
        } else if (cmd == "key") {
            Qt::KeyboardModifiers m = mods(2);
            int k = 0;
            QString t;
            if (!NamedKey(word(1, ""), k, t, m))
                return Fail(err);
            p.Key(k, t, m);
        } else if (cmd == "type") {
            // Cuts off the command word and keeps blanks inside the text; those at either end are
            // lost.
            const QString text = line.mid(4).trimmed();
            // Same key codes as in NamedKey, but the text is set for each character. Shift is
            // reported only for capitals, not for signs such as "!".
            for (QChar c : text)
                p.Key(c.isLetter() && c.unicode() < 128 ? c.toUpper().unicode() : c.unicode(), QString(c),
                      c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        } else if (cmd == "wheel") {
            // Wheel events do not go through Mouse, so the simulated pointer and modifiers are set
            // here, again before sending.
            const QPointF local(num(1), num(2));
            const QPointF global = ed.mapToGlobal(local);
            const Qt::KeyboardModifiers m = mods(4);
            p.Input.Pos = global.toPoint();
            p.Input.Mods = m;
            QWheelEvent e(local, global, QPoint(), QPoint(0, int(num(3))), p.Held, m, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&ed, &e);
        } else if (cmd == "gesture") {
            const QString ph = word(1, "step");
            // Only "begin" and "end" are told apart; every other word counts as a step.
            ed.DoZoomGesture(int(num(2)), ph == "begin", ph == "end");
        } else if (cmd == "undo") {
            ed.Undo();
        } else if (cmd == "redo") {
            ed.Redo();
        } else if (cmd == "answer") {
            const QString a = word(1, "cancel");
            p.Dialogs.Answer = a == "yes" ? 6 : a == "no" ? 7 : 2;
        } else if (cmd == "paste") {
            QImage img;
            if (!img.load(word(1, "")))
                return Fail(err + " (cannot read the picture)");
            ed.PasteImage(img);
        } else if (cmd == "clip") {
            QImage img;
            if (!img.load(word(1, "")))
                return Fail(err + " (cannot read the picture)");
            QGuiApplication::clipboard()->setImage(img);
        } else if (cmd == "cliptext") {
            QGuiApplication::clipboard()->setText(line.mid(8).trimmed());
        } else if (cmd == "resize") {
            // A refusal is noted in the messages and does not stop the script, so a test can
            // expect it.
            if (!ed.ResizeImage(QSize(int(num(1)), int(num(2)))))
                p.Dialogs.Messages << QStringLiteral("<resize refused>");
        } else if (cmd == "duplicate") {
            // Marked completed because only completed objects are drawn into the composed picture.
            if (TGraphicObjPtr o = ed.DuplicateSelectedObject(true))
                o->SetCompleted(true);
        } else if (cmd == "delete") {
            ed.DeleteGraphicObjects(TDeleteFlag::dfSelected);
        } else {
            return Fail("unknown command, " + err);
        }
        // Lets posted events and repaints run before the next line, which may depend on them.
        QCoreApplication::processEvents();
    }

    // Results are written only after the last line, so a script that stops on an error leaves none
    // of the three files.
    if (!out.isEmpty()) {
        QImage composed;
        ed.GetAsBitmap(composed);
        if (!composed.save(out))
            return Fail("cannot write " + out);
    }
    if (!grab.isEmpty() && !ed.grab().save(grab))
        return Fail("cannot write " + grab);
    if (!json.isEmpty()) {
        QFile jf(json);
        if (!jf.open(QIODevice::WriteOnly) || jf.write(QJsonDocument(Dump(p)).toJson()) < 0)
            return Fail("cannot write " + json);
    }
    // The editor still exists here, but p.Dialogs goes away with main, and the global pointer must
    // not outlast it.
    SetDialogService(nullptr);
    return 0;
}
