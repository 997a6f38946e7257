#pragma once

#include "upload_types.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// One VRChat file of an upload: what the service says it holds, and the id
// VRChat gives it once created.
struct VrcFile {
    using Json = nlohmann::ordered_json;

    std::optional<QString> fileId;
    QString name;
    FileExtension mimeType = FileExtension::image;
    // Digests exactly as the service sent them; VRChat gets them unchanged.
    QString fileMd5;
    qint64 fileSize = 0;
    QString signatureMd5;
    qint64 signatureSize = 0;

    // "size" as an integer and "md5" as text in both objects, or KindError.
    static VrcFile fromJson(const Json &file, const Json &signature, FileExtension kind);

    // The id, or UploadError when createFile never filled it: a request
    // that names the file cannot be made.
    QString requireFileId() const;
};
