#pragma once
// TSaveImageOperation: what an image weighs in a given format. It saves its own copy of the
// image with the engine's SaveBitmap, keeps the extension and the size text, and deletes the file.

#include "Pixaroon.Utils.OperationThread.h"

#include <QImage>
#include <QString>

class TSaveImageOperation : public TOperation {
public:
    // The operation keeps a copy: the caller may change or drop its image at once.
    TSaveImageOperation(const QImage& ABitmap, int AFormat);

    // Final once OnComplete is raised.
    QString GetFileSize() const { return FFileSize; }
    QString GetExtension() const { return FExtension; }

protected:
    int DoExecute() override;

private:
    QImage FBitmap;
    QString FExtension;
    QString FFileSize;
    int FFormat;
};
