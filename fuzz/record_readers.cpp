// Every reader of records from a decoded answer: redeemed codes, the upload
// details (avatar, files, bundles), discovery entries, a code link's
// details, and the creator's account, listings and codes (code lists also by
// their fast reader, which must agree with the general one). The input is an
// answer's UTF-8 body, decoded as the client does;
// each reader gets the document and, for objects and arrays, its members, so
// nested records are reached directly.

#include "avatar.h"
#include "avatar_link.h"
#include "code.h"
#include "code_list_reader.h"
#include "discovery_screen_state.h"
#include "fuzz_check.h"
#include "http_response.h"
#include "json_fields.h"
#include "upload_avatar.h"
#include "user.h"
#include "vrc_avatar.h"
#include "vrc_code.h"
#include "vrc_file.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// False both for a missing key and for a value of another type. On a value that is not an object
// find() gives end(), so nothing is thrown.
bool isText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// at() throws the JSON library's own exception when the key is missing, and onlyOurErrors ends the
// run on it. A reader that accepts a record without this field therefore fails here, under that
// reader's name.
QString textOf(const Json &object, const char *key)
{
    return JsonFields::toQString(object.at(key));
}

// The checks stand inside the guarded call, after the read: a UserError skips them, so only
// accepted input is compared with its source.
void readCodes(const Json &json)
{
    onlyOurErrors("VrcCode::fromJson", [&] {
        const VrcCode code = VrcCode::fromJson(json);
        fuzzCheck(code.code == textOf(json, "code"), "a code's text is not the one sent");
        fuzzCheck(code.avatar.id == json.at("avatar").at("id").get<qint64>(), "a code's avatar id is not the one sent");
        const auto uploads = json.find("uploads");
        // A missing "uploads" must give no records. size() is also 0 for null, and an array of two
        // entries asks for two uploads.
        fuzzCheck(code.uploads.size() == (uploads == json.end() ? 0 : qsizetype(uploads->size())),
            "a code's upload count is not the number sent");
    });
    onlyOurErrors("VrcCode::fromJsonList", [&] {
        const QList<VrcCode> codes = VrcCode::fromJsonList(json);
        // The conditional binds looser than &&: null must give an empty list, and anything else
        // accepted must be an array. An accepted {} thus fails although both sizes are 0.
        fuzzCheck(json.is_null() ? codes.isEmpty() : json.is_array() && codes.size() == qsizetype(json.size()),
            "a code list does not hold one record per entry");
    });
}

void readUploadRecords(const Json &json)
{
    onlyOurErrors("VrcAvatar::fromJson", [&] {
        const VrcAvatar avatar = VrcAvatar::fromJson(json);
        fuzzCheck(avatar.description == VrcAvatar::fixedDescription, "the avatar's description came from the details");
        fuzzCheck(avatar.id == textOf(json, "id") && avatar.name == textOf(json, "name"),
            "the avatar's id or name is not the one sent");
    });
    if (json.is_object()) {
        onlyOurErrors("VrcFile::fromJson", [&] {
            // The const operator[] needs an existing key, hence contains() first. Without the key
            // the object itself is passed, so a flat record can serve as file, signature or both.
            const VrcFile file = VrcFile::fromJson(json.contains("file") ? json["file"] : json,
                json.contains("signature") ? json["signature"] : json, FileExtension::avatar);
            fuzzCheck(!file.fileId, "a file read from the details already has a VRChat id");
        });
    }
    onlyOurErrors("UploadRecords::fromDetails", [&] {
        const UploadRecords records = UploadRecords::fromDetails(json);
        const Json &upload = json.at("upload");
        // contains() looks at the key alone, so "asset": null must either be refused or still give
        // a bundle.
        fuzzCheck(records.pcBundle.has_value() == upload.contains("asset"), "a PC bundle without an \"asset\"");
        fuzzCheck(records.androidBundle.has_value() == upload.contains("android"),
            "an Android bundle without an \"android\"");
        fuzzCheck(records.thumbnail.name.endsWith(records.avatar.name), "the thumbnail is not named after the avatar");
    });
}

