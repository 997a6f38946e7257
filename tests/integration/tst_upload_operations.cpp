#include "app_config.h"
#include "await_result.h"
#include "debug_log.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "secure_store.h"
#include "upload_avatar.h"
#include "vrc_code.h"
#include "vrc_user.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// dump() without an indent gives compact JSON, and ordered_json keeps keys as inserted. A
// comparison with these bytes therefore also fixes the key order of the body sent.
QByteArray bytes(const Json &document)
{
    return QByteArray::fromStdString(document.dump());
}

// Gives the keys in the order they stand in the body. With the plain nlohmann::json type they
// would come back sorted, and "method, url, type" would read as "method, type, url".
QStringList keysOf(const QByteArray &body)
{
    QStringList keys;
    const Json document = Json::parse(body.toStdString());
    for (const auto &[key, value] : document.items())
        keys << QString::fromStdString(key);
    return keys;
}

// Makes a file that looks already created, so start, finish and avatar requests can be tried
// without a createFile first. Even an empty id leaves fileId set; a test that needs a file without
// an id has to reset it.
VrcFile madeFile(const QString &id, FileExtension kind)
{
    VrcFile file;
    file.fileId = id;
    file.name = id;
    file.mimeType = kind;
    return file;
}

} // namespace

// The upload operations against the stand-in service, VRChat API and
// storage: what goes out, in which order, and what lands in storage.
class TestUploadOperations : public SandboxTest {
    Q_OBJECT

    VrcUser *m_user = VrcUser::instance();
    // Filled by the observer that initTestCase() installs, one entry per logged line. An empty
    // list at the end of a test means that nothing was printed.
    QStringList m_log;

    QString vrchatBase() const { return AppConfig::current().vrchatApiUrl.toString(); }

    QList<SandboxRequest> requestsUnder(QStringView prefix) { return m_sandbox.requestsUnder(prefix); }

    // The relay's start, upload and finish steps share this prefix. The details request does not
    // match it, since its path begins with /code/.
    QList<SandboxRequest> relayRequests() { return requestsUnder(u"/upload/"); }

    // Looks a stored object up by its key in a fresh snapshot of the sandbox's state, so a
    // transfer made just before the call is already visible. A key that is not stored gives a null
    // Json.
    Json storageObject(const QString &key)
    {
        const Json state = m_sandbox.state();
        for (const Json &object : state["storage"])
            if (object["key"] == key.toStdString())
                return object;
        return {};
    }

    // A shortcut for tests that only need the records as a starting point. It sends a details
    // request of its own, so tests that count requests clear the list afterwards. A refusal gives
    // default records here and does not fail the test by itself.
    UploadRecords obtain(std::string_view code)
    {
        const auto details = awaitResult(UploadAvatar::obtainDetails(text(code)));
        if (!details)
            return {};
        return UploadRecords::fromDetails(*details);
    }

    // A VRChat request carries the session's header set, plus its own.
    void checkVrchatHeaders(const SandboxRequest &request, const QByteArray &contentType)
    {
        // The expected values are read from the user at the time of the check, so the session must
        // still be the one under which the request was sent.
        for (const auto &[name, value] : m_user->headers())
            QCOMPARE(request.header(name.toUtf8()), value.toUtf8());
        // The service's own session token belongs to the code and relay requests; VRChat must not
        // receive it.
        QVERIFY(!request.hasHeader("x-api-session"));
        // An empty contentType means that the header must be absent, not that it is blank.
        // Otherwise the whole list of values is compared, so a header sent twice fails too.
        if (contentType.isEmpty())
            QVERIFY(!request.hasHeader("Content-Type"));
        else
            QCOMPARE(request.headerValues("Content-Type"), QList<QByteArray>{contentType});
    }

    // Creates a file and its version and fills both parts the way the upload
    // run does; gives the entity tags of the file and the signature transfers.
    void fill(const UploadRecords &records, VrcFile &file, VeskUploadType fileObject, VeskUploadType signatureObject,
        QStringList *fileTags = nullptr)
    {
        // The kind of file decides three things below. A bundle starts as an asset with part
        // number 1, is stored under a key ending in /part-1, and passes its tags to the finish; an
        // image has no part number, no such ending and no tags.
        const bool bundle = file.mimeType == FileExtension::avatar;
        // createFile writes the new id into the file, and each later request is addressed with it,
        // so this must come first. A failing QVERIFY leaves only this helper, which is why callers
        // ask currentTestFailed() after each call.
        QVERIFY(awaitResult(UploadAvatar::createFile(file)));
        QVERIFY(awaitResult(UploadAvatar::createFileVersion(file)));

        const UploadType fileType = bundle ? UploadType::asset : UploadType::image;
        const auto fileUrl
            = awaitResult(UploadAvatar::startUpload(file, fileType, bundle ? std::optional<int>(1) : std::nullopt));
        QVERIFY(fileUrl && !fileUrl->isEmpty());
        const auto tags = awaitResult(UploadAvatar::veskUpload(records.uploadId, *fileUrl, records.avatar, fileObject));
        QVERIFY(tags);
        // For an id file_a the key is vrchat/file_a/1/file/part-1 for a bundle and
        // vrchat/file_a/1/file for an image.
        const QString fileKey
            = QStringLiteral("vrchat/%1/1/file%2").arg(*file.fileId, bundle ? QStringLiteral("/part-1") : QString());
        // The relay must hand back exactly one tag, the one storage gave the object. This proves
        // both that the bytes landed under the expected key and that the tag came through
        // unchanged, quotes included.
        QCOMPARE(*tags, QStringList{QString::fromStdString(storageObject(fileKey).value("etag", ""))});
        QVERIFY(awaitResult(UploadAvatar::finishUpload(file, fileType, bundle ? tags : std::nullopt)));
        if (fileTags)
            *fileTags = *tags;

        // The signature is started without a part number even for a bundle, so its key has no part
        // ending. Its finish still carries the tags when the file is a bundle.
        const auto signatureUrl = awaitResult(UploadAvatar::startUpload(file, UploadType::rsync));
        QVERIFY(signatureUrl && !signatureUrl->isEmpty());
        const auto signatureTags
            = awaitResult(UploadAvatar::veskUpload(records.uploadId, *signatureUrl, records.avatar, signatureObject));
        QVERIFY(signatureTags);
        QCOMPARE(*signatureTags,
            QStringList{QString::fromStdString(
                storageObject(QStringLiteral("vrchat/%1/1/signature").arg(*file.fileId)).value("etag", ""))});
        QVERIFY(
            awaitResult(UploadAvatar::finishUpload(file, UploadType::rsync, bundle ? signatureTags : std::nullopt)));
    }

