/*
 * Plays the VRChat endpoints under /api/1 for sign-in, files and avatars against the state in
 * World. handle checks the User-Agent, takes World's mutex for the rest of the request and
 * dispatches; file and avatar routes first pass authenticate, while authUser and verify work on
 * sign-ins that are still incomplete. A file goes through createFile and createVersion, then
 * through startPart, a PUT to storage and finishPart for both its file and its signature. Only
 * when both are complete does fileProblem let createAvatar or updateAvatar refer to that version.
 */
#include "vrchat_api.h"

#include "codec.h"
#include "world.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <regex>

namespace {

void vrcError(httplib::Response &response, int status, const std::string &message)
{
    sendJson(response, status, Json{{"error", {{"message", message}, {"status_code", status}}}});
}

// VRChat refuses clients that do not name themselves: "name/version" and a
// way to reach the maker.
bool acceptableUserAgent(const std::optional<std::string> &value)
{
    if (!value)
        return false;
    const std::string_view text = codec::trim(*value);
    const auto blank = text.find_first_of(" \t");
    // Without a blank there is no contact part, so a bare "App/1.0" is refused.
    if (blank == std::string_view::npos)
        return false;
    const std::string_view product = text.substr(0, blank);
    const auto slash = product.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == product.size())
        return false;
    // substr(blank) still begins with the blank, hence the second trim. An "@" or "://" anywhere
    // in the rest counts as a way to reach the maker.
    const std::string_view contact = codec::trim(text.substr(blank));
    return contact.find('@') != std::string_view::npos || contact.find("://") != std::string_view::npos;
}

// Cookie values by name. The application sends back the Set-Cookie text it
// received, attributes and all, possibly two of them joined by ","; only
// name=value pairs with the names we issue count.
std::vector<std::string> cookieValues(const Exchange &exchange, std::string_view name)
{
    // All values under the name are returned, in the order they come, because a client may send an
    // old and a new cookie together; callers try each in turn.
    std::vector<std::string> values;
    for (const auto &header : exchange.headerValues("Cookie")) {
        std::string_view rest(header);
        while (!rest.empty()) {
            // Cutting at the comma also splits an Expires date such as "Mon, 01 Jan"; the piece
            // after the comma has no "=" and is dropped.
            const auto cut = rest.find_first_of(";,");
            const std::string_view piece = codec::trim(rest.substr(0, cut));
            const auto eq = piece.find('=');
            if (eq != std::string_view::npos && piece.substr(0, eq) == name)
                values.emplace_back(piece.substr(eq + 1));
            // At the last piece cut is npos, which substr above takes as the whole rest. Stopping
            // here keeps cut + 1 from wrapping round to 0, which would remove nothing and run the
            // loop for ever.
            if (cut == std::string_view::npos)
                break;
            rest.remove_prefix(cut + 1);
        }
    }
    return values;
}

