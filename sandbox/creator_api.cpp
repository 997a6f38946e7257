/*
 * Answers the creators' HTTP requests from the shared World: sessions, account data, avatar
 * listings, thumbnails and redemption codes. handle recognises the route, takes the world's mutex,
 * settles who is calling and passes the request to one handler. The handlers take no lock
 * themselves and rely on handle holding it until the response is complete. Most of them get the
 * Creator that the session header names; login, logout and code generation run before that lookup.
 * Handlers that change data check the request first, so a refusal leaves the world as it was.
 */
#include "creator_api.h"

#include "codec.h"
#include "demo_data.h"
#include "png_writer.h"
#include "thumbnail_art.h"
#include "world.h"

#include <algorithm>

namespace {

void serviceError(httplib::Response &response, int status, const std::string &message)
{
    sendJson(response, status, Json{{"error", message}});
}

// The one account form for login, reading and updating. Only login passes a session token; the
// others pass an empty text, which leaves the member out. The password is not part of the record.
Json accountJson(const Creator &creator, const std::string &session)
{
    Json record{{"username", creator.username}, {"email", creator.email}, {"account-type", creator.accountType},
        {"created", creator.created}, {"gumroad", creator.gumroad}, {"shopify", creator.shopify}};
    if (!session.empty())
        record["session"] = session;
    record["api-key"] = creator.apiKey;
    return record;
}

Json listingJson(const Listing &listing)
{
    return Json{{"id", listing.id}, {"shopify", listing.shopify}, {"name", listing.name}, {"gumroad", listing.gumroad},
        {"jinxxy", listing.jinxxy}, {"url", listing.url}, {"platform", listing.platform}, {"tags", listing.tags},
        {"variants", listing.variants}};
}

// The full list of tags storeListing accepts. The comparison is exact, so a different case counts
// as unknown.
bool knownTag(const std::string &tag)
{
    static const std::vector<std::string> tags
        = {"content_sex", "content_adult", "content_violence", "content_gore", "content_horror"};
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::string userOf(World &world, const ServiceCode &code)
{
    // A code nobody has redeemed shows an empty user, without a lookup in the world.
    return code.redeemedBy.empty() ? std::string() : world.displayNameOf(code.redeemedBy);
}

Json flatCode(World &world, const ServiceCode &code)
{
    return Json{{"id", code.id}, {"code", code.code}, {"created", code.created}, {"used", code.used},
        {"user", userOf(world, code)}};
}

// The listing when it is the creator's own; otherwise null, with the refusal
// in `response`.
Listing *ownListing(Listing *listing, const Creator &creator, httplib::Response &response)
{
    // Callers pass the result of a lookup straight in, so null here means that there is no such
    // listing. The response is then already filled and the caller only has to return.
    if (!listing) {
        serviceError(response, 404, "Unknown avatar");
        return nullptr;
    }
    // Somebody else's listing is told apart from a missing one, 403 against 404. The code handlers
    // do not use this helper and answer 404 for both.
    if (listing->creatorId != creator.id) {
        serviceError(response, 403, "This avatar belongs to another creator");
        return nullptr;
    }
    return listing;
}

} // namespace

bool CreatorApi::handle(const Exchange &exchange, httplib::Response &response)
{
    // Tested before the lock and the session check, so a foreign path gets false and an untouched
    // response instead of a 401. A new route has to be added both here and in the dispatch below;
    // with an entry only here it would return true without an answer.
    const bool known = exchange.is("POST", {"login"}) || exchange.is("GET", {"account"})
        || exchange.is("POST", {"account"}) || exchange.is("GET", {"logout"}) || exchange.is("GET", {"avatars"})
        || exchange.is("PUT", {"avatars"}) || exchange.is("POST", {"avatars"})
        || exchange.is("POST", {"portal", "upload", "thumbnail", "*"}) || exchange.is("GET", {"portal", "codes"})
        || exchange.is("POST", {"portal", "codes"}) || exchange.is("GET", {"portal", "code", "*"})
        || exchange.is("GET", {"generate", "*", "*"}) || exchange.is("GET", {"sdk", "download", "latest"});
    if (!known)
        return false;

    // Held until handle returns, because the handlers keep pointers and references into the world
    // while they build the answer.
    std::lock_guard lock(m_world.mutex);
    // These three routes come before the session check: login has no session yet, generate is
    // authorised by the API key in its path, and logout checks the token itself.
    if (exchange.is("POST", {"login"})) {
        login(exchange, response);
        return true;
    }
    if (exchange.is("GET", {"generate", "*", "*"})) {
        generateCode(exchange, response);
        return true;
    }
    if (exchange.is("GET", {"logout"})) {
        logout(exchange, response);
        return true;
    }
    // From here on a valid session is required, and the creator it names is the one whose data the
    // handlers may touch.
    Creator *creator = caller(exchange);
    if (!creator) {
        serviceError(response, 401, "Invalid session");
        return true;
    }
    if (exchange.is("GET", {"account"}))
        getAccount(exchange, *creator, response);
    else if (exchange.is("POST", {"account"}))
        updateAccount(exchange, *creator, response);
    else if (exchange.is("GET", {"avatars"}))
        listListings(*creator, response);
    else if (exchange.is("PUT", {"avatars"}))
        addListing(*creator, response);
    else if (exchange.is("POST", {"avatars"}))
        storeListing(exchange, *creator, response);
    else if (exchange.is("POST", {"portal", "upload", "thumbnail", "*"}))
        uploadThumbnail(exchange, *creator, response);
    else if (exchange.is("GET", {"portal", "codes"}))
        listCodes(exchange, *creator, response);
    else if (exchange.is("POST", {"portal", "codes"}))
        codeCommand(exchange, *creator, response);
    else if (exchange.is("GET", {"portal", "code", "*"}))
        lookupCode(exchange, *creator, response);
    else if (exchange.is("GET", {"sdk", "download", "latest"})) {
        response.status = 200;
        response.set_header("Content-Disposition", "attachment; filename=\"Vesk_Vovaredu_SDK.unitypackage\"");
        response.set_content(m_world.sdkPackage, "application/octet-stream");
    }
    return true;
}

Creator *CreatorApi::caller(const Exchange &exchange)
{
    const auto token = exchange.header("x-api-session");
    if (!token)
        return nullptr;
    // Two steps: the token leads to a creator id, and the id to the record. A missing header and
    // an unknown token both give null, which handle turns into a 401.
    const auto found = m_world.creatorSessions.find(*token);
    return found == m_world.creatorSessions.end() ? nullptr : m_world.creatorById(found->second);
}

void CreatorApi::login(const Exchange &exchange, httplib::Response &response)
{
    // A body with another media type is not even parsed; it ends in the same 400 as broken JSON.
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !hasString(*body, "username") || !hasString(*body, "password")) {
        serviceError(response, 400, "Expected a JSON object with \"username\" and \"password\"");
        return;
    }
    for (auto &creator : m_world.creators) {
        // The username ignores the case of letters, the password does not. This matches
        // updateAccount, which refuses names that differ only in case, so that one name cannot
        // mean two creators.
        if (codec::iequals(creator.username, (*body)["username"].get<std::string>())
            && creator.password == (*body)["password"]) {
            // Each login adds a session and leaves earlier ones in place, so a creator can be
            // signed in several times at once.
            const std::string token = m_world.token("cs_");
            m_world.creatorSessions[token] = creator.id;
            sendJson(response, 200, accountJson(creator, token));
            return;
        }
    }
    // The same answer for an unknown name and a wrong password.
    serviceError(response, 401, "Incorrect username or password");
}

