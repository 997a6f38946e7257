#pragma once

#include "exchange.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Everything the stand-in servers know, behind one lock. Handlers take the
// lock for their whole run, except the relay, which must let go of it while
// it pushes bytes to storage (storage is served by this same process).

enum class SecondFactor { None, EmailOtp, Totp };

struct VrcAccount {
    std::string id;
    std::string username;
    std::string email;
    std::string password;
    std::string displayName;
    std::vector<std::string> tags;
    SecondFactor secondFactor = SecondFactor::None;
    std::string factorCode; // the e-mailed or authenticator code
    std::string recoveryCode; // accepted by the "otp" route
    std::string dateJoined;
};

// One side of a file version: the file itself or its signature.
struct VrcFilePart {
    bool started = false;
    bool multipart = false;
    bool complete = false;
    std::string storageKey; // where the presigned address points
};

struct VrcFileVersion {
    int version = 0;
    std::string status; // "waiting" until both parts are finished, then "complete"
    std::string fileMd5;
    long long fileSize = 0;
    std::string signatureMd5;
    long long signatureSize = 0;
    std::string created;
    VrcFilePart file;
    VrcFilePart signature;
};

struct VrcFile {
    std::string id;
    std::string ownerId;
    std::string name;
    std::string mimeType;
    std::string extension;
    std::vector<VrcFileVersion> versions; // versions[i].version == i + 1
};

struct VrcUnityPackage {
    std::string platform;
    std::string assetUrl;
    std::string unityVersion;
    long long assetVersion = 0;
};

struct VrcAvatar {
    std::string id;
    std::string ownerId;
    std::string name;
    std::string description;
    std::string imageUrl;
    std::string releaseStatus;
    std::string authorId;
    std::string authorName;
    std::vector<std::string> tags;
    std::vector<VrcUnityPackage> packages;
    std::string created;
    std::string updated;
};

struct VrcSession {
    std::string accountId;
    bool verified = false;
};

// A presigned storage address handed out by a part start.
struct Presigned {
    std::string target; // path and query exactly as handed out
    std::string storageKey;
    std::string fileId;
    int version = 0;
    std::string part; // "file" or "signature"
};

struct Creator {
    int id = 0;
    std::string username;
    std::string password;
    std::string email;
    std::string created;
    std::string gumroad;
    std::string shopify;
    std::string apiKey;
    int accountType = 1;
};

// The objects a listing's upload pushes, by relay type text.
struct ListingObjects {
    std::string image;
    std::string imageSignature;
    std::string avatar; // PC bundle
    std::string avatarSignature;
    std::string android;
    std::string androidSignature;
};

struct Listing {
    int id = 0;
    int creatorId = 0;
    std::string name;
    std::string shopify;
    std::string gumroad;
    std::string jinxxy;
    std::string url;
    int platform = 0;
    Json variants = Json::object();
    std::vector<std::string> tags;
    bool featured = false; // listed for discovery even without a store address
    bool nullUrlInDiscovery = false;
    bool unlisted = false; // kept off discovery even with a store address
    std::string unityVersion;
    std::string sdkVersion;
    std::uint32_t colour = 0;
    ListingObjects objects;
};

struct ServiceCode {
    int id = 0;
    std::string code;
    int listingId = 0;
    std::string created;
    std::string redeemedBy; // VRChat user id, empty while unredeemed
    bool used = false;
    std::vector<int> uploadIds;
    bool generated = false; // one of the demo's bulk codes, made at start
};

// The service's codes in creation order, so the last one is the newest.
// One demo listing alone holds 100,000, so lookups go through indexes rather
// than a walk over all of them, and the indexes are flat arrays of positions
// so that a reset copies a few blocks rather than a node per code. Entries
// may change in place (redemption, use, uploads), but a code's id, text and
// listing never change once added, and codes are only ever added one by one
// or all cleared: that keeps the indexes valid without the callers' help.
class CodeBook {
public:
    using iterator = std::vector<ServiceCode>::iterator;
    using const_iterator = std::vector<ServiceCode>::const_iterator;

    ServiceCode &add(ServiceCode code);
    void clear();

    // The first code added with that text or id, as a walk in order would find.
    ServiceCode *byText(std::string_view text);
    ServiceCode *byId(int id);
    // Positions in creation order of one listing's codes, oldest first.
    const std::vector<std::size_t> &positionsOf(int listingId) const;
    const ServiceCode &at(std::size_t position) const { return m_codes[position]; }
    // One past the highest id so far.
    int nextId() const { return m_maxId + 1; }

    std::size_t size() const { return m_codes.size(); }
    bool empty() const { return m_codes.empty(); }
    ServiceCode &front() { return m_codes.front(); }
    iterator begin() { return m_codes.begin(); }
    iterator end() { return m_codes.end(); }
    const_iterator begin() const { return m_codes.begin(); }
    const_iterator end() const { return m_codes.end(); }

private:
    // The slot that holds `text`, or the free slot where it would go.
    std::size_t textSlot(std::string_view text) const;
    void rebuildTextSlots(std::size_t slotCount);

    std::vector<ServiceCode> m_codes;
    // Open addressing by text: position + 1, 0 for a free slot; never more
    // than half full, so every probe ends at a free slot soon.
    std::vector<std::uint32_t> m_textSlots;
    std::vector<std::pair<int, std::uint32_t>> m_ids; // (id, position), sorted by id
    std::map<int, std::vector<std::size_t>> m_byListing;
    int m_maxId = 0;
};

struct Upload {
    int id = 0;
    int codeId = 0;
    std::string vrcUserId;
    std::string avatarId; // the VRChat avatar id the upload creates
    int listingId = 0;
    std::string status; // "started", "finished"
    std::string created;
    std::string finished;
    bool transferOpen = false; // between a relay start and its finish
};

struct StoredObject {
    std::string bytes;
    std::string md5Hex;
};

struct World {
    std::mutex mutex;
    int port = 0;
    std::string appVersion;
    std::string sdkPackage;

    std::vector<VrcAccount> accounts;
    std::map<std::string, VrcSession> vrcSessions; // auth cookie value → session
    std::map<std::string, std::string> twoFactorTokens; // twoFactorAuth cookie value → account id
    std::map<std::string, VrcFile> files;
    std::map<std::string, VrcAvatar> avatars;
    std::map<std::string, Presigned> presigned; // signature → target

    std::vector<Creator> creators;
    std::map<std::string, int> creatorSessions; // creator token → creator id
    std::map<std::string, std::string> serviceSessions; // VRChat-side token → VRChat user id
    std::vector<Listing> listings;
    CodeBook codes;
    // The codes as seeded, to tell which generated ones changed since.
    std::shared_ptr<const CodeBook> seedCodes;
    std::vector<Upload> uploads;
    // Redeemers the service knows who are not VRChat accounts here (buyers
    // elsewhere, who never sign in to the sandbox): id → display name.
    std::map<std::string, std::string> otherUsers;

    std::map<std::string, StoredObject> storage; // decoded path after /storage/

    std::uint64_t counter = 0; // source of ids and tokens; reset with the seed

    // Deterministic per run, unique within it: tests may rely on the order.
    std::string token(std::string_view prefix);
    std::string uuid();

    VrcAccount *accountById(std::string_view id);
    // The display name the service knows for a VRChat user id, or "".
    std::string displayNameOf(std::string_view userId);
    Creator *creatorById(int id);
    Listing *listingById(int id);
    ServiceCode *codeByText(std::string_view code);
    ServiceCode *codeById(int id);
    Upload *uploadById(int id);

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port); }

    // For the control path: what tests may want to check, without secrets.
    Json dump() const;
};
