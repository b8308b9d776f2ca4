/*
 * Drives a real editor control with synthetic Qt events and keeps the faked surroundings in step
 * with them. The mouse, key and wheel helpers first write the modifiers, and for the mouse and
 * wheel also the pointer position, into Input, and then send the event, because the editor can
 * compare an event with that live state. Held carries the pressed buttons from one mouse call to
 * the next, so presses and releases must be paired. The dialog service is replaced for the length
 * of each test and put back afterwards.
 */
#pragma once
// A shown editor control of 400x300 over a white picture, with the pointer and the live
// modifier keys following every event it is sent, and a dialog service that answers the
// big-picture question and records messages.

#include "EditorFakes.h"
#include "Pixaroon.Editors.Image.h"
#include "Pixaroon.Editors.Tools.h"
#include "Pixaroon.Intf.Dialogs.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

class TRecordingDialogs : public IPXNDialogService {
public:
    // The paste tests use 2 for Cancel, 6 for Yes and 7 for No, so a test that sets nothing
    // declines the question.
    int Answer = 2;
    int Questions = 0;
    QStringList Messages;
    void MessageBox(const QString& AText, QWidget*, TDlgPlacement) override { Messages << AText; }
    bool Confirm(const QString&, const QString&, const QString&, QWidget*) override { return false; }
    int ConfirmBigImage() override
    {
        ++Questions;
        return Answer;
    }
};

class ImageEditorTest : public ::testing::Test {
protected:
    TFakeInputState Input;
    TRecordingDialogs Dialogs;
    IPXNDialogService* FOldDialogs = nullptr;
    std::unique_ptr<TImageEditor> Ed;
    Qt::MouseButtons Held;

    void SetUp() override
    {
        FOldDialogs = SetDialogService(&Dialogs);
        Ed = std::make_unique<TImageEditor>();
        Ed->SetInputState(&Input);
        Ed->ScreenScaleSource = [] { return 1.0f; };
        Ed->resize(400, 300);
        Ed->SetToolColor(0xFFFF0000);
        Ed->SetToolSize(1);
        SetPicture(QSize(400, 300));
        Ed->show();
    }
    void TearDown() override
    {
        // The editor goes first, while the recording dialog service is still installed.
        Ed.reset();
        SetDialogService(FOldDialogs);
    }

    void SetPicture(const QSize& ASize, QRgb AFill = 0xFFFFFFFF)
    {
        QImage img(ASize, QImage::Format_ARGB32_Premultiplied);
        img.fill(AFill);
        Ed->SetBitmap(img);
    }

    void Mouse(QEvent::Type AType, QPointF P, Qt::MouseButton AButton, Qt::KeyboardModifiers AMods)
    {
        const QPointF g = Ed->mapToGlobal(P);
        Input.Pos = g.toPoint();
        Input.Mods = AMods;
        QMouseEvent e(AType, P, g, AButton, Held, AMods);
        QCoreApplication::sendEvent(Ed.get(), &e);
    }
    void Press(QPointF P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
    {
        // Held changes before the event is sent, since Qt reports the buttons as they are after
        // the change: a press includes its own button and a release no longer does.
        Held |= B;
        Mouse(QEvent::MouseButtonPress, P, B, M);
    }
    void MoveTo(QPointF P, Qt::KeyboardModifiers M = {}) { Mouse(QEvent::MouseMove, P, Qt::NoButton, M); }
    void Release(QPointF P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
    {
        Held &= ~Qt::MouseButtons(B);
        Mouse(QEvent::MouseButtonRelease, P, B, M);
    }
    void Drag(QPointF A, QPointF B, Qt::KeyboardModifiers M = {}, int ASteps = 4)
    {
        // The moves are evenly spaced and the last one lands on B: from (90, 100) to (90, 140) in
        // 4 steps they stop at y = 110, 120, 130 and 140.
        Press(A, M);
        for (int i = 1; i <= ASteps; ++i)
            MoveTo(A + (B - A) * i / ASteps, M);
        Release(B, M);
    }
    void Click(QPointF P, Qt::KeyboardModifiers M = {})
    {
        Press(P, M);
        Release(P, M);
    }
    void Key(int AQtKey, Qt::KeyboardModifiers M = {}, const QString& AText = {})
    {
        Input.Mods = M;
        QKeyEvent d(QEvent::KeyPress, AQtKey, M, AText);
        QCoreApplication::sendEvent(Ed.get(), &d);
        QKeyEvent u(QEvent::KeyRelease, AQtKey, M, AText);
        QCoreApplication::sendEvent(Ed.get(), &u);
    }
    bool Wheel(QPointF P, int ADelta, Qt::KeyboardModifiers M = {})
    {
        const QPointF g = Ed->mapToGlobal(P);
        Input.Pos = g.toPoint();
        Input.Mods = M;
        QWheelEvent e(P, g, QPoint(), QPoint(0, ADelta), Qt::NoButton, M, Qt::NoScrollPhase, false);
        // A Qt event starts out accepted, so the flag is cleared to let the result tell whether
        // the wheel was used.
        e.setAccepted(false);
        QCoreApplication::sendEvent(Ed.get(), &e);
        return e.isAccepted();
    }
    // A completed line drawn with the line tool, in control coordinates.
    TGraphicObjPtr DrawLine(QPointF A, QPointF B)
    {
        // The line tool stays active afterwards, and the new line is the last in the list and
        // selected.
        Ed->SetGraphic(TGraphic::gtLine);
        Drag(A, B);
        return Ed->GraphicObjectList().empty() ? nullptr : Ed->GraphicObjectList().back();
    }
    int Count() const { return int(Ed->GraphicObjectList().size()); }
    // Returns a copy, so a stored result keeps the old positions when the object moves later.
    std::vector<QPointF> Points(const TGraphicObjPtr& O) const { return O->PointList().Items(); }
};

inline void PrintTo(const QPointF& P, std::ostream* os)
{
    *os << "(" << P.x() << ", " << P.y() << ")";
}
