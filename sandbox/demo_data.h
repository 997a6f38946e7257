#pragma once

// The seeded demo data. Tests rely on these ids, names and codes, and the
// README lists them; this header stays free of server types so that tests
// can include it.

#include <memory>
#include <string>
#include <string_view>

namespace demo {

// VRChat accounts. Sign-in accepts the username (any letter case) or the e-mail.
inline constexpr std::string_view kPlainUsername = "demo";
inline constexpr std::string_view kPlainPassword = "demo-pass";
inline constexpr std::string_view kPlainId = "usr_1b6d2f0e-5c3a-4e8b-9d71-0a2f4c6e8b01";
inline constexpr std::string_view kPlainDisplayName = "Demo Uploader";

inline constexpr std::string_view kEmailUsername = "mailer";
inline constexpr std::string_view kEmailPassword = "mailer-pass";
inline constexpr std::string_view kEmailId = "usr_2c7e3a1f-6d4b-4f9c-8e82-1b3a5d7f9c02";
inline constexpr std::string_view kEmailDisplayName = "Märta Mailer";
inline constexpr std::string_view kEmailCode = "123456";

inline constexpr std::string_view kTotpUsername = "authapp";
inline constexpr std::string_view kTotpPassword = "authapp-pass";
inline constexpr std::string_view kTotpId = "usr_3d8f4b2a-7e5c-4a0d-9f93-2c4b6e8a0d03";
inline constexpr std::string_view kTotpDisplayName = "Authenticator User";
inline constexpr std::string_view kTotpCode = "654321";
inline constexpr std::string_view kTotpRecoveryCode = "11112222";

// No "system_avatar_access" tag; the password holds a colon and a non-ASCII
// letter, so Basic credentials must be built from UTF-8 and split at the
// first colon.
inline constexpr std::string_view kNoAccessUsername = "visitor";
inline constexpr std::string_view kNoAccessPassword = "visitör:pass";
inline constexpr std::string_view kNoAccessId = "usr_4e9a5c3b-8f6d-4b1e-8a04-3d5c7f9b1e04";
inline constexpr std::string_view kNoAccessDisplayName = "Visitor Without Access";

// Creator accounts of the service.
inline constexpr std::string_view kCreatorUsername = "demo-creator";
inline constexpr std::string_view kCreatorPassword = "creator-pass";
inline constexpr std::string_view kCreatorApiKey = "vk_demo_4f1c2a9b7e6d5c3b";
inline constexpr std::string_view kOtherCreatorUsername = "other-creator";
inline constexpr std::string_view kOtherCreatorPassword = "other-pass";
inline constexpr std::string_view kOtherCreatorApiKey = "vk_other_8d3e1f0a2b4c6d7e";

// Listings of demo-creator.
inline constexpr int kPcListing = 101; // "Aurora Fox", PC, store address
inline constexpr int kAndroidListing = 102; // "Quest Kitsune", Android, no store address
inline constexpr int kMultiplatformListing = 103; // "Nebula Dragon", Multiplatform, store address
inline constexpr int kCodelessListing = 104; // "Pixel Bunny", PC, no codes, no bundles
// "Crystal Moth", PC, store address but not on discovery. Its codes are made
// at every start rather than stored: texts "MOTH-000001-XXXX" on, ids after
// the codes below, oldest first, every 1000th one redeemed and used by a buyer
// who is not one of the VRChat accounts above. Enough to show how the code
// pages and the service cope with a creator's real-sized list.
inline constexpr int kBulkListing = 105;
inline constexpr int kBulkCodeCount = 100000;
// The size of the noise block that makes the SDK package a few MiB.
inline constexpr int kSdkLibraryBytes = 4 * 1024 * 1024;
// Listings of other-creator, both shown on discovery without a store address.
inline constexpr int kOtherListingEmptyUrl = 201; // "Moss Golem": "url" ""
inline constexpr int kOtherListingNullUrl = 202; // "Tide Serpent": "url" null

// Codes.
inline constexpr std::string_view kUsedCode = "AURORA-0001-USED"; // demo, used
inline constexpr std::string_view kPcRedeemedCode = "AURORA-0002-REDEEMED"; // demo, unused
inline constexpr std::string_view kMultiRedeemedCode = "NEBULA-0003-REDEEMED"; // demo, unused
inline constexpr std::string_view kAndroidRedeemedCode = "KITSUNE-0004-REDEEMED"; // demo, unused
inline constexpr std::string_view kPcFreeCode = "AURORA-0005-FREE";
inline constexpr std::string_view kMultiFreeCode = "NEBULA-0006-FREE";
inline constexpr std::string_view kAndroidFreeCode = "KITSUNE-0007-FREE";
inline constexpr std::string_view kSpecialFreeCode = "SP/EC?IA#L&ä-0008"; // unredeemed, Multiplatform
inline constexpr std::string_view kEmailRedeemedCode = "MAILER-0009-REDEEMED"; // mailer, unused
inline constexpr std::string_view kOtherFreeCode = "GOLEM-0010-FREE"; // other-creator's listing
inline constexpr std::string_view kTotpRedeemedCode = "NEBULA-0011-TOTP"; // authapp, unused

inline constexpr std::string_view kUnityVersion = "2022.3.22f1";
inline constexpr std::string_view kSdkVersion = "3.5.2";

} // namespace demo

struct World;
struct ListingObjects;
class DemoAssets;

// Generated once at start (thumbnails take a moment) and reused by every reset.
std::shared_ptr<const DemoAssets> buildDemoAssets();
// Writes the generated files into `folder` for a person to look at.
void writeDemoAssets(const DemoAssets &assets, const std::string &folder);
// Replaces the world's contents by the seed; the port stays.
void seedWorld(World &world, const DemoAssets &assets);

// The rsync-like signature the VRChat file API expects beside each file.
std::string signatureOf(std::string_view bytes);
