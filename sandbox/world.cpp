/*
 * Looks up, indexes and reports the in-memory state of the sandbox. The code book appends codes to
 * one list and refers to them by position, through a hash table for text, a sorted list for ids
 * and a map for listings; adding a code must update all three together. World forwards code
 * lookups to that book and scans its other collections in order, giving null when nothing matches.
 * Tokens and uuids draw on one shared counter, so they repeat exactly when the same calls follow
 * the same starting value. The dump reads this state without changing it and turns it into JSON.
 */
#include "world.h"

#include "codec.h"

#include <algorithm>
#include <functional>

// Appends the code and then files its position in each index. The indexes keep the text, id and
// listing as they are now, so changing one of these through the returned reference leaves the
// lookups stale.
ServiceCode &CodeBook::add(ServiceCode code)
{
    // Keeps the table at most half full, so that a probe always meets an empty slot and ends. With
    // 64 slots, the 33rd code gives 33 * 2 = 66 and the table grows to 128. Growing comes before
    // the append, so the rebuild files only the older codes.
    if ((m_codes.size() + 1) * 2 > m_textSlots.size())
        rebuildTextSlots(std::max<std::size_t>(64, m_textSlots.size() * 2));
    const auto position = static_cast<std::uint32_t>(m_codes.size());
    m_codes.push_back(std::move(code));
    const ServiceCode &added = m_codes.back();

    // A repeated text or id keeps finding the first code, as a walk in order
    // would.
    std::uint32_t &slot = m_textSlots[textSlot(added.code)];
    // Slots hold position + 1, because 0 marks an empty slot.
    if (slot == 0)
        slot = position + 1;
    // Ids that arrive in rising order go straight to the end, which keeps the list sorted without
    // a search.
    if (m_ids.empty() || m_ids.back().first < added.id) {
        m_ids.emplace_back(added.id, position);
    } else {
        // The last id is not below the new one here, so the search cannot return the end and its
        // result can be dereferenced.
        const auto at = std::lower_bound(
            m_ids.begin(), m_ids.end(), added.id, [](const auto &entry, int id) { return entry.first < id; });
        if (at->first != added.id)
            m_ids.emplace(at, added.id, position);
    }
    // Unlike the text and id indexes, this one also records repeated codes, in the order they were
    // added.
    m_byListing[added.listingId].push_back(position);
    m_maxId = std::max(m_maxId, added.id);
    return m_codes.back();
}

void CodeBook::clear()
{
    m_codes.clear();
    // An empty table is also what tells byText that there is nothing to search, and the next add
    // starts again at 64 slots.
    m_textSlots.clear();
    m_ids.clear();
    m_byListing.clear();
    m_maxId = 0;
}

// Finds the slot that holds this text or, failing that, the empty slot where it belongs. The table
// must not be empty and must have an unused slot, or the loop would not end.
std::size_t CodeBook::textSlot(std::string_view text) const
{
    // The mask replaces a modulo and needs a power-of-two size, which starting at 64 and doubling
    // provides. With 64 slots, the probe after slot 63 is 64 & 63 = 0.
    const std::size_t mask = m_textSlots.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>()(text) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t entry = m_textSlots[slot];
        if (entry == 0 || m_codes[entry - 1].code == text)
            return slot;
    }
}

void CodeBook::rebuildTextSlots(std::size_t slotCount)
{
    // Old slots cannot be copied over, since a text's slot depends on the table size. Refiling in
    // list order lets the first of several equal texts win again.
    m_textSlots.assign(slotCount, 0);
    for (std::size_t position = 0; position < m_codes.size(); ++position) {
        std::uint32_t &slot = m_textSlots[textSlot(m_codes[position].code)];
        if (slot == 0)
            slot = static_cast<std::uint32_t>(position + 1);
    }
}

ServiceCode *CodeBook::byText(std::string_view text)
{
    // Without slots the mask would wrap round to a huge value and the probe would read outside the
    // table.
    if (m_textSlots.empty())
        return nullptr;
    const std::uint32_t entry = m_textSlots[textSlot(text)];
    return entry == 0 ? nullptr : &m_codes[entry - 1];
}

ServiceCode *CodeBook::byId(int id)
{
    const auto at = std::lower_bound(
        m_ids.begin(), m_ids.end(), id, [](const auto &entry, int wanted) { return entry.first < wanted; });
    // The search yields the first id not below the wanted one, so a gap in the ids must still be
    // told apart from a match.
    return at == m_ids.end() || at->first != id ? nullptr : &m_codes[at->second];
}

const std::vector<std::size_t> &CodeBook::positionsOf(int listingId) const
{
    // The result is a reference, so a listing without codes needs an empty list that outlives the
    // call.
    static const std::vector<std::size_t> none;
    const auto found = m_byListing.find(listingId);
    return found == m_byListing.end() ? none : found->second;
}

