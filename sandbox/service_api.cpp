/*
 * Answers the service API's requests from the state in World and, for an upload, pushes stored
 * bytes on to storage. handle picks a handler by method and path; the ones that act for a user
 * first turn the x-api-session header into a user id through vrchatUser. An account gets its
 * session from registerSession, claims a code with redeem, opens an upload with startUpload and
 * then drives relay with "start", "upload" and "finish", which marks the code as used if removal
 * is asked for. World is read and written under its mutex, which relay lets go before its own HTTP
 * request.
 */
#include "service_api.h"

#include "codec.h"
#include "world.h"

#include <algorithm>
#include <random>
#include <regex>

namespace {

void serviceError(httplib::Response &response, int status, const std::string &message)
{
    sendJson(response, status, Json{{"error", message}});
}

// Callers hold World's mutex, since this walks its creators and uploads. The creator stays empty
// when no id matches.
Json codeJson(const World &world, const ServiceCode &code, const Listing &listing)
{
    std::string creator;
    for (const auto &c : world.creators) {
        if (c.id == listing.creatorId)
            creator = c.username;
    }
    Json entry{{"id", code.id}, {"code", code.code}, {"created", code.created}, {"used", code.used},
        {"avatar", {{"name", listing.name}, {"id", listing.id}, {"creator", creator}, {"platform", listing.platform}}}};
    // Codes that were never uploaded come without the key, as the service
    // leaves empty relations out.
    if (!code.uploadIds.empty()) {
        Json uploads = Json::array();
        // Walking world.uploads rather than code.uploadIds gives the uploads in the order World
        // keeps them and passes over an id that has no upload.
        for (const auto &upload : world.uploads) {
            if (std::find(code.uploadIds.begin(), code.uploadIds.end(), upload.id) == code.uploadIds.end())
                continue;
            uploads.push_back(Json{{"id", upload.id}, {"status", upload.status}, {"finished", upload.finished},
                {"created", upload.created}});
        }
        entry["uploads"] = uploads;
    }
    return entry;
}

// Ties a "type" that relay accepts to the field of ListingObjects holding its bytes, as a pointer
// to member, so a new kind of object needs only another row in kRelayObjects.
struct RelayObject {
    const char *type;
    std::string ListingObjects::*member;
};

constexpr RelayObject kRelayObjects[] = {
    {"image", &ListingObjects::image},
    {"image-signature", &ListingObjects::imageSignature},
    {"avatar", &ListingObjects::avatar},
    {"asset-signature", &ListingObjects::avatarSignature},
    {"android", &ListingObjects::android},
    {"android-signature", &ListingObjects::androidSignature},
};

// The MD5 goes out as Base64, one of the two forms that VrchatApi::createVersion takes for a
// digest, so a client can declare these values as they are.
Json sizeAndDigest(const std::string &bytes)
{
    return Json{{"size", bytes.size()}, {"md5", codec::md5Base64(bytes)}};
}

} // namespace

// The position of a "*" in a pattern is the index at which the handler reads exchange.segments:
// segments[1] for "redeem", "*" and segments[2] for "link", "avatar", "*". The two must change
// together. False means that no pattern fitted and the response was left untouched.
bool ServiceApi::handle(const Exchange &exchange, httplib::Response &response)
{
    if (exchange.is("GET", {"version"})) {
        std::lock_guard lock(m_world.mutex);
        sendJson(response, 200, Json{{"version", m_world.appVersion}});
    } else if (exchange.is("POST", {"session"})) {
        registerSession(exchange, response);
    } else if (exchange.is("POST", {"codes"})) {
        myCodes(exchange, response);
    } else if (exchange.is("POST", {"redeem", "*"})) {
        redeem(exchange, response);
    } else if (exchange.is("GET", {"link", "avatar", "*"})) {
        linkDetails(exchange, response);
    } else if (exchange.is("POST", {"code", "upload", "*", "start"})) {
        startUpload(exchange, response);
    } else if (exchange.is("POST", {"upload", "*"})) {
        relay(exchange, response);
    } else if (exchange.is("GET", {"discover"})) {
        discover(exchange, response);
    } else {
        return false;
    }
    return true;
}

