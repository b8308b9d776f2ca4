/*
 * Decides whether a failed save is shown to the user, and shows it later on the main thread. A
 * failure may come from any thread; it is stamped with the current generation and queued, and the
 * tests for an open window, repeats and the interval run when the queued call does. Reports,
 * successes and resets share one state under a mutex.
 */
#include "Pixaroon.Utils.SaveFailures.h"

#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Dialogs.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QWidget>

#include <mutex>

namespace {

// A count, not a flag, so that TQuietSaveFailures objects may nest. Each must be destroyed on the
// thread that made it.
thread_local int GQuiet = 0;

struct TNoticeState {
    std::mutex Mutex;
    QSet<QString> Told;
    QElapsedTimer LastNotice;
    // A reset forgets the notices still on their way as well.
    quint64 Generation = 0;
};

TNoticeState& State()
{
    static TNoticeState s;
    return s;
}

bool AWindowIsOpen()
{
    // Without a QApplication, as in a console run or after shutdown, there are no widgets to ask
    // for.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows)
        if (w->isVisible() && !(w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup))
            return true;
    return false;
}

void TellOnMainThread(const QString& AFileName, const QString& AReason, quint64 AGeneration)
{
    // Leaves before the file is marked as told, so a failure that nobody could see can still be
    // shown next time.
    if (!AWindowIsOpen())
        return;
    {
        TNoticeState& s = State();
        std::lock_guard<std::mutex> g(s.Mutex);
        if (AGeneration != s.Generation || s.Told.contains(AFileName))
            return;
        // The interval spans all files. A notice dropped here is not marked either, so another
        // failure of the same file may be shown later.
        if (s.LastNotice.isValid() && s.LastNotice.elapsed() < SaveFailureNoticeIntervalMs)
            return;
        s.Told.insert(AFileName);
        s.LastNotice.start();
    }
    // The lock has been released by now, so threads that report saves do not wait for the dialog.
    QString text = LocalizeFmt(txtCantSaveFile, {AReason});
    if (!text.contains(AReason)) // no language loaded (yet)
        text = QStringLiteral("A file could not be saved; its previous copy is kept.\n") + AReason;
    if (IPXNDialogService* d = GetDialogService())
        d->ShowError(text);
}

} // namespace

void ReportSaveFailure(const QString& AFileName, const QString& AReason)
{
    // The quiet count must be read here, on the saving thread; the main thread has its own.
    if (GQuiet > 0 || !QCoreApplication::instance())
        return;
    quint64 generation;
    {
        TNoticeState& s = State();
        std::lock_guard<std::mutex> g(s.Mutex);
        generation = s.Generation;
    }
    // Always later: the saver may hold its own locks now.
    TMainThread::ForceQueue([AFileName, AReason, generation] { TellOnMainThread(AFileName, AReason, generation); });
}

void ReportSaveSuccess(const QString& AFileName)
{
    TNoticeState& s = State();
    std::lock_guard<std::mutex> g(s.Mutex);
    // Forgets that the file was told, so its next failure counts as new.
    s.Told.remove(AFileName);
}

// Unlike a save failure, a refusal is tied to no file: neither the quiet count, the interval nor
// earlier notices hold it back.
void ReportRefusal(const QString& AText)
{
    GTLog(QStringLiteral("Refused: %s"), {AText});
    if (!QCoreApplication::instance())
        return;
    TMainThread::ForceQueue([AText] {
        if (!AWindowIsOpen())
            return;
        if (IPXNDialogService* d = GetDialogService())
            d->ShowError(AText);
    });
}

TQuietSaveFailures::TQuietSaveFailures() { ++GQuiet; }
TQuietSaveFailures::~TQuietSaveFailures() { --GQuiet; }

void ResetSaveFailureNotices()
{
    TNoticeState& s = State();
    std::lock_guard<std::mutex> g(s.Mutex);
    s.Told.clear();
    // An invalid timer passes the interval test, so the first failure after a reset is not held
    // back by an earlier notice.
    s.LastNotice.invalidate();
    ++s.Generation;
}