std::string World::token(std::string_view prefix)
{
    // Raising the counter before hashing gives each call a different input, whatever the prefix.
    const std::string digest = codec::md5Hex("vesk-sandbox:" + std::to_string(++counter));
    return std::string(prefix) + digest;
}

std::string World::uuid()
{
    std::string hex = codec::md5Hex("vesk-sandbox-uuid:" + std::to_string(++counter));
    // Sets the version digit of a version 4 uuid; the next line limits the variant digit to 8, 9,
    // a or b. Both are set before the 32 digits are cut into groups of 8, 4, 4, 4 and 12.
    hex[12] = '4';
    // Seeded with the counter value just used for the hash, so this digit repeats along with the
    // rest.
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

std::string World::displayNameOf(std::string_view userId)
{
    // Accounts take precedence over the other known users; an id found in neither gives an empty
    // name.
    if (const VrcAccount *account = accountById(userId))
        return account->displayName;
    const auto other = otherUsers.find(std::string(userId));
    return other == otherUsers.end() ? std::string() : other->second;
}

ServiceCode *World::codeByText(std::string_view code)
{
    return codes.byText(code);
}

ServiceCode *World::codeById(int id)
{
    return codes.byId(id);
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
            // Files are grouped by owner, so one whose owner is not among the accounts does not
            // appear in the dump. Avatars follow the same rule.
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
        // The thumbnail is given as size and digest, enough to compare images without putting
        // their bytes in the JSON.
        listings_.push_back(Json{{"id", listing.id}, {"creatorId", listing.creatorId}, {"name", listing.name},
            {"url", listing.url}, {"platform", listing.platform}, {"variants", listing.variants},
            {"tags", listing.tags}, {"thumbnailSize", listing.objects.image.size()},
            {"thumbnailMd5", codec::md5Hex(listing.objects.image)}});
    }
    // The generated codes are many: those still as seeded are left out, so
    // that a test can afford to read the state after every step.
    Json codes_ = Json::array();
    std::size_t generatedAsSeeded = 0;
    std::size_t position = 0;
    for (const auto &code : codes) {
        // Codes are matched to their seeds by position, not by id; one past the end of the seeds
        // has no counterpart and is listed.
        const ServiceCode *seed = seedCodes && position < seedCodes->size() ? &seedCodes->at(position) : nullptr;
        // Must advance before the continue below, or each skipped code would shift the later ones
        // against their seeds.
        ++position;
        // Only redemption, use and uploads are compared. With 500 generated codes of which one was
        // redeemed, that one is listed and the other 499 are merely counted.
        if (code.generated && seed && seed->redeemedBy == code.redeemedBy && seed->used == code.used
            && seed->uploadIds == code.uploadIds) {
            ++generatedAsSeeded;
            continue;
        }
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
        // The base64 digest is computed from the bytes now, while the hex digest and the quoted
        // etag repeat the value stored with the object.
        storage_.push_back(Json{{"key", key}, {"size", object.bytes.size()}, {"md5", object.md5Hex},
            {"md5Base64", codec::base64Encode(codec::md5Raw(object.bytes))}, {"etag", "\"" + object.md5Hex + "\""}});
    }
    Json creators_ = Json::array();
    for (const auto &creator : creators) {
        creators_.push_back(Json{{"id", creator.id}, {"username", creator.username}, {"email", creator.email},
            {"gumroad", creator.gumroad}, {"shopify", creator.shopify}});
    }
    // Every credential handed out, so a test can look for them where they
    // must not be (the stand-ins' tokens are worthless outside them).
    const auto keysOf = [](const auto &map) {
        Json keys = Json::array();
        for (const auto &entry : map)
            keys.push_back(entry.first);
        return keys;
    };
    const Json issued{{"vrchatAuth", keysOf(vrcSessions)}, {"twoFactorAuth", keysOf(twoFactorTokens)},
        {"creatorSessions", keysOf(creatorSessions)}, {"serviceSessions", keysOf(serviceSessions)}};
    // The session counts equal the lengths of the matching key lists under issuedTokens, as both
    // come from the same maps.
    return Json{{"port", port}, {"vrchat", {{"accounts", vrchat}, {"sessions", vrcSessions.size()}}},
        {"issuedTokens", issued},
        {"service",
            {{"creators", creators_}, {"creatorSessions", creatorSessions.size()},
                {"vrchatSessions", serviceSessions.size()}, {"listings", listings_}, {"codes", codes_},
                {"generatedCodesAsSeeded", generatedAsSeeded}, {"uploads", uploads_}}},
        {"storage", storage_}};
}