// Reads serviceSessions without locking, so the caller must already hold m_world.mutex. A missing
// header and an unknown token both give an empty string, which callers answer with 401.
std::string ServiceApi::vrchatUser(const Exchange &exchange) const
{
    const auto token = exchange.header("x-api-session");
    if (!token)
        return {};
    const auto found = m_world.serviceSessions.find(*token);
    return found == m_world.serviceSessions.end() ? std::string() : found->second;
}

void ServiceApi::registerSession(const Exchange &exchange, httplib::Response &response)
{
    // A body with another media type is not parsed at all and ends in the same 400 as JSON that
    // lacks a field.
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !hasString(*body, "id") || !hasString(*body, "username") || !hasString(*body, "displayName")) {
        serviceError(response, 400, "Expected a JSON object with \"id\", \"username\" and \"displayName\"");
        return;
    }
    std::lock_guard lock(m_world.mutex);
    VrcAccount *account = m_world.accountById((*body)["id"].get<std::string>());
    if (!account || !codec::iequals(account->username, (*body)["username"].get<std::string>())) {
        serviceError(response, 401, "Unknown VRChat account");
        return;
    }
    // The service only registers an account that has a complete sign-in at
    // VRChat, as the real one checks with VRChat.
    const bool signedIn = std::any_of(m_world.vrcSessions.begin(), m_world.vrcSessions.end(), [&](const auto &entry) {
        // VrchatApi::verify and VrchatApi::authUser set verified once the second factor is
        // settled; an account without one counts as signed in by its session alone.
        return entry.second.accountId == account->id
            && (entry.second.verified || account->secondFactor == SecondFactor::None);
    });
    if (!signedIn) {
        serviceError(response, 401, "This VRChat account is not signed in");
        return;
    }
    const std::string token = m_world.token("vs_");
    // The token maps to the account id, which is what vrchatUser returns and what redeemedBy and
    // vrcUserId are compared with.
    m_world.serviceSessions[token] = account->id;
    sendJson(response, 200, Json{{"session", token}, {"id", account->id}, {"displayName", account->displayName}});
}

void ServiceApi::myCodes(const Exchange &exchange, httplib::Response &response)
{
    std::lock_guard lock(m_world.mutex);
    const std::string user = vrchatUser(exchange);
    if (user.empty()) {
        serviceError(response, 401, "Invalid session");
        return;
    }
    Json list = Json::array();
    for (const auto &code : m_world.codes) {
        if (code.redeemedBy != user)
            continue;
        if (const Listing *listing = m_world.listingById(code.listingId))
            list.push_back(codeJson(m_world, code, *listing));
    }
    sendJson(response, 200, list);
}

void ServiceApi::redeem(const Exchange &exchange, httplib::Response &response)
{
    // Held from the look-up to the write of redeemedBy, so two requests for one code cannot both
    // find it free.
    std::lock_guard lock(m_world.mutex);
    const std::string user = vrchatUser(exchange);
    if (user.empty()) {
        serviceError(response, 401, "Invalid session");
        return;
    }
    ServiceCode *code = m_world.codeByText(exchange.segments[1]);
    const Listing *listing = code ? m_world.listingById(code->listingId) : nullptr;
    if (!code || !listing) {
        serviceError(response, 404, "Unknown code");
        return;
    }
    // Any owner blocks the code, the caller included: redeeming one's own code again gives 409
    // too.
    if (!code->redeemedBy.empty()) {
        serviceError(response, 409, "Code already redeemed");
        return;
    }
    code->redeemedBy = user;
    sendJson(response, 200, Json{{"redeemed", true}, {"code", codeJson(m_world, *code, *listing)}});
}

void ServiceApi::linkDetails(const Exchange &exchange, httplib::Response &response)
{
    std::lock_guard lock(m_world.mutex);
    const ServiceCode *code = m_world.codeByText(exchange.segments[2]);
    const Listing *listing = code ? m_world.listingById(code->listingId) : nullptr;
    if (!code || !listing) {
        serviceError(response, 404, "Unknown code");
        return;
    }
    const Creator *creator = m_world.creatorById(listing->creatorId);
    sendJson(response, 200,
        Json{{"code", code->code}, {"used", code->used},
            {"avatar",
                {{"id", listing->id}, {"name", listing->name}, {"creator", creator ? creator->username : ""},
                    {"platform", listing->platform}}}});
}

