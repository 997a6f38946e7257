#include "avatar.h"
#include "await_result.h"
#include "memory_secure_store.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "user.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// A listing as the service writes it, for rows to change one key of.
Json listingJson()
{
    return Json::parse(R"({"id":103,"shopify":"7712003344","name":"Nebula Dragon","gumroad":"nebuladragon",)"
                       R"("jinxxy":"nd-2024","url":"https://vovaredu.example/store/nebula-dragon","platform":2,)"
                       R"("tags":["content_gore","content_adult"],)"
                       R"("variants":{"gumroad":["default"],"shopify":["55010"],"jinxxy":[]}})");
}

QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The listing record and its requests against the stand-in service.
class TestCreatorListings : public SandboxTest {
    Q_OBJECT

    void signIn()
    {
        signInDemoCreator();
        QVERIFY(User::instance()->signedIn());
        QVERIFY(!User::instance()->session().isEmpty());
        QVERIFY(m_sandbox.clearRequests());
    }

    QList<Avatar> myAvatars() { return awaitResult(Avatar::getMyAvatars()); }

    static std::optional<Avatar> byId(const QList<Avatar> &listings, qint64 id)
    {
        for (const Avatar &listing : listings)
            if (listing.id == id)
                return listing;
        return std::nullopt;
    }

    // The service answers the next "GET /avatars" with this instead.
    void serveListings(int status, const QByteArray &body)
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/avatars"}, {"status", status},
            {"body", body.toStdString()}, {"content_type", "application/json"}}));
    }

