/*
 * Finds out how large an image becomes in a given format by letting the engine save it, reading
 * the file's extension and size text, and deleting it.
 */
#include "Pixaroon.Logic.Operations.h"

#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Utils.IOUtils.h"

#include <QFile>
#include <QFileInfo>

TSaveImageOperation::TSaveImageOperation(const QImage& ABitmap, int AFormat)
    : FBitmap(ABitmap.copy()), FFormat(AFormat)
{
}

int TSaveImageOperation::DoExecute()
{
    const TRef<IPixaroon> engine = PXNEngine.get();
    if (!engine)
        throw EInvalidOperation(QStringLiteral("The engine is not running"));
    const QString file = engine->SaveBitmap(FBitmap, FFormat);
    QString ext = QFileInfo(file).suffix().toUpper();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    FExtension = ext;
    FFileSize = TFileHelper::GetFileSizeStr(file);
    // Deleted last, since the size is read from the file on disk.
    QFile::remove(file);
    return 0;
}
