#include "world.h"

#include "codec.h"

std::string World::token(std::string_view prefix)
{
    const std::string digest = codec::md5Hex("vesk-sandbox:" + std::to_string(++counter));
    return std::string(prefix) + digest;
}

std::string World::uuid()
{
    std::string hex = codec::md5Hex("vesk-sandbox-uuid:" + std::to_string(++counter));
    hex[12] = '4';
    hex[16] = "89ab"[codec::Xorshift(counter).next() % 4];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-"
        + hex.substr(20, 12);
}

VrcAccount *World::accountById(std::string_view id)
{
    for (auto &account : accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

Creator *World::creatorById(int id)
{
    for (auto &creator : creators) {
        if (creator.id == id)
            return &creator;
    }
    return nullptr;
}

Listing *World::listingById(int id)
{
    for (auto &listing : listings) {
        if (listing.id == id)
            return &listing;
    }
    return nullptr;
}

ServiceCode *World::codeByText(std::string_view code)
{
    for (auto &entry : codes) {
        if (entry.code == code)
            return &entry;
    }
    return nullptr;
}

ServiceCode *World::codeById(int id)
{
    for (auto &entry : codes) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

Upload *World::uploadById(int id)
{
    for (auto &upload : uploads) {
        if (upload.id == id)
            return &upload;
    }
    return nullptr;
}

namespace {

Json partJson(const VrcFilePart &part)
{
    return Json{{"started", part.started}, {"multipart", part.multipart}, {"complete", part.complete},
        {"storageKey", part.storageKey}};
}

} // namespace

Json World::dump() const
{
    Json vrchat = Json::array();
    for (const auto &account : accounts) {
        Json files_ = Json::array();
        for (const auto &[id, file] : files) {
            if (file.ownerId != account.id)
                continue;
            Json versions = Json::array();
            for (const auto &v : file.versions) {
                versions.push_back(Json{{"version", v.version}, {"status", v.status}, {"fileMd5", v.fileMd5},
                    {"fileSizeInBytes", v.fileSize}, {"signatureMd5", v.signatureMd5},
                    {"signatureSizeInBytes", v.signatureSize}, {"file", partJson(v.file)},
                    {"signature", partJson(v.signature)}});
            }
            files_.push_back(Json{{"id", file.id}, {"name", file.name}, {"mimeType", file.mimeType},
                {"extension", file.extension}, {"versions", versions}});
        }
        Json avatars_ = Json::array();
        for (const auto &[id, avatar] : avatars) {
            if (avatar.ownerId != account.id)
                continue;
            Json packages = Json::array();
            for (const auto &p : avatar.packages) {
                packages.push_back(Json{{"platform", p.platform}, {"assetUrl", p.assetUrl},
                    {"unityVersion", p.unityVersion}, {"assetVersion", p.assetVersion}});
            }
            avatars_.push_back(Json{{"id", avatar.id}, {"name", avatar.name}, {"description", avatar.description},
                {"imageUrl", avatar.imageUrl}, {"releaseStatus", avatar.releaseStatus}, {"authorId", avatar.authorId},
                {"authorName", avatar.authorName}, {"tags", avatar.tags}, {"unityPackages", packages}});
        }
        vrchat.push_back(Json{{"id", account.id}, {"username", account.username}, {"displayName", account.displayName},
            {"files", files_}, {"avatars", avatars_}});
    }

    Json listings_ = Json::array();
    for (const auto &listing : listings) {
        listings_.push_back(Json{{"id", listing.id}, {"creatorId", listing.creatorId}, {"name", listing.name},
            {"url", listing.url}, {"platform", listing.platform}, {"variants", listing.variants},
            {"tags", listing.tags}, {"thumbnailSize", listing.objects.image.size()},
            {"thumbnailMd5", codec::md5Hex(listing.objects.image)}});
    }
    Json codes_ = Json::array();
    for (const auto &code : codes) {
        codes_.push_back(Json{{"id", code.id}, {"code", code.code}, {"listingId", code.listingId},
            {"redeemed", !code.redeemedBy.empty()}, {"redeemedBy", code.redeemedBy}, {"used", code.used},
            {"uploads", code.uploadIds}});
    }
    Json uploads_ = Json::array();
    for (const auto &upload : uploads) {
        uploads_.push_back(Json{{"id", upload.id}, {"codeId", upload.codeId}, {"vrcUserId", upload.vrcUserId},
            {"avatarId", upload.avatarId}, {"listingId", upload.listingId}, {"status", upload.status},
            {"transferOpen", upload.transferOpen}});
    }
    Json storage_ = Json::array();
    for (const auto &[key, object] : storage) {
        storage_.push_back(Json{{"key", key}, {"size", object.bytes.size()}, {"md5", object.md5Hex},
            {"md5Base64", codec::base64Encode(codec::md5Raw(object.bytes))}, {"etag", "\"" + object.md5Hex + "\""}});
    }
    Json creators_ = Json::array();
    for (const auto &creator : creators) {
        creators_.push_back(Json{{"id", creator.id}, {"username", creator.username}, {"email", creator.email},
            {"gumroad", creator.gumroad}, {"shopify", creator.shopify}});
    }
    return Json{{"port", port}, {"vrchat", {{"accounts", vrchat}, {"sessions", vrcSessions.size()}}},
        {"service",
            {{"creators", creators_}, {"creatorSessions", creatorSessions.size()},
                {"vrchatSessions", serviceSessions.size()}, {"listings", listings_}, {"codes", codes_},
                {"uploads", uploads_}}},
        {"storage", storage_}};
}