// Gives the Expires text for a cookie, thirty days ahead, in GMT as HTTP cookie dates are written;
// hence gmtime_r rather than local time.
std::string cookieExpiry()
{
    const std::time_t later
        = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + std::chrono::hours(24 * 30));
    std::tm utc{};
    gmtime_r(&later, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// authUser sends this with status 200 in place of the user, so a client has to look for
// requiresTwoFactorAuth and not at the status. The spelling differs from the path of verify, which
// takes "emailotp" in small letters.
Json requiresSecondFactor(const VrcAccount &account)
{
    if (account.secondFactor == SecondFactor::EmailOtp)
        return Json{{"requiresTwoFactorAuth", Json::array({"emailOtp"})}};
    return Json{{"requiresTwoFactorAuth", Json::array({"totp", "otp"})}};
}

Json userJson(const VrcAccount &account)
{
    return Json{{"id", account.id}, {"username", account.username}, {"displayName", account.displayName}, {"bio", ""},
        {"bioLinks", Json::array()}, {"currentAvatar", ""}, {"currentAvatarImageUrl", ""},
        {"currentAvatarThumbnailImageUrl", ""}, {"date_joined", account.dateJoined}, {"developerType", "none"},
        {"emailVerified", true}, {"hasEmail", true}, {"isFriend", false}, {"last_platform", "standalonewindows"},
        {"state", "online"}, {"status", "active"}, {"statusDescription", ""}, {"tags", account.tags},
        {"twoFactorAuthEnabled", account.secondFactor != SecondFactor::None}, {"acceptedTOSVersion", 7}};
}

// A digest as VRChat takes it: Base64 of the 16 raw bytes, or 32 hex digits.
bool digestMatches(const std::string &declared, const std::string &bytes)
{
    // The hex form is lowered before comparing, while Base64 must match exactly, as its letter
    // case carries value.
    const std::string raw = codec::md5Raw(bytes);
    return declared == codec::base64Encode(raw) || codec::lower(declared) == codec::toHex(raw);
}

bool wellFormedDigest(const std::string &text)
{
    std::string raw;
    // Thirty-two hex digits are also valid Base64 characters but would decode to 24 bytes, so the
    // test for 16 passes them on to the hex check below.
    if (codec::base64Decode(text, raw) && raw.size() == 16)
        return true;
    return text.size() == 32 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string unquote(std::string_view etag)
{
    // Storage quotes the entity tag in its header, and a client may send it back with or without
    // the quotes. The size test keeps a lone quote sign from counting as both ends.
    if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"')
        etag = etag.substr(1, etag.size() - 2);
    return std::string(etag);
}

Json fileJson(const VrcFile &file)
{
    Json versions = Json::array();
    // A placeholder for version 0 comes first, so in the answer the array index equals the version
    // number, whereas file.versions[0] holds version 1.
    versions.push_back(Json{{"version", 0}, {"status", "complete"}, {"deleted", false}});
    for (const auto &v : file.versions) {
        Json entry{{"version", v.version}, {"status", v.status}, {"created_at", v.created}, {"deleted", false}};
        // The part counts as "waiting" until finishPart completes it. The extension brings its own
        // dot, so the name comes out as "file_x.1.png", for example.
        entry["file"] = Json{{"fileName", file.id + "." + std::to_string(v.version) + file.extension},
            {"md5", v.fileMd5}, {"sizeInBytes", v.fileSize}, {"status", v.file.complete ? "complete" : "waiting"},
            {"category", v.file.multipart ? "multipart" : "simple"}, {"uploadId", ""}};
        entry["signature"] = Json{{"fileName", file.id + "." + std::to_string(v.version) + ".signature"},
            {"md5", v.signatureMd5}, {"sizeInBytes", v.signatureSize},
            {"status", v.signature.complete ? "complete" : "waiting"}, {"category", "simple"}, {"uploadId", ""}};
        versions.push_back(entry);
    }
    return Json{{"id", file.id}, {"name", file.name}, {"ownerId", file.ownerId}, {"mimeType", file.mimeType},
        {"extension", file.extension}, {"tags", Json::array()}, {"versions", versions}};
}

Json avatarJson(const VrcAvatar &avatar)
{
    Json packages = Json::array();
    for (const auto &p : avatar.packages) {
        packages.push_back(Json{{"assetUrl", p.assetUrl}, {"assetVersion", p.assetVersion}, {"platform", p.platform},
            {"unityVersion", p.unityVersion}});
    }
    return Json{{"id", avatar.id}, {"name", avatar.name}, {"description", avatar.description},
        {"authorId", avatar.authorId}, {"authorName", avatar.authorName}, {"imageUrl", avatar.imageUrl},
        {"thumbnailImageUrl", avatar.imageUrl}, {"releaseStatus", avatar.releaseStatus}, {"tags", avatar.tags},
        {"version", 1}, {"unityPackages", packages}, {"created_at", avatar.created}, {"updated_at", avatar.updated}};
}

} // namespace

// False is returned only for paths outside /api/1; from there on each request gets its answer
// here, an unknown route as 404.
bool VrchatApi::handle(const Exchange &exchange, httplib::Response &response)
{
    if (!exchange.pathStartsWith({"api", "1"}))
        return false;
    if (!acceptableUserAgent(exchange.header("User-Agent"))) {
        vrcError(response, 403,
            "Please identify yourself with a properly formatted user-agent containing application name, version and "
            "contact information.");
        return true;
    }
    std::vector<std::string_view> path;
    // Skips "api" and "1", so path indexes are two lower than those of exchange.segments: the file
    // id is path[1] here and segments[3] in the handlers.
    for (std::size_t i = 2; i < exchange.segments.size(); ++i)
        path.push_back(exchange.segments[i]);
    const auto at = [&](std::size_t i) { return i < path.size() ? path[i] : std::string_view(); };
    const std::string &method = exchange.method;

    // Held until the handler returns. The private methods rely on it: they hand around pointers
    // and references into World and do not lock themselves.
    std::lock_guard lock(m_world.mutex);
    // This route and the next come before authenticate, which would refuse the very sign-ins that
    // still have to give a second factor.
    if (method == "GET" && path.size() == 2 && at(0) == "auth" && at(1) == "user") {
        authUser(exchange, response);
        return true;
    }
    if (method == "POST" && path.size() == 4 && at(0) == "auth" && at(1) == "twofactorauth" && at(3) == "verify") {
        verify(exchange, std::string(at(2)), response);
        return true;
    }

    const bool fileRoute = at(0) == "file";
    const bool avatarRoute = at(0) == "avatars";
    if (!fileRoute && !avatarRoute) {
        vrcError(response, 404, "Not found");
        return true;
    }
    const Caller caller = authenticate(exchange);
    if (!caller.account) {
        vrcError(response, caller.status, caller.message);
        return true;
    }
    VrcAccount &account = *caller.account;
    // The length of the path tells the file routes apart: 1 creates a file, 2 adds a version to
    // it, and 5 is "file", id, version and part with "start" or "finish" at the end.
    if (method == "POST" && path.size() == 1 && fileRoute)
        createFile(exchange, account, response);
    else if (method == "POST" && path.size() == 2 && fileRoute)
        createVersion(exchange, account, response);
    else if (method == "PUT" && path.size() == 5 && fileRoute && at(4) == "start")
        startPart(exchange, account, response);
    else if (method == "PUT" && path.size() == 5 && fileRoute && at(4) == "finish")
        finishPart(exchange, account, response);
    else if (method == "POST" && path.size() == 1 && avatarRoute)
        createAvatar(exchange, account, response);
    else if (method == "PUT" && path.size() == 2 && avatarRoute)
        updateAvatar(exchange, account, response);
    else
        vrcError(response, 404, "Not found");
    return true;
}

// Tells whether the request carries a twoFactorAuth token that belongs to this same account, as
// verify hands them out; a token of another account is passed over.
bool VrchatApi::trusted(const Exchange &exchange, const VrcAccount &account) const
{
    for (const auto &token : cookieValues(exchange, "twoFactorAuth")) {
        const auto found = m_world.twoFactorTokens.find(token);
        if (found != m_world.twoFactorTokens.end() && found->second == account.id)
            return true;
    }
    return false;
}

VrchatApi::CookieSession VrchatApi::cookieSession(const Exchange &exchange)
{
    for (const auto &token : cookieValues(exchange, "auth")) {
        const auto found = m_world.vrcSessions.find(token);
        // An unknown token does not end the search, so an outdated cookie does not hide a valid
        // one that follows it.
        if (found == m_world.vrcSessions.end())
            continue;
        if (VrcAccount *account = m_world.accountById(found->second.accountId))
            return {&found->second, account};
    }
    return {};
}

VrchatApi::Caller VrchatApi::authenticate(const Exchange &exchange)
{
    // A session found by cookie decides alone, even if the request also brings Authorization;
    // authUser does it the other way round.
    if (const auto [session, account] = cookieSession(exchange); session) {
        if (session->verified || account->secondFactor == SecondFactor::None || trusted(exchange, *account))
            return {account, 200, {}};
        return {nullptr, 401, "Requires Two-Factor Authentication"};
    }
    if (const auto authorization = exchange.header("Authorization")) {
        std::string decoded;
        if (authorization->rfind("Basic ", 0) == 0
            && codec::base64Decode(codec::trim(authorization->substr(6)), decoded)) {
            // Only the first colon separates, so "u:a:b" is the name "u" with the password "a:b".
            const auto colon = decoded.find(':');
            const std::string name = decoded.substr(0, colon);
            const std::string password = colon == std::string::npos ? std::string() : decoded.substr(colon + 1);
            for (auto &account : m_world.accounts) {
                if ((codec::iequals(account.username, name) || codec::iequals(account.email, name))
                    && account.password == password) {
                    // Signing in by header opens no session here; an account with a second factor
                    // needs the twoFactorAuth cookie each time.
                    if (account.secondFactor == SecondFactor::None || trusted(exchange, account))
                        return {&account, 200, {}};
                    return {nullptr, 401, "Requires Two-Factor Authentication"};
                }
            }
        }
        return {nullptr, 401, "Invalid Username/Email or Password"};
    }
    return {nullptr, 401, "Missing Credentials"};
}

void VrchatApi::authUser(const Exchange &exchange, httplib::Response &response)
{

    // Credentials, when sent, decide: each sign-in with them opens a new
    // session and sets a new auth cookie.
    if (const auto authorization = exchange.header("Authorization")) {
        std::string decoded;
        // Stays null for a wrong scheme, undecodable text, a missing colon or unknown credentials.
        // All of these end in the same 401, with no fall back to the cookie.
        VrcAccount *match = nullptr;
        if (authorization->rfind("Basic ", 0) == 0
            && codec::base64Decode(codec::trim(authorization->substr(6)), decoded)) {
            const auto colon = decoded.find(':');
            if (colon != std::string::npos) {
                const std::string name = decoded.substr(0, colon);
                const std::string password = decoded.substr(colon + 1);
                for (auto &account : m_world.accounts) {
                    // Clients may percent-encode name and password before the Base64 step, so each
                    // is compared both as sent and decoded: "a%40b" also finds "a@b".
                    const bool nameMatches = codec::iequals(account.username, name)
                        || codec::iequals(account.email, name)
                        || codec::iequals(account.username, codec::percentDecode(name));
                    const bool passwordMatches
                        = account.password == password || account.password == codec::percentDecode(password);
                    if (nameMatches && passwordMatches)
                        match = &account;
                }
            }
        }
        if (!match) {
            vrcError(response, 401, "Invalid Username/Email or Password");
            return;
        }
        const std::string token = "authcookie_" + m_world.uuid();
        // A known twoFactorAuth token lets a new session start as verified, so the code is not
        // asked for again. An unverified session is stored as well, since verify needs it to
        // complete the sign-in.
        const bool verified = match->secondFactor == SecondFactor::None || trusted(exchange, *match);
        m_world.vrcSessions[token] = VrcSession{match->id, verified};
        response.set_header("Set-Cookie", "auth=" + token + "; Expires=" + cookieExpiry() + "; Path=/; HttpOnly");
        sendJson(response, 200, verified ? userJson(*match) : requiresSecondFactor(*match));
        return;
    }

    const auto [session, account] = cookieSession(exchange);
    if (!session) {
        vrcError(response, 401, "Missing Credentials");
        return;
    }
    // The flag is kept in the session, so later requests pass authenticate with the auth cookie
    // alone, and ServiceApi::registerSession sees the sign-in as complete.
    if (!session->verified && trusted(exchange, *account))
        session->verified = true;
    sendJson(response, 200, session->verified ? userJson(*account) : requiresSecondFactor(*account));
}

void VrchatApi::verify(const Exchange &exchange, const std::string &kind, httplib::Response &response)
{
    if (kind != "emailotp" && kind != "totp" && kind != "otp") {
        vrcError(response, 404, "Not found");
        return;
    }
    const auto [session, account] = cookieSession(exchange);
    if (!session) {
        vrcError(response, 401, "Missing Credentials");
        return;
    }
    // "emailotp" must go with EmailOtp and the other two kinds with another factor: for an
    // EmailOtp account "totp" gives false == true and is refused. The last test is needed because
    // an account without a factor would pass the comparison with "totp".
    const bool fits = (kind == "emailotp") == (account->secondFactor == SecondFactor::EmailOtp)
        && account->secondFactor != SecondFactor::None;
    if (!fits) {
        vrcError(response, 400, std::string("This account does not use ") + kind + " as its second factor");
        return;
    }

    // The application sends a form; VRChat's own clients send JSON. Both work.
    std::optional<std::string> code;
    if (exchange.mediaType() == "application/json") {
        const auto body = parseJson(exchange.body());
        if (body && hasString(*body, "code"))
            code = (*body)["code"].get<std::string>();
    } else {
        std::string_view rest(exchange.body());
        // Walks the pairs between "&" until one is named code: "a=1&code=123" is cut into "a=1"
        // and "code=123". Key and value are decoded after the split, so an escaped "&" inside a
        // value stays part of it.
        while (!rest.empty() && !code) {
            const auto amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            const auto eq = pair.find('=');
            if (eq != std::string_view::npos && codec::formDecode(pair.substr(0, eq)) == "code")
                code = codec::formDecode(pair.substr(eq + 1));
            if (amp == std::string_view::npos)
                break;
            rest.remove_prefix(amp + 1);
        }
    }
    if (!code) {
        vrcError(response, 400, "Missing code");
        return;
    }
    const std::string &expected = kind == "otp" ? account->recoveryCode : account->factorCode;
    // A wrong code is a normal answer with status 200 and verified false; session and tokens stay
    // as they were.
    if (*code != expected) {
        sendJson(response, 200, Json{{"verified", false}});
        return;
    }
    // This completes the current session, while the token below serves later ones: trusted accepts
    // it when the same account signs in anew.
    session->verified = true;
    const std::string token = m_world.token("");
    m_world.twoFactorTokens[token] = account->id;
    response.set_header("Set-Cookie", "twoFactorAuth=" + token + "; Expires=" + cookieExpiry() + "; Path=/; HttpOnly");
    sendJson(response, 200, Json{{"verified", true}});
}

void VrchatApi::createFile(const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !hasString(*body, "name") || !hasString(*body, "mimeType") || !hasString(*body, "extension")) {
        vrcError(response, 400, "A file needs \"name\", \"mimeType\" and \"extension\" as text in a JSON body");
        return;
    }
    const std::string mimeType = (*body)["mimeType"];
    const std::string extension = (*body)["extension"];
    static const std::vector<std::string> known
        = {"image/png", "image/jpeg", "application/x-avatar", "application/x-world", "application/gzip"};
    // Two characters are the least for an extension, the dot and one more: "." fails and ".png"
    // passes.
    if (std::find(known.begin(), known.end(), mimeType) == known.end() || extension.size() < 2
        || extension.front() != '.' || (*body)["name"].get<std::string>().empty()) {
        vrcError(response, 400, "Invalid mimeType, extension or name");
        return;
    }
    VrcFile file;
    file.id = "file_" + m_world.uuid();
    file.ownerId = caller.id;
    file.name = (*body)["name"];
    file.mimeType = mimeType;
    file.extension = extension;
    // Made before file is moved into the map. With no versions yet, the answer lists just the
    // placeholder for version 0.
    const Json answer = fileJson(file);
    m_world.files.emplace(file.id, std::move(file));
    sendJson(response, 200, answer);
}