void CreatorApi::getAccount(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    // The token travels twice; both must name the same session.
    if (exchange.queryValue("session") != exchange.header("x-api-session")) {
        serviceError(response, 401, "Invalid session");
        return;
    }
    sendJson(response, 200, accountJson(creator, {}));
}

void CreatorApi::updateAccount(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !body->is_object()) {
        serviceError(response, 400, "Expected a JSON object");
        return;
    }
    // All four members are optional, but one that is present must be text. The loop runs before
    // the first assignment, so a wrong type in the last member cannot leave the earlier ones
    // already changed.
    for (const char *key : {"username", "email", "gumroad", "shopify"}) {
        if (body->contains(key) && !hasString(*body, key)) {
            serviceError(response, 400, std::string("\"") + key + "\" must be text");
            return;
        }
    }
    if (hasString(*body, "username")) {
        const std::string wanted = (*body)["username"];
        if (wanted.empty()) {
            serviceError(response, 400, "The username cannot be empty");
            return;
        }
        for (const auto &other : m_world.creators) {
            // The creator's own record is skipped, so sending the current name again, or the same
            // name in another case, is not a conflict.
            if (other.id != creator.id && codec::iequals(other.username, wanted)) {
                serviceError(response, 409, "This username is taken");
                return;
            }
        }
        // The last refusal lies behind us here, so this and the following assignments take effect
        // together. Members that were not sent keep their value.
        creator.username = wanted;
    }
    if (hasString(*body, "email"))
        creator.email = (*body)["email"];
    if (hasString(*body, "gumroad"))
        creator.gumroad = (*body)["gumroad"];
    if (hasString(*body, "shopify"))
        creator.shopify = (*body)["shopify"];
    sendJson(response, 200, accountJson(creator, {}));
}

