// Loading and saving a full upload history (1000 records) against pugixml alone parsing and
// writing the same file, side by side in one run; then loading histories of 1 000, 10 000 and
// 100 000 records against pugixml parsing the same files, with the general XML reader (which
// reads any history file the direct reader leaves to it) beside them.
// Run by hand: ./pxn_bench_history [runs] [--load] (--load: the loads of growing histories alone)
//
// The program's save is durable (temporary file, fsync, rename). The comparison is made twice:
// with pugixml given the same durable write, and with neither side syncing (our XML text
// written plainly), so the cost of the engine shows apart from the disk's.
// ./pxn_bench_history --dump DIR writes the history and settings files the program makes from
// fixed data, to compare the bytes before and after a change to the engine.

#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Classes.Config.h"
#include "Utils.SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <pugixml.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct TStringWriter : pugi::xml_writer {
    QByteArray Data;
    void write(const void* AData, size_t ASize) override { Data.append(static_cast<const char*>(AData), qsizetype(ASize)); }
};

void WriteDurable(const QString& AFileName, const QByteArray& AData)
{
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(AData) != AData.size() || !f.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(AFileName));
        std::exit(1);
    }
}

void WritePlain(const QString& AFileName, const QByteArray& AData)
{
    QFile f(AFileName);
    // A new file each time: rewriting one in place makes the file system flush it on close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(AData) != AData.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(AFileName));
        std::exit(1);
    }
}

// A history of ACount records with fixed data (so dumps compare), a few records with non-ASCII
// names.
void FillHistory(TUploadHistory* AHistory, int ACount = TUploadHistory::MaxRecords)
{
    const TDateTime base = EncodeDateTime(2024, 5, 1, 9, 5, 47);
    for (int i = 0; i < ACount; ++i) {
        const QString name = i % 10 == 0 ? QStringLiteral("Снимок экрана %1 — «копия».png").arg(i)
                                         : QStringLiteral("Screenshot %1.png").arg(i);
        AHistory->TInterfacedObjectList<TUploadHistoryRec>::Add(CreateObject<TUploadHistoryRec>(
            base - i * 0.37, QStringLiteral("https://upload.example/f/%1").arg(i),
            QStringLiteral("<a href=\"https://upload.example/f/%1\">%1 & co</a>").arg(i),
            QStringLiteral("[url]https://upload.example/f/%1[/url]").arg(i), QStringLiteral("blog %1").arg(i),
            QStringLiteral("https://upload.example/f/%1").arg(i), QStringLiteral("[[%1]]").arg(i),
            QStringLiteral("{0F8E3C4A-1B2C-4D5E-8F90-A1B2C3D4E5F6}.png"),
            QStringLiteral("https://upload.example/qr/%1").arg(i), name, qint64(1000 + i) * (i % 7 == 0 ? -1 : 1)));
    }
}

// Gathers the small free chunks the last side left (glibc does it on any mallopt call), so
// that the next side's first large allocation does not pay for them; the memory stays with the
// process.
void TidyHeap() { mallopt(M_MXFAST, 64 * int(sizeof(size_t)) / 4); }