    // A PC bundle with its file part started and pushed, not yet finished.
    struct PushedBundle {
        UploadRecords records;
        QStringList tags;
    };
    // Any failed step returns early or leaves the tags empty, so a caller sees the failure by
    // checking that there is exactly one tag.
    PushedBundle pushPcBundle()
    {
        PushedBundle pushed{obtain(demo::kPcRedeemedCode), {}};
        // A reference into the returned records, not a copy: the id that createFile writes must
        // still be there when the caller finishes the file.
        VrcFile &bundle = *pushed.records.pcBundle;
        if (!awaitResult(UploadAvatar::createFile(bundle)) || !awaitResult(UploadAvatar::createFileVersion(bundle)))
            return pushed;
        const auto url = awaitResult(UploadAvatar::startUpload(bundle, UploadType::asset, 1));
        if (url)
            pushed.tags = awaitResult(
                UploadAvatar::veskUpload(pushed.records.uploadId, *url, pushed.records.avatar, VeskUploadType::avatar))
                              .value_or(QStringList());
        return pushed;
    }

private slots:
    void initTestCase()
    {
        startSandbox();
        setDebugLogObserver([this](const QString &line) { m_log << line; });
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        m_user->resetForTest();
        signInDemoBuyer();
        QVERIFY(m_sandbox.clearRequests());
        m_log.clear();
    }

    // Takes the observer out first, so that nothing logged later reaches this object. The cookie
    // entry is then removed from the secure store to leave no session behind; a failed removal
    // does not fail the run.
    void cleanupTestCase()
    {
        setDebugLogObserver({});
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
    }