void VrchatApi::createVersion(const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto found = m_world.files.find(exchange.segments[3]);
    if (found == m_world.files.end()) {
        vrcError(response, 404, "File not found");
        return;
    }
    VrcFile &file = found->second;
    if (file.ownerId != caller.id) {
        vrcError(response, 403, "You are not the owner of this file");
        return;
    }
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !hasString(*body, "signatureMd5") || !hasInteger(*body, "signatureSizeInBytes")
        || !hasString(*body, "fileMd5") || !hasInteger(*body, "fileSizeInBytes")) {
        vrcError(response, 400, "A version needs \"signatureMd5\", \"fileMd5\" as text and their sizes as integers");
        return;
    }
    VrcFileVersion version;
    // Numbers follow the list, so version n stands at index n - 1. findPart and fileProblem count
    // on this; taking a version out of the list would break both.
    version.version = int(file.versions.size()) + 1;
    version.status = "waiting";
    version.fileMd5 = (*body)["fileMd5"];
    version.fileSize = (*body)["fileSizeInBytes"];
    version.signatureMd5 = (*body)["signatureMd5"];
    version.signatureSize = (*body)["signatureSizeInBytes"];
    version.created = nowText();
    // These values are what finishPart later holds the upload against, so only digests it can
    // compare and sizes above zero are let in.
    if (!wellFormedDigest(version.fileMd5) || !wellFormedDigest(version.signatureMd5) || version.fileSize <= 0
        || version.signatureSize <= 0) {
        vrcError(response, 400, "Invalid digest or size");
        return;
    }
    // Only the last version can be incomplete, because this test keeps a new one from being added
    // behind it.
    if (!file.versions.empty() && file.versions.back().status != "complete") {
        vrcError(response, 400, "A version of this file is still waiting for its upload");
        return;
    }
    file.versions.push_back(version);
    sendJson(response, 200, fileJson(file));
}

