#pragma once
// Recorded videos made by the tests: frames whose pictures are written as real frame records,
// a stand-in encoder that records its arguments, and ffprobe queries.

#include "Pixaroon.Utils.Video.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <vector>

inline QByteArray PngBytes(const QImage& AImage)
{
    QByteArray b;
    QBuffer buf(&b);
    buf.open(QIODevice::WriteOnly);
    AImage.save(&buf, "PNG", 80);
    return b;
}

// A solid picture whose colour tells the frame (red channel = index).
inline QImage FramePicture(int AIndex, int AWidth, int AHeight)
{
    QImage img(AWidth, AHeight, QImage::Format_RGB32);
    img.fill(QColor(AIndex % 256, 40, 200));
    return img;
}

// A video of ACount frames AStepMs apart whose records lie in one data file of AFolder.
inline TRef<TVideo> MakeRecordedVideo(const QString& AFolder, int ACount, int AWidth, int AHeight, quint32 AStepMs,
                                      float AFPS = 25,
                                      const std::function<QImage(int)>& APicture = {})
{
    QDir().mkpath(AFolder);
    TRef<TVideo> video = Create<TVideo>(AFPS, AWidth, AHeight, AFolder);
    const QString dat = video->GetFolder() + QStringLiteral("0123456789ABCDEF0123456789ABCDEF.dat");
    QFile f(dat);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < ACount; ++i) {
        TRef<IVideoFrame> frame = video->Add(1000 + quint32(i) * AStepMs, QPointF(10, 10), QPointF(0, 0));
        video->AddDataFile(dat);
        frame->SetDataPos(dat, f.pos());
        const QImage pic = APicture ? APicture(i) : FramePicture(i, AWidth, AHeight);
        f.write(EncodeFrameRecord(PngBytes(pic), nullptr));
    }
    return video;
}

// A stand-in encoder: appends its working folder and arguments to the log file, one per line,
// each run ending with "--", and writes a small output file.
inline QString WriteFakeFFMpeg(const QString& AFolder, const QString& ALog)
{
    const QString script = AFolder + QStringLiteral("/fake-ffmpeg");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\n{ echo \"CWD=$(pwd)\"; for a in \"$@\"; do echo \"$a\"; done; echo --; } >> '%1'\n"
                           "for a in \"$@\"; do last=\"$a\"; done\necho out > \"$last\"\n")
                .arg(ALog)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// ffprobe's JSON about the first stream of AKind ("v" or "a") of AFile; empty when none.
inline QJsonObject ProbeStream(const QString& AFile, const QString& AKind)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                                        QStringLiteral("-select_streams"), AKind, QStringLiteral("-show_streams"),
                                        QStringLiteral("-of"), QStringLiteral("json"), AFile});
    p.waitForFinished(60000);
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const auto streams = doc.value(QStringLiteral("streams")).toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

// Writes AFrames numbered BMP files as the rendering would.
inline void WriteBmpFrames(const QString& AFolder, int AFrames, int AWidth, int AHeight)
{
    for (int i = 0; i < AFrames; ++i)
        FramePicture(i * 2, AWidth, AHeight)
            .convertToFormat(QImage::Format_RGB888)
            .save(QDir(AFolder).filePath(QStringLiteral("%1.bmp").arg(i, 10, 10, QLatin1Char('0'))), "BMP");
}

// The frames of a video file as AWidth x AHeight pictures, in the order they are shown.
inline std::vector<QImage> DecodeFrames(const QString& AFile, int AWidth, int AHeight)
{
    QProcess p;
    // Every stored frame once: no frame doubled or dropped to even out a container's rounded times.
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), AFile,
                                       QStringLiteral("-vsync"), QStringLiteral("passthrough"),
                                       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("rgb24"), QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    const qint64 size = qint64(AWidth) * AHeight * 3;
    std::vector<QImage> frames;
    for (qint64 at = 0; at + size <= raw.size(); at += size)
        frames.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData() + at), AWidth, AHeight, AWidth * 3,
                                QImage::Format_RGB888)
                             .copy());
    return frames;
}
