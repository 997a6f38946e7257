#include "await_result.h"
#include "debug_log.h"
#include "sandboxed_app_test.h"
#include "secure_store.h"
#include "upload_avatar.h"
#include "uploading_screen_state.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QKeyEvent>
#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

namespace {

const QString connectionLost = QStringLiteral("The upload stopped: the connection to the server was lost.");

// What a test does to the upload details before the page asks for them.
enum class Details { AsSent, WithoutBundles, AndroidOnly };

} // namespace

// The uploading page in the real application root, signed in as the demo
// user, against the stand-in servers: the run from the details to the
// avatar, its failures, and that only "Exit" or success leave the page.
class TestUploadRunPage : public SandboxedAppTest {
    Q_OBJECT

    QPointer<QQuickItem> m_page;
    QPointer<UploadingScreenState> m_state;
    // Every text the page drew, in order, without repeats.
    QStringList m_shown;
    QStringList m_log;

    QQuickItem *stack() const { return m_app->find(QStringLiteral("pageStack")); }
    int depth() const { return QQmlProperty::read(stack(), QStringLiteral("depth")).toInt(); }
    QQuickItem *onPage(const QString &name) const { return AppFixture::findByAccessibleName(m_page, name); }

    QList<SandboxRequest> requestsUnder(const QString &method, QStringView prefix)
    {
        QList<SandboxRequest> out;
        for (const auto &request : m_sandbox.requests())
            if (request.method == method.toUtf8() && request.path.startsWith(prefix))
                out << request;
        return out;
    }

    Json demoAccount()
    {
        const Json state = m_sandbox.state();
        for (const Json &account : state["vrchat"]["accounts"])
            if (account["id"] == std::string(demo::kPlainId))
                return account;
        return {};
    }

    Json serviceCode(const QString &code)
    {
        const Json state = m_sandbox.state();
        for (const Json &entry : state["service"]["codes"])
            if (entry["code"] == code.toStdString())
                return entry;
        return {};
    }

    // Gives the service's details for `code` in place of the real ones, changed as asked.
    void serveDetails(const QString &code, Details change)
    {
        if (change == Details::AsSent)
            return;
        auto details = awaitResult(UploadAvatar::obtainDetails(code));
        QVERIFY(details);
        Json &upload = (*details)["upload"];
        upload.erase("asset");
        upload.erase("asset_signature");
        if (change == Details::WithoutBundles) {
            upload.erase("android");
            upload.erase("android_signature");
        }
        QVERIFY(upload.contains("android") == (change == Details::AndroidOnly));
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/code/upload/" + code.toStdString() + "/start"},
            {"status", 200}, {"body", details->dump()}, {"content_type", "application/json"}}));
    }

    void open(const QString &name, int listing, const QString &code)
    {
        QVariant page;
        QVERIFY(QMetaObject::invokeMethod(m_app->root(), "openUploadPage", Q_RETURN_ARG(QVariant, page),
            Q_ARG(QVariant, name), Q_ARG(QVariant, listing), Q_ARG(QVariant, code)));
        m_page = qobject_cast<QQuickItem *>(page.value<QObject *>());
        QVERIFY(m_page);
        m_state = m_page->findChild<UploadingScreenState *>();
        QVERIFY(m_state);
        QCOMPARE(m_state->statusText(), QStringLiteral("Obtaining details"));
        connect(m_state, &UploadingScreenState::changed, this, [this] {
            if (m_shown.value(m_shown.size() - 1) != m_state->statusText())
                m_shown << m_state->statusText();
        });
        QCOMPARE(depth(), 2);
    }

    void pressKey(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_app->view(), &press);
        QCoreApplication::sendEvent(&m_app->view(), &release);
    }

    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    void waitForEnd() { QTRY_VERIFY_WITH_TIMEOUT(!m_page || m_state->error(), 30000); }

