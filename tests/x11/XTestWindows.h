#pragma once
// Plain X windows of a connection of their own, with solid colours the tests can find again.

#include <QColor>
#include <QRect>
#include <QString>

#include <vector>

struct xcb_connection_t;

class TColourWindow {
public:
    // An unmanaged window at ARect (root pixels) filled with AColour; ABlocks paints children
    // of other colours at the given rectangles (relative to the window).
    TColourWindow(const QRect& ARect, QColor AColour, const std::vector<std::pair<QRect, QColor>>& ABlocks = {},
                  bool AOverrideRedirect = true, const QString& ATitle = QString());
    ~TColourWindow();
    quint32 Id() const { return FWindow; }
    void Map();
    void Unmap();
    // Waits until the server has handled every request sent so far.
    void Sync();

private:
    xcb_connection_t* FConnection = nullptr;
    quint32 FWindow = 0;
};
