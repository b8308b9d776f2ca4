#pragma once
// The message a later start sends to the running copy over the instance socket: a 32-bit
// big-endian length, then the arguments as a QDataStream string list.

#include <QByteArray>
#include <QStringList>

// Largest payload a later start may send.
inline constexpr qint64 InstanceMessageMaxSize = 1 << 20;

enum class TInstanceMessageState {
    Incomplete, // keep the bytes and wait for more
    Complete,   // a whole message (its arguments may be empty when the payload was malformed)
    Oversize,   // more than a message may hold: drop the peer
};

// The frame of AArgs; empty when it would exceed the limit.
QByteArray EncodeInstanceMessage(const QStringList& AArgs);

// Reads the bytes received so far. Every count and length is checked against the bytes that
// are there, so a message cannot make the reader reserve more than it holds. Bytes after a
// complete message are ignored.
TInstanceMessageState DecodeInstanceMessage(const QByteArray& ABuffer, QStringList& AArgs);
