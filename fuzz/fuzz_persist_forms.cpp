// The JSON, INI and stream forms of the settings. The first byte picks the form; the stream
// form is read both from a buffer and from a sequential device.
#include "FuzzSupport.h"
#include "Pixaroon.Classes.Config.h"

#include <QBuffer>
#include <QFile>

namespace {

// A pipe-like device: no size, no seeking.
class TSequential : public QIODevice {
public:
    explicit TSequential(const QByteArray& AData) : FData(AData) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FData.size() - FPos + QIODevice::bytesAvailable(); }
protected:
    qint64 readData(char* AOut, qint64 AMax) override
    {
        const qint64 n = qMin(AMax, FData.size() - FPos);
        memcpy(AOut, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
private:
    QByteArray FData;
    qint64 FPos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize < 1)
        return 0;
    const QString home = FuzzHome();
    const QByteArray body = FuzzBytes(AData + 1, ASize - 1);
    TRef<TPixaroonConfig> cfg = Create<TPixaroonConfig>();
    switch (AData[0] % 4) {
    case 0:
        FuzzGuard([&] { TPersistObject::FromJSONString(cfg.get(), QString::fromUtf8(body)); });
        break;
    case 1: {
        const QString name = home + QStringLiteral("/fuzz.ini");
        QFile f(name);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(body);
            f.close();
            FuzzGuard([&] { TPersistObject::FromINIFile(cfg.get(), name); });
        }
        break;
    }
    case 2: {
        QByteArray copy = body;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        FuzzGuard([&] { TPersistObject::FromStream(cfg.get(), &buffer); });
        break;
    }
    default: {
        TSequential device(body);
        FuzzGuard([&] { TPersistObject::FromStream(cfg.get(), &device); });
        break;
    }
    }
    return 0;
}