// On failure the response is already filled in, so callers just return when they get nullopt.
std::optional<VrchatApi::PartRef> VrchatApi::findPart(
    const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto found = m_world.files.find(exchange.segments[3]);
    int versionNumber = 0;
    const std::string &part = exchange.segments[5];
    // The order of the tests matters: found is checked before found->second is read, and the
    // number must parse before its range, 1 to the count of versions, is tested.
    if (found == m_world.files.end() || !codec::parseInt(exchange.segments[4], versionNumber) || versionNumber < 1
        || versionNumber > int(found->second.versions.size()) || (part != "file" && part != "signature")) {
        vrcError(response, 404, "File or version not found");
        return std::nullopt;
    }
    VrcFile &file = found->second;
    if (file.ownerId != caller.id) {
        vrcError(response, 403, "You are not the owner of this file");
        return std::nullopt;
    }
    VrcFileVersion &version = file.versions[std::size_t(versionNumber - 1)];
    // The third member refers to the version's own file or signature entry, so what startPart and
    // finishPart write to it stays in World.
    return PartRef{file, version, part == "file" ? version.file : version.signature, versionNumber, part};
}

void VrchatApi::startPart(const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto located = findPart(exchange, caller, response);
    if (!located)
        return;
    auto &[file, version, target, versionNumber, part] = *located;
    if (target.complete) {
        vrcError(response, 400, "This part is already complete");
        return;
    }
    int partNumber = 0;
    const auto partText = exchange.queryValue("partNumber");
    if (partText && (!codec::parseInt(*partText, partNumber) || partNumber < 1)) {
        vrcError(response, 400, "Invalid partNumber");
        return;
    }

    target.started = true;
    // The latest start decides: finishPart reads this flag to choose between joining numbered
    // parts and taking one object.
    target.multipart = partText.has_value();
    target.storageKey = "vrchat/" + file.id + "/" + std::to_string(versionNumber) + "/" + part;
    // For version 1 of file_x this gives "vrchat/file_x/1/file" in a simple upload and
    // "vrchat/file_x/1/file/part-2" for a second part. finishPart builds the same keys to find the
    // bytes.
    const std::string key
        = target.multipart ? target.storageKey + "/part-" + std::to_string(partNumber) : target.storageKey;
    const std::string signature = m_world.token("");
    // Shaped like a presigned S3 address, escapes included, so that a relay
    // that rewrites the address on its way is caught by storage.
    std::string address = "/storage/" + key
        + "?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=SANDBOX%2F20240601%2Fus-east-1%2Fs3%2Faws4_request"
          "&X-Amz-Expires=3600&X-Amz-SignedHeaders=host&X-Amz-Signature="
        + signature;
    // uploadId is derived from the storage key without the part number, so all parts of one upload
    // carry the same one.
    if (target.multipart)
        address += "&partNumber=" + std::to_string(partNumber)
            + "&uploadId=" + codec::md5Hex(target.storageKey).substr(0, 24);
    // Stored without the host, because Storage::handleStorage compares it with the request target,
    // which is path and query only. The base address is added just for the client.
    m_world.presigned[signature] = Presigned{address, key, file.id, versionNumber, part};
    sendJson(response, 200, Json{{"url", m_world.baseUrl() + address}});
}

