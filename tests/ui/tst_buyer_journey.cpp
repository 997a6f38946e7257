#include "atspi_client.h"
#include "await_result.h"
#include "sandbox_process.h"
#include "screen_reader_app.h"
#include "secure_store.h"
#include "vrc_user.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>

using Json = nlohmann::ordered_json;

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace

// A buyer's whole way, on the real executable under the test command's X
// server: a VRChat sign-in already in the keyring, a web link as the first
// argument, one press on the quick-upload page, and the avatar ends up on the
// stand-in VRChat account. The test reads and presses the window only through
// its accessibility tree, as a screen reader would.
class TestBuyerJourney : public QObject {
    Q_OBJECT

    SandboxProcess m_sandbox;
    ScreenReaderApp m_app{m_sandbox};

    // What a failure message needs: what the application printed, the
    // requests the stand-in servers saw (method and target only: headers
    // carry the session cookie) and the window's accessibility tree.
    void printDiagnostics()
    {
        qInfo().noquote() << "--- application output ---\n" + QString::fromUtf8(m_app.printed());
        QStringList lines;
        for (const auto &request : m_sandbox.requests())
            lines << QString::fromLatin1(request.method + ' ' + request.target);
        qInfo().noquote() << "--- requests to the stand-in servers ---\n" + lines.join(u'\n');
        qInfo().noquote() << "--- registered applications ---\n" + Atspi::applicationNames().join(u'\n');
        if (m_app.tree())
            qInfo().noquote() << "--- accessibility tree ---\n" + m_app.tree().outline();
    }

    Json demoAccount()
    {
        const Json state = m_sandbox.state();
        for (const Json &account : state["vrchat"]["accounts"])
            if (account["username"] == demo::kPlainUsername)
                return account;
        return Json();
    }

    Json serviceCode(std::string_view code)
    {
        const Json state = m_sandbox.state();
        for (const Json &entry : state["service"]["codes"])
            if (entry["code"] == code)
                return entry;
        return Json();
    }

    // The showing node with this name (and role) in the application's window.
    Atspi::Node showing(const QString &name, const QString &role = {}) const
    {
        const Atspi::Node tree = m_app.tree();
        return tree ? tree.findShowing(name, role) : Atspi::Node();
    }
    bool present(const QString &name) const { return m_app.tree() && m_app.tree().find(name); }

private slots:
    void initTestCase()
    {
        const QString missing = m_app.missingPrerequisite();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
        // This process signs in on its own to leave the cookie in the keyring.
        m_sandbox.useForApplication();
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            printDiagnostics();
        m_app.stop();
    }

    void cleanupTestCase()
    {
        // The keyring is the session's own, but what the test left must not
        // meet a later test in it.
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
        QVERIFY(!awaitResult(SecureStore::instance().contains(VrcUser::cookieKey)));
    }

