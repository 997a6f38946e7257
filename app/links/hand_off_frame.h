#pragma once

#include <QByteArray>
#include <QString>

// One message of the single-instance hand-off as it goes on the wire: a
// 32-bit big-endian length, then that many bytes of UTF-8 holding a link of
// our scheme or nothing (only bring the window forward).
namespace HandOffFrame {

// Links are short; anything longer is not ours.
constexpr qsizetype maxPayloadBytes = 4096;
constexpr qsizetype headerBytes = 4;

QByteArray encode(const QByteArray &payload);

struct Reading {
    enum class State {
        Incomplete, // more bytes are needed
        Accepted, // a whole message: empty or one link of our scheme
        Refused, // too long, not UTF-8, or not a link of ours
    };
    State state = State::Incomplete;
    QString link; // when Accepted; empty for "only bring the window forward"
    qsizetype consumed = 0; // bytes of the buffer the message took
};

// Reads the message at the start of `buffer` (which may hold only part of
// it). Refuses as soon as the header announces more than maxPayloadBytes.
Reading read(const QByteArray &buffer);

} // namespace HandOffFrame
