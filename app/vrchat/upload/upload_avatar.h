#pragma once

#include "header_set.h"
#include "upload_types.h"
#include "vrc_avatar.h"
#include "vrc_file.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

struct HttpRequest;
struct HttpResponse;

// The records of one upload, built from the service's upload details.
struct UploadRecords {
    using Json = nlohmann::ordered_json;

    VrcAvatar avatar;
    VrcFile thumbnail;
    std::optional<VrcFile> pcBundle;
    std::optional<VrcFile> androidBundle;
    // The service's own id for the relay side of the transfer.
    qint64 uploadId = 0;

    // Strict: a missing required key or a value of another kind throws
    // KindError naming the key.
    static UploadRecords fromDetails(const Json &details);
};

// The operations of one upload: the details from the service, the VRChat
// file records and their parts, the relay that moves the bytes between the
// two storages, and the avatar itself. The application never holds the
// files: it only passes addresses, sizes, digests and entity tags along.
//
// A failed status becomes the result (false, nothing) and, for these
// requests only, the answer's body goes alone on a line to the debug log.
class UploadAvatar {
public:
    using Json = nlohmann::ordered_json;

    enum class CreateResult {
        Created,
        Refused,
        // A PC or Multiplatform avatar without its PC bundle: nothing is sent,
        // since the create request has no bundle to name.
        BrokenAssets,
    };

    // The upload details for a redeemed code, or nothing when signed out or
    // refused.
    static QCoro::Task<std::optional<Json>> obtainDetails(QString code);

    // VRChat file API. createFile stores VRChat's id in `file`, which must
    // outlive the task (the run awaits every call).
    static QCoro::Task<bool> createFile(VrcFile &file);
    static QCoro::Task<bool> createFileVersion(VrcFile file);
    // The storage address of the part, or nothing.
    static QCoro::Task<std::optional<QString>> startUpload(
        VrcFile file, UploadType type, std::optional<int> partNumber = std::nullopt);
    // With a list the body is {"etags": list}; without one there is no body.
    static QCoro::Task<bool> finishUpload(
        VrcFile file, UploadType type, std::optional<QStringList> etags = std::nullopt);

    // One relay request; the decoded answer, or nothing on a failed status.
    static QCoro::Task<std::optional<Json>> upload(
        qint64 uploadId, QString url, VrcAvatar avatar, S3UploadType method, VeskUploadType type);
    // start, upload, finish of one object, strictly in order; the entity tag
    // storage gave (one text), or nothing. No finish after a failed start or
    // upload.
    static QCoro::Task<std::optional<QStringList>> veskUpload(
        qint64 uploadId, QString url, VrcAvatar avatar, VeskUploadType type);

    // Throws UploadError "attempted android upload without android asset" for
    // an Android avatar without its bundle, and when a named file was never
    // created; both before any request.
    static QCoro::Task<CreateResult> createAvatar(
        VrcAvatar avatar, std::optional<VrcFile> pcBundle, VrcFile thumbnail, std::optional<VrcFile> androidBundle);
    static QCoro::Task<bool> updateAvatar(VrcAvatar avatar, VrcFile androidBundle);

    // The type text the relay knows an object by.
    static QString typeText(VeskUploadType type);
    // The transfer whose finish closes the relay upload, by platform.
    static bool isLastTransfer(qint64 platform, VeskUploadType type);
    // <VRChat base>/file/<id>/1/file
    static QString fileUrl(const VrcFile &file);

private:
    static HeaderSet vrchatHeaders(bool withContentType);
    // Sends, and prints the decoded body of a failed answer.
    static QCoro::Task<HttpResponse> sendLogged(HttpRequest request);

public:
    // What the debug log shows of a refusal's body at the most.
    static constexpr qsizetype maxLoggedCharacters = 2000;
    // Prints a refusal's body, cut to maxLoggedCharacters.
    static void logRefusal(const HttpResponse &answer);
};
