/*
 * Serves two paths: /storage keeps objects in World for the upload flow, and /cdn hands out the
 * images of listings. A PUT is taken only at an address that VrchatApi::startPart signed
 * beforehand, and what it stores under the path's key is later read by VrchatApi::finishPart. Both
 * handlers hold World's mutex while they read or change it.
 */
#include "storage.h"

#include "codec.h"
#include "world.h"

namespace {

void s3Error(httplib::Response &response, int status, const std::string &code, const std::string &message)
{
    response.status = status;
    response.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>"
            + message + "</Message></Error>",
        "application/xml");
}

// Drops the first segment and joins the rest, so /storage/vrchat/x/1/file becomes
// "vrchat/x/1/file", the form in which VrchatApi builds its storage keys.
std::string keyOf(const Exchange &exchange)
{
    std::string key;
    for (std::size_t i = 1; i < exchange.segments.size(); ++i) {
        if (i > 1)
            key += '/';
        key += exchange.segments[i];
    }
    return key;
}

} // namespace

bool Storage::handle(const Exchange &exchange, httplib::Response &response)
{
    if (exchange.pathStartsWith({"storage"}))
        return handleStorage(exchange, response);
    if (exchange.pathStartsWith({"cdn"}))
        return handleCdn(exchange, response);
    return false;
}

bool Storage::handleStorage(const Exchange &exchange, httplib::Response &response)
{
    const std::string key = keyOf(exchange);
    std::lock_guard lock(m_world.mutex);
    if (exchange.method == "PUT") {
        // Only addresses that a part start signed are writable, exactly as
        // handed out (path and query), as with a presigned S3 address;
        // anything else means the address was changed on its way.
        const auto signature = exchange.queryValue("X-Amz-Signature");
        const auto found = signature ? m_world.presigned.find(*signature) : m_world.presigned.end();
        // As the target includes the path, a signature made for one key does not open another.
        if (found == m_world.presigned.end() || found->second.target != exchange.target) {
            s3Error(response, 403, "SignatureDoesNotMatch",
                "The request signature we calculated does not match the signature you provided.");
            return true;
        }
        StoredObject object{exchange.body(), codec::md5Hex(exchange.body())};
        // Built before object is moved from. The MD5 is kept with the bytes because finishPart
        // compares the client's entity tags with it.
        const std::string etag = "\"" + object.md5Hex + "\"";
        m_world.storage[key] = std::move(object);
        response.status = 200;
        response.set_header("ETag", etag);
        return true;
    }
    if (exchange.method == "GET") {
        const auto found = m_world.storage.find(key);
        if (found == m_world.storage.end()) {
            s3Error(response, 404, "NoSuchKey", "The specified key does not exist.");
            return true;
        }
        response.status = 200;
        response.set_header("ETag", "\"" + found->second.md5Hex + "\"");
        response.set_content(found->second.bytes, "application/octet-stream");
        return true;
    }
    s3Error(response, 405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
    return true;
}

bool Storage::handleCdn(const Exchange &exchange, httplib::Response &response)
{
    int id = 0;
    const auto &segments = exchange.segments;
    // The size is tested before the indexed segments are read, so they exist; segments[3] is the
    // listing id.
    const bool shaped = exchange.method == "GET" && segments.size() == 5 && segments[1] == "vovaredu"
        && segments[2] == "avatar" && segments[4] == "thumbnail.png";
    const bool numeric = shaped && codec::parseInt(segments[3], id);
    std::lock_guard lock(m_world.mutex);
    const Listing *listing = numeric ? m_world.listingById(id) : nullptr;
    // A wrong path, an id that is no number, an unknown listing and a listing without an image all
    // give the same 404.
    if (!listing || listing->objects.image.empty()) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return true;
    }
    response.status = 200;
    // Long-lived like a real CDN object: the application asks for a fresh
    // copy with its timestamp query after a thumbnail upload.
    response.set_header("Cache-Control", "public, max-age=86400");
    // Derived from the image, so the tag changes with it.
    response.set_header("ETag", "\"" + codec::md5Hex(listing->objects.image) + "\"");
    response.set_content(listing->objects.image, "image/png");
    return true;
}
