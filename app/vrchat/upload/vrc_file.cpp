#include "vrc_file.h"

#include "json_fields.h"

VrcFile VrcFile::fromJson(const Json &file, const Json &signature, FileExtension kind)
{
    JsonFields::object(file, "file");
    JsonFields::object(signature, "signature");
    // Neither `fileId` nor `name` is filled here, so requireFileId() throws until an id is stored.
    VrcFile record;
    record.mimeType = kind;
    record.fileMd5 = JsonFields::string(file, "md5");
    record.fileSize = JsonFields::integer(file, "size");
    record.signatureMd5 = JsonFields::string(signature, "md5");
    record.signatureSize = JsonFields::integer(signature, "size");
    return record;
}

QString VrcFile::requireFileId() const
{
    if (!fileId)
        throw UploadError(QStringLiteral("The file \"%1\" was never created on VRChat.").arg(name));
    return *fileId;
}
