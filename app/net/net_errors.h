#pragma once

#include <QString>

#include <stdexcept>

// Failures that end a request operation instead of becoming its result: the
// request could not be made, or its answer could not be read.
class NetError : public std::runtime_error {
public:
    explicit NetError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// No answer: connection refused or dropped, name resolution, TLS.
class TransportError : public NetError {
public:
    using NetError::NetError;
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
