// Image editor timings and memory, run by hand in a Release build:
//   ./pxn_bench_image_editor
// - repaint of the control (1600x900) showing a 3840x2160 picture with 200 objects, zoom 1 and 0.5
// - undo and redo of a move with 200 objects
// - peak memory over 30 crops of a 3840x2160 picture, 30 undos and 30 redos
#include "Pixaroon.Editors.Image.h"
#include "Pixaroon.Editors.Tools.h"

#include <QApplication>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty. For an
// even count it takes the upper of the two middle values: of 40 repaints, the 21st smallest.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long PeakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB. It is the highest value since the process started and never
    // goes down.
    return u.ru_maxrss / 1024;
}

QImage Picture()
{
    QImage img(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return img;
}

// 200 objects spread over the picture: lines, arrows, rectangles, ellipses, pen strokes,
// markers and texts, all completed.
void AddObjects(TImageEditor& AEd)
{
    const TGraphic kinds[] = {TGraphic::gtLine, TGraphic::gtArrow, TGraphic::gtRectangle, TGraphic::gtEllipse,
                              TGraphic::gtPen, TGraphic::gtMarker, TGraphic::gtLine, TGraphic::gtArrow,
                              TGraphic::gtRectangle, TGraphic::gtText};
    for (int i = 0; i < 200; ++i) {
        const TGraphic k = kinds[i % 10];
        TGraphicObjPtr o = CreateGraphicObject(k, &AEd);
        // The remainders spread the objects while keeping their points inside the picture: x
        // starts at 3599 at most and y at 1999, and the largest offsets are 200 and 90. Object 100
        // starts at (3400, 300).
        const double x = 100 + (i * 173) % 3500, y = 100 + (i * 97) % 1900;
        o->SetSize(1 + i % 3);
        if (k == TGraphic::gtPen || k == TGraphic::gtMarker) {
            for (int p = 0; p < 60; ++p)
                o->AddPoint(QPointF(x + p * 3, y + (p % 7) * 4));
        } else if (k == TGraphic::gtText) {
            o->AddPoint(QPointF(x, y));
            o->AddPoint(QPointF(x + 200, y + 60));
            o->SetText(QStringLiteral("Annotation %1").arg(i));
        } else {
            o->AddPoint(QPointF(x, y));
            o->AddPoint(QPointF(x + 150, y + 90));
        }
        o->SetCompleted(true);
        AEd.GraphicObjectList().push_back(o);
    }
}

void Repaints(TImageEditor& AEd, double AZoom)
{
    AEd.SetZoom(AZoom);
    // The scroll ranges are read after the zoom is set, and the view goes to the middle of each.
    AEd.ScrollImage(AEd.HScroll().Max / 2, AEd.VScroll().Max / 2, true, true);
    std::vector<double> ms;
    QImage target(AEd.size(), QImage::Format_ARGB32_Premultiplied);
    // One untimed render first, so that work done only on the first paint does not count.
    AEd.render(&target);
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer t;
        t.start();
        AEd.render(&target); // runs the paint event, as a repaint does
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("repaint 3840x2160, 200 objects, zoom %.1f: median %.2f ms, worst %.2f ms\n", AZoom, Median(ms),
                *std::max_element(ms.begin(), ms.end()));
}

void UndoRedoMove(TImageEditor& AEd)
{
    // Object 100 is a line, as 100 % 10 is 0; AddObjects must have run before.
    TGraphicObjPtr o = AEd.GraphicObjectList()[100];
    std::vector<double> undo, redo;
    for (int i = 0; i < 200; ++i) {
        // The state is recorded before the move, so that Undo has the old position to return to.
        // The recording and the move itself stay outside the timing.
        AEd.History().Add(THistoryAction::haObjectSnapshot, o);
        o->SetMovePoint(o->PointList()[0]);
        o->TranslateCursor(o->PointList()[0] + QPointF(5, 3));
        QElapsedTimer t;
        t.start();
        AEd.Undo();
        undo.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        AEd.Redo();
        redo.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("undo of a move, 200 objects: median %.3f ms, worst %.3f ms\n", Median(undo),
                *std::max_element(undo.begin(), undo.end()));
    std::printf("redo of a move, 200 objects: median %.3f ms, worst %.3f ms\n", Median(redo),
                *std::max_element(redo.begin(), redo.end()));
}

void CropMemory()
{
    TImageEditor ed;
    ed.resize(1600, 900);
    ed.SetBitmap(Picture());
    AddObjects(ed);
    // Taken once the picture and objects exist, so the later peak can be set against what the
    // editor needs anyway.
    const long start = PeakRssMb();
    {
        // The flattened image and the step picture are released at the end of this block and are
        // not held during the crops.
        QElapsedTimer t;
        t.start();
        QImage flat;
        ed.GetAsBitmap(flat);
        std::printf("composing 3840x2160 with 200 objects: %lld ms\n", t.elapsed());
        t.restart();
        THistoryPicture pic(ed.Bitmap());
        std::printf("a step picture kept (in a file: %d): %lld ms\n", int(pic.InFile()), t.elapsed());
        t.restart();
        (void)pic.Image();
        std::printf("a step picture read back: %lld ms\n", t.elapsed());
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 30; ++i) {
        // The size is read again each time because every crop takes one pixel off each side:
        // 3840x2160 becomes 3838x2158, and 3780x2100 after 30 crops.
        const QSize s = ed.Bitmap().size();
        ed.CropToRect(QRectF(1, 1, s.width() - 2, s.height() - 2));
    }
    const double crops = t.elapsed();
    // The undos match the crops one for one, and the redos then replay the same 30 steps.
    t.restart();
    for (int i = 0; i < 30; ++i)
        ed.Undo();
    const double undos = t.elapsed();
    t.restart();
    for (int i = 0; i < 30; ++i)
        ed.Redo();
    const double redos = t.elapsed();
    std::printf("30 crops, 30 undos, 30 redos of 3840x2160: %.0f / %.0f / %.0f ms; peak memory %ld MB"
                " (%ld MB before the crops)\n",
                crops, undos, redos, PeakRssMb(), start);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs first because peak memory never falls: a second editor and its picture made earlier
    // would raise the starting figure.
    CropMemory();
    TImageEditor ed;
    // A fixed scale keeps the timings independent of the screen in use.
    ed.ScreenScaleSource = [] { return 1.0f; };
    ed.resize(1600, 900);
    ed.SetBitmap(Picture());
    AddObjects(ed);
    ed.show();
    Repaints(ed, 1.0);
    Repaints(ed, 0.5);
    // Uses the same editor, still at zoom 0.5 from the repaints before.
    UndoRedoMove(ed);
    return 0;
}