    void linkRedeemsUploadsAndShowsTheCodeUsed()
    {
        const QString code = text(demo::kMultiFreeCode);
        const QString avatar = QStringLiteral("Nebula Dragon");
        QVERIFY(serviceCode(demo::kMultiFreeCode)["redeemed"] == false);
        QVERIFY(demoAccount()["avatars"].empty());

        // A sign-in from an earlier session, as the keyring keeps it.
        VrcUser *user = VrcUser::instance();
        const auto login = awaitResult(user->login(text(demo::kPlainUsername), text(demo::kPlainPassword)));
        QVERIFY(!login.error && !login.factorKind && user->signedIn());
        QVERIFY(awaitResult(SecureStore::instance().contains(VrcUser::cookieKey)));
        QVERIFY(m_sandbox.clearRequests());

        // The screen reader asks from the first moment on: what the
        // application answers early must not spoil later answers.
        QVERIFY2(m_app.start({QStringLiteral("vovaredu://open/upload/") + code}),
            "the application never showed up on the accessibility bus");

        // The quick-upload page: the code, the account from the stored
        // cookie, and the button once the link's details have arrived.
        Atspi::Node button;
        QVERIFY2(Atspi::waitUntil(
                     [&] {
                         button = showing(QStringLiteral("Redeem and upload"), QStringLiteral("push button"));
                         return button && button.enabled();
                     },
                     60000, 250),
            "no enabled \"Redeem and upload\"");
        QVERIFY(showing(QStringLiteral("Quick upload")));
        QVERIFY(showing(code));
        QVERIFY(showing(text(demo::kPlainDisplayName)));
        QVERIFY(button.actionNames().contains(QStringLiteral("Press")));

        QString error;
        QVERIFY2(button.doFirstAction(&error), qPrintable(error));

        // The run page takes over and, once the avatar is made, closes
        // together with the link page.
        bool runPageSeen = false;
        QVERIFY2(Atspi::waitUntil(
                     [&] {
                         runPageSeen = runPageSeen || present(QStringLiteral("Uploading ") + avatar);
                         // The rail shows again once nothing covers the main page; it
                         // also tells a finished look at the tree from one that failed.
                         return showing(QStringLiteral("Navigation")) && !present(QStringLiteral("Redeem and upload"))
                             && !present(QStringLiteral("Quick upload"))
                             && !present(QStringLiteral("Uploading ") + avatar);
                     },
                     120000, 250),
            "the quick-upload page did not close");
        // The run may be over between two looks; the requests tell that it ran.
        if (!runPageSeen)
            qInfo("The run page came and went between two looks at the tree.");
        QCOMPARE(m_app.process().state(), QProcess::Running);

        // The stand-in VRChat account holds the avatar, its thumbnail and
        // both bundles, every file's newest version complete.
        const Json account = demoAccount();
        QCOMPARE(account["avatars"].size(), 1u);
        const Json &created = account["avatars"][0];
        QVERIFY(created["name"] == avatar.toStdString());
        QVERIFY(created["authorId"] == demo::kPlainId);
        std::map<std::string, Json> files;
        for (const Json &file : account["files"]) {
            const Json &newest = file["versions"].back();
            QVERIFY2(newest["status"] == "complete", file.dump().c_str());
            QVERIFY2(
                newest["file"]["complete"] == true && newest["signature"]["complete"] == true, file.dump().c_str());
            files[file["id"].get<std::string>()] = file;
        }
        QCOMPARE(files.size(), 3u);
        // Each address names "<base>/file/<id>/<version>/file"; the id is what ties it to a file.
        const auto fileOf = [&](const Json &url) -> Json {
            const QStringList parts = QString::fromStdString(url.get<std::string>()).split(u'/');
            const int at = int(parts.lastIndexOf(QStringLiteral("file"), parts.size() - 2));
            const auto found = at >= 0 ? files.find(parts.value(at + 1).toStdString()) : files.end();
            return found == files.end() ? Json() : found->second;
        };
        const Json image = fileOf(created["imageUrl"]);
        QVERIFY2(image.is_object(), created.dump().c_str());
        QVERIFY(image["mimeType"] == "image/png");
        std::set<std::string> platforms;
        for (const Json &package : created["unityPackages"]) {
            platforms.insert(package["platform"].get<std::string>());
            const Json bundle = fileOf(package["assetUrl"]);
            QVERIFY2(bundle.is_object(), package.dump().c_str());
            QVERIFY(bundle["mimeType"] == "application/x-avatar");
        }
        QCOMPARE(platforms, (std::set<std::string>{"android", "standalonewindows"}));

        // The service knows the code as the demo account's, and used.
        const Json redeemed = serviceCode(demo::kMultiFreeCode);
        QVERIFY2(redeemed["redeemed"] == true && redeemed["used"] == true, redeemed.dump().c_str());
        QVERIFY(redeemed["redeemedBy"] == demo::kPlainId);
        QCOMPARE(redeemed["uploads"].size(), 1u);
        const Json state = m_sandbox.state();
        const auto &uploads = state["service"]["uploads"];
        const auto upload = std::find_if(
            uploads.begin(), uploads.end(), [&](const Json &entry) { return entry["id"] == redeemed["uploads"][0]; });
        QVERIFY(upload != uploads.end());
        QVERIFY2((*upload)["status"] == "finished" && (*upload)["vrcUserId"] == demo::kPlainId, upload->dump().c_str());
        const auto requests = m_sandbox.requests();
        QVERIFY(std::any_of(requests.begin(), requests.end(), [&](const SandboxRequest &request) {
            return request.method == "POST" && request.path == QStringLiteral("/code/upload/%1/start").arg(code);
        }));

        // The upload page lists the code as used. Two codes of the demo
        // account are for this avatar: the one redeemed before, still
        // unused, and the one of the link.
        QVERIFY(serviceCode(demo::kMultiRedeemedCode)["used"] == false);
        QVERIFY(m_sandbox.clearRequests());
        const Atspi::Node rail = showing(QStringLiteral("Navigation"));
        const Atspi::Node destination = rail ? rail.find(QStringLiteral("Upload")) : Atspi::Node();
        QVERIFY2(destination, "no \"Upload\" in the navigation");
        // A rail destination is a page tab: Qt lists "SetFocus" before its "Press".
        QVERIFY2(destination.doAction(QStringLiteral("Press"), &error), qPrintable(error));
        const auto reloads = [&] {
            const auto all = m_sandbox.requests();
            return std::count_if(all.begin(), all.end(), [](const SandboxRequest &request) {
                return request.method == "POST" && request.path == QStringLiteral("/codes");
            });
        };
        QStringList signs;
        QVERIFY2(
            Atspi::waitUntil(
                [&] {
                    const Atspi::Node page = showing(QStringLiteral("Upload"), QStringLiteral("panel"));
                    // The list as the page's own reload left it.
                    if (!page || reloads() == 0 || page.findShowing(QStringLiteral("Refreshing")))
                        return false;
                    signs.clear();
                    const auto cards = page.findAll([&](const Atspi::Node &node) {
                        return node.name() == avatar && node.role() == QStringLiteral("push button");
                    });
                    for (const Atspi::Node &card : cards)
                        for (const QString &sign : {QStringLiteral("Code used"), QStringLiteral("Ready to upload")})
                            if (card.find(sign))
                                signs << sign;
                    signs.sort();
                    return signs == QStringList{QStringLiteral("Code used"), QStringLiteral("Ready to upload")};
                },
                60000, 250),
            qPrintable(QStringLiteral("the cards of %1 say: %2").arg(avatar, signs.join(u", "))));

        // A normal close: the window's close button ends the application with 0.
        QCOMPARE(m_app.close(), 0);
    }
};

int main(int argc, char *argv[])
{
    // Only the application under test draws on the display, and only it is
    // on the accessibility bus.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestBuyerJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_buyer_journey.moc"