void readShown(const Json &json)
{
    onlyOurErrors("DiscoveryScreenState::cardFields", [&] {
        // No card is a valid answer to any input; only a card that was given is held against the
        // entry.
        if (const auto card = DiscoveryScreenState::cardFields(json)) {
            fuzzCheck(json.is_object() && isText(json, "name") && card->name == textOf(json, "name"),
                "a card's name is not the entry's text \"name\"");
            // The type is checked before the value because get<qint64>() converts a fraction
            // silently: 1.5 would compare equal to an id of 1.
            fuzzCheck(JsonFields::isInteger(json.at("id")) && card->avatarId == json.at("id").get<qint64>(),
                "a card's id is not the entry's integer \"id\"");
            // An empty address is accepted whatever the entry holds, but one that is not empty
            // must be the entry's own text.
            fuzzCheck(card->url.isEmpty() || (isText(json, "url") && card->url == textOf(json, "url")),
                "a card's address is not the entry's text \"url\"");
        }
    });
    onlyOurErrors("AvatarLink::shown", [&] {
        const AvatarLink::Shown shown = AvatarLink::shown(json);
        if (shown.avatarId || shown.avatarName || shown.creator)
            fuzzCheck(json.is_object() && json.at("avatar").is_object(), "link details shown without an avatar object");
        if (shown.avatarName)
            fuzzCheck(*shown.avatarName == textOf(json.at("avatar"), "name"), "the shown name is not the one sent");
    });
}

// The round trip below sees only the fields compared here, so a field added to Avatar has to be
// added here too, or its loss goes unnoticed.
bool sameListing(const Avatar &a, const Avatar &b)
{
    return a.id == b.id && a.name == b.name && a.shopify == b.shopify && a.gumroad == b.gumroad && a.jinxxy == b.jinxxy
        && a.url == b.url && a.platform == b.platform && a.variants == b.variants && a.tags == b.tags;
}

void readCreatorRecords(const Json &json)
{
    onlyOurErrors("Avatar::fromJson", [&] {
        Avatar listing;
        // A marker for the all-or-nothing rule: if a reader stored the name and then refused a
        // later field, "before" would be gone and the check below would fail.
        listing.name = QStringLiteral("before");
        // The inner guard's result tells a refusal from a success; the outer one covers the steps
        // that follow a successful read.
        if (!onlyOurErrors("Avatar::fromJson", [&] { listing.fromJson(json); })) {
            fuzzCheck(listing.id == -1 && listing.name == u"before", "a malformed listing changed the record");
            return;
        }
        fuzzCheck(!listing.tags.contains(AvatarTags::empty), "a listing kept a tag that is not ours");
        // What the editor sends back is what was read.
        const Json sent = listing.toJson();
        (void)sent.dump();
        // A fresh record, so a field that toJson() leaves out cannot pass by keeping its earlier
        // value.
        Avatar again;
        again.fromJson(sent);
        fuzzCheck(sameListing(again, listing), "a listing does not read back as it was written");
    });
    onlyOurErrors("Avatar::fromList", [&] {
        // Unlike the code lists, null does not count as an empty list here and has to be refused.
        const QList<Avatar> listings = Avatar::fromList(json);
        fuzzCheck(json.is_array() && listings.size() == qsizetype(json.size()), "a list without one listing per entry");
    });
    onlyOurErrors("User::fromJson", [&] {
        User *user = User::instance();
        // The account is one object shared by all inputs and members. Without the reset, fields
        // from an earlier success would look like changes made by a refused record.
        user->resetForTest();
        if (!onlyOurErrors("User::fromJson", [&] { user->fromJson(json); })) {
            fuzzCheck(user->username().isEmpty() && user->apiKey().isEmpty() && user->session().isEmpty(),
                "a malformed account record changed the account");
            return;
        }
        fuzzCheck(user->username() == textOf(json, "username") && user->apiKey() == textOf(json, "api-key"),
            "the account's fields are not the ones sent");
    });
}