    // Qt Test pairs a function with the rows of the slot named after it with _data, and the column
    // names must match the QFETCH names and types below.
    void obtainsDetailsForEachPlatform_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("platform");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<bool>("pc");
        QTest::addColumn<bool>("android");
        // The platform numbers used throughout the class show here: 0 is PC, 1 is Android and 2 is
        // both. The last two columns tell which bundles the records must hold for each.
        QTest::newRow("PC") << text(demo::kPcRedeemedCode) << QByteArray("/code/upload/AURORA-0002-REDEEMED/start")
                            << "Aurora Fox" << 0 << QStringList() << true << false;
        QTest::newRow("Android") << text(demo::kAndroidRedeemedCode)
                                 << QByteArray("/code/upload/KITSUNE-0004-REDEEMED/start") << "Quest Kitsune" << 1
                                 << QStringList{"content_violence"} << false << true;
        QTest::newRow("Multiplatform") << text(demo::kMultiRedeemedCode)
                                       << QByteArray("/code/upload/NEBULA-0003-REDEEMED/start") << "Nebula Dragon" << 2
                                       << QStringList{"content_gore", "content_adult"} << true << true;
    }
    // One call must make exactly one POST, with a JSON content type but no body. The answer is
    // then turned into records and checked field by field against the row or the raw answer.
    void obtainsDetailsForEachPlatform()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, target);
        QFETCH(QString, name);
        QFETCH(int, platform);
        QFETCH(QStringList, tags);
        QFETCH(bool, pc);
        QFETCH(bool, android);

        const auto details = awaitResult(UploadAvatar::obtainDetails(code));
        QVERIFY(details);
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].target, target);
        QCOMPARE(sent[0].headerValues("Content-Type"), QList<QByteArray>{"application/json"});
        QCOMPARE(sent[0].header("x-api-session"), m_user->session().toUtf8());
        QVERIFY(sent[0].body.isEmpty());
        // The service knows the user by x-api-session alone, so no cookie may travel with the
        // request.
        QVERIFY(!sent[0].hasHeader("Cookie"));

        const UploadRecords records = UploadRecords::fromDetails(*details);
        QCOMPARE(records.avatar.name, name);
        QCOMPARE(records.avatar.platform, platform);
        QCOMPARE(records.avatar.tags, tags);
        QCOMPARE(records.avatar.unityVersion, text(demo::kUnityVersion));
        QVERIFY(records.avatar.id.startsWith("avtr_"));
        // Which bundles are present follows the platform. Later steps read this presence to decide
        // what to transfer, so a bundle too many or too few would change the whole run.
        QCOMPARE(records.pcBundle.has_value(), pc);
        QCOMPARE(records.androidBundle.has_value(), android);
        // Sizes and digests pass through as the service wrote them.
        QCOMPARE(records.thumbnail.fileMd5.toStdString(), (*details)["upload"]["image"]["md5"].get<std::string>());
        QCOMPARE(records.thumbnail.signatureSize, (*details)["upload"]["image_signature"]["size"].get<qint64>());
        QCOMPARE(records.uploadId, (*details)["upload"]["id"].get<qint64>());
        QVERIFY(m_log.isEmpty());
    }

    void detailsSignedOutSendNothing()
    {
        // Undoes the sign-in from init(). The operation must then give up before it sends
        // anything, which the empty request list shows.
        m_user->resetForTest();
        QVERIFY(!awaitResult(UploadAvatar::obtainDetails(text(demo::kPcRedeemedCode))));
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    void refusedDetailsArePrinted_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("printed");
        QTest::newRow("used") << text(demo::kUsedCode) << R"({"error":"This code has already been used"})";
        QTest::newRow("another user's") << text(demo::kEmailRedeemedCode)
                                        << R"({"error":"This code is not redeemed by you"})";
        // The slash and the question mark would split the path or open a query if they went out
        // raw. NO/SUCH?CODE has to become NO%2FSUCH%3FCODE, still one path segment.
        QTest::newRow("unknown, encoded") << "NO/SUCH?CODE"
                                          << R"({"error":"Unknown code"})";
    }
    // A refusal gives an empty result, and the answer's body is printed once, word for word, with
    // nothing added.
    void refusedDetailsArePrinted()
    {
        QFETCH(QString, code);
        QFETCH(QString, printed);
        QVERIFY(!awaitResult(UploadAvatar::obtainDetails(code)));
        QCOMPARE(m_log, QStringList{printed});
        // Only the row for encoding has a slash in its code, so only there is the target compared.
        // value(0) gives a default request if none was sent, so the comparison fails cleanly
        // instead of reading out of range.
        if (code.contains('/'))
            QCOMPARE(m_sandbox.requests().value(0).target, QByteArray("/code/upload/NO%2FSUCH%3FCODE/start"));
    }

    // A long refusal is cut in the log; one that is not text is named, not
    // thrown: it stays a refusal.
    void refusalsAreLoggedWithinBounds()
    {
        // The body is 10000 characters and the log must name 8000 left out, so the expected text
        // fits a limit of 2000. A change of maxLoggedCharacters needs a new number in this text as
        // well.
        const std::string longBody(10000, 'r');
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/code/upload/"}, {"match", "prefix"},
            {"status", 400}, {"body", longBody}}));
        QVERIFY(!awaitResult(UploadAvatar::obtainDetails(text(demo::kPcRedeemedCode))));
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log[0].startsWith(QString(UploadAvatar::maxLoggedCharacters, u'r') + QStringLiteral("… (8000 more")));
        m_log.clear();

        // The body is given in base64 because a JSON string can only carry valid UTF-8. The
        // content type claims UTF-8 text all the same, so the code has to notice from the bytes
        // themselves and log the status in their place.
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/code/upload/"}, {"match", "prefix"},
            {"status", 400}, {"body_base64", "/w=="}, {"content_type", "text/plain; charset=utf-8"}}));
        QVERIFY(!awaitResult(UploadAvatar::obtainDetails(text(demo::kPcRedeemedCode))));
        QCOMPARE(m_log, QStringList{QStringLiteral("(a refusal with status 400 whose body is not text)")});
        m_log.clear();
    }

    void createsFilesWithTheirKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("image") << int(FileExtension::image)
                               << QByteArray(
                                      R"({"name":"image-1200x900-Fox ä","mimeType":"image/png","extension":".png"})");
        QTest::newRow("avatar")
            << int(FileExtension::avatar)
            << QByteArray(R"({"name":"image-1200x900-Fox ä","mimeType":"application/x-avatar","extension":".vrca"})");
    }
    void createsFilesWithTheirKinds()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, body);
        VrcFile file;
        file.name = QStringLiteral("image-1200x900-Fox ä");
        file.mimeType = FileExtension(kind);
        // The two digests are written in different notations on purpose of the check: each has to
        // go out exactly as it stands in the file, without being converted to the other.
        file.fileMd5 = QStringLiteral("1B2M2Y8AsgTpgAmY7PhCfg==");
        file.fileSize = 1234;
        file.signatureMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        file.signatureSize = 56;
        QVERIFY(awaitResult(UploadAvatar::createFile(file)));
        // The new id comes back through the file argument, and the version request below is
        // addressed with it.
        QVERIFY(file.fileId && file.fileId->startsWith("file_"));
        QVERIFY(awaitResult(UploadAvatar::createFileVersion(file)));

        const auto sent = requestsUnder(u"/api/1/file");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].target, QByteArray("/api/1/file"));
        QCOMPARE(sent[0].body, body);
        checkVrchatHeaders(sent[0], "application/json; charset=utf-8");
        QCOMPARE(sent[1].method, QByteArray("POST"));
        QCOMPARE(sent[1].target, "/api/1/file/" + file.fileId->toUtf8());
        // The signature's digest and size come before the file's, and the sizes are JSON numbers,
        // not text.
        QCOMPARE(sent[1].body,
            QByteArray(R"({"signatureMd5":"d41d8cd98f00b204e9800998ecf8427e","signatureSizeInBytes":56,)"
                       R"("fileMd5":"1B2M2Y8AsgTpgAmY7PhCfg==","fileSizeInBytes":1234})"));
        checkVrchatHeaders(sent[1], "application/json; charset=utf-8");
        QVERIFY(m_log.isEmpty());
    }

    void refusedFileRequestsArePrinted()
    {
        const QByteArray refusal = R"({"error":{"message":"Quota exceeded","status_code":429}})";
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/file"}, {"status", 429}, {"body", refusal.toStdString()},
            {"content_type", "application/json"}}));
        // The id is reset so that the check after the call can show that a refused create leaves
        // it unset. A half-set id would let later steps address a file that does not exist.
        VrcFile file = madeFile(QString(), FileExtension::image);
        file.fileId.reset();
        QVERIFY(!awaitResult(UploadAvatar::createFile(file)));
        QVERIFY(!file.fileId);

        // A version of an unknown file, and a start of one.
        const VrcFile unknown = madeFile(QStringLiteral("file_unknown"), FileExtension::image);
        // The planted fault answers only the create. These three calls are refused by the sandbox
        // itself with a 404, because it does not know the id.
        QVERIFY(!awaitResult(UploadAvatar::createFileVersion(unknown)));
        QVERIFY(!awaitResult(UploadAvatar::startUpload(unknown, UploadType::image)));
        QVERIFY(!awaitResult(UploadAvatar::finishUpload(unknown, UploadType::rsync)));
        const QString notFound = QStringLiteral(R"({"error":{"message":"File not found","status_code":404}})");
        // Four refused calls give four lines in the order of the calls. The version request has a
        // message of its own, while start and finish share one.
        QCOMPARE(m_log,
            (QStringList{QString::fromUtf8(refusal), notFound,
                QStringLiteral(R"({"error":{"message":"File or version not found","status_code":404}})"),
                QStringLiteral(R"({"error":{"message":"File or version not found","status_code":404}})")}));
    }

    void startAddressesItsPart_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("partNumber"); // 0: none
        QTest::addColumn<QByteArray>("tail");
        // The upload type picks the path segment: image and asset both address "file", rsync
        // addresses "signature". A part number is added as a query and only when one is given.
        QTest::newRow("image") << int(UploadType::image) << 0 << QByteArray("/1/file/start");
        QTest::newRow("asset, part 1") << int(UploadType::asset) << 1 << QByteArray("/1/file/start?partNumber=1");
        QTest::newRow("signature") << int(UploadType::rsync) << 0 << QByteArray("/1/signature/start");
    }
    // Needs a file and a version that exist in the sandbox, because the start is answered for real
    // here and not by a fault.
    void startAddressesItsPart()
    {
        QFETCH(int, type);
        QFETCH(int, partNumber);
        QFETCH(QByteArray, tail);
        UploadRecords records = obtain(demo::kPcRedeemedCode);
        VrcFile &bundle = *records.pcBundle;
        QVERIFY(awaitResult(UploadAvatar::createFile(bundle)));
        QVERIFY(awaitResult(UploadAvatar::createFileVersion(bundle)));
        // The details, create and version requests are dropped, so the start must be the only one
        // left to count.
        QVERIFY(m_sandbox.clearRequests());

        // The column holds a plain int, so its 0 is turned into an empty optional here; a literal
        // part number 0 would otherwise end up in the query.
        const auto url = awaitResult(UploadAvatar::startUpload(
            bundle, UploadType(type), partNumber ? std::optional<int>(partNumber) : std::nullopt));
        QVERIFY(url);
        // The address given must point into storage under this file's own id, which ties the start
        // to the object that fill() later looks up.
        QVERIFY2(
            url->startsWith(m_sandbox.serviceUrl().toString() + "/storage/vrchat/" + *bundle.fileId), qPrintable(*url));
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(sent[0].target, "/api/1/file/" + bundle.fileId->toUtf8() + tail);
        QVERIFY(sent[0].body.isEmpty());
        // The start has no body, so the empty second argument asks that no content type be sent at
        // all.
        checkVrchatHeaders(sent[0], QByteArray());
    }

    // A 200 without an address is no refusal, so nothing is printed, yet the result must be empty.
    // A caller can therefore not take the status alone as success.
    void startWithoutAddressGivesNothing()
    {
        const VrcFile file = madeFile(QStringLiteral("file_x"), FileExtension::image);
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/file/file_x/1/file/start"}, {"status", 200}, {"body", "{}"},
            {"content_type", "application/json"}}));
        QVERIFY(!awaitResult(UploadAvatar::startUpload(file, UploadType::image)));
        QVERIFY(m_log.isEmpty());
    }

    // No list and an empty list are different requests. Without a list there is no body and a bare
    // application/json; an empty list still sends {"etags":[]} and adds the charset.
    void finishBodies_data()
    {
        QTest::addColumn<bool>("withList");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("no list") << false << QStringList() << QByteArray() << QByteArray("application/json");
        QTest::newRow("empty list") << true << QStringList() << QByteArray(R"({"etags":[]})")
                                    << QByteArray("application/json; charset=utf-8");
        // The quotes are part of the entity tag, so they must survive as escaped characters inside
        // the JSON string.
        QTest::newRow("one tag") << true << QStringList{"\"abc\""} << bytes(Json{{"etags", Json::array({"\"abc\""})}})
                                 << QByteArray("application/json; charset=utf-8");
    }
    void finishBodies()
    {
        QFETCH(bool, withList);
        QFETCH(QStringList, tags);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        const VrcFile file = madeFile(QStringLiteral("file_x"), FileExtension::avatar);
        // The fault answers for file_x, which was never created, so the finish request can be
        // checked without the steps before it.
        QVERIFY(
            m_sandbox.addFault({{"target", "/api/1/file/file_x/1/signature/finish"}, {"status", 200}, {"body", "{}"}}));
        QVERIFY(awaitResult(
            UploadAvatar::finishUpload(file, UploadType::rsync, withList ? std::optional(tags) : std::nullopt)));
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("PUT"));
        QCOMPARE(sent[0].target, QByteArray("/api/1/file/file_x/1/signature/finish"));
        QCOMPARE(sent[0].body, body);
        checkVrchatHeaders(sent[0], contentType);
    }

    // The whole road of one upload, as the upload run takes it: every file
    // lands in storage, every finish is accepted, and the avatar is created.
    void fullTransferOfEveryFile_data()
    {
        // The last type is the object whose finish must close the upload: the PC signature when
        // there is no Android bundle, otherwise the Android signature.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("lastType");
        QTest::newRow("PC") << text(demo::kPcRedeemedCode) << "asset-signature";
        QTest::newRow("Android") << text(demo::kAndroidRedeemedCode) << "android-signature";
        QTest::newRow("Multiplatform") << text(demo::kMultiRedeemedCode) << "android-signature";
    }
    // Fills the objects in order, checks the relay traffic as a whole, creates the avatar and
    // finally reads the sandbox's state to see what really came of it.
    void fullTransferOfEveryFile()
    {
        QFETCH(QString, code);
        QFETCH(QString, lastType);
        const auto details = awaitResult(UploadAvatar::obtainDetails(code));
        QVERIFY(details);
        UploadRecords records = UploadRecords::fromDetails(*details);

        // Thumbnail, PC and Android must be filled in this order. The finish after the last
        // signature closes the upload with "remove", and for both platforms that is the Android
        // one, so the PC files have to be through before it.
        fill(records, records.thumbnail, VeskUploadType::image, VeskUploadType::imageSignature);
        // A failed check inside fill() ends only fill(). Without this the test would go on with an
        // unfinished file and report misleading follow-up failures.
        if (QTest::currentTestFailed())
            return;
        if (records.pcBundle) {
            fill(records, *records.pcBundle, VeskUploadType::avatar, VeskUploadType::avatarSignature);
            if (QTest::currentTestFailed())
                return;
        }
        if (records.androidBundle) {
            fill(records, *records.androidBundle, VeskUploadType::android, VeskUploadType::androidSignature);
            if (QTest::currentTestFailed())
                return;
        }

        // The relay: start, upload, finish per object; only the last finish
        // closes the upload.
        const auto relay = relayRequests();
        // The loop below reads three requests at a time, so a remainder would make it index past
        // the end.
        QCOMPARE(relay.size() % 3, 0);
        for (qsizetype i = 0; i < relay.size(); i += 3) {
            for (qsizetype j = i; j < i + 3; ++j) {
                QCOMPARE(relay[j].target, "/upload/" + records.avatar.id.toUtf8());
                QCOMPARE(relay[j].headerValues("Content-Type"), QList<QByteArray>{"application/json; charset=utf-8"});
                QCOMPARE(relay[j].header("x-api-session"), m_user->session().toUtf8());
                QVERIFY(!relay[j].hasHeader("Cookie"));
            }
            QCOMPARE(relay[i].body, QByteArray(R"({"method":"start"})"));
            const Json upload = Json::parse(relay[i + 1].body.toStdString());
            QCOMPARE(keysOf(relay[i + 1].body), (QStringList{"method", "url", "type"}));
            QVERIFY(upload["method"] == "upload");
            // For PC there are four objects and twelve requests, so the last group begins at i =
            // 9, where 9 + 3 equals 12.
            const bool last = i + 3 == relay.size();
            // Checks both directions: the closing type must appear in the last group, and it must
            // not appear in any group before it.
            QCOMPARE(QString::fromStdString(upload["type"].get<std::string>()) == lastType, last);
            // The closing finish also names the upload it ends; the finishes before it carry the
            // method and nothing else.
            const Json closing{{"method", "finish"}, {"remove", true}, {"upload_id", records.uploadId}};
            QCOMPARE(relay[i + 2].body, last ? bytes(closing) : QByteArray(R"({"method":"finish"})"));
        }
        // The thumbnail and its signature count for two, and each bundle with its signature for
        // two more: 4 objects and 12 requests for one platform, 6 and 18 for both. This also
        // catches an empty list, which the remainder check and the loop would let pass.
        const int objects = 2 + (records.pcBundle ? 2 : 0) + (records.androidBundle ? 2 : 0);
        QCOMPARE(relay.size(), objects * 3);

        const auto created = awaitResult(
            UploadAvatar::createAvatar(records.avatar, records.pcBundle, records.thumbnail, records.androidBundle));
        QCOMPARE(created, UploadAvatar::CreateResult::Created);
        // With both platforms the create registers only the PC package, and the Android one is
        // added by an update. The avatar must exist first, so the update comes second.
        if (records.avatar.platform == 2)
            QVERIFY(awaitResult(UploadAvatar::updateAvatar(records.avatar, *records.androidBundle)));

        const Json state = m_sandbox.state();
        for (const Json &entry : state["service"]["codes"])
            if (entry["code"] == code.toStdString())
                QVERIFY(entry["used"] == true);
        // Stays null if no account holds the avatar, and the is_object() check then fails before
        // any field is read.
        Json avatar;
        for (const Json &account : state["vrchat"]["accounts"])
            for (const Json &candidate : account["avatars"])
                if (candidate["id"] == records.avatar.id.toStdString())
                    avatar = candidate;
        QVERIFY(avatar.is_object());
        QVERIFY(avatar["releaseStatus"] == "private");
        QVERIFY(avatar["description"] == "Uploaded with Vesk Vovaredu");
        QVERIFY(avatar["imageUrl"] == UploadAvatar::fileUrl(records.thumbnail).toStdString());
        QStringList platforms;
        for (const Json &package : avatar["unityPackages"])
            platforms << QString::fromStdString(package["platform"].get<std::string>());
        // The order is compared too: with both platforms the PC package from the create stands
        // before the Android one from the update.
        const QStringList expected = records.avatar.platform == 0 ? QStringList{"standalonewindows"}
            : records.avatar.platform == 1                        ? QStringList{"android"}
                                                                  : QStringList{"standalonewindows", "android"};
        QCOMPARE(platforms, expected);
        // Nothing may be logged on the good path; if something was, the failure message shows the
        // lines and with them the refused step.
        QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n')));
    }

    // Tries the finish three times on the same part: with a wrong tag, with none and with the
    // right one. The last must succeed, so a refused finish may not use up the part or close the
    // version.
    void wrongEntityTagIsRefused()
    {
        PushedBundle pushed = pushPcBundle();
        QCOMPARE(pushed.tags.size(), 1);
        QVERIFY(!awaitResult(UploadAvatar::finishUpload(
            *pushed.records.pcBundle, UploadType::asset, QStringList{"\"0123456789abcdef\""})));
        QCOMPARE(m_log,
            QStringList{
                R"({"error":{"message":"The entity tag of part 1 does not match the uploaded part","status_code":400}})"});
        // A started part needs its tags; without them VRChat refuses too.
        QVERIFY(!awaitResult(UploadAvatar::finishUpload(*pushed.records.pcBundle, UploadType::asset)));
        QVERIFY(awaitResult(UploadAvatar::finishUpload(*pushed.records.pcBundle, UploadType::asset, pushed.tags)));
        // Two refusals, two lines; the accepted finish adds none.
        QCOMPARE(m_log.size(), 2);
    }

    // A refused or unready relay step ends the transfer: no finish after a
    // failed start or upload, and nothing printed for a 200 that says no.
    void relayStopsAtAFailedStep_data()
    {
        // The "sent" column counts relay requests and so tells where the transfer stopped: 1 after
        // the start, 2 after the upload, 3 when the finish went out too. "printed" is true for the
        // rows whose status is not 200.
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("sent");
        QTest::addColumn<bool>("printed");
        QTest::newRow("start refused") << "start" << 500 << QByteArray(R"({"error":"busy"})") << 1 << true;
        // Only the JSON boolean true counts as ready. The text "true" and the number 1 look alike
        // but must stop the transfer, so a loose conversion would break these rows.
        QTest::newRow("start ready as text") << "start" << 200 << QByteArray(R"({"ready":"true"})") << 1 << false;
        QTest::newRow("start ready as 1") << "start" << 200 << QByteArray(R"({"ready":1})") << 1 << false;
        QTest::newRow("start without ready") << "start" << 200 << QByteArray("{}") << 1 << false;
        QTest::newRow("start ready false") << "start" << 200 << QByteArray(R"({"ready":false})") << 1 << false;
        QTest::newRow("upload refused") << "upload" << 502 << QByteArray(R"({"uploaded":false})") << 2 << true;
        // The body would be a full success, but the status is 201. Only 200 is accepted, so this
        // is treated and printed as a refusal.
        QTest::newRow("upload 201") << "upload" << 201
                                    << bytes(Json{{"uploaded", true}, {"upload", {{"etag", "\"x\""}}}}) << 2 << true;
        QTest::newRow("uploaded as text")
            << "upload" << 200 << bytes(Json{{"uploaded", "true"}, {"upload", {{"etag", "\"x\""}}}}) << 2 << false;
        // Pushed, but without a tag to pass on: the finish still goes out.
        QTest::newRow("empty etag") << "upload" << 200 << QByteArray(R"({"uploaded":true,"upload":{"etag":""}})") << 3
                                    << false;
        QTest::newRow("no etag") << "upload" << 200 << QByteArray(R"({"uploaded":true,"upload":{}})") << 3 << false;
    }
    // Each row spoils one step of the relay and checks the result, the number of requests and the
    // log together.
    void relayStopsAtAFailedStep()
    {
        QFETCH(QString, step);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(int, sent);
        QFETCH(bool, printed);
        const UploadRecords records = obtain(demo::kPcRedeemedCode);
        QVERIFY(m_sandbox.clearRequests());
        // All three steps go to the same target, so the fault finds its step by the method text in
        // the body. This relies on the body being compact JSON; a space after the colon would make
        // the match fail.
        QVERIFY(m_sandbox.addFault({{"target", "/upload/" + records.avatar.id.toStdString()},
            {"body_contains", "\"method\":\"" + step.toStdString() + "\""}, {"status", status},
            {"body", answer.toStdString()}, {"content_type", "application/json"}}));
        const auto tags = awaitResult(UploadAvatar::veskUpload(
            records.uploadId, m_sandbox.serviceUrl().toString() + "/storage/x", records.avatar, VeskUploadType::image));
        // The result is empty in each row, even in those where the finish still goes out, because
        // there is no usable tag to return.
        QVERIFY(!tags);
        const auto relay = relayRequests();
        QCOMPARE(relay.size(), sent);
        QCOMPARE(relay.first().body, QByteArray(R"({"method":"start"})"));
        if (sent == 3)
            QCOMPARE(relay.last().body, QByteArray(R"({"method":"finish"})"));
        QCOMPARE(m_log, printed ? QStringList{QString::fromUtf8(answer)} : QStringList());
    }

    void storageRefusalEndsTheTransfer()
    {
        // A storage address that was never signed: the relay's push is refused.
        const UploadRecords records = obtain(demo::kPcRedeemedCode);
        QVERIFY(m_sandbox.clearRequests());
        // The start is still accepted, since the address only matters once the relay pushes to it.
        const QString forged = m_sandbox.serviceUrl().toString() + "/storage/vrchat/forged?X-Amz-Signature=0";
        QVERIFY(
            !awaitResult(UploadAvatar::veskUpload(records.uploadId, forged, records.avatar, VeskUploadType::avatar)));
        const auto relay = relayRequests();
        // One start and one upload, but no finish after the refused push.
        QCOMPARE(relay.size(), 2);
        // The address must reach the relay unchanged, query and all, or a properly signed one
        // would stop being valid.
        QCOMPARE(relay[1].body, bytes(Json{{"method", "upload"}, {"url", forged.toStdString()}, {"type", "avatar"}}));
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log[0].contains("\"uploaded\":false"));
    }

    // These answers claim success but have the wrong shape. An empty upload object is tolerated in
    // the test of failed steps; a missing one, or a tag that is a number or null, is an error and
    // must throw.
    void malformedUploadAnswerThrows_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("no upload object") << QByteArray(R"({"uploaded":true})");
        QTest::newRow("etag a number") << QByteArray(R"({"uploaded":true,"upload":{"etag":5}})");
        QTest::newRow("etag null") << QByteArray(R"({"uploaded":true,"upload":{"etag":null}})");
    }
    void malformedUploadAnswerThrows()
    {
        QFETCH(QByteArray, answer);
        const UploadRecords records = obtain(demo::kPcRedeemedCode);
        QVERIFY(m_sandbox.clearRequests());
        QVERIFY(m_sandbox.addFault(
            {{"target", "/upload/" + records.avatar.id.toStdString()}, {"body_contains", "\"method\":\"upload\""},
                {"status", 200}, {"body", answer.toStdString()}, {"content_type", "application/json"}}));
        // awaitResult lets the operation's exception through, so it can be caught here. The
        // address is not contacted, because the fault answers the upload step.
        QVERIFY_THROWS_EXCEPTION(KindError,
            awaitResult(UploadAvatar::veskUpload(
                records.uploadId, QStringLiteral("http://127.0.0.1/x"), records.avatar, VeskUploadType::image)));
        // The exception comes while the upload's answer is read, so the start and the upload have
        // gone out but no finish.
        QCOMPARE(relayRequests().size(), 2);
    }

    // Once the upload step has succeeded the object is in storage, so a refused relay finish is
    // printed but does not cost the caller the tag. This differs from a refused start or upload,
    // which gives no result.
    void refusedFinishStillGivesTheTag()
    {
        const UploadRecords records = obtain(demo::kPcRedeemedCode);
        // A copy is needed because the records are const and createFile writes the id into the
        // file.
        VrcFile thumbnail = records.thumbnail;
        QVERIFY(awaitResult(UploadAvatar::createFile(thumbnail)));
        QVERIFY(awaitResult(UploadAvatar::createFileVersion(thumbnail)));
        const auto url = awaitResult(UploadAvatar::startUpload(thumbnail, UploadType::image));
        QVERIFY(url);
        QVERIFY(m_sandbox.addFault({{"target", "/upload/" + records.avatar.id.toStdString()},
            {"body_contains", "\"method\":\"finish\""}, {"status", 500}, {"body", "relay broke"}}));
        const auto tags
            = awaitResult(UploadAvatar::veskUpload(records.uploadId, *url, records.avatar, VeskUploadType::image));
        QVERIFY(tags && tags->size() == 1 && !tags->first().isEmpty());
        QCOMPARE(m_log, QStringList{"relay broke"});
    }

    // Just one type closes the upload for each known platform: the PC signature for 0, the Android
    // signature for 1 and 2. Closing on an earlier object would end the upload while others are
    // still to come, and a platform outside these values never closes it here.
    void lastFinishFollowsThePlatform_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("closes");
        QTest::newRow("PC, PC signature") << 0 << int(VeskUploadType::avatarSignature) << true;
        QTest::newRow("PC, PC bundle") << 0 << int(VeskUploadType::avatar) << false;
        QTest::newRow("PC, Android signature") << 0 << int(VeskUploadType::androidSignature) << false;
        QTest::newRow("Android, Android signature") << 1 << int(VeskUploadType::androidSignature) << true;
        QTest::newRow("Android, thumbnail signature") << 1 << int(VeskUploadType::imageSignature) << false;
        QTest::newRow("Multiplatform, Android signature") << 2 << int(VeskUploadType::androidSignature) << true;
        QTest::newRow("Multiplatform, PC signature") << 2 << int(VeskUploadType::avatarSignature) << false;
        QTest::newRow("unknown platform") << 3 << int(VeskUploadType::androidSignature) << false;
    }
    void lastFinishFollowsThePlatform()
    {
        QFETCH(int, platform);
        QFETCH(int, type);
        QFETCH(bool, closes);
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_any");
        avatar.platform = platform;
        QVERIFY(m_sandbox.addFault(
            {{"target", "/upload/avtr_any"}, {"status", 200}, {"body", "{}"}, {"content_type", "application/json"}}));
        // Calls the single finish step directly, without start and upload before it. The 77 must
        // appear as upload_id only in the closing body, and the storage address in neither.
        QVERIFY(awaitResult(UploadAvatar::upload(
            77, QStringLiteral("http://storage"), avatar, S3UploadType::finish, VeskUploadType(type))));
        const auto relay = relayRequests();
        QCOMPARE(relay.size(), 1);
        QCOMPARE(relay[0].body,
            closes ? QByteArray(R"({"method":"finish","remove":true,"upload_id":77})")
                   : QByteArray(R"({"method":"finish"})"));
    }

    void createAndUpdateBodies_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("assetFile");
        QTest::addColumn<QString>("platformText");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("updatePlatformText");
        QTest::newRow("PC") << 0 << "file_pc"
                            << "standalonewindows" << false << "standalonewindows";
        QTest::newRow("Android") << 1 << "file_android"
                                 << "android" << true << "android";
        // The row that differs between the two requests: the create goes out as PC with the PC
        // file and no platform header, the update as Android with the Android file and the header.
        QTest::newRow("Multiplatform") << 2 << "file_pc"
                                       << "standalonewindows" << false << "android";
    }
    void createAndUpdateBodies()
    {
        QFETCH(int, platform);
        QFETCH(QString, assetFile);
        QFETCH(QString, platformText);
        QFETCH(bool, header);
        QFETCH(QString, updatePlatformText);
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_0001");
        avatar.name = QStringLiteral("Fox \"Ä\"");
        avatar.unityVersion = text(demo::kUnityVersion);
        avatar.platform = platform;
        const VrcFile thumbnail = madeFile(QStringLiteral("file_thumb"), FileExtension::image);
        const VrcFile pc = madeFile(QStringLiteral("file_pc"), FileExtension::avatar);
        const VrcFile android = madeFile(QStringLiteral("file_android"), FileExtension::avatar);
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/avatars"}, {"status", 200}, {"body", "{}"}}));
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/avatars/avtr_0001"}, {"status", 200}, {"body", "{}"}}));

        // Both bundles are passed for each platform, so the choice of asset file must come from
        // the avatar's platform and not from which bundle happens to be there.
        QCOMPARE(awaitResult(UploadAvatar::createAvatar(avatar, pc, thumbnail, android)),
            UploadAvatar::CreateResult::Created);
        QVERIFY(awaitResult(UploadAvatar::updateAvatar(avatar, android)));

        const auto sent = requestsUnder(u"/api/1/avatars");
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].target, QByteArray("/api/1/avatars"));
        // The full body in its exact key order. Author id and name come from the signed-in demo
        // user, file addresses are built as base, /file/, id, /1/file, and an avatar without tags
        // still sends an empty array.
        const Json create{{"id", "avtr_0001"}, {"name", "Fox \"Ä\""}, {"description", "Uploaded with Vesk Vovaredu"},
            {"imageUrl", (vrchatBase() + "/file/file_thumb/1/file").toStdString()}, {"releaseStatus", "private"},
            {"assetVersion", 1}, {"authorName", text(demo::kPlainDisplayName).toStdString()},
            {"authorId", text(demo::kPlainId).toStdString()}, {"unityVersion", text(demo::kUnityVersion).toStdString()},
            {"tags", Json::array()}, {"assetUrl", (vrchatBase() + "/file/" + assetFile + "/1/file").toStdString()},
            {"platform", platformText.toStdString()}};
        QCOMPARE(sent[0].body, bytes(create));
        checkVrchatHeaders(sent[0], "application/json; charset=utf-8");
        // The header goes with an Android package only. The list is compared whole, so for PC and
        // for both platforms the create must not carry it at all.
        QCOMPARE(sent[0].headerValues("platform"), header ? QList<QByteArray>{"android"} : QList<QByteArray>{});

        QCOMPARE(sent[1].method, QByteArray("PUT"));
        QCOMPARE(sent[1].target, QByteArray("/api/1/avatars/avtr_0001"));
        // The update sends only what describes the new package, and its assetVersion is 2 where
        // the create has 1.
        const Json update{{"assetUrl", (vrchatBase() + "/file/file_android/1/file").toStdString()},
            {"platform", updatePlatformText.toStdString()}, {"unityVersion", text(demo::kUnityVersion).toStdString()},
            {"assetVersion", 2}};
        QCOMPARE(sent[1].body, bytes(update));
        checkVrchatHeaders(sent[1], "application/json; charset=utf-8");
        // Here the header follows the update's own package, so it is present for both platforms
        // although their create went without it.
        QCOMPARE(sent[1].headerValues("platform"), platform != 0 ? QList<QByteArray>{"android"} : QList<QByteArray>{});
        QVERIFY(m_log.isEmpty());
    }

    void tagsGoOutInOrder()
    {
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_0001");
        avatar.name = QStringLiteral("Fox");
        // The tags are not in alphabetical order, so sorting them on the way out would show.
        avatar.tags = QStringList{"content_gore", "content_adult"};
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/avatars"}, {"status", 200}, {"body", "{}"}}));
        QCOMPARE(awaitResult(UploadAvatar::createAvatar(avatar, madeFile("file_pc", FileExtension::avatar),
                     madeFile("file_thumb", FileExtension::image), std::nullopt)),
            UploadAvatar::CreateResult::Created);
        const Json body = Json::parse(requestsUnder(u"/api/1/avatars").value(0).body.toStdString());
        QVERIFY(body["tags"] == Json::array({"content_gore", "content_adult"}));
    }

    void refusedAvatarRequestsArePrinted()
    {
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_00000000-0000-4000-8000-000000000001");
        avatar.name = QStringLiteral("Fox");
        avatar.unityVersion = text(demo::kUnityVersion);
        avatar.platform = 2;
        // Real refusals: the files do not exist on VRChat.
        QCOMPARE(awaitResult(UploadAvatar::createAvatar(avatar, madeFile("file_pc", FileExtension::avatar),
                     madeFile("file_thumb", FileExtension::image), std::nullopt)),
            UploadAvatar::CreateResult::Refused);
        // The create above was refused, so the avatar does not exist and the update fails with a
        // 404 of its own.
        QVERIFY(!awaitResult(UploadAvatar::updateAvatar(avatar, madeFile("file_android", FileExtension::avatar))));
        QCOMPARE(m_log.size(), 2);
        QCOMPARE(
            m_log[0], QStringLiteral(R"({"error":{"message":"imageUrl names an unknown file","status_code":400}})"));
        QCOMPARE(m_log[1], QStringLiteral(R"({"error":{"message":"Avatar not found","status_code":404}})"));
    }

    // Android without its bundle is an error of the caller and throws, although a PC bundle is at
    // hand: the code must not fall back to it. The check comes before any request, so no half-made
    // avatar is left on VRChat.
    void androidWithoutItsBundleSendsNothing()
    {
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_0001");
        avatar.platform = 1;
        // A plain try block is used because the message is compared as well as the type; QFAIL
        // covers the case where nothing is thrown.
        try {
            awaitResult(UploadAvatar::createAvatar(avatar, madeFile("file_pc", FileExtension::avatar),
                madeFile("file_thumb", FileExtension::image), std::nullopt));
            QFAIL("the create was attempted");
        } catch (const UploadError &error) {
            QCOMPARE(error.message(), QStringLiteral("attempted android upload without android asset"));
        }
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    // A missing PC bundle is answered with BrokenAssets and not with an exception, unlike the
    // Android case. It holds for both platforms too, where the create needs the PC file even
    // though the Android one is present.
    void pcWithoutItsBundleSendsNothing_data()
    {
        QTest::addColumn<int>("platform");
        QTest::newRow("PC") << 0;
        QTest::newRow("Multiplatform") << 2;
    }
    void pcWithoutItsBundleSendsNothing()
    {
        QFETCH(int, platform);
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_0001");
        avatar.platform = platform;
        QCOMPARE(awaitResult(UploadAvatar::createAvatar(avatar, std::nullopt,
                     madeFile("file_thumb", FileExtension::image), madeFile("file_android", FileExtension::avatar))),
            UploadAvatar::CreateResult::BrokenAssets);
        QVERIFY(m_sandbox.requests().isEmpty());
        QVERIFY(m_log.isEmpty());
    }

    // A file without an id cannot be addressed. Both the avatar create and the start must throw
    // before sending, so that no request goes out with an empty id in its path or body.
    void fileNeverCreatedSendsNothing()
    {
        VrcAvatar avatar;
        avatar.id = QStringLiteral("avtr_0001");
        VrcFile thumbnail = madeFile("file_thumb", FileExtension::image);
        thumbnail.fileId.reset();
        QVERIFY_THROWS_EXCEPTION(UploadError,
            awaitResult(UploadAvatar::createAvatar(
                avatar, madeFile("file_pc", FileExtension::avatar), thumbnail, std::nullopt)));
        QVERIFY_THROWS_EXCEPTION(UploadError, awaitResult(UploadAvatar::startUpload(thumbnail, UploadType::image)));
        QVERIFY(m_sandbox.requests().isEmpty());
    }
};

// Provides main() with an application object and runs the slots above. The class has Q_OBJECT
// inside a .cpp file, so moc's output must be included below it or its meta-object would be
// missing at link time.
QTEST_MAIN(TestUploadOperations)
#include "tst_upload_operations.moc"
