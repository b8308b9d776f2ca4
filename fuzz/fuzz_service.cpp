// The service's answers: the upload answer, the sign-in answer, the version and the banner
// data. The first byte picks the answer.
#include "FuzzSupport.h"
#include "Pixaroon.Classes.Promo.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Logic.WebOperations.h"

// Feeds fuzzer bytes to the XML reader as one of four answer objects. The first byte modulo 4
// picks the object, so 6 goes to the version just as 2 does, and the rest is the XML body; a
// one-byte input gives an empty body, and an empty input is skipped. The version and the banner
// data also have one getter called on the parsed result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize < 1)
        return 0;
    const QByteArray body = FuzzBytes(AData + 1, ASize - 1);
    switch (AData[0] % 4) {
    case 0: {
        TRef<TUploadResponse> r = Create<TUploadResponse>();
        FuzzGuard([&] { TPersistObject::FromXMLBytes(r.get(), body); });
        break;
    }
    case 1: {
        TRef<TLoginSocialOperation::TLoginSocialResponse> r = Create<TLoginSocialOperation::TLoginSocialResponse>();
        FuzzGuard([&] { TPersistObject::FromXMLBytes(r.get(), body); });
        break;
    }
    case 2: {
        TRef<TCheckUpdateOperation::TVersion> r = Create<TCheckUpdateOperation::TVersion>();
        FuzzGuard([&] { TPersistObject::FromXMLBytes(r.get(), body); r->GetSizeStr(); });
        break;
    }
    default: {
        TRef<TPromoData> r = Create<TPromoData>();
        FuzzGuard([&] {
            TPersistObject::FromXMLBytes(r.get(), body);
            r->GetURLAt(10, 10);
        });
        break;
    }
    }
    return 0;
}
