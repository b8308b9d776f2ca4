#pragma once
// A client that stores one local file on the user's Yandex Disk through the disk's REST
// interface. Nothing in the program calls it yet.

#include "Classes.Base.h"
#include "Pixaroon.Utils.OperationThread.h"

#include <QString>

class TYandexAPI : public TInterfacedObjectADC {
public:
    // Uploads APath into the disk folder "Pixaroon", replacing a file of that name. Every
    // outcome goes to the log; network and answer failures raise.
    static void PutFile(const QString& APath);
    // The disk service's authorisation address for this program (response type token).
    static QString AuthorizeURL();
};

class TYandexOperation : public TOperation {
protected:
    int DoExecute() override { return 0; }
};