void ServiceApi::startUpload(const Exchange &exchange, httplib::Response &response)
{
    std::lock_guard lock(m_world.mutex);
    const std::string user = vrchatUser(exchange);
    if (user.empty()) {
        serviceError(response, 401, "Invalid session");
        return;
    }
    ServiceCode *code = m_world.codeByText(exchange.segments[2]);
    const Listing *listing = code ? m_world.listingById(code->listingId) : nullptr;
    if (!code || !listing) {
        serviceError(response, 404, "Unknown code");
        return;
    }
    // This also catches a code nobody has redeemed, because user is not empty here while
    // redeemedBy still is.
    if (code->redeemedBy != user) {
        serviceError(response, 403, "This code is not redeemed by you");
        return;
    }
    // used is set by relay's "finish" with removal, not by starting. Until then the same code can
    // start further uploads, each with its own id and avatar id.
    if (code->used) {
        serviceError(response, 409, "This code has already been used");
        return;
    }
    const ListingObjects &objects = listing->objects;
    // An image is required along with at least one of avatar and android; either of these two may
    // be missing, and the answer below then leaves its keys out.
    if (objects.image.empty() || (objects.avatar.empty() && objects.android.empty())) {
        serviceError(response, 409, "The creator has not uploaded this avatar's files yet");
        return;
    }

    Upload upload;
    // Ids start at 9001 and go one past the highest in use: with no uploads the id is 9001, with
    // 9001 and 9004 present it is 9005.
    upload.id = 9001;
    for (const auto &existing : m_world.uploads)
        upload.id = std::max(upload.id, existing.id + 1);
    upload.codeId = code->id;
    upload.vrcUserId = user;
    upload.avatarId = "avtr_" + m_world.uuid();
    upload.listingId = listing->id;
    upload.status = "started";
    upload.created = nowText();
    code->uploadIds.push_back(upload.id);
    m_world.uploads.push_back(upload);

    Json avatar{{"id", upload.avatarId}, {"name", listing->name}, {"unity", listing->unityVersion},
        {"sdk", listing->sdkVersion}, {"platform", listing->platform}, {"tags", listing->tags}};
    Json details{{"id", upload.id}, {"status", upload.status}, {"avatar", avatar}};
    details["image"] = sizeAndDigest(objects.image);
    details["image_signature"] = sizeAndDigest(objects.imageSignature);
    if (!objects.avatar.empty()) {
        details["asset"] = sizeAndDigest(objects.avatar);
        details["asset_signature"] = sizeAndDigest(objects.avatarSignature);
    }
    if (!objects.android.empty()) {
        details["android"] = sizeAndDigest(objects.android);
        details["android_signature"] = sizeAndDigest(objects.androidSignature);
    }
    sendJson(response, 200, Json{{"upload", details}});
}

