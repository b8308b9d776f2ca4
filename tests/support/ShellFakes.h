/*
 * Lets a test run window code and then check what it asked for, by reading the public fields of
 * these fakes. Calls of interest append to a list or raise a counter; the others do nothing or
 * return a fixed answer. The fields have no lock, so calls and checks should not overlap on
 * different threads.
 */
#pragma once
// Recording fakes of the engine and the platform services the shell and publishing windows call.

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.Platform.h"
#include "Fakes.h"

#include <QStringList>

struct TRecordingAppService : TInterfacedObjectADC, IPXNAppService {
    QStringList Opened;
    int Shutdowns = 0;
    bool IsSingleInstance() override { return true; }
    void RegisterInstance() override {}
    void Shutdown() override { ++Shutdowns; }
    void Restart() override {}
    void OpenURL(const QString& AURL) override { Opened << AURL; }
    // Kept apart from Opened, so a test can tell a file opened through OpenOwnFile from an address
    // given to OpenURL.
    QStringList OwnFiles;
    void OpenOwnFile(const QString& APath) override { OwnFiles << APath; }
    void ToggleMenu() override {}
};

// Opened is a count here, not a list as in TRecordingAppService.
struct TRecordingScheme : TInterfacedObjectADC, IPXNOpenWithService {
    int Opened = 0;
    void RegisterHandlers() override {}
    void SocialSignInOpened() override { ++Opened; }
};

// The engine as the shell windows see it: every call is recorded by name.
struct TRecordingEngine : TInterfacedObjectADC, IPixaroon {
    // Holds names in call order, with the argument after a space where one is recorded. Methods
    // with an empty body leave no trace here, so a missing name does not prove that such a method
    // was not called.
    QStringList Calls;
    QList<TRef<IUploadFile>> Uploads;
    // Null until a test assigns it, and GetHistory then hands out that same object.
    TRef<IUploadHistory> History;
    // This is the shared PXNConfig rather than a fake, so settings changed through it outlast this
    // engine.
    TRef<IConfig> GetConfig() override { return PXNConfig.get(); }
    QObject* GetStyleBook() override { return nullptr; }
    TRef<IUploadHistory> GetHistory() override { return History; }
    QString SaveBitmap(const QImage&, int) override { return {}; }
    void ExtractHistoryIcons() override { Calls << "ExtractHistoryIcons"; }
    void LoadConfig() override {}
    // Code behind a sign-in check goes straight on.
    bool CheckLoggedIn(bool, QWidget*) override { return true; }
    void DownloadFFMpeg() override {}
    void PublishD3D() override {}
    void PublishScreen() override { Calls << "PublishScreen"; }
    void PublishEmptyScreen() override {}
    void PublishScreenImmediately() override {}
    void PublishVideo() override { Calls << "PublishVideo"; }
    void PublishWindow() override { Calls << "PublishWindow"; }
    // Unlike the overload without a handle, this one is not recorded.
    void PublishWindow(quint64) override {}
    void PublishClipboard() override { Calls << "PublishClipboard"; }
    void PublishClipboardImmediately() override {}
    void PublishURL() override {}
    void PublishURL(const QString&) override {}
    void PublishText() override {}
    void PublishImageFile() override {}
    void PublishImageFile(const QString&) override {}
    void PublishImageFromWeb(const QString& AURL) override { Calls << "PublishImageFromWeb " + AURL; }
    void PublishFiles() override { Calls << "PublishFiles"; }
    // For AFiles "a.png" the entry is "PublishFiles a.png", which sets it apart from the bare
    // "PublishFiles" of the other overload.
    void PublishFiles(const QString& AFiles) override { Calls << "PublishFiles " + AFiles; }
    // The file goes to Uploads and the name to Calls; UploadFile does the same, so only Calls
    // tells which of the two was used.
    void UploadFiles(const TRef<IUploadFile>& AFile) override { Uploads << AFile; Calls << "UploadFiles"; }
    void UploadFile(const TRef<IUploadFile>& AFile) override { Uploads << AFile; Calls << "UploadFile"; }
    void UploadImage(const TRef<IUploadFile>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, const TRef<IVideo>&) override {}
    void UploadVideo(const TRef<IUploadFile>&, int, int) override {}
    void CheckUpdates(bool AShowTip, bool ACheckTime) override
    {
        // The flags are written as numbers: true and false give "CheckUpdates 1 0".
        Calls << QStringLiteral("CheckUpdates %1 %2").arg(AShowTip).arg(ACheckTime);
    }
    void AnonymAlert(QWidget*) override {}
    QString GetTempFileName(const QString&, const QString&) override { return {}; }
};