void CreatorApi::logout(const Exchange &exchange, httplib::Response &response)
{
    const auto token = exchange.header("x-api-session");
    // erase gives the number of removed entries, so one call both tests and ends the session. A
    // second logout with the same token gets the 401.
    if (!token || !m_world.creatorSessions.erase(*token)) {
        serviceError(response, 401, "Invalid session");
        return;
    }
    sendJson(response, 200, Json{{"success", true}});
}

void CreatorApi::listListings(Creator &creator, httplib::Response &response)
{
    Json list = Json::array();
    for (const auto &listing : m_world.listings) {
        // Listings of all creators share one list, hence the filter. A creator without any gets an
        // empty array.
        if (listing.creatorId == creator.id)
            list.push_back(listingJson(listing));
    }
    sendJson(response, 200, list);
}

void CreatorApi::addListing(Creator &creator, httplib::Response &response)
{
    Listing listing;
    listing.id = 1;
    // One above the highest id in use, whoever owns it: ids 1 and 5 give 6, and an empty list
    // gives 1. Gaps are not filled.
    for (const auto &existing : m_world.listings)
        listing.id = std::max(listing.id, existing.id + 1);
    listing.creatorId = creator.id;
    listing.name = "New avatar";
    listing.unityVersion = demo::kUnityVersion;
    listing.sdkVersion = demo::kSdkVersion;
    listing.colour = 0x808890;
    // A placeholder thumbnail until the creator uploads one; there are no
    // bundles until the SDK uploads them.
    listing.objects.image = renderThumbnail(listing.colour, listing.id);
    // The signature belongs to the image bytes and has to be made anew whenever they change, as
    // uploadThumbnail does too.
    listing.objects.imageSignature = signatureOf(listing.objects.image);
    // Built before the listing is moved into the world, since its members must not be read
    // afterwards.
    const Json answer = listingJson(listing);
    m_world.listings.push_back(std::move(listing));
    sendJson(response, 200, answer);
}

void CreatorApi::storeListing(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    const auto body = exchange.mediaType() == "application/json" ? parseJson(exchange.body()) : std::nullopt;
    if (!body || !body->is_object()) {
        serviceError(response, 400, "Expected a JSON object");
        return;
    }
    // Unlike updateAccount, this request replaces the whole record: each of these members has to
    // be there, even if its text is empty.
    for (const char *key : {"name", "shopify", "gumroad", "jinxxy", "url"}) {
        if (!hasString(*body, key)) {
            serviceError(response, 400, std::string("\"") + key + "\" must be text");
            return;
        }
    }
    // The order matters: get<int> is reached only once hasInteger has accepted the platform.
    if (!hasInteger(*body, "id") || !hasInteger(*body, "platform") || (*body)["platform"].get<int>() < 0
        || (*body)["platform"].get<int>() > 2) {
        serviceError(response, 400, "\"id\" must be an integer and \"platform\" 0, 1 or 2");
        return;
    }
    // A missing member becomes a null value, which fails the is_object test below. The conditional
    // makes a copy, and the const reference keeps that copy alive to the end of the function.
    const Json &variants = body->contains("variants") ? (*body)["variants"] : Json();
    bool variantsValid = variants.is_object();
    if (variantsValid) {
        for (const auto &[store, ids] : variants.items()) {
            // One bad entry makes the whole map invalid. An empty map passes, and so does a store
            // with an empty list.
            variantsValid = variantsValid && (store == "gumroad" || store == "shopify" || store == "jinxxy")
                && ids.is_array() && std::all_of(ids.begin(), ids.end(), [](const Json &id) { return id.is_string(); });
        }
    }
    if (!variantsValid) {
        serviceError(response, 400, "\"variants\" must map store keys to lists of texts");
        return;
    }
    const Json &tags = body->contains("tags") ? (*body)["tags"] : Json();
    // The tags member must be present, but an empty list is fine, as all_of is true for it.
    // is_string comes first because get<std::string> throws on other types.
    if (!tags.is_array() || !std::all_of(tags.begin(), tags.end(), [](const Json &tag) {
            return tag.is_string() && knownTag(tag.get<std::string>());
        })) {
        serviceError(response, 400, "\"tags\" must be a list of known content tags");
        return;
    }
    // Ownership is looked up last, so a malformed request gets its 400 even if the listing does
    // not exist. Nothing has been changed up to this point.
    Listing *listing = ownListing(m_world.listingById((*body)["id"].get<int>()), creator, response);
    if (!listing)
        return;
    listing->name = (*body)["name"];
    listing->shopify = (*body)["shopify"];
    listing->gumroad = (*body)["gumroad"];
    listing->jinxxy = (*body)["jinxxy"];
    listing->url = (*body)["url"];
    listing->platform = (*body)["platform"];
    listing->variants = variants;
    listing->tags = tags.get<std::vector<std::string>>();
    sendJson(response, 200, listingJson(*listing));
}