void ServiceApi::relay(const Exchange &exchange, httplib::Response &response)
{
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !hasString(*body, "method")) {
        serviceError(response, 400, "Expected a JSON object with \"method\"");
        return;
    }
    const std::string method = (*body)["method"];
    std::string url;
    std::string bytes;
    std::string type;
    {
        // The lock must end before client.Put: Storage::handleStorage takes the same mutex to
        // answer that request, and the two would wait for each other. url, bytes and type are
        // copies for that reason.
        std::lock_guard lock(m_world.mutex);
        const std::string user = vrchatUser(exchange);
        if (user.empty()) {
            serviceError(response, 401, "Invalid session");
            return;
        }
        Upload *upload = nullptr;
        for (auto &candidate : m_world.uploads) {
            if (candidate.avatarId == exchange.segments[1])
                upload = &candidate;
        }
        if (!upload) {
            serviceError(response, 404, "No upload for this avatar");
            return;
        }
        if (upload->vrcUserId != user) {
            serviceError(response, 403, "This upload belongs to another user");
            return;
        }
        if (upload->status == "finished") {
            serviceError(response, 409, "This upload is finished");
            return;
        }

        // "start" opens the transfer that "upload" requires and may be repeated; several objects
        // can follow before "finish".
        if (method == "start") {
            upload->transferOpen = true;
            sendJson(response, 200, Json{{"ready", true}});
            return;
        }
        if (method == "finish") {
            upload->transferOpen = false;
            Json answer{{"finished", true}};
            // Without "remove" the transfer is only closed and a new "start" opens it again; with
            // it the upload is finished for good and its code used up.
            if (body->value("remove", false)) {
                if (!hasInteger(*body, "upload_id") || (*body)["upload_id"].get<long long>() != upload->id) {
                    serviceError(response, 400, "\"upload_id\" does not name this upload");
                    return;
                }
                upload->status = "finished";
                upload->finished = nowText();
                if (ServiceCode *code = m_world.codeById(upload->codeId))
                    code->used = true;
                answer["removed"] = true;
            }
            sendJson(response, 200, answer);
            return;
        }
        if (method != "upload") {
            serviceError(response, 400, "Unknown method \"" + method + "\"");
            return;
        }
        if (!hasString(*body, "url") || !hasString(*body, "type")) {
            serviceError(response, 400, "An upload needs \"url\" and \"type\"");
            return;
        }
        if (!upload->transferOpen) {
            serviceError(response, 409, "Send \"start\" before \"upload\"");
            return;
        }
        url = (*body)["url"];
        type = (*body)["type"];
        const Listing *listing = m_world.listingById(upload->listingId);
        for (const auto &object : kRelayObjects) {
            if (listing && type == object.type)
                bytes = listing->objects.*(object.member);
        }
        // Empty bytes stand for an unknown type, a listing that is gone and an object that was
        // never stored, all answered with 404.
        if (bytes.empty()) {
            sendJson(response, 404, Json{{"uploaded", false}, {"error", "No stored object of type \"" + type + "\""}});
            return;
        }
    }

    // The push itself, without the lock: storage is this same server.
    static const std::regex loopback(R"(^http://(127\.0\.0\.1|localhost)(?::([0-9]+))?(/.*)$)");
    std::smatch parts;
    if (!std::regex_match(url, parts, loopback)) {
        sendJson(
            response, 400, Json{{"uploaded", false}, {"error", "The storage address must be a loopback http address"}});
        return;
    }
    // The pattern yields three groups: the host, an optional port and the rest with its query.
    // Port 80 is used when none is given.
    httplib::Client client(parts[1].str(), parts[2].matched ? std::stoi(parts[2].str()) : 80);
    // Storage::handleStorage compares the request target with the signed one character by
    // character, so escapes such as %2F must go out as they came in.
    client.set_url_encode(false);
    client.set_keep_alive(false);
    client.set_tcp_nodelay(true);
    client.set_decompress(false);
    const httplib::Headers headers{{"User-Agent", "vesk-sandbox-relay/1.0"}};
    const auto result = client.Put(parts[3].str(), headers, bytes, "application/octet-stream");
    // No result means that no HTTP answer came; an answer other than 200 is reported further down
    // with storage's own body. Both become 502.
    if (!result) {
        sendJson(response, 502,
            Json{{"uploaded", false}, {"error", "Storage unreachable: " + httplib::to_string(result.error())}});
        return;
    }
    if (result->status != 200) {
        sendJson(response, 502,
            Json{{"uploaded", false}, {"error", "Storage answered " + std::to_string(result->status)},
                {"storage", result->body}});
        return;
    }
    // The entity tag goes back to the client, which can hand it to VrchatApi::finishPart to name
    // the part it uploaded.
    sendJson(response, 200,
        Json{{"uploaded", true},
            {"upload", {{"etag", result->get_header_value("ETag")}, {"type", type}, {"size", bytes.size()}}}});
}

void ServiceApi::discover(const Exchange &exchange, httplib::Response &response)
{
    Json entries = Json::array();
    {
        std::lock_guard lock(m_world.mutex);
        for (const auto &listing : m_world.listings) {
            // A listing shows up if it has a url or is featured, and unlisted overrides both.
            if ((listing.url.empty() && !listing.featured) || listing.unlisted)
                continue;
            const Creator *creator = m_world.creatorById(listing.creatorId);
            Json entry{{"id", listing.id}, {"name", listing.name}};
            // Only a featured listing can get here without a url; nullUrlInDiscovery then chooses
            // between null and an empty text.
            entry["url"] = listing.url.empty() && listing.nullUrlInDiscovery ? Json(nullptr) : Json(listing.url);
            entry["platform"] = listing.platform;
            entry["creator"] = creator ? creator->username : "";
            entry["tags"] = listing.tags;
            entries.push_back(entry);
        }
    }
    if (exchange.hasQueryKey("random")) {
        // The key's presence counts, not its value. The shuffle needs no lock because entries is
        // this request's own copy.
        std::random_device seed;
        std::mt19937 random(seed());
        std::shuffle(entries.begin(), entries.end(), random);
    }
    sendJson(response, 200, entries);
}
