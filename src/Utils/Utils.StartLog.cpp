/*
 * Passes messages to the log when a logger exists, and otherwise keeps them under a mutex until
 * they are flushed in order.
 */
#include "Utils.StartLog.h"

#include "Utils.Logger.h"

#include <QStringList>

#include <mutex>

namespace {

std::mutex GKeptLock;
QStringList GKeptLines;

} // namespace

void GTLogOrKeep(const QString& AMessage)
{
    if (GLogger.get()) {
        GTLog(AMessage);
        return;
    }
    std::lock_guard<std::mutex> g(GKeptLock);
    // Once sixteen lines are kept, later ones are dropped.
    if (GKeptLines.size() < 16)
        GKeptLines << AMessage;
}

void GTLogKeptLines()
{
    QStringList lines;
    {
        std::lock_guard<std::mutex> g(GKeptLock);
        lines.swap(GKeptLines);
    }
    for (const QString& line : lines)
        GTLog(line);
}
