/*
 * Builds the sandbox's demo world in two stages. buildDemoAssets does the slow work once: it walks
 * the seed tables and makes thumbnails, bundles, signatures, the full code book and the SDK
 * package. seedWorld then empties a World and refills it from that result and the same tables, so
 * it can run again for each reset, while writeDemoAssets puts the generated files on disk. Listing
 * ids tie the stages together: objects are stored under the id in the first and looked up by it in
 * the second. Filler bytes and bulk codes come from generators with fixed seeds, so they repeat
 * from run to run.
 */
#include "demo_data.h"

#include "codec.h"
#include "package_writer.h"
#include "png_writer.h"
#include "thumbnail_art.h"
#include "world.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

// Handed out as a pointer to const, and the header only declares the name, so outside this file it
// is just a handle to pass back to seedWorld or writeDemoAssets.
class DemoAssets {
public:
    // By listing id. seedWorld expects an entry for each row of listingSeeds(), including the
    // listing without bundles.
    std::map<int, ListingObjects> objects;
    // Every seeded code, the generated ones included, indexed once here so
    // that a reset only copies them.
    std::shared_ptr<const CodeBook> codes;
    std::string sdkPackage;
    // Files to try the thumbnail upload with, by file name.
    std::map<std::string, std::string> uploadSamples;
};

