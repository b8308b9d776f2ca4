/*
 * Builds the ffmpeg command lines for a recording, finds the program to run and runs it.
 * FFMpegArgumentLists gives one argument list per run; RunFfmpeg takes one such list, waits for
 * the process while polling for cancellation, and answers its exit code, or -1 when it did not
 * start, was cancelled or crashed. Frames come either from numbered bitmap files or through a pipe
 * handed over as standard input.
 */
#include "Pixaroon.Utils.Video.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.OwnedFiles.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

namespace {

QMutex GProgramLock;
QString GProgramOverride;

// Three decimals with a point whatever the locale: 29.97 becomes "29.970".
QString RateText(double ARate) { return QString::number(ARate, 'f', 3); }

} // namespace

QString VideoFormatExt(int AFormat)
{
    switch (AFormat) {
    case vfMP4: return QStringLiteral("mp4");
    case vfMOV: return QStringLiteral("mov");
    case vfGIF: return QStringLiteral("gif");
    case vfMKV: return QStringLiteral("mkv");
    case vfFLV: return QStringLiteral("flv");
    default: throw ENotSupportedException(QStringLiteral("Format not supported"));
    }
}

std::vector<QStringList> FFMpegArgumentLists(const TEncodeParams& P)
{
    VideoFormatExt(P.Format); // an unknown format goes no further
    // ffmpeg reads the name as a pattern: a "%" of the folder must not count as one.
    QString folder = P.Folder;
    folder.replace(QLatin1Char('%'), QStringLiteral("%%"));
    const QString frames = folder + QStringLiteral("%010d.bmp");

    if (P.Format == vfGIF) {
        // Two runs in this order: the first makes the palette, the second draws the frames with
        // it. palette.png is a relative name, so both need the same working folder.
        return {
            {QStringLiteral("-v"), QStringLiteral("warning"), QStringLiteral("-f"), QStringLiteral("image2"),
             QStringLiteral("-i"), frames, QStringLiteral("-vf"), QStringLiteral("palettegen=stats_mode=diff"),
             QStringLiteral("-y"), QStringLiteral("palette.png"), P.FileName},
            {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-framerate"),
             QString::number(RoundHalfEven(P.Rate)), QStringLiteral("-i"), frames, QStringLiteral("-i"),
             QStringLiteral("palette.png"), QStringLiteral("-lavfi"), QStringLiteral("paletteuse=dither=floyd_steinberg"),
             P.FileName},
        };
    }

    // Placed before the input, "-r" sets the rate at which the frames are read.
    QStringList a{QStringLiteral("-y"), QStringLiteral("-r"), RateText(P.Rate)};
    if (P.Piped)
        a << QStringLiteral("-f") << QStringLiteral("bmp_pipe") << QStringLiteral("-i") << QStringLiteral("pipe:0");
    else
        a << QStringLiteral("-i") << frames;
    if (P.WithAudio) {
        // "-ss" stands before the sound's own "-i", so it skips into the sound and leaves the
        // frames alone.
        if (P.PosStart > 0)
            a << QStringLiteral("-ss") << QString::number(P.StartTime / 1000);
        // The folder goes in unescaped here, as this name is not a pattern. "-shortest" ends the
        // video with the shorter of picture and sound.
        a << QStringLiteral("-i") << P.Folder + QStringLiteral("audio.wav") << QStringLiteral("-c:a")
          << QStringLiteral("libmp3lame") << QStringLiteral("-shortest");
    }
    switch (P.Format) {
    case vfMP4:
    case vfMOV:
        a << QStringLiteral("-f") << (P.Format == vfMP4 ? QStringLiteral("mp4") : QStringLiteral("mov"))
          << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-profile") << QStringLiteral("high")
          << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
        break;
    case vfMKV:
        // A "-qp" of 0 is the lossless mode of libx264.
        a << QStringLiteral("-f") << QStringLiteral("matroska") << QStringLiteral("-c:v") << QStringLiteral("libx264")
          << QStringLiteral("-preset") << QStringLiteral("veryslow") << QStringLiteral("-qp") << QStringLiteral("0");
        break;
    case vfFLV:
        a << QStringLiteral("-c:v") << QStringLiteral("flv") << QStringLiteral("-b:v") << QStringLiteral("1800k")
          << QStringLiteral("-g") << QStringLiteral("20");
        break;
    }
    // ffmpeg applies options to the file name that follows them, so the output comes last.
    a << P.FileName;
    return {a};
}

