#pragma once
// A save of one of the program's own files that failed (a full disk, a size limit) is logged
// and said on standard error where it happens; here the user is told as well, while a window of
// the program is open: once per file until that file is written again, and at most one notice
// a minute, so a full disk gives one box rather than a storm. With no window (start-up,
// shut-down) the log and the terminal suffice.

#include <QString>

// Any thread; the notice is shown on the main thread through the dialog service.
void ReportSaveFailure(const QString& AFileName, const QString& AReason);
// A later good save of AFileName lets its next failure be told again.
void ReportSaveSuccess(const QString& AFileName);

// While one lives on the calling thread, its failed saves are not told: the caller shows its
// own message (the editor's save) or nobody is left to read one (shut-down).
class TQuietSaveFailures {
public:
    TQuietSaveFailures();
    ~TQuietSaveFailures();
    TQuietSaveFailures(const TQuietSaveFailures&) = delete;
    TQuietSaveFailures& operator=(const TQuietSaveFailures&) = delete;
};

// A refusal of something the user asked for (a picture too large, a recording that cannot be
// read): logged, and said in a box while a window of the program is open. Any thread.
void ReportRefusal(const QString& AText);

// Least time between two notices.
inline constexpr int SaveFailureNoticeIntervalMs = 60000;
// Forgets what was told (tests).
void ResetSaveFailureNotices();
