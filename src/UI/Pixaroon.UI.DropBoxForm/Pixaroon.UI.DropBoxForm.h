#pragma once
// The floating drop zone, the program's main window: files dropped on it are published, a left
// click runs the click action of the settings, a right click toggles the menu window, and the
// small cross in its corner hides it. It shows the running transfer's percentage.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomForm.h"

#include <optional>

class QLabel;

class TDropZoneForm : public TCustomPXNForm, public IDropZoneForm {
    Q_OBJECT
public:
    explicit TDropZoneForm(QWidget* AOwner = nullptr);

    QWidget* loBG;
    QLabel* imgDropZone;
    QLabel* imgDropZoneHot;
    QLabel* imgDropZoneX;
    QLabel* lblProgress;

    void AfterConstruction() override;
    void DoFirstShow() override;

    // IDropZoneForm
    QWidget* GetWidget() override { return this; }
    void SetProgressText(const QString& AText) override;
    void SetProgressVisible(bool AVisible) override;
    void ProgressToFront() override;

    // Shows one of the three zone images and hides the other two.
    void ShowDropZoneImage(QLabel* AImage);
    QLabel* CurrentImage() const;
    // Runs the setting TrayAction.
    void DoTrayAction();
    // Visible := the setting ShowDropBox.
    void CheckShowForm();
    // Left and top from the settings, also for the native window the window manager sees,
    // brought inside the work area.
    void PlaceAtStoredPosition();
    // The place to keep in the settings: where the user left the zone, which may lie off the
    // screens of today while the zone shows inside them.
    QPoint UserPlace() const;
    // The work area of the screen at APoint, or of the nearest screen.
    static QRect WorkAreaAt(const QPoint& APoint);
    // Opens (or raises) the one settings window; nothing while the tutorial is open.
    void miConfigClick();
    // X and Y in the window's coordinates.
    void FormMouseUp(Qt::MouseButton AButton, const QPointF& APos);
    void FormDeactivate();
    // The dropped local files, in their order; drops without local files do nothing.
    void DropFiles(const QStringList& AFiles);

    // The zone's pictures: rest, active, and hovered with the close cross.
    enum TZoneLook { zlRest, zlHot, zlCross };
    static QPixmap ZonePicture(TZoneLook ALook, qreal ADpr);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;

private:
    bool FClosing = false;
    // The place the settings hold, and where the zone was shown for it (inside the work area).
    QPoint FStoredPlace;
    std::optional<QPoint> FShownPlace;
};

// Shows the menu window when it is hidden and hides it when it is shown.
void ToggleMenuForm();