void VrchatApi::finishPart(const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto located = findPart(exchange, caller, response);
    if (!located)
        return;
    auto &[file, version, target, versionNumber, part] = *located;
    if (!target.started) {
        vrcError(response, 400, "The upload of this part has not been started");
        return;
    }

    std::vector<std::string> etags;
    bool etagsGiven = false;
    // The body may be missing altogether, which is enough for a simple upload; a multipart one is
    // refused further down without "etags".
    if (!exchange.body().empty()) {
        const auto body = parseJson(exchange.body());
        if (!body || !body->is_object()) {
            vrcError(response, 400, "The body is not a JSON object");
            return;
        }
        if (body->contains("etags")) {
            const Json &list = (*body)["etags"];
            if (!list.is_array()) {
                vrcError(response, 400, "\"etags\" must be a list of texts");
                return;
            }
            for (const auto &entry : list) {
                if (!entry.is_string()) {
                    vrcError(response, 400, "\"etags\" must be a list of texts");
                    return;
                }
                etags.push_back(entry.get<std::string>());
            }
            etagsGiven = true;
        }
    }

    std::string bytes;
    if (target.multipart) {
        if (etags.empty()) {
            vrcError(response, 400, "A multipart upload needs the entity tags of its parts");
            return;
        }
        // The number of entity tags sets how many parts are joined, numbered from 1: three tags
        // read part-1 to part-3 in this order. A part left out at the end shows up only in the
        // size check below.
        for (std::size_t i = 0; i < etags.size(); ++i) {
            const auto object = m_world.storage.find(target.storageKey + "/part-" + std::to_string(i + 1));
            if (object == m_world.storage.end()) {
                vrcError(response, 400, "Part " + std::to_string(i + 1) + " was never uploaded");
                return;
            }
            if (unquote(etags[i]) != object->second.md5Hex) {
                vrcError(response, 400,
                    "The entity tag of part " + std::to_string(i + 1) + " does not match the uploaded part");
                return;
            }
            bytes += object->second.bytes;
        }
    } else {
        const auto object = m_world.storage.find(target.storageKey);
        if (object == m_world.storage.end()) {
            vrcError(response, 400, "Nothing was uploaded for this part");
            return;
        }
        // For a simple upload the tag is optional; if a list comes, only its first entry is
        // compared.
        if (etagsGiven && !etags.empty() && unquote(etags.front()) != object->second.md5Hex) {
            vrcError(response, 400, "The entity tag does not match the uploaded object");
            return;
        }
        bytes = object->second.bytes;
    }

    const bool isFile = part == "file";
    const long long declaredSize = isFile ? version.fileSize : version.signatureSize;
    const std::string &declaredMd5 = isFile ? version.fileMd5 : version.signatureMd5;
    // The joined bytes are measured against what createVersion was told, size first and then MD5;
    // on a mismatch the part stays incomplete and can be started again.
    if (static_cast<long long>(bytes.size()) != declaredSize) {
        vrcError(response, 400,
            "Uploaded size " + std::to_string(bytes.size()) + " differs from the declared "
                + std::to_string(declaredSize));
        return;
    }
    if (!digestMatches(declaredMd5, bytes)) {
        vrcError(response, 400, "The uploaded bytes do not match the declared MD5");
        return;
    }
    target.complete = true;
    // The two parts may finish in either order; the second one completes the version, which also
    // lets createVersion accept the next.
    if (version.file.complete && version.signature.complete)
        version.status = "complete";
    sendJson(response, 200, fileJson(file));
}