// Loads of growing histories into AFileName, against pugixml and the XML reader: each side in
// turn on the same file (in the page cache).
int GrowingLoads(const QString& AFileName, int ARuns)
{
    // Buffers up to 32 MiB come from the heap and freed memory stays with the process: the
    // allocator's moving threshold would otherwise have one run map fresh pages for the file and
    // the next reuse old ones, and a page fault costs microseconds on a virtual machine. Both
    // sides run under the same settings; the 60 MiB files are mapped afresh on both.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    std::printf("history load against pugixml parsing the same file, median (ms); target ours/p <= 1.5\n");
    std::printf("  %8s %8s %9s %9s %9s %7s %7s\n", "records", "MiB", "pugixml", "ours", "XML rdr", "ours/p", "rdr/p");
    for (const int count : {1000, 10000, 100000}) {
        {
            TRef<TUploadHistory> h = Create<TUploadHistory>();
            h->Load(); // the file name
            h->Clear();
            FillHistory(h.get(), count);
            h->Save();
        }
        const QByteArray name8 = QFile::encodeName(AFileName);
        {
            // The program's own file is read directly, not left to the XML reader.
            QFile f(AFileName);
            const QByteArray data = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            std::vector<TUploadHistoryRec*> records;
            if (!ReadHistoryRecords(data.constData(), data.size(), records)) {
                std::fprintf(stderr, "the direct reader declines the program's own file\n");
                return 1;
            }
            for (TUploadHistoryRec* r : records)
                TObject::Free(r);
        }
        const int n = std::max(7, ARuns * 1000 / count);
        std::vector<double> pugi, ours, reader;
        for (int r = 0; r < n; ++r) {
            QElapsedTimer t;
            TidyHeap();
            {
                pugi::xml_document doc;
                t.start();
                const bool ok = doc.load_file(name8.constData());
                pugi.push_back(t.nsecsElapsed() / 1e6);
                if (!ok)
                    return 1;
            }
            TidyHeap();
            {
                TRef<TUploadHistory> h = Create<TUploadHistory>();
                t.start();
                h->Load();
                ours.push_back(t.nsecsElapsed() / 1e6);
                if (h->Count() != count) {
                    std::fprintf(stderr, "unexpected count %d of %d\n", h->Count(), count);
                    return 1;
                }
            }
            TidyHeap();
            {
                TRef<TUploadHistory> h = Create<TUploadHistory>();
                t.start();
                TPersistObject::FromXMLFile(h.get(), AFileName);
                reader.push_back(t.nsecsElapsed() / 1e6);
                if (h->Count() != count)
                    return 1;
            }
        }
        const double p = Median(pugi), o = Median(ours), x = Median(reader);
        std::printf("  %8d %8.1f %9.2f %9.2f %9.2f %7.2f %7.2f\n", count, QFileInfo(AFileName).size() / 1048576.0, p,
                    o, x, o / p, x / p);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QString dumpDir;
    int runs = 31;
    bool loadsOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--dump" && i + 1 < argc)
            dumpDir = QString::fromLocal8Bit(argv[++i]);
        else if (QByteArray(argv[i]) == "--load")
            loadsOnly = true;
        else if (std::atoi(argv[i]) > 0)
            runs = std::atoi(argv[i]);
    }

    // A full history, written by the program itself.
    QString fileName;
    {
        TRef<TUploadHistory> h = Create<TUploadHistory>();
        h->Load();
        fileName = h->GetFileName();
        FillHistory(h.get());
        h->Save();
    }
    if (!dumpDir.isEmpty()) {
        QDir().mkpath(dumpDir);
        TRef<TPixaroonConfig> c = Create<TPixaroonConfig>();
        c->Load();
        c->Save();
        QFile::remove(dumpDir + QStringLiteral("/UploadHistory.xml"));
        QFile::remove(dumpDir + QStringLiteral("/Pixaroon.cfg"));
        if (!QFile::copy(fileName, dumpDir + QStringLiteral("/UploadHistory.xml")) ||
            !QFile::copy(c->GetFileName(), dumpDir + QStringLiteral("/Pixaroon.cfg")))
            return 1;
        // The file read back and written again gives the same bytes.
        TRef<TUploadHistory> h = Create<TUploadHistory>();
        h->Load();
        QFile::remove(dumpDir + QStringLiteral("/UploadHistory-again.xml"));
        QFile::copy(fileName, dumpDir + QStringLiteral("/UploadHistory-again.xml"));
        h->Save();
        QFile f(fileName), g(dumpDir + QStringLiteral("/UploadHistory.xml"));
        if (!f.open(QIODevice::ReadOnly) || !g.open(QIODevice::ReadOnly) || f.readAll() != g.readAll()) {
            std::fprintf(stderr, "the history read back saves different bytes\n");
            return 1;
        }
        std::printf("dumped to %s\n", qPrintable(dumpDir));
        return 0;
    }

    if (loadsOnly)
        return GrowingLoads(fileName, runs);

    const QString pugiOut = home.path() + QStringLiteral("/pugi.xml");
    const QString ourPlainOut = home.path() + QStringLiteral("/plain.xml");
    const QByteArray pugiOut8 = QFile::encodeName(pugiOut);
    std::vector<double> pugiLoad, pugiSavePlain, pugiSaveDurable, ourLoad, ourSave, ourSavePlain, ourXML;
    std::vector<double> ourBuild, ourText, ourRead;
    // Before each timed write, the dirty pages of earlier writes go to disk (untimed), so that
    // neither side's sync pays for the other's writes.
    const QString durableOut = home.path() + QStringLiteral("/pugi-durable.xml");
    WriteDurable(durableOut, QByteArray("<x/>"));
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        {
            pugi::xml_document doc;
            t.start();
            doc.load_file(QFile::encodeName(fileName).constData());
            pugiLoad.push_back(t.nsecsElapsed() / 1e6);
            QFile::remove(pugiOut);
            ::sync();
            t.start();
            doc.save_file(pugiOut8.constData(), "  ", pugi::format_default, pugi::encoding_utf8);
            pugiSavePlain.push_back(t.nsecsElapsed() / 1e6);
            ::sync();
            t.start();
            TStringWriter w;
            doc.save(w, "  ", pugi::format_default, pugi::encoding_utf8);
            WriteDurable(durableOut, w.Data);
            pugiSaveDurable.push_back(t.nsecsElapsed() / 1e6);
        }

        TRef<TUploadHistory> h = Create<TUploadHistory>();
        t.start();
        h->Load();
        ourLoad.push_back(t.nsecsElapsed() / 1e6);
        if (h->Count() != TUploadHistory::MaxRecords) {
            std::fprintf(stderr, "unexpected count %d\n", h->Count());
            return 1;
        }
        ::sync();
        t.start();
        h->Save();
        ourSave.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        const QByteArray bytes = TPersistObject::ToXMLBytes(h.get());
        ourXML.push_back(t.nsecsElapsed() / 1e6);
        QFile::remove(ourPlainOut);
        ::sync();
        t.start();
        WritePlain(ourPlainOut, TPersistObject::ToXMLBytes(h.get()));
        ourSavePlain.push_back(t.nsecsElapsed() / 1e6);

        // Where the time goes: the engine's part apart from pugixml's own parse and write.
        {
            pugi::xml_document doc;
            t.start();
            TPersistObject::ToXMLDoc(h.get(), doc);
            ourBuild.push_back(t.nsecsElapsed() / 1e6);
            TStringWriter w;
            t.start();
            doc.save(w, "  ", pugi::format_indent, pugi::encoding_utf8);
            ourText.push_back(t.nsecsElapsed() / 1e6);
            TRef<TUploadHistory> h2 = Create<TUploadHistory>();
            t.start();
            TPersistObject::FromXMLDoc(h2.get(), &doc);
            ourRead.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    const double pl = Median(pugiLoad), psp = Median(pugiSavePlain), psd = Median(pugiSaveDurable);
    const double ol = Median(ourLoad), os = Median(ourSave), osp = Median(ourSavePlain);
    std::printf("history of %d records, median of %d runs (ms)\n", TUploadHistory::MaxRecords, runs);
    std::printf("  durable write (temporary file, fsync, rename) on both sides:\n");
    std::printf("    pugixml alone: parse %.2f  write %.2f  total %.2f\n", pl, psd, pl + psd);
    std::printf("    history:       load  %.2f  save  %.2f  total %.2f\n", ol, os, ol + os);
    std::printf("    ratio (history / pugixml): %.2f\n", (ol + os) / (pl + psd));
    std::printf("  plain write (no sync) on both sides:\n");
    std::printf("    pugixml alone: parse %.2f  write %.2f  total %.2f\n", pl, psp, pl + psp);
    std::printf("    history:       load  %.2f  save  %.2f  total %.2f\n", ol, osp, ol + osp);
    std::printf("    ratio (history / pugixml): %.2f\n", (ol + osp) / (pl + psp));
    std::printf("  our XML text alone (no file): %.2f\n", Median(ourXML));
    std::printf("  engine alone: objects to document %.2f, document to objects %.2f (pugixml writes the "
                "document in %.2f)\n", Median(ourBuild), Median(ourRead), Median(ourText));

    // A settings save, as done on every change.
    {
        TRef<TPixaroonConfig> c = Create<TPixaroonConfig>();
        c->Load();
        std::vector<double> saves, texts;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            c->Save();
            saves.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            const QByteArray bytes = TPersistObject::ToXMLBytes(c.get());
            texts.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("settings save: median %.2f ms (of it the XML text %.3f ms)\n", Median(saves), Median(texts));
    }

    return GrowingLoads(fileName, runs);
}
