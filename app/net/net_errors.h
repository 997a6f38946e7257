#pragma once

#include "user_error.h"

#include <QCoreApplication>
#include <QString>

// Failures that end a request operation instead of becoming its result: the
// request could not be made, or its answer could not be read. The message
// given is the technical detail for the debug log; each kind carries the
// sentence a person reads.
class NetError : public UserError {
public:
    explicit NetError(const QString &message)
        : UserError(QCoreApplication::translate("NetError", "The server sent an answer that cannot be read."), message,
            Kind::Unreadable)
    {
    }
    QString message() const { return logText(); }

protected:
    NetError(const QString &userText, const QString &message, Kind kind)
        : UserError(userText, message, kind)
    {
    }
};

// No answer: connection refused or dropped, name resolution, TLS.
class TransportError : public NetError {
public:
    explicit TransportError(const QString &message)
        : NetError(
            QCoreApplication::translate("NetError", "Could not reach the server. Check your connection and try again."),
            message, Kind::Unreachable)
    {
    }
};

// The body's bytes are not valid in the answer's charset.
class DecodeError : public NetError {
public:
    using NetError::NetError;
};

// The body is not JSON where JSON was expected.
class JsonError : public NetError {
public:
    using NetError::NetError;
};

// A JSON value is missing or of the wrong kind; the message names the key.
class KindError : public NetError {
public:
    using NetError::NetError;
};

// A value from outside that would change the request's path (empty, "." or
// ".."): refused before anything is sent.
class PathSegmentError : public NetError {
public:
    explicit PathSegmentError(const QString &message)
        : NetError(
            QCoreApplication::translate("NetError", "This value cannot be sent to the server."), message, Kind::Refused)
    {
    }
};

// An answer larger than the request allows: not read on.
class AnswerTooLargeError : public NetError {
public:
    explicit AnswerTooLargeError(const QString &message)
        : NetError(QCoreApplication::translate("NetError", "The server sent an answer that is too large."), message,
            Kind::Unreadable)
    {
    }
};

// A header value holding a line break, which would add header lines of its
// own: refused before anything is sent.
class HeaderValueError : public NetError {
public:
    explicit HeaderValueError(const QString &message)
        : NetError(
            QCoreApplication::translate("NetError", "This value cannot be sent to the server."), message, Kind::Refused)
    {
    }
};

// Content received could not be written where it was to go (a full disk, a
// folder without write access).
class WriteError : public NetError {
public:
    explicit WriteError(const QString &message)
        : NetError(
            QCoreApplication::translate("NetError", "The download could not be saved."), message, Kind::Unexpected)
    {
    }
};