namespace {

// A file address of this API: <base>/file/<id>/<version>/file.
struct FileReference {
    std::string fileId;
    int version = 0;
};

// The last path element must be "file", so the address of a signature is not accepted. For a path
// ending in /file/file_ab/2/file the result is the id "file_ab" and version 2.
std::optional<FileReference> parseFileUrl(const std::string &url)
{
    static const std::regex pattern(R"(^https?://[^/]+/api/1/file/(file_[0-9A-Za-z-]+)/([0-9]+)/file$)");
    std::smatch match;
    if (!std::regex_match(url, match, pattern))
        return std::nullopt;
    FileReference reference;
    reference.fileId = match[1];
    reference.version = std::stoi(match[2]);
    return reference;
}

} // namespace

// Returns the end of a sentence, such as "names an unknown file", which createAvatar puts after
// the field's name; empty means that the address is usable. The existence of file and version is
// settled before either is read.
std::string VrchatApi::fileProblem(const std::string &url, const VrcAccount &caller, std::string_view mimePrefix) const
{
    const auto reference = parseFileUrl(url);
    if (!reference)
        return "is not a file address";
    const auto file = m_world.files.find(reference->fileId);
    if (file == m_world.files.end())
        return "names an unknown file";
    if (file->second.ownerId != caller.id)
        return "names a file of another user";
    if (reference->version < 1 || reference->version > int(file->second.versions.size()))
        return "names an unknown version";
    if (file->second.versions[std::size_t(reference->version - 1)].status != "complete")
        return "names a file whose upload is not complete";
    // A prefix is enough, so "image/" takes image/png as well as image/jpeg.
    if (file->second.mimeType.rfind(mimePrefix, 0) != 0)
        return "names a file of the wrong kind";
    return {};
}

