// The single-instance socket's messages, as the running copy receives them from a later start.
#include "FuzzSupport.h"
#include "Pixaroon.Utils.InstanceMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray bytes = FuzzBytes(AData, ASize);
    QStringList args;
    if (DecodeInstanceMessage(bytes, args) != TInstanceMessageState::Complete || args.isEmpty())
        return 0;
    // What was read is sent the same way again, whole or cut at any read boundary.
    const QByteArray frame = EncodeInstanceMessage(args);
    QStringList again;
    if (frame.isEmpty() || DecodeInstanceMessage(frame, again) != TInstanceMessageState::Complete || again != args)
        abort();
    if (DecodeInstanceMessage(frame.left(frame.size() / 2), again) != TInstanceMessageState::Incomplete)
        abort();
    return 0;
}