void readCreatorCodes(const Json &json)
{
    onlyOurErrors("Code::fromJson", [&] {
        const Code code = Code::fromJson(json);
        fuzzCheck(json.is_object(), "a code read from something that is not an object");
        // The lookup form names its listing only with a text.
        fuzzCheck(!code.hasAvatarName() || json.contains("avatar"), "a flat code with a listing name");
    });
    onlyOurErrors("Code::fromJsonList", [&] {
        const CodeBlock codes = Code::fromJsonList(json);
        fuzzCheck(json.is_null() ? codes.isEmpty() : json.is_array() && codes.size() == qsizetype(json.size()),
            "a code list without one code per entry");
    });
    onlyOurErrors("AvatarCodeList::fromJsonList", [&] {
        const QList<AvatarCodeList> lists = AvatarCodeList::fromJsonList(json);
        fuzzCheck(json.is_array() && lists.size() == qsizetype(json.size()), "a listing list without one per entry");
        // The compact form keeps every text as it was read.
        for (const AvatarCodeList &list : lists)
            fuzzCheck(CodeBlock(list.codes.toList()) == list.codes, "a listing's codes changed by being unpacked");
    });
}

// The fast reader of code lists gives what the general parser and the
// record readers give: the same lists, or the same error in the same words.
void readCodeListsBothWays(const HttpResponse &answer)
{
    QByteArray text;
    if (!onlyOurErrors("HttpResponse::jsonText", [&] { text = answer.jsonText(); }))
        return;
    const auto outcome = [](const char *reader, auto read) {
        std::pair<QList<AvatarCodeList>, QString> result;
        onlyOurErrors(reader, [&] {
            try {
                result.first = read();
            } catch (const UserError &error) {
                result.second = QString::fromLatin1(typeid(error).name()) + u':' + error.logText();
                throw;
            }
        });
        return result;
    };
    const auto general = outcome(
        "AvatarCodeList::fromJsonList", [&] { return AvatarCodeList::fromJsonList(HttpResponse::parseJson(text)); });
    const auto fast = outcome("CodeListReader::read", [&] { return CodeListReader::read(text); });
    fuzzCheck(fast.second == general.second, "the fast code-list reader fails otherwise than the general one");
    fuzzCheck(fast.first == general.first, "the fast code-list reader reads other lists than the general one");
}

// Each reader gets the value whatever its shape, and a refusal by one does not keep the others
// from running.
void readAll(const Json &json)
{
    readCodes(json);
    readUploadRecords(json);
    readShown(json);
    readCreatorRecords(json);
    readCreatorCodes(json);
}

} // namespace

// The creator's account is a singleton kept by the application object.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Never deleted, so it outlives every input. QCoreApplication keeps a reference to argc, so
    // the caller's own variable is passed, not a local copy.
    static QCoreApplication *application = new QCoreApplication(*argc, *argv);
    Q_UNUSED(application);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    HttpResponse answer;
    // Status and content type are fixed to those of a successful JSON answer, so the input varies
    // only the body.
    answer.status = 200;
    answer.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8")});
    answer.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    // Comes before the decoding below, which returns early on a refused body: the two code-list
    // readers must agree on malformed text as well.
    readCodeListsBothWays(answer);
    Json document;
    if (!onlyOurErrors("HttpResponse::json", [&] { document = answer.json(); }))
        return 0;

    readAll(document);
    // Iterating a plain number or string yields the value itself once, so without this test it
    // would be read twice. Only direct members are visited: for {"upload":{"asset":{}}} that is
    // the "upload" object, not "asset".
    if (document.is_structured()) {
        for (const Json &member : document)
            readAll(member);
    }
    return 0;
}