void VrchatApi::createAvatar(const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !body->is_object()) {
        vrcError(response, 400, "The avatar must be a JSON object");
        return;
    }
    if (!hasString(*body, "name") || (*body)["name"].get<std::string>().empty() || !hasString(*body, "imageUrl")
        || !hasString(*body, "assetUrl") || !hasString(*body, "unityVersion")) {
        vrcError(response, 400, "An avatar needs \"name\", \"imageUrl\", \"assetUrl\" and \"unityVersion\"");
        return;
    }
    std::string id;
    // The id is optional. A client may bring its own, such as the avatar id that
    // ServiceApi::startUpload gave out, provided it has this form and is not yet taken.
    if (body->contains("id")) {
        static const std::regex idPattern("^avtr_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
        if (!hasString(*body, "id") || !std::regex_match((*body)["id"].get<std::string>(), idPattern)) {
            vrcError(response, 400, "Invalid avatar id");
            return;
        }
        id = (*body)["id"];
        if (m_world.avatars.count(id)) {
            vrcError(response, 409, "An avatar with this id already exists");
            return;
        }
    } else {
        id = "avtr_" + m_world.uuid();
    }
    const std::string releaseStatus = body->value("releaseStatus", std::string("private"));
    const std::string platform = body->value("platform", std::string("standalonewindows"));
    if (releaseStatus != "private" && releaseStatus != "public" && releaseStatus != "hidden") {
        vrcError(response, 400, "Invalid releaseStatus");
        return;
    }
    if (platform != "standalonewindows" && platform != "android" && platform != "ios") {
        vrcError(response, 400, "Invalid platform");
        return;
    }
    if (body->contains("authorId") && (!hasString(*body, "authorId") || (*body)["authorId"] != caller.id)) {
        vrcError(response, 403, "authorId must be the signed-in user");
        return;
    }
    if (body->contains("assetVersion") && !hasInteger(*body, "assetVersion")) {
        vrcError(response, 400, "assetVersion must be an integer");
        return;
    }
    std::vector<std::string> tags;
    if (body->contains("tags")) {
        if (!(*body)["tags"].is_array()) {
            vrcError(response, 400, "tags must be a list of texts");
            return;
        }
        for (const auto &tag : (*body)["tags"]) {
            if (!tag.is_string()) {
                vrcError(response, 400, "tags must be a list of texts");
                return;
            }
            tags.push_back(tag);
        }
    }
    // Both addresses must name complete versions of the caller's files, an image and an avatar.
    // All checks come before the avatar is built, so a refused request leaves nothing behind.
    if (const auto problem = fileProblem((*body)["imageUrl"], caller, "image/"); !problem.empty()) {
        vrcError(response, 400, "imageUrl " + problem);
        return;
    }
    if (const auto problem = fileProblem((*body)["assetUrl"], caller, "application/x-avatar"); !problem.empty()) {
        vrcError(response, 400, "assetUrl " + problem);
        return;
    }

    VrcAvatar avatar;
    avatar.id = id;
    avatar.ownerId = caller.id;
    avatar.name = (*body)["name"];
    avatar.description = body->value("description", std::string());
    avatar.imageUrl = (*body)["imageUrl"];
    avatar.releaseStatus = releaseStatus;
    avatar.authorId = caller.id;
    avatar.authorName = body->value("authorName", caller.displayName);
    avatar.tags = tags;
    // A new avatar starts with the package of one platform; updateAvatar adds the others. 1LL
    // makes the default a long long, so a larger assetVersion is not cut to int.
    avatar.packages.push_back(
        VrcUnityPackage{platform, (*body)["assetUrl"], (*body)["unityVersion"], body->value("assetVersion", 1LL)});
    avatar.created = avatar.updated = nowText();
    const Json answer = avatarJson(avatar);
    m_world.avatars.emplace(id, std::move(avatar));
    sendJson(response, 200, answer);
}

