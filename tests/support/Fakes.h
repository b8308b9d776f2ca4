#pragma once
// The fakes of windows and platform services that several test programs use: they record what
// the program asked of them and do nothing else.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Platform.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <mutex>
#include <utility>

struct TFakeTray : TInterfacedObjectADC, IPXNTrayService {
    void CreateTrayIcon() override {}
    void StartAnimation() override { ++Started; }
    void StopAnimation() override { ++Stopped; }
    void FreeTrayAction() override {}
    bool SetRecordingControls(const TRecordingControls& AControls) override
    {
        Recording = AControls;
        return InTray;
    }
    std::atomic<int> Started{0}, Stopped{0};
    TRecordingControls Recording;
    bool InTray = true;
};

// Every notification as "text | link".
struct TFakeNotifications : TInterfacedObjectADC, IPXNNotificationService {
    void Initialize() override {}
    void ShowNotification(const QString& AText, const QString& AURL, const QString&, int) override
    {
        std::lock_guard<std::mutex> g(M);
        Shown << AText + QStringLiteral(" | ") + AURL;
    }
    void ShowText(const QString& AText) override { ShowNotification(AText, QString(), QString(), 0); }
    void ShowWarning(const QString& AText) override { ShowText(AText); }
    QStringList Take()
    {
        std::lock_guard<std::mutex> g(M);
        return std::exchange(Shown, {});
    }
    std::mutex M;
    QStringList Shown;
};

struct TFakeSendTo : TInterfacedObjectADC, IPXNSendToService {
    void RegisterServices() override {}
    void ProcessParams() override {}
    void ProcessArguments(const QStringList& AArgs) override { Received << AArgs; }
    QList<QStringList> Received;
};

// The front window is Front; its picture is a 12 x 8 blue image named "Terminal".
struct TFakeWindowCapture : TInterfacedObjectADC, IPXNWindowCaptureService {
    quint64 GetFrontWindow() override { return Front; }
    QImage CaptureWindow(quint64, QString& AName) override
    {
        AName = QStringLiteral("Terminal");
        QImage img(12, 8, QImage::Format_ARGB32);
        img.fill(Qt::blue);
        return img;
    }
    quint64 Front = 0;
};

// The menu window: the operation events as "execute" and "complete <code>", its tag, and how
// often the history was focused.
class TFakeMenu : public QWidget, public IMenuForm {
public:
    QWidget* GetWidget() override { return this; }
    void OperationExecute(TOperation*) override { Events << QStringLiteral("execute"); }
    void OperationStateChange(TOperation*, const QString&, const QString&, int) override {}
    void OperationComplete(TOperation*, int AExitCode) override { Events << QStringLiteral("complete %1").arg(AExitCode); }
    int GetTag() override { return FTag; }
    void SetTag(int ATag) override { FTag = ATag; }
    void FocusHistory() override { ++Focused; }
    bool ClosedByThisClick() override { return std::exchange(JustClosed, false); }
    QStringList Events;
    int FTag = 0;
    int Focused = 0;
    bool JustClosed = false;
};

class TFakeDropZone : public QWidget, public IDropZoneForm {
public:
    QWidget* GetWidget() override { return this; }
    void SetProgressText(const QString& AText) override { Progress = AText; }
    void SetProgressVisible(bool AVisible) override { ProgressVisible = AVisible; }
    void ProgressToFront() override {}
    QString Progress;
    bool ProgressVisible = false;
};