private slots:
    void initTestCase()
    {
        startSandbox();
        setDebugLogObserver([this](const QString &line) { m_log << line; });
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        VrcUser::instance()->resetForTest();
        startApp();
        signInDemoBuyer();
        VrcCodeState::instance()->setCodes(awaitResult(VrcCode::myCodes()));
        QVERIFY(m_sandbox.clearRequests());
        m_shown.clear();
        m_log.clear();
    }

    void cleanup() { m_app.reset(); }

    void cleanupTestCase()
    {
        setDebugLogObserver({});
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
    }

    void pcCodeUploadsAndCloses()
    {
        const QString code = text(demo::kPcRedeemedCode);
        QCOMPARE(VrcCodeState::instance()->find(code)->used, false);
        open(QStringLiteral("Aurora Fox"), demo::kPcListing, code);
        QVERIFY(onPage(QStringLiteral("Uploading Aurora Fox")));
        QTRY_VERIFY_WITH_TIMEOUT(!m_page, 30000);
        QCOMPARE(depth(), 1);
        // The thumbnail's record text is stored without a redraw, and the
        // next step draws over it at once.
        QCOMPARE(m_shown,
            (QStringList{"Creating file records", "Uploading thumbnail", "Creating asset bundle file record",
                "Uploading asset bundle", "Creating avatar"}));

        const Json account = demoAccount();
        QCOMPARE(account["avatars"].size(), 1u);
        const Json &avatar = account["avatars"][0];
        QVERIFY(avatar["name"] == "Aurora Fox");
        QCOMPARE(avatar["unityPackages"].size(), 1u);
        QVERIFY(avatar["unityPackages"][0]["platform"] == "standalonewindows");
        QCOMPARE(account["files"].size(), 2u);
        for (const Json &file : account["files"])
            QVERIFY(file["versions"].back()["status"] == "complete");
        QVERIFY(serviceCode(code)["used"] == true);

        // No update; the relay upload is closed by the PC signature's finish.
        QVERIFY(requestsUnder("PUT", u"/api/1/avatars").isEmpty());
        const auto relay = requestsUnder("POST", u"/upload/");
        const auto closing = std::count_if(
            relay.begin(), relay.end(), [](const SandboxRequest &r) { return r.body.contains("\"remove\":true"); });
        QCOMPARE(closing, 1);
        QVERIFY(relay.last().body.contains("\"remove\":true"));
        // The list was fetched again after the avatar was created.
        const auto all = m_sandbox.requests();
        QCOMPARE(all.last().path, QStringLiteral("/codes"));
        QCOMPARE(all[all.size() - 2].path, QStringLiteral("/api/1/avatars"));
        QCOMPARE(VrcCodeState::instance()->find(code)->used, true);
        QVERIFY(m_log.isEmpty());
    }

    // The avatar is on the account even when the list of codes cannot be
    // read afterwards: the run ends as a success and the page closes.
    void uploadSucceedsWhenTheFinalListFails()
    {
        const QString code = text(demo::kPcRedeemedCode);
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/codes"}, {"drop", true}}));
        open(QStringLiteral("Aurora Fox"), demo::kPcListing, code);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page || m_state->error(), 30000);
        QVERIFY2(!m_page, qPrintable(m_state ? m_state->stopped() : QString()));
        QCOMPARE(depth(), 1);
        QCOMPARE(demoAccount()["avatars"].size(), 1u);
        QVERIFY(serviceCode(code)["used"] == true);
        QCOMPARE(m_log.size(), 1);
        QVERIFY(m_log[0].startsWith(QStringLiteral("The upload is done; reading the codes after it failed")));
        m_log.clear();
    }

    // An Android avatar: no PC steps, the avatar created with the Android
    // bundle and the "platform" header, no update, and the Android
    // signature's finish closes the relay upload.
    void androidCodeUploadsAndCloses()
    {
        const QString code = text(demo::kAndroidRedeemedCode);
        open(QStringLiteral("Quest Kitsune"), demo::kAndroidListing, code);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page, 30000);
        QCOMPARE(m_shown,
            (QStringList{"Creating file records", "Uploading thumbnail", "Creating android asset bundle file record",
                "Uploading android asset bundle", "Creating avatar"}));
        const auto creates = requestsUnder("POST", u"/api/1/avatars");
        QCOMPARE(creates.size(), 1);
        QCOMPARE(creates[0].header("platform"), QByteArray("android"));
        QVERIFY(requestsUnder("PUT", u"/api/1/avatars").isEmpty());
        const auto relay = requestsUnder("POST", u"/upload/");
        QVERIFY(relay.last().body.contains("\"remove\":true"));

        const Json account = demoAccount();
        QCOMPARE(account["avatars"].size(), 1u);
        QCOMPARE(account["avatars"][0]["unityPackages"].size(), 1u);
        QVERIFY(account["avatars"][0]["unityPackages"][0]["platform"] == "android");
        QVERIFY(serviceCode(code)["used"] == true);
        QCOMPARE(m_sandbox.requests().last().path, QStringLiteral("/codes"));
        QCOMPARE(VrcCodeState::instance()->find(code)->used, true);
    }

    void multiplatformCodeCreatesThenUpdates()
    {
        open(QStringLiteral("Nebula Dragon"), demo::kMultiplatformListing, text(demo::kMultiRedeemedCode));
        QTRY_VERIFY_WITH_TIMEOUT(!m_page, 30000);
        QCOMPARE(m_shown,
            (QStringList{"Creating file records", "Uploading thumbnail", "Creating asset bundle file record",
                "Uploading asset bundle", "Creating android asset bundle file record", "Uploading android asset bundle",
                "Creating avatar", "Applying android avatar"}));
        const auto all = m_sandbox.requests();
        QStringList avatarRequests;
        for (const auto &request : all)
            if (request.path.startsWith(u"/api/1/avatars"))
                avatarRequests << QString::fromUtf8(request.method) + ' ' + request.path.section('/', 0, 3);
        QCOMPARE(avatarRequests, (QStringList{"POST /api/1/avatars", "PUT /api/1/avatars"}));
        const Json account = demoAccount();
        QCOMPARE(account["avatars"][0]["unityPackages"].size(), 2u);
        QCOMPARE(account["files"].size(), 3u);
        QVERIFY(serviceCode(text(demo::kMultiRedeemedCode))["used"] == true);
    }

    void failuresShowExit_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("details");
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("stopped");
        QTest::addColumn<bool>("createSent");

        const QString pc = text(demo::kPcRedeemedCode);
        const QString multi = text(demo::kMultiRedeemedCode);
        const auto faults = [](Json list) { return QByteArray::fromStdString(list.dump()); };
        QTest::newRow("details refused") << pc << int(Details::AsSent)
                                         << faults(Json::array({Json{
                                                {"target", "/code/upload/"}, {"match", "prefix"}, {"status", 500}}}))
                                         << "Failed to obtain avatar details" << QString() << false;
        QTest::newRow("neither bundle") << pc << int(Details::WithoutBundles) << faults(Json::array())
                                        << "Failed to create avatar, broken assets" << QString() << false;
        // A Multiplatform avatar whose details hold only the Android bundle.
        QTest::newRow("no PC bundle") << multi << int(Details::AndroidOnly) << faults(Json::array())
                                      << "Failed to create avatar, broken assets" << QString() << false;
        QTest::newRow("android update refused")
            << multi << int(Details::AsSent)
            << faults(Json::array({Json{{"method", "PUT"}, {"target", "/api/1/avatars/"}, {"match", "prefix"},
                   {"status", 400}, {"body", "{}"}, {"content_type", "application/json"}}}))
            << "Failed to apply android avatar" << QString() << true;
        // Pushed nowhere and no tag: the finish goes out bare and is refused.
        QTest::newRow("bundle without entity tag")
            << pc << int(Details::AsSent)
            << faults(Json::array({Json{{"target", "/upload/"}, {"match", "prefix"},
                   {"body_contains", "\"type\":\"avatar\""}, {"status", 200},
                   {"body", "{\"uploaded\":true,\"upload\":{}}"}, {"content_type", "application/json"}}}))
            << "Failed to upload asset bundle" << QString() << false;
        QTest::newRow("thumbnail start refused")
            << pc << int(Details::AsSent)
            << faults(Json::array(
                   {Json{{"method", "PUT"}, {"target", "/api/1/file/"}, {"match", "prefix"}, {"status", 500}}}))
            << "Failed to begin thumbnail upload" << QString() << false;
        // Every VRChat start and finish of a run is a PUT under "/api/1/file/",
        // in a fixed order; refusing the n-th one gives the message of its step.
        const auto refusePut = [&](int skip) {
            return faults(Json::array({Json{{"method", "PUT"}, {"target", "/api/1/file/"}, {"match", "prefix"},
                {"skip", skip}, {"status", 400}, {"body", "{}"}, {"content_type", "application/json"}}}));
        };
        const QStringList pcSteps{QString(), "Failed to upload thumbnail", "Failed to begin thumbnail signature upload",
            "Failed to upload thumbnail signature", "Failed to start asset bundle upload",
            "Failed to upload asset bundle", "Failed to start asset bundle signature upload",
            "Failed to upload asset bundle signature"};
        for (int skip = 1; skip < pcSteps.size(); ++skip)
            QTest::newRow(qPrintable(pcSteps[skip]))
                << pc << int(Details::AsSent) << refusePut(skip) << pcSteps[skip] << QString() << false;
        const QStringList androidSteps{"Failed to start android asset bundle upload",
            "Failed to upload android asset bundle", "Failed to start android asset bundle signature upload",
            "Failed to upload android asset bundle signature"};
        for (int step = 0; step < androidSteps.size(); ++step)
            QTest::newRow(qPrintable(androidSteps[step]))
                << multi << int(Details::AsSent) << refusePut(8 + step) << androidSteps[step] << QString() << false;
        QTest::newRow("create refused") << pc << int(Details::AsSent)
                                        << faults(Json::array({Json{{"method", "POST"}, {"target", "/api/1/avatars"},
                                               {"status", 500}, {"body", "{}"}, {"content_type", "application/json"}}}))
                                        << "Failed to create avatar" << QString() << true;
        // Raised failures: the last progress text stays, with why it stopped.
        QTest::newRow("connection dropped at the bundle record")
            << pc << int(Details::AsSent)
            << faults(Json::array({Json{{"method", "POST"}, {"target", "/api/1/file"},
                   {"body_contains", "_standalone_Release"}, {"drop", true}}}))
            << "Uploading thumbnail" << connectionLost << false;
        QTest::newRow("connection dropped at the thumbnail version")
            << pc << int(Details::AsSent)
            << faults(Json::array(
                   {Json{{"method", "POST"}, {"target", "/api/1/file/"}, {"match", "prefix"}, {"drop", true}}}))
            << "Creating thumbnail file record" << connectionLost << false;
        QTest::newRow("malformed details")
            << pc << int(Details::AsSent)
            << faults(Json::array({Json{{"target", "/code/upload/"}, {"match", "prefix"}, {"status", 200},
                   {"body", "{\"upload\":{\"id\":\"7\"}}"}, {"content_type", "application/json"}}}))
            << "Obtaining details"
            << "The upload stopped: an answer from the server could not be read." << false;
    }
    void failuresShowExit()
    {
        QFETCH(QString, code);
        QFETCH(int, details);
        QFETCH(QByteArray, faults);
        QFETCH(QString, status);
        QFETCH(QString, stopped);
        QFETCH(bool, createSent);
        serveDetails(code, Details(details));
        for (const Json &fault : Json::parse(faults.toStdString()))
            QVERIFY(m_sandbox.addFault(fault));
        QVERIFY(m_sandbox.clearRequests());

        open(QStringLiteral("Fox"), demo::kPcListing, code);
        waitForEnd();
        QVERIFY(m_page);
        QCOMPARE(m_state->statusText(), status);
        QCOMPARE(m_state->stopped(), stopped);
        QVERIFY(onPage(status));
        QQuickItem *stoppedLine = m_page->findChild<QQuickItem *>(QStringLiteral("uploadStopped"));
        QVERIFY(stoppedLine);
        QCOMPARE(stoppedLine->isVisible(), !stopped.isEmpty());
        if (!stopped.isEmpty())
            QVERIFY(onPage(stopped));
        QVERIFY(onPage(QStringLiteral("Exit")));
        QVERIFY(!onPage(QStringLiteral("Uploading")));
        QCOMPARE(!requestsUnder("POST", u"/api/1/avatars").isEmpty(), createSent);
        if (!stopped.isEmpty()) {
            QCOMPARE(m_log.size(), 1);
            QVERIFY(m_log[0].startsWith(u"Upload stopped: "));
            QVERIFY(!m_log[0].contains(VrcUser::instance()->session()));
        }
    }

    void failedThumbnailVersionGoesOnWithTheBundle()
    {
        const QString code = text(demo::kPcRedeemedCode);
        const auto details = awaitResult(UploadAvatar::obtainDetails(code));
        QVERIFY(details);
        const std::string thumbnailMd5 = (*details)["upload"]["image"]["md5"];
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/api/1/file/"}, {"match", "prefix"},
            {"body_contains", thumbnailMd5}, {"status", 500}, {"body", "no"}}));
        QVERIFY(m_sandbox.clearRequests());

        open(QStringLiteral("Aurora Fox"), demo::kPcListing, code);
        waitForEnd();
        // The bundle went through; the avatar cannot name a thumbnail that
        // has no version, so VRChat refuses it.
        QCOMPARE(m_state->statusText(), QStringLiteral("Failed to create avatar"));
        QCOMPARE(m_shown.mid(0, 4),
            (QStringList{"Creating file records", "Creating asset bundle file record", "Uploading asset bundle",
                "Creating avatar"}));
        QVERIFY(requestsUnder("PUT", u"/api/1/file/").size() == 4);
        QVERIFY(onPage(QStringLiteral("Exit")));
    }

    void onlyExitLeaves()
    {
        QVERIFY(m_sandbox.addFault({{"method", "POST"}, {"target", "/api/1/avatars"}, {"status", 500}, {"body", "{}"},
            {"content_type", "application/json"}}));
        open(QStringLiteral("Aurora Fox"), demo::kPcListing, text(demo::kPcRedeemedCode));
        QTRY_VERIFY(m_page->hasActiveFocus());
        pressKey(Qt::Key_Escape);
        pressKey(Qt::Key_Back);
        QCOMPARE(depth(), 2);
        waitForEnd();
        QCOMPARE(m_state->statusText(), QStringLiteral("Failed to create avatar"));
        pressKey(Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(depth(), 2);
        QVERIFY(m_page);
        click(onPage(QStringLiteral("Exit")));
        QTRY_COMPARE(depth(), 1);
        QTRY_VERIFY(!m_page);
    }

    // Once the page is gone the run shows nothing, a refused finish no
    // longer stops it, and the code list is not fetched.
    void runGoesOnWithoutItsPage()
    {
        QVERIFY(m_sandbox.addFault({{"method", "PUT"}, {"target", "/api/1/file/"}, {"match", "prefix"},
            {"body_contains", "etags"}, {"status", 400}, {"body", "refused"}}));
        auto *state = new UploadingScreenState;
        QPointer<UploadingScreenState> page(state);
        connect(state, &UploadingScreenState::changed, state, [state] {
            if (state->statusText() == u"Uploading asset bundle")
                state->deleteLater();
        });
        PageTask runs(state, QStringLiteral("The test's run"));
        awaitResult(UploadingScreenState::run(runs.next(), text(demo::kPcRedeemedCode)));
        QVERIFY(!page);
        // Start and finish of both parts of the thumbnail and of the bundle:
        // the refused bundle finish did not stop the run, so its signature
        // went out, and then the create.
        QCOMPARE(requestsUnder("PUT", u"/api/1/file/").size(), 8);
        QCOMPARE(requestsUnder("POST", u"/api/1/avatars").size(), 1);
        QVERIFY(requestsUnder("POST", u"/codes").isEmpty());
    }

    // Gone before the Android transfer: its record and version are still
    // made, its parts are not sent, and the run goes on to the create.
    void androidTransferIsSkippedWithoutItsPage()
    {
        auto *state = new UploadingScreenState;
        QPointer<UploadingScreenState> page(state);
        connect(state, &UploadingScreenState::changed, state, [state] {
            if (state->statusText() == u"Creating android asset bundle file record")
                state->deleteLater();
        });
        PageTask runs(state, QStringLiteral("The test's run"));
        awaitResult(UploadingScreenState::run(runs.next(), text(demo::kMultiRedeemedCode)));
        QVERIFY(!page);
        // Thumbnail and PC bundle: two parts each, started and finished.
        QCOMPARE(requestsUnder("PUT", u"/api/1/file/").size(), 8);
        // Three records, three versions: the Android version was still made.
        QCOMPARE(requestsUnder("POST", u"/api/1/file").size(), 6);
        QCOMPARE(requestsUnder("POST", u"/api/1/avatars").size(), 1);
        QVERIFY(requestsUnder("POST", u"/codes").isEmpty());
    }
};

QTEST_MAIN(TestUploadRunPage)
#include "tst_upload_run_page.moc"