void CreatorApi::uploadThumbnail(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    int id = 0;
    // The fourth path segment is the listing id. Text that is not a number becomes null and so
    // gets the same 404 as an unknown id.
    Listing *listing
        = ownListing(codec::parseInt(exchange.segments[3], id) ? m_world.listingById(id) : nullptr, creator, response);
    if (!listing)
        return;
    if (!exchange.request.is_multipart_form_data() || !exchange.request.has_file("thumbnail")) {
        serviceError(response, 400, "Expected a multipart form with the part \"thumbnail\"");
        return;
    }
    const auto part = exchange.request.get_file_value("thumbnail");
    // The size is read from the uploaded bytes themselves; the file name and the content type of
    // the part play no role.
    const auto size = readPngSize(part.content);
    if (!size) {
        serviceError(response, 400, "The thumbnail is not a PNG image");
        return;
    }
    // Only the exact size is taken; nothing is scaled or cropped.
    if (size->width != kThumbnailWidth || size->height != kThumbnailHeight) {
        serviceError(response, 400, "The thumbnail must be 1200 by 900 pixels");
        return;
    }
    listing->objects.image = part.content;
    listing->objects.imageSignature = signatureOf(part.content);
    sendJson(
        response, 200, Json{{"success", true}, {"size", part.content.size()}, {"md5", codec::md5Hex(part.content)}});
}

void CreatorApi::listCodes(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    int limit = 0;
    const auto text = exchange.queryValue("limit");
    // The limit is required: leaving it out is an error, and a caller who wants every code has to
    // send 0.
    if (!text || !codec::parseInt(*text, limit) || limit < 0) {
        serviceError(response, 400, "\"limit\" must be a whole number, 0 for no limit");
        return;
    }
    // Written piece by piece: one listing may hold 100,000 codes, and a
    // single JSON tree of them all takes many times the time and memory of
    // the text.
    std::string list = "[";
    for (const auto &listing : m_world.listings) {
        if (listing.creatorId != creator.id)
            continue;
        // More than the opening bracket means that a listing has already been written, so a comma
        // is due. Testing the index would not do, because listings of other creators are skipped.
        if (list.size() > 1)
            list += ',';
        std::string head = jsonText(Json{{"id", listing.id}, {"name", listing.name}});
        head.pop_back(); // the closing brace: more members follow
        list += head;
        list += ",\"codes\":";
        // Newest first, so that a limit shows the latest codes.
        const auto &positions = m_world.codes.positionsOf(listing.id);
        const int count = int(positions.size());
        // With 5 codes, limit 2 shows 2, while limits 0 and 9 both show all 5. shown never exceeds
        // count, which keeps the reverse iterator below within the list.
        const int shown = limit == 0 ? count : std::min(limit, count);
        // Room for this listing on top of the text so far: 10 codes reserve 10 * 112 + 128 = 1248
        // more bytes. It is an estimate, and the string still grows if names are longer.
        list.reserve(list.size() + std::size_t(shown) * 112 + 128); // a code takes about 100 bytes
        if (count == 0) {
            // A listing without codes comes with null, as the service's
            // encoder writes an empty relation.
            list += "null";
        } else {
            list += '[';
            // Walks the positions from the back, which relies on newer codes standing at the end.
            // Each position is an index into m_world.codes, not a code id.
            for (auto it = positions.rbegin(); it != positions.rbegin() + shown; ++it) {
                if (it != positions.rbegin())
                    list += ',';
                list += jsonText(flatCode(m_world, m_world.codes.at(*it)));
            }
            list += ']';
        }
        // The count covers all codes of the listing, not just those shown, so a client can tell
        // that a limit cut the list. The brace closes the object whose own brace was removed
        // above.
        list += ",\"count\":" + std::to_string(count) + '}';
    }
    list += ']';
    sendJsonText(response, 200, std::move(list));
}

