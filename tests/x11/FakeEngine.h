/*
 * Stands in for the real engine so that tests can trigger actions without capturing or uploading
 * anything. Each Publish method hands a text label to Call, which appends it to Calls and stamps
 * LastCallNs; tests compare Calls with the labels they expect, in order. The remaining methods do
 * nothing or give a fixed answer, and leave no trace in Calls.
 */
#pragma once
// An engine that records which action was asked for, and when.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"

#include <chrono>
#include <QStringList>

class TFakeEngine : public TInterfacedObjectADC, public IPixaroon {
public:
    explicit TFakeEngine(const TRef<IConfig>& AConfig) : FConfig(AConfig) {}
    QStringList Calls;
    // Nanoseconds on a clock that is not the time of day, so compare it only with other
    // steady_clock readings. It is 0 until the first call, and clearing Calls does not reset it.
    qint64 LastCallNs = 0; // steady clock of the last call

    TRef<IConfig> GetConfig() override { return FConfig; }
    QObject* GetStyleBook() override { return nullptr; }
    // Null, so code that needs a history must run on another engine.
    TRef<IUploadHistory> GetHistory() override { return nullptr; }
    QString SaveBitmap(const QImage&, int) override { return QString(); }
    void ExtractHistoryIcons() override {}
    void LoadConfig() override {}
    bool CheckLoggedIn(bool, QWidget*) override { return true; }
    void DownloadFFMpeg() override {}
    void PublishD3D() override { Call("PublishD3D"); }
    void PublishScreen() override { Call("PublishScreen"); }
    void PublishEmptyScreen() override { Call("PublishEmptyScreen"); }
    void PublishScreenImmediately() override { Call("PublishScreenImmediately"); }
    void PublishVideo() override { Call("PublishVideo"); }
    void PublishWindow() override { Call("PublishWindow"); }
    // The suffix tells this overload from the one without a window; the id itself is not recorded.
    void PublishWindow(quint64) override { Call("PublishWindow(w)"); }
    void PublishClipboard() override { Call("PublishClipboard"); }
    void PublishClipboardImmediately() override { Call("PublishClipboardImmediately"); }
    void PublishURL() override { Call("PublishURL"); }
    // An argument follows a colon: "x" gives "PublishURL:x", and an empty one still leaves
    // "PublishURL:".
    void PublishURL(const QString& A) override { Call("PublishURL:" + A); }
    void PublishText() override { Call("PublishText"); }
    void PublishImageFile() override { Call("PublishImageFile"); }
    void PublishImageFile(const QString& A) override { Call("PublishImageFile:" + A); }
    void PublishImageFromWeb(const QString& A) override { Call("PublishImageFromWeb:" + A); }
    void PublishFiles() override { Call("PublishFiles"); }
    void PublishFiles(const QString& A) override { Call("PublishFiles:" + A); }
    void UploadFiles(const TRef<IUploadFile>&) override {}
    void UploadFile(const TRef<IUploadFile>&) override {}
    void UploadImage(const TRef<IUploadFile>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, const TRef<IVideo>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, int) override {}
    void CheckUpdates(bool, bool) override {}
    void AnonymAlert(QWidget*) override {}
    QString GetTempFileName(const QString&, const QString&) override { return QString(); }

private:
    // Takes no lock, so calls must come from the thread that reads Calls.
    void Call(const QString& AName)
    {
        Calls << AName;
        LastCallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    TRef<IConfig> FConfig;
};