void VrchatApi::updateAvatar(const Exchange &exchange, VrcAccount &caller, httplib::Response &response)
{
    const auto found = m_world.avatars.find(exchange.segments[3]);
    if (found == m_world.avatars.end()) {
        vrcError(response, 404, "Avatar not found");
        return;
    }
    VrcAvatar &avatar = found->second;
    if (avatar.ownerId != caller.id) {
        vrcError(response, 403, "You are not the owner of this avatar");
        return;
    }
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !body->is_object()) {
        vrcError(response, 400, "The update must be a JSON object");
        return;
    }
    // Platform and versions are read only together with assetUrl; without it they are ignored.
    if (body->contains("assetUrl")) {
        if (!hasString(*body, "assetUrl")
            || !fileProblem((*body)["assetUrl"], caller, "application/x-avatar").empty()) {
            vrcError(response, 400, "assetUrl must name a complete avatar file of yours");
            return;
        }
        const std::string platform = body->value("platform", std::string("standalonewindows"));
        if (platform != "standalonewindows" && platform != "android" && platform != "ios") {
            vrcError(response, 400, "Invalid platform");
            return;
        }
        if (body->contains("assetVersion") && !hasInteger(*body, "assetVersion")) {
            vrcError(response, 400, "assetVersion must be an integer");
            return;
        }
        // The package is replaced whole: if the update leaves out unityVersion it becomes empty,
        // and assetVersion becomes 1, whatever was there before.
        VrcUnityPackage package{platform, (*body)["assetUrl"], body->value("unityVersion", std::string()),
            body->value("assetVersion", 1LL)};
        bool replaced = false;
        // Keeps one package per platform: with a standalonewindows package in place, a first
        // android update adds a second entry and the next one overwrites it.
        for (auto &existing : avatar.packages) {
            if (existing.platform == platform) {
                existing = package;
                replaced = true;
            }
        }
        if (!replaced)
            avatar.packages.push_back(package);
    }
    // A field that is missing or not text leaves the stored value alone. This comes after the last
    // check that can refuse, so a refused update changes nothing.
    if (hasString(*body, "name"))
        avatar.name = (*body)["name"];
    if (hasString(*body, "description"))
        avatar.description = (*body)["description"];
    if (hasString(*body, "releaseStatus"))
        avatar.releaseStatus = (*body)["releaseStatus"];
    avatar.updated = nowText();
    sendJson(response, 200, avatarJson(avatar));
}
