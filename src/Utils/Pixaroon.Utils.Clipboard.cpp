/*
 * Gives callers on any thread access to clipboard text and images. The text calls and the image
 * check go through OnMainThread, while image transfers are left to TBitmapFHelper.
 */
#include "Pixaroon.Utils.Clipboard.h"

#include "Classes.Base.h"
#include "Pixaroon.Utils.Graphics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The clipboard belongs to the main thread; without a GUI application there is none.
template <class F>
void OnMainThread(F AProc)
{
    if (!TMainThread::IsMainThread()) {
        // The repeated call passes the thread test and reaches the checks below. Capturing by
        // reference relies on Sync returning only after the call has run.
        TMainThread::Sync([&] { OnMainThread(AProc); });
        return;
    }
    // A missing application object also ends here, as casting null gives null. AProc is then
    // skipped without an error.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* cb = QGuiApplication::clipboard())
        AProc(cb);
}

class TClipboardService : public TInterfacedObjectADC, public IPXNClipboardService {
public:
    TClipboardService() : TInterfacedObjectADC(true) {}
    bool HasImage() override
    {
        // Remains the answer when OnMainThread skips the lambda.
        bool has = false;
        OnMainThread([&](QClipboard* cb) {
            const QMimeData* data = cb->mimeData();
            has = data && data->hasImage();
        });
        return has;
    }
    QImage GetImage() override
    {
        QImage image;
        TBitmapFHelper::LoadFromClipboard(image);
        return image;
    }
    QString GetText() override
    {
        QString text;
        OnMainThread([&](QClipboard* cb) { text = cb->text(); });
        return text;
    }
    void SetText(const QString& AText) override
    {
        OnMainThread([&](QClipboard* cb) { cb->setText(AText); });
    }
    void SetImage(const QImage& AImage) override { TBitmapFHelper::SaveToClipboard(AImage); }
};

} // namespace

TRef<IPXNClipboardService> CreateClipboardService()
{
    return TRef<IPXNClipboardService>(CreateObject<TClipboardService>());
}