void SetFFMpegProgram(const QString& AProgram)
{
    QMutexLocker g(&GProgramLock);
    GProgramOverride = AProgram;
}

QString FFMpegProgram()
{
    {
        QMutexLocker g(&GProgramLock);
        // An empty override counts as none, so setting an empty text returns to the search.
        if (!GProgramOverride.isEmpty())
            return GProgramOverride;
    }
    if (TRef<IConfig> config = PXNConfig.get()) {
        // A copy in the program's data folder wins over the one on the PATH.
        const QString own = IncludeTrailingChar(config->GetPathAppData(), QString()) + QStringLiteral("ffmpeg");
        const QFileInfo fi(own);
        if (fi.isFile() && fi.isExecutable())
            return own;
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

int RunFfmpeg(const QString& AProgram, const QStringList& AArgs, const QString& AWorkFolder,
              const std::function<bool()>& ACancelled, int AStdin)
{
    // Ours closes as soon as the encoder has its copy: the writer must see the pipe break
    // when the encoder goes.
    TUniqueFd in(AStdin);
    // FFMpegProgram gives an empty text when it finds nothing. The descriptor is already owned by
    // now, so it is closed on this way out too.
    if (AProgram.isEmpty())
        return -1;
    QProcess p;
    p.setProgram(AProgram);
    p.setArguments(AArgs);
    p.setWorkingDirectory(AWorkFolder);
    // Without a pipe the encoder must not read the terminal's input; with one, the modifier below
    // replaces this.
    p.setStandardInputFile(QProcess::nullDevice());
    // Runs in the child after QProcess has set its standard channels up. The encoder leads a
    // process group of its own, so that whatever it starts (a wrapper's real encoder, a helper
    // that inherits the frame pipe) ends with it.
    const int fd = in.Get();
    // This runs between fork and exec, where only plain system calls are allowed, so it captures
    // just the number.
    p.setChildProcessModifier([fd] {
        ::setpgid(0, 0);
        if (fd >= 0)
            ::dup2(fd, STDIN_FILENO);
    });
    const QString log = IncludeTrailingChar(AWorkFolder, QString()) + QStringLiteral("ffmpeg.log");
    // Append keeps the output of an earlier run, such as the palette run of a GIF.
    p.setStandardOutputFile(log, QIODevice::Append);
    p.setStandardErrorFile(log, QIODevice::Append);
    p.start();
    const bool started = p.waitForStarted(30000);
    in.Reset();
    if (!started)
        return -1;
    // Taken now because QProcess forgets the number once the process ends. The child leads its
    // group, so this is the group's number too.
    const pid_t group = pid_t(p.processId());
    const auto killGroup = [group] {
        // A negative number addresses the whole group; 0 would hit the program's own group, hence
        // the test.
        if (group > 0)
            ::kill(-group, SIGKILL);
    };
    while (!p.waitForFinished(50)) {
        // waitForFinished also answers false for a process that has already ended, and without
        // this test the loop would not stop.
        if (p.state() == QProcess::NotRunning)
            break;
        if (ACancelled && ACancelled()) {
            killGroup();
            // Gives the killed process up to five seconds to be collected.
            p.waitForFinished(5000);
            return -1;
        }
    }
    // Nothing the encoder started outlives it.
    killGroup();
    if (p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}
