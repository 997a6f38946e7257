#include "net_errors.h"
#include "upload_avatar.h"
#include "vrc_code.h"
#include "vrc_code_state.h"

#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

Json parse(const char *text)
{
    // Malformed text throws here, so a typing mistake in a fixture surfaces as an exception and
    // not as an odd record.
    return Json::parse(text);
}

// One code as "/codes" lists it.
Json codeEntry()
{
    // The second upload has an empty "finished" text. That is valid input, whereas null in the
    // same place is refused by a row of brokenEntryFailsTheWholeList.
    return parse(R"({"id":7,"code":"AB-12","created":"2024-06-01T10:00:00Z","used":false,
                     "avatar":{"name":"Aurora Fox","id":101,"creator":"demo-creator","platform":0},
                     "uploads":[{"id":9001,"status":"finished","finished":"2024-06-02","created":"2024-06-01"},
                                {"id":9002,"status":"started","finished":"","created":"2024-06-03"}]})");
}

// Upload details of a Multiplatform avatar with both bundles.
Json details()
{
    // Sizes and md5 texts all differ, so a record that took its value from the wrong block would
    // fail a comparison.
    return parse(R"({"upload":{"id":9005,"status":"started",
        "avatar":{"id":"avtr_1","name":"Nebula Dragon","unity":"2022.3.22f1","sdk":"3.5.2","platform":2,
                  "tags":["content_gore","content_adult"],"description":"from the details"},
        "image":{"size":1200,"md5":"aW1hZ2U="},"image_signature":{"size":12,"md5":"c2ln"},
        "asset":{"size":4096,"md5":"YXNzZXQ="},"asset_signature":{"size":40,"md5":"YXNpZw=="},
        "android":{"size":3072,"md5":"YW5kcm9pZA=="},"android_signature":{"size":30,"md5":"YW5zaWc="}}})");
}

// Applies one change to a document: a JSON Pointer and the new value, or
// removal when the value is absent.
Json changed(Json document, const QString &pointer, const QString &value)
{
    // The document is taken by value, so the caller's copy stays as it was. For "/uploads/1/id"
    // the parent is "/uploads/1" and the last part is "id". A misspelt last part goes unnoticed
    // here: erasing removes nothing and assigning adds a new key.
    const Json::json_pointer at(pointer.toStdString());
    // Only a null QString means removal. The text "null" stores a JSON null, and an empty but
    // non-null text would make the parser throw. Removal goes by key, so the parent must be an
    // object, not an array.
    if (value.isNull())
        document[at.parent_pointer()].erase(at.back());
    else
        document[at] = Json::parse(value.toStdString());
    return document;
}

// Fields not passed in keep the defaults of VrcCode; stateFindsExactly relies on that when it
// expects "used" to be false.
VrcCode code(const QString &text, qint64 listing, const QString &name)
{
    VrcCode record;
    record.code = text;
    record.avatar.id = listing;
    record.avatar.name = name;
    return record;
}

} // namespace

// Records of redeemed codes and of an upload, read from small fixtures.
class TestUploadRecords : public QObject {
    Q_OBJECT

private slots:
    void codeReadsItsFields()
    {
        const VrcCode record = VrcCode::fromJson(codeEntry());
        QCOMPARE(record.code, QStringLiteral("AB-12"));
        QCOMPARE(record.used, false);
        QCOMPARE(record.avatar.id, 101);
        QCOMPARE(record.avatar.name, QStringLiteral("Aurora Fox"));
        QCOMPARE(record.uploads.size(), 2);
    }

    // A missing "uploads" key is accepted, unlike a missing "code", "created" or "avatar".
    void codeWithoutUploadsHasNone()
    {
        Json entry = codeEntry();
        entry.erase("uploads");
        // The fixture says false, so true here shows that the flag is really read from the
        // document.
        entry["used"] = true;
        const VrcCode record = VrcCode::fromJson(entry);
        QVERIFY(record.uploads.isEmpty());
        QVERIFY(record.used);
    }

