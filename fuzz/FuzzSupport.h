#pragma once
// Shared set-up of the fuzz targets: a private HOME so nothing touches the user's files, and
// one place where the exceptions a parser may raise for bad input are swallowed.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <exception>

inline const QString& FuzzHome()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        qputenv("HOME", dir.path().toUtf8());
        return dir.path();
    }();
    return path;
}

inline QByteArray FuzzBytes(const uint8_t* AData, size_t ASize)
{
    return QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize));
}

// Bad input may raise: that is the answer, not a finding. Anything else (a crash, a hang,
// undefined behaviour, a leak) is.
template <class F>
void FuzzGuard(F&& AProc)
{
    try {
        AProc();
    } catch (const std::exception&) {
    }
}
