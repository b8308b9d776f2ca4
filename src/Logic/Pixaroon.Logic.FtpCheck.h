#pragma once
// The connection check of a user's FTP server: log in, then enter the folder, over the same
// transfer path the FTP uploads take. Blocking; run it on a worker.

#include "Pixaroon.Logic.Transport.h"

#include <atomic>

struct TFtpCheckResult {
    enum TCode { Ok, ConnectFailed, FolderFailed } Code = Ok;
    // The transfer's error text (empty on success).
    QString Message;
};

// Connects with AConnectTimeoutMs for the connection and greeting and gives up once
// AOverallTimeoutMs passed in all; ACancel (may be nullptr) stops it early.
TFtpCheckResult CheckFtpServer(const TFtpSettings& ASettings, int AConnectTimeoutMs, int AOverallTimeoutMs,
                               const std::atomic<bool>* ACancel = nullptr);

// Why a host or folder typed for an FTP server cannot be used, or the empty text. A host may
// carry ":port" but no blanks, control characters, "/" or "@"; a folder no control characters.
QString FtpHostProblem(const QString& AHost);
QString FtpFolderProblem(const QString& AFolder);
