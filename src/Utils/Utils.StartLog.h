#pragma once
// The steps that run before the log file exists (the instance folder, the session bus) keep
// their lines here until the start has made the log.

#include <QString>

// Written at once when the log exists; otherwise kept (a few at most) for GTLogKeptLines.
void GTLogOrKeep(const QString& AMessage);
// Writes the kept lines to the log, once it exists.
void GTLogKeptLines();