void CreatorApi::codeCommand(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    const auto body = parseJson(exchange.body());
    if (!body || !body->is_object()) {
        serviceError(response, 400, "Expected a JSON object");
        return;
    }
    // True only for an existing listing of this creator. Unknown and foreign ids both give false,
    // and the callers answer 404 for either.
    const auto owned = [&](int listingId) {
        const Listing *listing = m_world.listingById(listingId);
        return listing && listing->creatorId == creator.id;
    };
    // This command covers a whole listing and goes first: when the member is present, "id", "use"
    // and "reset" are not looked at.
    if (body->contains("reset-avatar")) {
        if (!hasInteger(*body, "reset-avatar") || !owned((*body)["reset-avatar"].get<int>())) {
            serviceError(response, 404, "Unknown avatar");
            return;
        }
        const int listingId = (*body)["reset-avatar"];
        int reset = 0;
        for (auto &code : m_world.codes) {
            if (code.listingId == listingId) {
                code.used = false;
                code.redeemedBy.clear();
                // Counts each code of the listing, including those that were never used. A listing
                // without codes succeeds with 0.
                ++reset;
            }
        }
        sendJson(response, 200, Json{{"success", true}, {"reset", reset}});
        return;
    }
    const bool use = body->value("use", false) == true;
    const bool reset = body->value("reset", false) == true;
    // Exactly one of the two must be true: use == reset catches both the request with neither and
    // the request with both.
    if (!hasInteger(*body, "id") || use == reset) {
        serviceError(response, 400, "Expected \"id\" with one of \"use\" or \"reset\", or \"reset-avatar\"");
        return;
    }
    ServiceCode *code = m_world.codeById((*body)["id"].get<int>());
    // The code leads to its listing and the listing to its owner, as a code does not name the
    // creator itself.
    if (!code || !owned(code->listingId)) {
        serviceError(response, 404, "Unknown code");
        return;
    }
    // As exactly one flag is set, use is false for a reset, and this line serves both commands.
    // Marking a code as used keeps redeemedBy; only a reset clears it.
    code->used = use;
    if (reset)
        code->redeemedBy.clear();
    sendJson(response, 200, Json{{"success", true}, {"code", flatCode(m_world, *code)}});
}

void CreatorApi::lookupCode(const Exchange &exchange, Creator &creator, httplib::Response &response)
{
    const ServiceCode *code = m_world.codeByText(exchange.segments[2]);
    const Listing *listing = code ? m_world.listingById(code->listingId) : nullptr;
    // Three cases share one answer: no such code, a code whose listing is gone, and a code of
    // another creator.
    if (!code || !listing || listing->creatorId != creator.id) {
        serviceError(response, 404, "Unknown code");
        return;
    }
    sendJson(response, 200,
        Json{{"avatar", {{"id", listing->id}, {"name", listing->name}}}, {"code", flatCode(m_world, *code)}});
}

void CreatorApi::generateCode(const Exchange &exchange, httplib::Response &response)
{
    // No session here: the key in the second path segment decides who is calling, and the third
    // names the listing.
    const Creator *creator = nullptr;
    for (const auto &candidate : m_world.creators) {
        if (candidate.apiKey == exchange.segments[1])
            creator = &candidate;
    }
    if (!creator) {
        serviceError(response, 401, "Invalid API key");
        return;
    }
    int id = 0;
    const Listing *listing = codec::parseInt(exchange.segments[2], id) ? m_world.listingById(id) : nullptr;
    // A bad number, an unknown listing and a listing of another creator all give the same 404.
    if (!listing || listing->creatorId != creator->id) {
        serviceError(response, 404, "Unknown avatar");
        return;
    }
    // 32 characters without I, O, 0 and 1, which are easily confused. The length must stay 32 to
    // match the remainder below, which gives each character an equal share of the 256 byte values.
    static constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string text;
    do {
        const std::string digest = codec::md5Raw(m_world.token(""));
        text = "VV";
        // Uses 12 of the 16 digest bytes, with a dash before each group of four, so the text looks
        // like VV-XXXX-XXXX-XXXX. A byte of 37 gives 37 % 32 = 5, the letter F.
        for (int i = 0; i < 12; ++i) {
            if (i % 4 == 0)
                text += '-';
            text += kLetters[std::uint8_t(digest[std::size_t(i)]) % 32];
        }
    } while (m_world.codeByText(text));
    ServiceCode code;
    // The id has to be taken before add, which then receives the finished code. text is kept as a
    // copy because code is moved from and the answer still needs it.
    code.id = m_world.codes.nextId();
    code.code = text;
    code.listingId = listing->id;
    code.created = nowText();
    m_world.codes.add(std::move(code));
    sendJson(response, 200, Json{{"code", text}});
}
