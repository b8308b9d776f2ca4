// The upload history file (XML): the general reader, and the direct reader of the program's own
// form, which must either leave a text to the general reader or read exactly what it reads.
#include "FuzzSupport.h"
#include "Pixaroon.Classes.UploadHistory.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzHome();
    const QByteArray bytes = FuzzBytes(AData, ASize);
    TRef<TUploadHistory> history = Create<TUploadHistory>();
    bool general = false;
    FuzzGuard([&] {
        TPersistObject::FromXMLBytes(history.get(), bytes);
        general = true;
    });
    std::vector<TUploadHistoryRec*> direct;
    if (!ReadHistoryRecords(bytes.constData(), bytes.size(), direct))
        return 0;
    bool same = general && history->Count() == int(direct.size());
    for (int i = 0; same && i < history->Count(); ++i) {
        TUploadHistoryRec* d = direct[size_t(i)];
        TRef<IUploadHistoryRec> g = history->GetItem(i);
        same = d->GetURL() == g->GetURL() && d->GetCodeHTML() == g->GetCodeHTML() &&
               d->GetCodeForum() == g->GetCodeForum() && d->GetCodeIM() == g->GetCodeIM() &&
               d->GetCodeWiki() == g->GetCodeWiki() && d->GetCodeBlog() == g->GetCodeBlog() &&
               d->GetDateTime() == g->GetDateTime() && d->GetThumb() == g->GetThumb() &&
               d->GetQRCode() == g->GetQRCode() && d->GetOrigName() == g->GetOrigName() && d->GetSize() == g->GetSize();
    }
    for (TUploadHistoryRec* r : direct)
        TObject::Free(r);
    if (!same) {
        std::fprintf(stderr, "the direct reader differs from the XML reader\n");
        std::abort();
    }
    return 0;
}