namespace {

// One row of the listing table. Rows are filled by position, so a new member belongs at the end
// with a default, like unlisted; inserted earlier, it would shift the values of the existing rows.
struct ListingSeed {
    int id;
    int creatorId;
    const char *name;
    const char *shopify;
    const char *gumroad;
    const char *jinxxy;
    const char *url;
    // 0 is PC, 1 Android and 2 both. buildDemoAssets picks the bundles to make from it.
    int platform;
    const char *variants; // JSON text, members in the service's order
    std::vector<std::string> tags;
    bool featured;
    // Tells two listings with an empty url apart: Moss Golem leaves this false, Tide Serpent sets
    // it.
    bool nullUrlInDiscovery;
    std::uint32_t colour;
    bool unlisted = false;
};

// The table is built on the first call and shared by later ones. Row order becomes the order of
// world.listings.
const std::vector<ListingSeed> &listingSeeds()
{
    static const std::vector<ListingSeed> seeds = {
        {demo::kPcListing, 1, "Aurora Fox", "", "aurorafox", "", "https://vovaredu.example/store/aurora-fox", 0,
            R"({"gumroad":["default"]})", {}, false, false, 0xE0673A},
        {demo::kAndroidListing, 1, "Quest Kitsune", "8841200011", "", "qk-01", "", 1,
            R"({"shopify":["44001","44002"],"jinxxy":["default"]})", {"content_violence"}, false, false, 0x3A9BE0},
        {demo::kMultiplatformListing, 1, "Nebula Dragon", "7712003344", "nebuladragon", "nd-2024",
            "https://vovaredu.example/store/nebula-dragon", 2,
            R"({"gumroad":["default"],"shopify":["55010"],"jinxxy":[]})", {"content_gore", "content_adult"}, false,
            false, 0x7A3AE0},
        {demo::kCodelessListing, 1, "Pixel Bunny", "", "", "", "", 0, "{}", {}, false, false, 0xE03A9B},
        // A store address, but off discovery: buyers browse the hand-made listings only.
        {demo::kBulkListing, 1, "Crystal Moth", "", "crystalmoth", "", "https://vovaredu.example/store/crystal-moth", 0,
            R"({"gumroad":["default"]})", {}, false, false, 0x5FC8D8, true},
        {demo::kOtherListingEmptyUrl, 2, "Moss Golem", "", "mossgolem", "", "", 2, R"({"gumroad":["default"]})",
            {"content_horror"}, true, false, 0x4FA83D},
        {demo::kOtherListingNullUrl, 2, "Tide Serpent", "", "", "tide-1", "", 0, R"({"jinxxy":["default"]})", {}, true,
            true, 0x2AB5A5},
    };
    return seeds;
}

// A hand-written code. An empty redeemedBy means nobody has redeemed it; used is separate, since a
// code can be redeemed and still unused.
struct CodeSeed {
    int id;
    std::string_view code;
    int listingId;
    std::string_view redeemedBy;
    bool used;
    const char *created;
};

// Rows stand in time order with rising ids, and the bulk codes continue after them. Keep id 1 on
// the used code: seedWorld attaches a finished upload to it by that number.
const std::vector<CodeSeed> &codeSeeds()
{
    static const std::vector<CodeSeed> seeds = {
        {1, demo::kUsedCode, demo::kPcListing, demo::kPlainId, true, "2024-03-02T10:15:00.000Z"},
        {2, demo::kPcRedeemedCode, demo::kPcListing, demo::kPlainId, false, "2024-03-02T10:16:00.000Z"},
        {3, demo::kMultiRedeemedCode, demo::kMultiplatformListing, demo::kPlainId, false, "2024-03-03T08:00:00.000Z"},
        {4, demo::kAndroidRedeemedCode, demo::kAndroidListing, demo::kPlainId, false, "2024-03-03T08:05:00.000Z"},
        {5, demo::kPcFreeCode, demo::kPcListing, "", false, "2024-03-04T12:00:00.000Z"},
        {6, demo::kMultiFreeCode, demo::kMultiplatformListing, "", false, "2024-03-04T12:01:00.000Z"},
        {7, demo::kAndroidFreeCode, demo::kAndroidListing, "", false, "2024-03-04T12:02:00.000Z"},
        {8, demo::kSpecialFreeCode, demo::kMultiplatformListing, "", false, "2024-03-04T12:03:00.000Z"},
        {9, demo::kEmailRedeemedCode, demo::kPcListing, demo::kEmailId, false, "2024-03-05T09:00:00.000Z"},
        {10, demo::kOtherFreeCode, demo::kOtherListingEmptyUrl, "", false, "2024-03-05T09:30:00.000Z"},
        {11, demo::kTotpRedeemedCode, demo::kMultiplatformListing, demo::kTotpId, false, "2024-03-06T14:45:00.000Z"},
    };
    return seeds;
}

struct OtherUser {
    const char *id;
    const char *displayName;
};

// The redeemers of the used generated codes: VRChat users the service has
// met but who have no account here, so no buyer of the sandbox ever sees
// those codes in their own list.
const std::vector<OtherUser> &bulkBuyers()
{
    static const std::vector<OtherUser> buyers = {
        {"usr_5f0b6d4c-9a7e-4c2f-8b15-4e6d8a0c2f05", "Moth Collector"},
        {"usr_6a1c7e5d-0b8f-4d3a-9c26-5f7e9b1d3a06", "Lantern Keeper"},
    };
    return buyers;
}

// The text form of the service's times: UTC with milliseconds.
std::string timeText(std::int64_t seconds, int millis)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    // tm counts years from 1900 and months from 0, so April 2024 arrives as 124 and 3. The zero
    // padding gives equal widths, so these texts sort as their times do: 1711929600 with 7 ms
    // becomes "2024-04-01T00:00:00.007Z".
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
        utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

// The bulk listing's codes: deterministic, so every start and every machine
// has the same ones. They come after the hand-written codes, from April 2024
// on, a few seconds to ten minutes apart: creation order is time order.
void addBulkCodes(CodeBook &codes)
{
    // Exactly 32 characters, so five random bits index it with no remainder. I, O, 0 and 1 are
    // left out. A shorter alphabet would need another mask than 31.
    static constexpr char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // One draw per code, from a seed that depends on the listing id alone. Another draw in the
    // loop, or a changed seed, would alter the generated texts and times.
    codec::Xorshift random(std::uint64_t(demo::kBulkListing) * 104729);
    std::int64_t seconds = 1711929600; // 2024-04-01T00:00:00Z
    // Read after the hand-written codes are in the book, which is why buildDemoAssets adds those
    // first.
    int id = codes.nextId();
    for (int n = 1; n <= demo::kBulkCodeCount; ++n) {
        const std::uint64_t bits = random.next();
        char text[32];
        // The letters use the lowest 20 bits, five each. They may repeat between codes: the
        // running number n already makes each text unique, and 100000 still fits its six digits.
        std::snprintf(text, sizeof text, "MOTH-%06d-%c%c%c%c", n, kLetters[bits & 31], kLetters[(bits >> 5) & 31],
            kLetters[(bits >> 10) & 31], kLetters[(bits >> 15) & 31]);
        // The remainder is 0 to 595, so the step is 5 to 600 seconds. As it is never below 5, the
        // random milliseconds added below cannot put a code ahead of the one before it.
        seconds += 5 + std::int64_t((bits >> 20) % 596);
        ServiceCode code;
        code.id = id++;
        code.code = text;
        code.listingId = demo::kBulkListing;
        code.created = timeText(seconds, int((bits >> 40) % 1000));
        code.generated = true;
        // With 100000 codes this marks 100 as redeemed and used. The two buyers alternate: n =
        // 1000 gives index 1, n = 2000 gives index 0.
        if (n % 1000 == 0) {
            code.redeemedBy = bulkBuyers()[std::size_t(n / 1000) % bulkBuyers().size()].id;
            code.used = true;
        }
        codes.add(std::move(code));
    }
}

// An asset bundle as Unity writes it starts with this header; the rest is
// deterministic filler, so digests are stable across runs and machines.
std::string bundleBytes(int listingId, const char *platform, std::size_t size)
{
    // The length is passed explicitly because the text holds a zero byte; built from the bare
    // literal, the string would stop before it.
    std::string bytes("UnityFS\0", 8);
    bytes += std::string("5.x.x\0", 6);
    bytes += std::string(demo::kUnityVersion) + '\0';
    bytes += std::string("CAB-vesk-") + platform + "-" + std::to_string(listingId) + '\0';
    // The platform's first letter enters the seed so that a listing's two bundles get different
    // filler: listing 103 starts from 815658 for Windows and 815659 for Android.
    codec::Xorshift random(std::uint64_t(listingId) * 7919 + (platform[0] == 'a' ? 2 : 1));
    // size covers the header too, so the result has exactly that many bytes, unless the header
    // alone is longer.
    while (bytes.size() < size)
        bytes.push_back(static_cast<char>(random.next() & 0xFF));
    return bytes;
}

// One colour all over: quick to make, and plainly not a listing's own art.
std::string flatPng(int width, int height, std::uint32_t rgb)
{
    RgbImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.set(x, y, std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
    return encodePng(image);
}

// Appends the value with its highest byte first, whatever the machine's own order: 2048 becomes 00
// 00 08 00.
void putU32(std::string &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

} // namespace

// The result is 12 header bytes plus 12 for each started block of 2048. Listing 101's Windows
// bundle has 6144 + 101 * 17 = 7861 bytes, so four blocks and a 60-byte signature. Empty input
// yields the header alone.
std::string signatureOf(std::string_view bytes)
{
    // librsync's layout: magic, block length, strong sum length, then per
    // block a weak and a strong checksum.
    constexpr std::uint32_t kBlock = 2048;
    constexpr std::uint32_t kStrong = 8;
    std::string signature;
    putU32(signature, 0x72730136);
    putU32(signature, kBlock);
    putU32(signature, kStrong);
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        // substr cuts the last block to what is left, so a short tail is summed at its real length
        // without padding.
        const std::string_view block = bytes.substr(at, kBlock);
        // 1 is the defined starting value of Adler-32; each block starts afresh from it, so its
        // sum does not depend on earlier blocks.
        putU32(signature,
            static_cast<std::uint32_t>(
                adler32(1, reinterpret_cast<const Bytef *>(block.data()), static_cast<uInt>(block.size()))));
        signature += codec::md5Raw(block).substr(0, kStrong);
    }
    return signature;
}

// Objects are finished before they move into the map, and each signature is taken from the final
// bytes of its file. Change the bytes after that and the signature no longer belongs to them.
std::shared_ptr<const DemoAssets> buildDemoAssets()
{
    auto assets = std::make_shared<DemoAssets>();
    for (const auto &seed : listingSeeds()) {
        ListingObjects objects;
        objects.image = renderThumbnail(seed.colour, seed.id);
        objects.imageSignature = signatureOf(objects.image);
        // This listing gets a thumbnail only. Its bundle and signature strings stay empty, which
        // writeDemoAssets reads as "no file".
        if (seed.id != demo::kCodelessListing) {
            if (seed.platform == 0 || seed.platform == 2) {
                // The id enters the size so that bundles differ in length between listings: the
                // Android one of 103 has 5120 + 103 * 13 = 6459 bytes.
                objects.avatar = bundleBytes(seed.id, "standalonewindows", 6144 + std::size_t(seed.id) * 17);
                objects.avatarSignature = signatureOf(objects.avatar);
            }
            if (seed.platform == 1 || seed.platform == 2) {
                objects.android = bundleBytes(seed.id, "android", 5120 + std::size_t(seed.id) * 13);
                objects.androidSignature = signatureOf(objects.android);
            }
        }
        assets->objects.emplace(seed.id, std::move(objects));
    }

    // Filled through a writable pointer and then stored as const, so the book is fixed once the
    // assets are returned.
    auto codes = std::make_shared<CodeBook>();
    for (const auto &seed : codeSeeds()) {
        ServiceCode code;
        code.id = seed.id;
        code.code = seed.code;
        code.listingId = seed.listingId;
        code.redeemedBy = seed.redeemedBy;
        code.used = seed.used;
        code.created = seed.created;
        codes->add(std::move(code));
    }
    addBulkCodes(*codes);
    assets->codes = std::move(codes);

    // One picture of the expected size, one a single pixel too wide, one with the sides swapped,
    // and one that is plain text. The file names spell out the sizes, so they must change along
    // with the constants.
    assets->uploadSamples = {
        {"thumbnail-1200x900.png", flatPng(kThumbnailWidth, kThumbnailHeight, 0x1F8A70)},
        {"too-wide-1201x900.png", flatPng(kThumbnailWidth + 1, kThumbnailHeight, 0xC0392B)},
        {"portrait-900x1200.png", flatPng(kThumbnailHeight, kThumbnailWidth, 0xC0392B)},
        {"not-an-image.png", "This file has a .png name but holds text, not an image.\n"},
    };

    const std::string sdkScript = "// Vesk Vovaredu SDK (stand-in package served by the local sandbox).\n"
                                  "// The real SDK connects to 127.0.0.1:9067 and receives the creator's\n"
                                  "// API key and the selected listing id.\n"
                                  "namespace VeskVovaredu.Editor { public static class VeskSdk { public const string "
                                  "Version = \"0.0.0-sandbox\"; } }\n";
    const std::string manifest
        = R"({"name":"com.vovaredu.vesk-sdk","version":"0.0.0-sandbox","displayName":"Vesk Vovaredu SDK"})";
    // A real SDK package runs to megabytes: a block of noise, which gzip
    // cannot shrink, gives the download its size.
    std::string library(std::size_t(demo::kSdkLibraryBytes), '\0');
    codec::Xorshift noise(0x5D4C3B2A1908ULL);
    // Copies eight bytes per draw. The min keeps the last copy inside the buffer should the size
    // stop being a multiple of 8; at 4 MiB the division is even.
    for (std::size_t i = 0; i < library.size(); i += 8) {
        const std::uint64_t bits = noise.next();
        std::memcpy(library.data() + i, &bits, std::min<std::size_t>(8, library.size() - i));
    }
    assets->sdkPackage = buildUnityPackage({
        {"5e1b7c3a9d2f4e6b8a0c1d3e5f7a9b2c", "Assets/VeskVovaredu/Editor/VeskSdk.cs", sdkScript},
        {"6f2c8d4b0e3a5f7c9b1d2e4f6a8b0c3d", "Assets/VeskVovaredu/package.json", manifest},
        {"7a3d9e5c1f4b6a8d0c2e3f5a7b9c1d4e", "Assets/VeskVovaredu/Editor/Plugins/VeskSdk.bytes", library},
    });
    return assets;
}

// Gives each listing its own folder, such as listing-101/thumbnail.png, beside sdk and
// upload-samples. Existing files of the same name are overwritten, and others in the folder are
// left alone.
void writeDemoAssets(const DemoAssets &assets, const std::string &folder)
{
    namespace fs = std::filesystem;
    const auto write = [](const fs::path &path, const std::string &bytes) {
        fs::create_directories(path.parent_path());
        // Binary mode keeps the bytes exact on platforms that would otherwise translate line ends.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    for (const auto &[id, objects] : assets.objects) {
        const fs::path base = fs::path(folder) / ("listing-" + std::to_string(id));
        write(base / "thumbnail.png", objects.image);
        if (!objects.avatar.empty())
            write(base / "avatar-standalonewindows.vrca", objects.avatar);
        if (!objects.android.empty())
            write(base / "avatar-android.vrca", objects.android);
    }
    write(fs::path(folder) / "sdk" / "Vesk_Vovaredu_SDK.unitypackage", assets.sdkPackage);
    for (const auto &[name, bytes] : assets.uploadSamples)
        write(fs::path(folder) / "upload-samples" / name, bytes);
}

// Usable on a fresh world and on one in use, since the containers are emptied before they are
// filled. It takes no lock itself. Port and app version keep their values, as they describe the
// running server and not the demo data.
void seedWorld(World &world, const DemoAssets &assets)
{
    const int port = world.port;
    const std::string appVersion = world.appVersion;
    world.accounts.clear();
    world.vrcSessions.clear();
    world.twoFactorTokens.clear();
    world.files.clear();
    world.avatars.clear();
    world.presigned.clear();
    world.creators.clear();
    world.creatorSessions.clear();
    world.serviceSessions.clear();
    world.listings.clear();
    world.codes.clear();
    world.uploads.clear();
    world.otherUsers.clear();
    world.storage.clear();
    world.counter = 0;
    world.port = port;
    world.appVersion = appVersion;
    world.sdkPackage = assets.sdkPackage;

    // Shared by three accounts. The visitor below has its own list, which lacks
    // system_avatar_access.
    const std::vector<std::string> allowed
        = {"system_avatar_access", "system_world_access", "system_trust_basic", "system_trust_known"};
    world.accounts = {
        {std::string(demo::kPlainId), std::string(demo::kPlainUsername), "demo@vrchat.example",
            std::string(demo::kPlainPassword), std::string(demo::kPlainDisplayName), allowed, SecondFactor::None, "",
            "", "2021-06-01"},
        {std::string(demo::kEmailId), std::string(demo::kEmailUsername), "mailer@vrchat.example",
            std::string(demo::kEmailPassword), std::string(demo::kEmailDisplayName), allowed, SecondFactor::EmailOtp,
            std::string(demo::kEmailCode), "", "2022-01-15"},
        {std::string(demo::kTotpId), std::string(demo::kTotpUsername), "authapp@vrchat.example",
            std::string(demo::kTotpPassword), std::string(demo::kTotpDisplayName), allowed, SecondFactor::Totp,
            std::string(demo::kTotpCode), std::string(demo::kTotpRecoveryCode), "2020-11-20"},
        {std::string(demo::kNoAccessId), std::string(demo::kNoAccessUsername), "visitor@vrchat.example",
            std::string(demo::kNoAccessPassword), std::string(demo::kNoAccessDisplayName),
            {"system_no_captcha", "system_trust_basic"}, SecondFactor::None, "", "", "2023-09-09"},
    };

    // The leading ids 1 and 2 are what the creatorId column of the listing table refers to.
    world.creators = {
        {1, std::string(demo::kCreatorUsername), std::string(demo::kCreatorPassword), "creator@vovaredu.example",
            "2024-02-11 09:30:00", "gum_demo_creator", "", std::string(demo::kCreatorApiKey), 1},
        {2, std::string(demo::kOtherCreatorUsername), std::string(demo::kOtherCreatorPassword),
            "other@vovaredu.example", "2024-02-20 17:05:00", "", "other-shop.myshopify.example",
            std::string(demo::kOtherCreatorApiKey), 1},
    };

    for (const auto &seed : listingSeeds()) {
        Listing listing;
        listing.id = seed.id;
        listing.creatorId = seed.creatorId;
        listing.name = seed.name;
        listing.shopify = seed.shopify;
        listing.gumroad = seed.gumroad;
        listing.jinxxy = seed.jinxxy;
        listing.url = seed.url;
        listing.platform = seed.platform;
        // Json is the ordered variety, so the members keep the order written in the table. Text
        // that is not valid JSON would throw here and stop the seeding.
        listing.variants = Json::parse(seed.variants);
        listing.tags = seed.tags;
        listing.featured = seed.featured;
        listing.nullUrlInDiscovery = seed.nullUrlInDiscovery;
        listing.unlisted = seed.unlisted;
        listing.unityVersion = demo::kUnityVersion;
        listing.sdkVersion = demo::kSdkVersion;
        listing.colour = seed.colour;
        // at() throws if the assets hold nothing for this id, so a mismatch between table and
        // assets shows at once instead of leaving a listing without files.
        listing.objects = assets.objects.at(seed.id);
        world.listings.push_back(std::move(listing));
    }

    // The world gets its own book to change, while seedCodes shares the untouched original.
    world.codes = *assets.codes;
    world.seedCodes = assets.codes;
    for (const auto &buyer : bulkBuyers())
        world.otherUsers.emplace(buyer.id, buyer.displayName);

    // The used code's earlier upload, so the code list has an upload history.
    Upload done;
    done.id = 9001;
    done.codeId = 1;
    done.vrcUserId = demo::kPlainId;
    done.avatarId = "avtr_0a1b2c3d-4e5f-4a6b-8c7d-8e9f0a1b2c3d";
    done.listingId = demo::kPcListing;
    done.status = "finished";
    done.created = "2024-03-02T10:20:00.000Z";
    done.finished = "2024-03-02T10:21:30.000Z";
    world.uploads.push_back(done);
    // Links the other direction: the upload names its code, and the code lists the upload. The
    // result of byId is used unchecked, so the codes must be in the world by now and include id 1.
    world.codes.byId(done.codeId)->uploadIds.push_back(done.id);
}
