#pragma once
// The download of a new version's package: https only, streamed to "<name>.part" beside the
// target and renamed once the announced size arrived whole. The package is only saved: nothing
// here runs, opens or unpacks it.

#include "Pixaroon.Logic.WebOperations.h"

#include <memory>
#include <mutex>

// The name the package is saved under: the URL's last path segment without query or fragment,
// percent-decoded; "update.bin" when that is empty, "." or "..", too long, or holds a separator
// or a control character.
QString UpdatePackageName(const QString& AURL);

// A path in AFolder named AName that neither a file nor its ".part" holds yet: "a.zip",
// "a (2).zip", "a (3).zip", ...
QString FreeDownloadPath(const QString& AFolder, const QString& AName);

// Lets whoever queued an operation cancel it while it exists. The worker frees the operation
// after running it; the operation leaves the handle first, under its lock, so a cancel never
// meets a freed operation.
class TOperationHandle {
public:
    // Cancels the operation when it still exists; true when it did.
    bool Cancel();
private:
    friend class TDownloadUpdateOperation;
    std::mutex FLock;
    TOperation* FOperation = nullptr;
    bool FCancelRequested = false;
};

class TDownloadUpdateOperation : public TDownloadOperationBase {
public:
    // AFolder: where the package lands (made when missing). ASize: the announced size in bytes;
    // the answer must have exactly this size (0 or less: any size up to the download cap).
    TDownloadUpdateOperation(const QString& AURL, const QString& AFolder, qint64 ASize);
    ~TDownloadUpdateOperation() override;

    std::shared_ptr<TOperationHandle> Handle() const { return FHandle; }
    // After a successful run GetPath is the saved package.
    // After a failed run: why (also in GetInfo).
    QString GetError();

protected:
    int DoExecute() override;

private:
    int Fail(const QString& AText);
    QString FFolder;
    QString FError;
    std::shared_ptr<TOperationHandle> FHandle = std::make_shared<TOperationHandle>();
};
