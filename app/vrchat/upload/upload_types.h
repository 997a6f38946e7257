#pragma once

#include "platform_type.h"

#include <QString>

#include <stdexcept>

// Kind of a VRChat file: decides the MIME type and extension it is created with.
enum class FileExtension { image, avatar };

// Which part of a VRChat file version a start or finish addresses: rsync is
// the signature part, the other two the file part.
enum class UploadType { asset, rsync, image };

// The method of one relay request.
enum class S3UploadType { start, upload, finish };

// Which stored object the service pushes in a relay transfer.
enum class VeskUploadType { avatar, image, imageSignature, avatarSignature, android, androidSignature };

// An upload operation that refuses to send a request it knows to be wrong,
// or that names a record the run never filled. It ends the run.
class UploadError : public std::runtime_error {
public:
    explicit UploadError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};