private slots:
    void initTestCase()
    {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        startSandbox();
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
    }

    void cleanupTestCase()
    {
        User::instance()->resetForTest();
        SecureStore::setInstance(nullptr);
    }

    // The demo creator's own listings, as the service holds them, in its
    // order; another creator's are not among them.
    void listsTheCreatorsListings()
    {
        signIn();
        const QList<Avatar> listings = myAvatars();
        QList<qint64> ids;
        for (const Avatar &listing : listings)
            ids << listing.id;
        QCOMPARE(ids,
            (QList<qint64>{demo::kPcListing, demo::kAndroidListing, demo::kMultiplatformListing, demo::kCodelessListing,
                demo::kBulkListing}));

        const Avatar kitsune = listings[1];
        QCOMPARE(kitsune.name, QStringLiteral("Quest Kitsune"));
        QCOMPARE(kitsune.shopify, QStringLiteral("8841200011"));
        QCOMPARE(kitsune.gumroad, QString());
        QCOMPARE(kitsune.jinxxy, QStringLiteral("qk-01"));
        QCOMPARE(kitsune.url, QString());
        QCOMPARE(kitsune.platform, PlatformType::Android);
        QCOMPARE(kitsune.tags, QList<AvatarTags>{AvatarTags::graphicViolence});
        const Avatar::Variants variants{{QStringLiteral("shopify"), {QStringLiteral("44001"), QStringLiteral("44002")}},
            {QStringLiteral("jinxxy"), {QStringLiteral("default")}}};
        QCOMPARE(kitsune.variants, variants);

        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("GET"));
        QCOMPARE(received[0].target, QByteArray("/avatars"));
        QCOMPARE(received[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});
        QVERIFY(received[0].body.isEmpty());
    }

    void tagsFromTheWire_data()
    {
        QTest::addColumn<QByteArray>("tags");
        QTest::addColumn<QList<int>>("read");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("unknown text dropped") << QByteArray(R"(["content_gore","content_unknown","content_sex"])")
                                              << QList<int>{int(AvatarTags::gore), int(AvatarTags::nsfw)}
                                              << QByteArray(R"(["content_gore","content_sex"])");
        QTest::newRow("letter case differs")
            << QByteArray(R"(["Content_Gore","CONTENT_SEX","content_horror"])") << QList<int>{int(AvatarTags::horror)}
            << QByteArray(R"(["content_horror"])");
        QTest::newRow("blank and padded texts")
            << QByteArray(R"(["", " content_adult", "content_adult "])") << QList<int>{} << QByteArray("[]");
        QTest::newRow("every tag, in the order given")
            << QByteArray(R"(["content_horror","content_violence","content_sex","content_adult","content_gore"])")
            << QList<int>{int(AvatarTags::horror), int(AvatarTags::graphicViolence), int(AvatarTags::nsfw),
                   int(AvatarTags::adultThemes), int(AvatarTags::gore)}
            << QByteArray(R"(["content_horror","content_violence","content_sex","content_adult","content_gore"])");
    }
    void tagsFromTheWire()
    {
        QFETCH(QByteArray, tags);
        QFETCH(QList<int>, read);
        QFETCH(QByteArray, written);
        Json json = listingJson();
        json["tags"] = Json::parse(tags.toStdString());
        Avatar listing;
        listing.fromJson(json);
        QList<int> got;
        for (const AvatarTags tag : listing.tags)
            got << int(tag);
        QCOMPARE(got, read);
        QCOMPARE(QByteArray::fromStdString(listing.toJson()["tags"].dump()), written);
    }

    void stringToTagIsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tag");
        QTest::newRow("content_sex") << "content_sex" << int(AvatarTags::nsfw);
        QTest::newRow("content_adult") << "content_adult" << int(AvatarTags::adultThemes);
        QTest::newRow("content_violence") << "content_violence" << int(AvatarTags::graphicViolence);
        QTest::newRow("content_gore") << "content_gore" << int(AvatarTags::gore);
        QTest::newRow("content_horror") << "content_horror" << int(AvatarTags::horror);
        QTest::newRow("upper case") << "CONTENT_HORROR" << int(AvatarTags::empty);
        QTest::newRow("prefix only") << "content_" << int(AvatarTags::empty);
        QTest::newRow("empty") << "" << int(AvatarTags::empty);
    }
    void stringToTagIsExact()
    {
        QFETCH(QString, text);
        QFETCH(int, tag);
        QCOMPARE(int(Avatar::stringToTag(text)), tag);
        if (tag != int(AvatarTags::empty))
            QCOMPARE(Avatar::tagToString(AvatarTags(tag)), text);
    }

    // Each platform index reads as its member and is written back as the
    // same index; the service keeps what is stored.
    void platformRoundTrip_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("member");
        QTest::newRow("PC") << 0 << int(PlatformType::PC);
        QTest::newRow("Android") << 1 << int(PlatformType::Android);
        QTest::newRow("Multiplatform") << 2 << int(PlatformType::Multiplatform);
    }
    void platformRoundTrip()
    {
        QFETCH(int, index);
        QFETCH(int, member);
        Json json = listingJson();
        json["platform"] = index;
        Avatar listing;
        listing.fromJson(json);
        QCOMPARE(int(listing.platform), member);
        QCOMPARE(listing.toJson()["platform"].dump(), std::to_string(index));

        signIn();
        auto stored = byId(myAvatars(), demo::kCodelessListing);
        QVERIFY(stored);
        QCOMPARE(stored->platform, PlatformType::PC);
        stored->platform = PlatformType(member);
        QVERIFY(awaitResult(stored->update()));
        QCOMPARE(byId(myAvatars(), demo::kCodelessListing)->platform, PlatformType(member));
    }

    // Keys keep the service's order and a store with an empty list keeps
    // its key.
    void variantsAsHeld_data()
    {
        QTest::addColumn<QByteArray>("variants");
        QTest::newRow("an empty list kept") << QByteArray(R"({"gumroad":["default"],"shopify":[]})");
        QTest::newRow("the service's key order")
            << QByteArray(R"({"jinxxy":["j-2","j-1"],"gumroad":[],"shopify":["44002","44001"]})");
        QTest::newRow("no stores") << QByteArray("{}");
    }
    void variantsAsHeld()
    {
        QFETCH(QByteArray, variants);
        Json json = listingJson();
        json["variants"] = Json::parse(variants.toStdString());
        Avatar listing;
        listing.fromJson(json);
        QCOMPARE(QByteArray::fromStdString(listing.toJson()["variants"].dump()), variants);

        if (variants == R"({"gumroad":["default"],"shopify":[]})") {
            QCOMPARE(listing.variants.size(), 2);
            QCOMPARE(listing.variantsOf(QStringLiteral("shopify")), std::optional<QStringList>(QStringList()));
            QCOMPARE(listing.variantsOf(QStringLiteral("jinxxy")), std::nullopt);
        }
    }

    // fromJson starts from nothing: what an earlier listing held is gone.
    void readingReplacesEverything()
    {
        Avatar listing;
        listing.fromJson(listingJson());
        Json bare = listingJson();
        bare["variants"] = Json::object();
        bare["tags"] = Json::array({"content_unknown"});
        bare["platform"] = 0;
        listing.fromJson(bare);
        QVERIFY(listing.variants.isEmpty());
        QVERIFY(listing.tags.isEmpty());
        QCOMPARE(listing.platform, PlatformType::PC);
    }

    // The body of a store is the listing's keys in the service's order,
    // byte for byte, and the service keeps what it received.
    void updateSendsKeysInOrder()
    {
        signIn();
        auto listing = byId(myAvatars(), demo::kMultiplatformListing);
        QVERIFY(listing);
        listing->name = QStringLiteral("Nebula \"Dragon\" ä");
        listing->url = QString();
        listing->tags = {AvatarTags::horror, AvatarTags::nsfw};
        listing->setVariants(QStringLiteral("shopify"), {QStringLiteral("55011"), QStringLiteral("55010")});
        QVERIFY(m_sandbox.clearRequests());

        QVERIFY(awaitResult(listing->update()));
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("POST"));
        QCOMPARE(received[0].target, QByteArray("/avatars"));
        QCOMPARE(received[0].headerValues("Content-Type"), QList<QByteArray>{"application/json; charset=utf-8"});
        QCOMPARE(received[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});
        QCOMPARE(received[0].body,
            QByteArray("{\"id\":103,\"name\":\"Nebula \\\"Dragon\\\" \xC3\xA4\",\"shopify\":\"7712003344\","
                       "\"gumroad\":\"nebuladragon\",\"jinxxy\":\"nd-2024\",\"url\":\"\",\"platform\":2,"
                       "\"variants\":{\"gumroad\":[\"default\"],\"shopify\":[\"55011\",\"55010\"],\"jinxxy\":[]},"
                       "\"tags\":[\"content_horror\",\"content_sex\"]}"));

        const auto stored = byId(myAvatars(), demo::kMultiplatformListing);
        QVERIFY(stored);
        QCOMPARE(*stored, *listing);
    }

    // A store the service refuses gives false; the record keeps its values.
    void refusedStoreIsFalse_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("fault");
        QTest::newRow("another creator's listing") << demo::kOtherListingEmptyUrl << 0;
        QTest::newRow("unknown listing") << 999 << 0;
        QTest::newRow("server error") << demo::kPcListing << 500;
    }
    void refusedStoreIsFalse()
    {
        QFETCH(int, id);
        QFETCH(int, fault);
        signIn();
        if (fault)
            QVERIFY(m_sandbox.addFault(Json{{"method", "POST"}, {"target", "/avatars"}, {"status", fault}}));
        Avatar listing;
        listing.fromJson(listingJson());
        listing.id = id;
        listing.name = QStringLiteral("Changed");
        QVERIFY(!awaitResult(listing.update()));
        QCOMPARE(listing.name, QStringLiteral("Changed"));
        const Json state = m_sandbox.state();
        QCOMPARE(state["service"]["listings"].size(), 7u);
        for (const auto &entry : state["service"]["listings"])
            QVERIFY(entry["name"] != "Changed");
    }

    // A listing the strict reading refuses throws our error, read alone
    // (the record stays as it was) or in a list (no partial list).
    void malformedListingsThrow_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value"); // JSON text; empty: the key is removed
        QTest::newRow("id missing") << QByteArray("id") << QByteArray();
        QTest::newRow("id as text") << QByteArray("id") << QByteArray(R"("103")");
        QTest::newRow("id not whole") << QByteArray("id") << QByteArray("103.0");
        QTest::newRow("name null") << QByteArray("name") << QByteArray("null");
        QTest::newRow("shopify a number") << QByteArray("shopify") << QByteArray("7712003344");
        QTest::newRow("url missing") << QByteArray("url") << QByteArray();
        QTest::newRow("platform 3") << QByteArray("platform") << QByteArray("3");
        QTest::newRow("platform -1") << QByteArray("platform") << QByteArray("-1");
        QTest::newRow("platform as text") << QByteArray("platform") << QByteArray(R"("2")");
        QTest::newRow("tags missing") << QByteArray("tags") << QByteArray();
        QTest::newRow("tags an object") << QByteArray("tags") << QByteArray(R"({"content_gore":true})");
        QTest::newRow("a tag not text") << QByteArray("tags") << QByteArray(R"(["content_gore",4])");
        QTest::newRow("variants null") << QByteArray("variants") << QByteArray("null");
        QTest::newRow("variants a list") << QByteArray("variants") << QByteArray(R"([["default"]])");
        QTest::newRow("variant ids not a list") << QByteArray("variants") << QByteArray(R"({"gumroad":"default"})");
        QTest::newRow("a variant id not text") << QByteArray("variants") << QByteArray(R"({"shopify":[55010]})");
    }
    void malformedListingsThrow()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        Json bad = listingJson();
        if (value.isEmpty())
            bad.erase(key.toStdString());
        else
            bad[key.toStdString()] = Json::parse(value.toStdString());

        Avatar listing;
        listing.fromJson(listingJson());
        const Avatar before = listing;
        QVERIFY_THROWS_EXCEPTION(KindError, listing.fromJson(bad));
        QCOMPARE(listing, before);

        signIn();
        Json list = Json::array({listingJson(), bad});
        serveListings(200, QByteArray::fromStdString(list.dump()));
        QVERIFY_THROWS_EXCEPTION(KindError, myAvatars());
    }

    // Answers that are not a list of listings end the request with our
    // errors.
    void unreadableListsThrow_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("notJson");
        QTest::newRow("an object") << QByteArray(R"({"avatars":[]})") << false;
        QTest::newRow("a list of lists") << QByteArray("[[]]") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << true;
    }
    void unreadableListsThrow()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, notJson);
        signIn();
        serveListings(200, body);
        if (notJson)
            QVERIFY_THROWS_EXCEPTION(JsonError, myAvatars());
        else
            QVERIFY_THROWS_EXCEPTION(KindError, myAvatars());
    }

    void lostConnectionThrows()
    {
        signIn();
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/avatars"}, {"drop", true}}));
        QVERIFY_THROWS_EXCEPTION(TransportError, myAvatars());
    }

    // Only 200 is success: anything else is an empty list, whatever the
    // body holds.
    void failedStatusIsEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("201") << 201;
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void failedStatusIsEmpty()
    {
        QFETCH(int, status);
        signIn();
        serveListings(status, QByteArray::fromStdString(Json::array({listingJson()}).dump()));
        QVERIFY(myAvatars().isEmpty());
        QCOMPARE(m_sandbox.requests().size(), 1);
    }

    // The creation is a PUT with the session as its only header of ours and
    // no body; the new listing is there at the next reload.
    void addAvatarSendsNoBodyOnlySession()
    {
        signIn();
        QVERIFY(awaitResult(Avatar::addAvatar()));
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        const SandboxRequest &put = received[0];
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.target, QByteArray("/avatars"));
        QVERIFY(put.body.isEmpty());
        if (put.hasHeader("Content-Length"))
            QCOMPARE(put.header("Content-Length"), QByteArray("0"));
        QCOMPARE(put.headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});
        // What the HTTP stack adds by itself is all the rest.
        const QSet<QByteArray> transport{
            "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
        for (const auto &[name, value] : put.headers)
            QVERIFY2(name.toLower() == "x-api-session" || transport.contains(name.toLower()), name.constData());
        QVERIFY(!put.hasHeader("Content-Type"));

        const QList<Avatar> listings = myAvatars();
        QCOMPARE(listings.size(), 6);
        QCOMPARE(listings.last().name, QStringLiteral("New avatar"));
        QVERIFY(listings.last().id > demo::kOtherListingNullUrl);
    }

    void refusedAddIsFalse()
    {
        signIn();
        QVERIFY(m_sandbox.addFault(Json{{"method", "PUT"}, {"target", "/avatars"}, {"status", 500}}));
        QVERIFY(!awaitResult(Avatar::addAvatar()));
        QCOMPARE(myAvatars().size(), 5);
    }

    // Without a creator sign-in nothing is sent.
    void signedOutSendsNothing()
    {
        QVERIFY(m_sandbox.clearRequests());
        Avatar listing;
        listing.fromJson(listingJson());
        QVERIFY(myAvatars().isEmpty());
        QVERIFY(!awaitResult(Avatar::addAvatar()));
        QVERIFY(!awaitResult(listing.update()));
        QVERIFY(!awaitResult(Avatar::uploadThumbnail(listing.id, png(1200, 900, Qt::red))));
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    // One part "thumbnail" of type image/png; the CDN serves the new image
    // at once. The service's own refusal is false.
    void thumbnailUpload_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("taken");
        QTest::newRow("1200 by 900") << 1200 << 900 << true;
        QTest::newRow("900 by 1200") << 900 << 1200 << false;
    }
    void thumbnailUpload()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, taken);
        signIn();
        const QByteArray image = png(width, height, QColor(0x12, 0x34, 0x56));
        QCOMPARE(awaitResult(Avatar::uploadThumbnail(demo::kCodelessListing, image)), taken);

        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("POST"));
        QCOMPARE(received[0].target, QByteArray("/portal/upload/thumbnail/104"));
        QCOMPARE(received[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});
        QVERIFY(received[0].header("Content-Type").startsWith("multipart/form-data; boundary="));
        QVERIFY(received[0].body.contains("Content-Type: image/png\r\n"));
        QVERIFY(received[0].body.contains("name=\"thumbnail\""));
        QVERIFY(received[0].body.contains(image));

        const QByteArray md5 = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
        bool stored = false;
        const Json state = m_sandbox.state();
        for (const auto &entry : state["service"]["listings"])
            if (entry["id"] == demo::kCodelessListing)
                stored = entry["thumbnailMd5"] == md5.toStdString();
        QCOMPARE(stored, taken);

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(
            QUrl(m_sandbox.cdnUrl().toString() + QStringLiteral("/vovaredu/avatar/104/thumbnail.png")))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->readAll() == image, taken);
    }
};

QTEST_GUILESS_MAIN(TestCreatorListings)
#include "tst_creator_listings.moc"
