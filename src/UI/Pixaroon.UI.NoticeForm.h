#pragma once
// The program's own notice: where no notification service answers (a plain window manager),
// the notifications' texts show in a small window of the program's style near the drop zone or
// the tray, for as long as a notification would stay, without ever taking the focus.

#include "Pixaroon.UI.CustomForm.h"

#include <QPointer>
#include <QRect>

#include <functional>

class QLabel;
class QTimer;
class TStyledPanel;

class TNoticeForm : public TCustomPXNForm {
public:
    explicit TNoticeForm(QWidget* AOwner = nullptr);

    // How long a notice stays (a notification server's usual time).
    static constexpr int ShowMs = 6000;
    // Where the tray icon is (empty when unknown); set by the tray service.
    static std::function<QRect()> TrayGeometry;

    // Shows AText (a new text replaces the one shown and starts the time anew). Null when the
    // notice waits for the end of a recording.
    static TNoticeForm* ShowNotice(const QString& AText);
    static TNoticeForm* Current();
    // While a recording runs over AArea the notices stand outside it; with AHold, one that
    // finds no room outside waits (and one showing over the area goes) until the area is
    // cleared (an empty AArea), which shows the last text that waited.
    static void KeepOutOf(const QRect& AArea, bool AHold);
    // Whether the notice shows over AArea.
    static bool Covers(const QRect& AArea);

    TStyledPanel* pnlBG = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblText = nullptr;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    void FitToText();
    void Place();

    QTimer* FTimer = nullptr;
    static QPointer<TNoticeForm> FCurrent;
    static QRect FKeepOut;
    static bool FHold;
    static QString FHeld;
};
