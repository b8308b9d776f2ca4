// Loading and saving a full upload history (1000 records) against pugixml alone parsing and
// writing the same file, side by side in one run. Run by hand: ./pxn_bench_history

#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Classes.Config.h"
#include "Utils.SysUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    const int runs = 15;

    // A full history, written by the program itself.
    QString fileName;
    {
        TRef<TUploadHistory> h = Create<TUploadHistory>();
        h->Load();
        fileName = h->GetFileName();
        for (int i = 0; i < TUploadHistory::MaxRecords; ++i)
            h->TInterfacedObjectList<TUploadHistoryRec>::Add(CreateObject<TUploadHistoryRec>(
                Now() - i, QStringLiteral("https://upload.example/f/%1").arg(i), QStringLiteral("<a href=\"x\">%1</a>").arg(i),
                QStringLiteral("[url]https://upload.example/f/%1[/url]").arg(i), QStringLiteral("blog %1").arg(i),
                QStringLiteral("https://upload.example/f/%1").arg(i), QStringLiteral("[[%1]]").arg(i),
                QStringLiteral("{0F8E3C4A-1B2C-4D5E-8F90-A1B2C3D4E5F6}.png"), QStringLiteral("https://upload.example/qr/%1").arg(i),
                QStringLiteral("Screenshot %1.png").arg(i), qint64(1000 + i)));
        h->Save();
    }
    const QByteArray pugiOut = QFile::encodeName(home.path() + QStringLiteral("/pugi.xml"));

    std::vector<double> pugiLoad, pugiSave, ourLoad, ourSave, ourXML;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        pugi::xml_document doc;
        t.start();
        doc.load_file(QFile::encodeName(fileName).constData());
        pugiLoad.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        doc.save_file(pugiOut.constData(), "  ", pugi::format_default, pugi::encoding_utf8);
        pugiSave.push_back(t.nsecsElapsed() / 1e6);

        TRef<TUploadHistory> h = Create<TUploadHistory>();
        t.start();
        h->Load();
        ourLoad.push_back(t.nsecsElapsed() / 1e6);
        if (h->Count() != TUploadHistory::MaxRecords) {
            std::fprintf(stderr, "unexpected count %d\n", h->Count());
            return 1;
        }
        t.start();
        h->Save();
        ourSave.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        const QByteArray bytes = TPersistObject::ToXMLBytes(h.get());
        ourXML.push_back(t.nsecsElapsed() / 1e6);
    }
    const double pl = Median(pugiLoad), ps = Median(pugiSave), ol = Median(ourLoad), os = Median(ourSave);
    std::printf("history of %d records, median of %d runs (ms)\n", TUploadHistory::MaxRecords, runs);
    std::printf("  pugixml alone: parse %.2f  write %.2f  total %.2f\n", pl, ps, pl + ps);
    std::printf("  history:       load  %.2f  save  %.2f  total %.2f\n", ol, os, ol + os);
    std::printf("  ratio (history / pugixml): %.2f\n", (ol + os) / (pl + ps));
    std::printf("  of the save, the XML text alone: %.2f (the rest is the atomic, synced write)\n", Median(ourXML));

    // A settings save, as done on every change.
    {
        TRef<TPixaroonConfig> c = Create<TPixaroonConfig>();
        c->Load();
        std::vector<double> saves;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            c->Save();
            saves.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("settings save: median %.2f ms\n", Median(saves));
    }
    return 0;
}