    // ZZ-01 goes in first and must come out first; sorting by text would put AB-12 ahead of it.
    void listKeepsTheServiceOrder()
    {
        Json second = codeEntry();
        second["code"] = "ZZ-01";
        const auto records = VrcCode::fromJsonList(Json::array({second, codeEntry()}));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].code, QStringLiteral("ZZ-01"));
        QCOMPARE(records[1].code, QStringLiteral("AB-12"));
    }

    void emptyOrNullListIsEmpty()
    {
        QVERIFY(VrcCode::fromJsonList(Json::array()).isEmpty());
        // A default-constructed Json is null, which counts as an empty list. An object or a text
        // does not, as listThatIsNoArrayFails shows.
        QVERIFY(VrcCode::fromJsonList(Json()).isEmpty());
    }

    // The value column holds JSON text, so "\"7\"" is a string and "7" would be a number. The key
    // column is the innermost name only: the entry, its avatar and its uploads all report "id".
    void brokenEntryFailsTheWholeList_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        // Numbers are not taken as booleans, not even 0 and 1.
        QTest::newRow("used 0") << "/used"
                                << "0"
                                << "used";
        QTest::newRow("used 1") << "/used"
                                << "1"
                                << "used";
        QTest::newRow("id as text") << "/id"
                                    << "\"7\""
                                    << "id";
        // The parser stores 7.0 as a floating-point number, and an id must be an integer even when
        // the fraction is zero.
        QTest::newRow("id as 7.0") << "/id"
                                   << "7.0"
                                   << "id";
        QTest::newRow("no code") << "/code" << QString() << "code";
        QTest::newRow("code null") << "/code"
                                   << "null"
                                   << "code";
        QTest::newRow("no created") << "/created" << QString() << "created";
        QTest::newRow("no avatar") << "/avatar" << QString() << "avatar";
        QTest::newRow("avatar id as text") << "/avatar/id"
                                           << "\"101\""
                                           << "id";
        QTest::newRow("avatar without name") << "/avatar/name" << QString() << "name";
        QTest::newRow("uploads an object") << "/uploads"
                                           << "{}"
                                           << "uploads";
        // The damage is in the second upload, so the check must reach past the first element.
        QTest::newRow("upload id as text") << "/uploads/1/id"
                                           << "\"9002\""
                                           << "id";
        QTest::newRow("upload without status") << "/uploads/0/status" << QString() << "status";
        QTest::newRow("upload finished null") << "/uploads/0/finished"
                                              << "null"
                                              << "finished";
    }
    void brokenEntryFailsTheWholeList()
    {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, key);
        // A good entry stands before the broken one, so returning just the readable part of the
        // list would fail the test.
        const Json list = Json::array({codeEntry(), changed(codeEntry(), pointer, value)});
        try {
            VrcCode::fromJsonList(list);
            QFAIL("the list was accepted");
        } catch (const KindError &error) {
            // The quotes belong to the search: a bare id would also match inside a word such as
            // "invalid".
            QVERIFY2(error.message().contains(u'"' + key + u'"'), qPrintable(error.message()));
        }
    }

    void listThatIsNoArrayFails()
    {
        // A single entry is not treated as a list of one.
        QVERIFY_THROWS_EXCEPTION(KindError, VrcCode::fromJsonList(codeEntry()));
        QVERIFY_THROWS_EXCEPTION(KindError, VrcCode::fromJsonList(Json("AB-12")));
    }

    // Avatar and used flag differ between the two records and must not matter, while the case of
    // the code's text does.
    void codesAreEqualByTheirTextAlone()
    {
        const VrcCode a = code("AB-12", 101, "Aurora Fox");
        VrcCode b = code("AB-12", 103, "Nebula Dragon");
        b.used = true;
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // Equal records need equal hashes under any one seed, or a QSet could keep both of them.
        QCOMPARE(qHash(a, 17), qHash(b, 17));
        QVERIFY(!(a == code("ab-12", 101, "Aurora Fox")));
        QSet<VrcCode> set{a, b, code("ab-12", 101, "Aurora Fox")};
        // Three records go in, and the two with AB-12 collapse into one.
        QCOMPARE(set.size(), 2);
    }

    void stateFindsExactly()
    {
        VrcCodeState *state = VrcCodeState::instance();
        // The spy has to be connected before the first setCodes, or that notification would be
        // missed.
        QSignalSpy notified(state, &VrcCodeState::changed);
        state->setCodes(
            {code("AB-12", 101, "Aurora Fox"), code("CD-34", 103, "Nebula Dragon"), code("AB-12", 999, "Later")});
        QCOMPARE(notified.count(), 1);

        const auto found = state->find(QStringLiteral("AB-12"));
        QVERIFY(found);
        QCOMPARE(found->avatar.id, 101); // the first of equal codes
        QVERIFY(!state->find(QStringLiteral("ab-12")));
        // The beginning of a code is no match either.
        QVERIFY(!state->find(QStringLiteral("AB-1")));
        // A miss comes back to QML as a null value.
        QVERIFY(state->findFromQml(QStringLiteral("cd-34")).isNull());

        // Duplicates stay in the model, so it has three rows although find can reach just two of
        // them.
        QCOMPARE(state->model()->count(), 3);
        const QVariantMap second = state->model()->get(1);
        QCOMPARE(second.value("code").toString(), QStringLiteral("CD-34"));
        QCOMPARE(second.value("avatarName").toString(), QStringLiteral("Nebula Dragon"));
        QCOMPARE(second.value("avatarId").toLongLong(), 103);
        QCOMPARE(second.value("used").toBool(), false);

        // Setting the same list again still notifies: pages rebuild on it.
        state->setCodes(state->codes());
        QCOMPARE(notified.count(), 2);
        state->setCodes({});
        QVERIFY(!state->find(QStringLiteral("AB-12")));
    }

    void detailsBuildEveryRecord()
    {
        const UploadRecords records = UploadRecords::fromDetails(details());
        QCOMPARE(records.uploadId, 9005);
        QCOMPARE(records.avatar.id, QStringLiteral("avtr_1"));
        QCOMPARE(records.avatar.name, QStringLiteral("Nebula Dragon"));
        QCOMPARE(records.avatar.unityVersion, QStringLiteral("2022.3.22f1"));
        QCOMPARE(records.avatar.platform, 2);
        QCOMPARE(records.avatar.tags, (QStringList{"content_gore", "content_adult"}));
        // The fixture's own description is different, which shows that this text does not come
        // from the details.
        QCOMPARE(records.avatar.description, QStringLiteral("Uploaded with Vesk Vovaredu"));

        QCOMPARE(records.thumbnail.name, QStringLiteral("image-1200x900-Nebula Dragon"));
        QCOMPARE(records.thumbnail.mimeType, FileExtension::image);
        QCOMPARE(records.thumbnail.fileSize, 1200);
        QCOMPARE(records.thumbnail.fileMd5, QStringLiteral("aW1hZ2U="));
        QCOMPARE(records.thumbnail.signatureSize, 12);
        QCOMPARE(records.thumbnail.signatureMd5, QStringLiteral("c2ln"));
        // The details carry no file id, so the field has to stay empty after reading.
        QVERIFY(!records.thumbnail.fileId);

        // QVERIFY leaves the slot on failure, so the lines below never dereference an empty
        // bundle.
        QVERIFY(records.pcBundle && records.androidBundle);
        // The name joins the avatar's name, its Unity version and a platform word: standalone
        // here, android for the other bundle.
        QCOMPARE(records.pcBundle->name,
            QStringLiteral("Avatar - Nebula Dragon - Asset Bundle - 2022.3.22f1_1_standalone_Release"));
        QCOMPARE(records.pcBundle->mimeType, FileExtension::avatar);
        QCOMPARE(records.pcBundle->fileSize, 4096);
        QCOMPARE(records.pcBundle->signatureMd5, QStringLiteral("YXNpZw=="));
        QCOMPARE(records.androidBundle->name,
            QStringLiteral("Avatar - Nebula Dragon - Asset Bundle - 2022.3.22f1_1_android_Release"));
        QCOMPARE(records.androidBundle->mimeType, FileExtension::avatar);
        QCOMPARE(records.androidBundle->fileSize, 3072);
        QCOMPARE(records.androidBundle->fileMd5, QStringLiteral("YW5kcm9pZA=="));
        QCOMPARE(records.androidBundle->signatureSize, 30);
    }

    void namesTakeTheAvatarNameUnchanged()
    {
        // The value is escaped twice, for C++ and for JSON. The name that results has two leading
        // spaces, a slash, a non-ASCII letter and real quotes around Co.
        const Json document = changed(details(), "/upload/avatar/name", "\"  Fox / ä & \\\"Co\\\"?\"");
        const UploadRecords records = UploadRecords::fromDetails(document);
        // Nothing is trimmed, replaced or percent-encoded on the way into the file names.
        QCOMPARE(records.thumbnail.name, QStringLiteral("image-1200x900-  Fox / ä & \"Co\"?"));
        QCOMPARE(records.pcBundle->name,
            QStringLiteral("Avatar -   Fox / ä & \"Co\"? - Asset Bundle - 2022.3.22f1_1_standalone_Release"));
    }

    // The avatar's platform stays 2 in every row, so the presence of the keys alone decides which
    // bundles exist.
    void bundlesFollowTheirKeys_data()
    {
        QTest::addColumn<bool>("asset");
        QTest::addColumn<bool>("android");
        QTest::newRow("PC only") << true << false;
        QTest::newRow("Android only") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void bundlesFollowTheirKeys()
    {
        QFETCH(bool, asset);
        QFETCH(bool, android);
        Json document = details();
        // The signature goes together with its bundle, because an asset without a signature is an
        // error in brokenDetailsFail.
        if (!asset) {
            document["upload"].erase("asset");
            document["upload"].erase("asset_signature");
        }
        if (!android) {
            document["upload"].erase("android");
            document["upload"].erase("android_signature");
        }
        const UploadRecords records = UploadRecords::fromDetails(document);
        QCOMPARE(records.pcBundle.has_value(), asset);
        QCOMPARE(records.androidBundle.has_value(), android);
        QCOMPARE(records.thumbnail.name, QStringLiteral("image-1200x900-Nebula Dragon"));
    }

    void tagsOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QStringList>("expected");
        // The null QString makes changed() remove the key, while the "null" row keeps the key with
        // a JSON null. Both give no tags.
        QTest::newRow("missing") << QString() << QStringList();
        QTest::newRow("empty list") << "[]" << QStringList();
        QTest::newRow("null") << "null" << QStringList();
        QTest::newRow("one") << R"(["content_violence"])" << QStringList{"content_violence"};
    }
    void tagsOnlyWhenGiven()
    {
        QFETCH(QString, tags);
        QFETCH(QStringList, expected);
        const auto records = UploadRecords::fromDetails(changed(details(), "/upload/avatar/tags", tags));
        QCOMPARE(records.avatar.tags, expected);
    }

    void brokenDetailsFail_data()
    {
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("key");
        QTest::newRow("no sdk") << "/upload/avatar/sdk" << QString() << "sdk";
        QTest::newRow("sdk a number") << "/upload/avatar/sdk"
                                      << "3.5"
                                      << "sdk";
        QTest::newRow("size as text") << "/upload/image/size"
                                      << "\"1200\""
                                      << "size";
        QTest::newRow("size as 1200.0") << "/upload/asset/size"
                                        << "1200.0"
                                        << "size";
        QTest::newRow("signature size as text") << "/upload/android_signature/size"
                                                << "\"30\""
                                                << "size";
        QTest::newRow("md5 a number") << "/upload/image_signature/md5"
                                      << "5"
                                      << "md5";
        QTest::newRow("upload id as text") << "/upload/id"
                                           << "\"9005\""
                                           << "id";
        QTest::newRow("upload id as 9005.0") << "/upload/id"
                                             << "9005.0"
                                             << "id";
        QTest::newRow("no upload id") << "/upload/id" << QString() << "id";
        QTest::newRow("platform as text") << "/upload/avatar/platform"
                                          << "\"2\""
                                          << "platform";
        QTest::newRow("unity missing") << "/upload/avatar/unity" << QString() << "unity";
        // One wrong element fails the whole list, and the message names "tags" and not the
        // element.
        QTest::newRow("tag a number") << "/upload/avatar/tags"
                                      << R"(["a",1])"
                                      << "tags";
        QTest::newRow("tags a text") << "/upload/avatar/tags"
                                     << R"("content_gore")"
                                     << "tags";
        QTest::newRow("no image") << "/upload/image" << QString() << "image";
        QTest::newRow("no thumbnail signature") << "/upload/image_signature" << QString() << "image_signature";
        QTest::newRow("asset without signature") << "/upload/asset_signature" << QString() << "asset_signature";
        // An absent "android" means no such bundle, but a null one is an error.
        QTest::newRow("android null") << "/upload/android"
                                      << "null"
                                      << "android";
        QTest::newRow("no avatar") << "/upload/avatar" << QString() << "avatar";
        QTest::newRow("no upload") << "/upload" << QString() << "upload";
    }
    void brokenDetailsFail()
    {
        QFETCH(QString, pointer);
        QFETCH(QString, value);
        QFETCH(QString, key);
        // Only KindError is caught, so an exception of another type does not pass as a refusal.
        try {
            UploadRecords::fromDetails(changed(details(), pointer, value));
            QFAIL("the details were accepted");
        } catch (const KindError &error) {
            QVERIFY2(error.message().contains(u'"' + key + u'"'), qPrintable(error.message()));
        }
    }

    void relayTypeTexts()
    {
        QCOMPARE(UploadAvatar::typeText(VeskUploadType::image), QStringLiteral("image"));
        QCOMPARE(UploadAvatar::typeText(VeskUploadType::imageSignature), QStringLiteral("image-signature"));
        QCOMPARE(UploadAvatar::typeText(VeskUploadType::avatar), QStringLiteral("avatar"));
        // This text says asset where the enumerator says avatar, so it cannot be derived from the
        // name.
        QCOMPARE(UploadAvatar::typeText(VeskUploadType::avatarSignature), QStringLiteral("asset-signature"));
        QCOMPARE(UploadAvatar::typeText(VeskUploadType::android), QStringLiteral("android"));
        QCOMPARE(UploadAvatar::typeText(VeskUploadType::androidSignature), QStringLiteral("android-signature"));
    }
};

// The test class is declared in a .cpp, so the moc output has to be included here for its
// meta-object code to be linked.
QTEST_MAIN(TestUploadRecords)
#include "tst_upload_records.moc"
