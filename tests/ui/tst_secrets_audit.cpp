#include "atspi_client.h"
#include "await_result.h"
#include "sandbox_process.h"
#include "screen_reader_app.h"
#include "secret_scan.h"
#include "secure_store.h"
#include "top_level_windows.h"
#include "unity_controller.h"
#include "user.h"
#include "vrc_user.h"

#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>

using Json = nlohmann::ordered_json;
using SecretScan::Secret;

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

QByteArray bytes(std::string_view value)
{
    return QByteArray(value.data(), qsizetype(value.size()));
}

// Credentials the application sent, read from the requests the stand-in
// servers received: the VRChat basic credentials (and the password inside
// them), every cookie value, and every service session token, whether it
// went in a header or in a query.
QList<Secret> secretsOnTheWire(const QList<SandboxRequest> &requests)
{
    QList<Secret> out;
    const auto add = [&](const QString &label, const QByteArray &value) {
        // Short values (a cookie's flag, an empty token) would match by chance.
        if (value.size() >= 8)
            out.append({label, value});
    };
    for (const SandboxRequest &request : requests) {
        for (const QByteArray &value : request.headerValues("authorization")) {
            const QByteArray encoded = value.trimmed().startsWith("Basic ") ? value.trimmed().mid(6) : QByteArray();
            add(QStringLiteral("VRChat basic credentials"), encoded.isEmpty() ? value : encoded);
            const QByteArray pair = QByteArray::fromBase64(encoded);
            add(QStringLiteral("password inside the VRChat basic credentials"), pair.mid(pair.indexOf(':') + 1));
        }
        for (const QByteArray &value : request.headerValues("cookie"))
            for (const QByteArray &part : value.split(';')) {
                // The application sends back the Set-Cookie text whole; its
                // attributes (expiry, path) are not secrets.
                const QByteArray cookie = part.trimmed();
                const qsizetype equals = cookie.indexOf('=');
                const QByteArray name = cookie.left(equals).toLower();
                if (equals > 0 && name != "expires" && name != "path" && name != "domain" && name != "max-age")
                    add(QStringLiteral("cookie %1").arg(QString::fromLatin1(cookie.left(equals))),
                        cookie.mid(equals + 1));
            }
        for (const QByteArray &value : request.headerValues("x-api-session"))
            add(QStringLiteral("service session token"), value);
        const QUrlQuery query(QUrl::fromEncoded(request.target).query(QUrl::FullyEncoded));
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded))
            if (name == QStringLiteral("session"))
                add(QStringLiteral("service session token in a query"), value.toUtf8());
    }
    // The same value seen in many requests is searched for once.
    QList<Secret> unique;
    for (const Secret &secret : out)
        if (std::none_of(unique.begin(), unique.end(), [&](const Secret &seen) { return seen.value == secret.value; }))
            unique.append(secret);
    return unique;
}

} // namespace

// A whole session on the real executable, driven through its accessibility
// tree as a user with a screen reader would drive it: a VRChat sign-in with
// the e-mail code, a creator sign-in, the API key shown, the Unity SDK
// fetching its key, and an upload from a web link handed to the running
// window. Then every file the application could have written (its home,
// config, cache, data, runtime and temporary folders) and everything it
// printed, the debug log included, is searched for every password, cookie,
// session token and API key of the session. They belong in the secure store
// alone.
class TestSecretsAudit : public QObject {
    Q_OBJECT

    SandboxProcess m_sandbox;
    ScreenReaderApp m_app{m_sandbox};

    Atspi::Node showing(const QString &name, const QString &role = {}) const
    {
        const Atspi::Node tree = m_app.tree();
        return tree ? tree.findShowing(name, role) : Atspi::Node();
    }

    // The showing control with this name, once it is there and enabled.
    Atspi::Node waitForControl(const QString &name, const QString &role = {}, int timeoutMs = 30000)
    {
        Atspi::Node node;
        Atspi::waitUntil(
            [&] {
                node = showing(name, role);
                return node && node.enabled();
            },
            timeoutMs, 100);
        return node;
    }

    bool press(const QString &name, const QString &role = {})
    {
        const Atspi::Node node = waitForControl(name, role);
        QString error;
        if (!node || !node.doFirstAction(&error)) {
            qWarning().noquote() << "cannot press" << name << error;
            return false;
        }
        return true;
    }

    // Until the object stays in one place: a page slides in when it opens,
    // and a click must land where the object ends up.
    static bool settled(const Atspi::Node &node)
    {
        QRect last;
        return Atspi::waitUntil(
            [&] {
                const QRect now = node.extents();
                const bool still = !now.isEmpty() && now == last;
                last = now;
                return still;
            },
            10000, 150);
    }

    // Clicks into the field and types, as a user does.
    bool typeInto(const Atspi::Node &field, const QString &value, const QString &what)
    {
        const auto window = TopLevelWindows::findByTitle(ScreenReaderApp::name);
        QString error;
        if (!field || !window || !settled(field) || !field.click(&error)
            || !Atspi::waitUntil([&] { return field.focused(); }, 5000, 50)
            || !TopLevelWindows::typeText(window->id, value)) {
            qWarning().noquote() << "cannot type into" << what << error;
            return false;
        }
        return true;
    }

    // Types into the showing field with this name.
    bool type(const QString &field, const QString &value)
    {
        const Atspi::Node node = waitForControl(field);
        return typeInto(node, value, field);
    }

    // Types into the page's one showing password field (found by its role:
    // over AT-SPI, Qt 6.4 gives a masked field neither name nor description).
    bool typePassword(const QString &value)
    {
        Atspi::Node node;
        Atspi::waitUntil(
            [&] {
                const auto all = m_app.tree().findAll([](const Atspi::Node &candidate) {
                    return candidate.role() == QStringLiteral("password text") && candidate.showing();
                });
                node = all.size() == 1 ? all.first() : Atspi::Node();
                return bool(node);
            },
            30000, 100);
        return typeInto(node, value, QStringLiteral("the password field"));
    }

    bool shows(const QString &name, int timeoutMs = 30000)
    {
        return Atspi::waitUntil([&] { return bool(showing(name)); }, timeoutMs, 100);
    }

    // What a failure message needs; never the requests' headers, which carry
    // the very secrets this test looks for.
    void printDiagnostics()
    {
        qInfo().noquote() << "--- printed by the application:" << m_app.printed().size() << "bytes ---";
        QStringList lines;
        for (const auto &request : m_sandbox.requests())
            lines << QString::fromLatin1(request.method) + u' ' + request.path;
        qInfo().noquote() << "--- requests to the stand-in servers ---\n" + lines.join(u'\n');
        if (m_app.tree())
            qInfo().noquote() << "--- accessibility tree ---\n" + m_app.tree().outline();
    }

private slots:
    void initTestCase()
    {
        const QString missing = m_app.missingPrerequisite();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
        // This process reads the secure store the application wrote.
        m_sandbox.useForApplication();
        // A start signed out on both sides, whatever an earlier test left.
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
        awaitResult(SecureStore::instance().remove(User::sessionKey));
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            printDiagnostics();
        m_app.stop();
    }

    void cleanupTestCase()
    {
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
        awaitResult(SecureStore::instance().remove(User::sessionKey));
    }

    // The search itself finds a secret in each form it knows, so a clean
    // result below means the secrets are absent, not that the search is blind.
    void searchFindsEachForm_data()
    {
        QTest::addColumn<QString>("form");
        const QByteArray sample = "tok_Märta/+=?&%_42";
        for (const auto &[form, encoded] : SecretScan::forms(sample))
            QTest::newRow(qPrintable(form)) << form;
    }

    void searchFindsEachForm()
    {
        QFETCH(QString, form);
        const QByteArray sample = "tok_Märta/+=?&%_42";
        const auto all = SecretScan::forms(sample);
        const auto chosen
            = std::find_if(all.begin(), all.end(), [&](const auto &entry) { return entry.first == form; });
        QVERIFY(chosen != all.end());

        QTemporaryDir planted;
        QVERIFY(planted.isValid());
        QVERIFY(QDir().mkpath(planted.filePath(QStringLiteral("deep/.hidden"))));
        QFile file(planted.filePath(QStringLiteral("deep/.hidden/settings.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[session]\nvalue=" + chosen->second + "\n");
        file.close();
        QFile clean(planted.filePath(QStringLiteral("other.txt")));
        QVERIFY(clean.open(QIODevice::WriteOnly));
        clean.write("tok_Märta/+=?&%_41");
        clean.close();

        QStringList scanned;
        const auto found = SecretScan::inFolder(planted.path(), {{QStringLiteral("planted token"), sample}}, &scanned);
        scanned.sort();
        QCOMPARE(scanned, (QStringList{QStringLiteral("deep/.hidden/settings.ini"), QStringLiteral("other.txt")}));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].where, QStringLiteral("deep/.hidden/settings.ini"));
        QCOMPARE(found[0].label, QStringLiteral("planted token"));
    }

    void wholeSessionLeavesNoSecretBehind()
    {
        const QString apiKey = text(demo::kCreatorApiKey);
        QVERIFY(m_sandbox.clearRequests());

        QVERIFY2(m_app.start(), "the application never showed up on the accessibility bus");

        // VRChat, with the code sent by e-mail.
        QVERIFY(waitForControl(QStringLiteral("Profile")).click());
        QVERIFY(press(QStringLiteral("VRC Login")));
        QVERIFY(type(QStringLiteral("Username or email"), text(demo::kEmailUsername)));
        QVERIFY(typePassword(text(demo::kEmailPassword)));
        QVERIFY(press(QStringLiteral("Login")));
        QVERIFY(type(QStringLiteral("Code"), text(demo::kEmailCode)));
        QVERIFY(press(QStringLiteral("Verify")));
        QVERIFY2(shows(QStringLiteral("Logged in as: ") + text(demo::kEmailDisplayName)),
            "the VRChat sign-in did not finish");
        QVERIFY(press(QStringLiteral("Back")));

        // The creator account, its API key shown and hidden again.
        QVERIFY(press(QStringLiteral("Creator Login")));
        QVERIFY(type(QStringLiteral("Username or email"), text(demo::kCreatorUsername)));
        QVERIFY(typePassword(text(demo::kCreatorPassword)));
        QVERIFY(press(QStringLiteral("Login")));
        const Atspi::Node keyField = waitForControl(QStringLiteral("Api key"));
        QVERIFY2(keyField, "the creator sign-in did not finish");
        QCOMPARE(keyField.text(), QString(apiKey.size(), QChar(0x2022)));
        QString error;
        QVERIFY2(keyField.click(&error), qPrintable(error));
        QVERIFY2(Atspi::waitUntil([&] { return keyField.text() == apiKey; }, 10000, 100), "the key was not shown");
        const Atspi::Node email = waitForControl(QStringLiteral("Email"));
        QVERIFY2(email.click(&error), qPrintable(error));
        QVERIFY2(Atspi::waitUntil([&] { return keyField.text() != apiKey; }, 10000, 100), "the key stayed shown");

        // The SDK inside Unity asks for the key, as it does over loopback.
        QByteArray handedOff;
        {
            QTcpSocket sdk;
            sdk.connectToHost(QHostAddress(QHostAddress::LocalHost), UnityController::handOffPort);
            QVERIFY2(sdk.waitForConnected(10000), qPrintable(sdk.errorString()));
            while (sdk.state() == QAbstractSocket::ConnectedState && sdk.waitForReadyRead(10000))
                handedOff += sdk.readAll();
            handedOff += sdk.readAll();
        }
        QVERIFY2(handedOff.startsWith(apiKey.toUtf8() + '\n'), "the SDK did not receive the API key");

        // An upload from a web link, passed on by a second start to the running window.
        const QString code = text(demo::kMultiFreeCode);
        QProcess second;
        second.setProcessEnvironment(m_app.environment());
        second.start(ScreenReaderApp::executable(), {QStringLiteral("vovaredu://open/upload/") + code});
        QVERIFY(second.waitForFinished(30000));
        const QByteArray secondPrinted = second.readAllStandardOutput() + second.readAllStandardError();
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(press(QStringLiteral("Redeem and upload"), QStringLiteral("push button")));
        // The service marks the code used once the avatar is made; the
        // link's pages close after that.
        const auto codeUsed = [&] {
            const Json state = m_sandbox.state();
            const auto &codes = state["service"]["codes"];
            return std::any_of(codes.begin(), codes.end(), [](const Json &entry) {
                return entry["code"] == demo::kMultiFreeCode && entry["used"] == true
                    && entry["redeemedBy"] == demo::kEmailId;
            });
        };
        QVERIFY2(Atspi::waitUntil(
                     [&] {
                         return codeUsed() && !m_app.tree().find(QStringLiteral("Quick upload"))
                             && !m_app.tree().find(QStringLiteral("Redeem and upload"));
                     },
                     120000, 250),
            "the upload did not finish");

        // Both sessions are in the secure store, where they belong.
        const auto cookie = awaitResult(SecureStore::instance().read(VrcUser::cookieKey));
        const auto creatorSession = awaitResult(SecureStore::instance().read(User::sessionKey));
        QVERIFY2(cookie && !cookie->isEmpty(), "the VRChat cookie is not in the secure store");
        QVERIFY2(creatorSession && !creatorSession->isEmpty(), "the creator session is not in the secure store");

        // A normal close.
        QCOMPARE(m_app.close(), 0);

        QList<Secret> secrets{
            {QStringLiteral("VRChat password"), bytes(demo::kEmailPassword)},
            {QStringLiteral("creator password"), bytes(demo::kCreatorPassword)},
            {QStringLiteral("creator API key"), bytes(demo::kCreatorApiKey)},
            {QStringLiteral("VRChat cookie as stored"), cookie->toUtf8()},
            {QStringLiteral("creator session as stored"), creatorSession->toUtf8()},
        };
        // Every credential the stand-in servers handed out, the second
        // factor's cookie included, though the application never sends it back.
        const Json issued = m_sandbox.state()["issuedTokens"];
        for (const auto &[kind, tokens] : issued.items())
            for (const Json &token : tokens)
                secrets.append({QStringLiteral("issued ") + QString::fromStdString(kind),
                    QByteArray::fromStdString(token.get<std::string>())});
        for (const char *kind : {"vrchatAuth", "twoFactorAuth", "creatorSessions", "serviceSessions"})
            QVERIFY2(!issued[kind].empty(), kind);
        const QList<Secret> wire = secretsOnTheWire(m_sandbox.requests());
        const auto sent = [&](const QString &label) {
            return std::any_of(wire.begin(), wire.end(), [&](const Secret &secret) { return secret.label == label; });
        };
        // The session really carried each kind, or the search below proves nothing.
        QVERIFY(sent(QStringLiteral("VRChat basic credentials")));
        QVERIFY(sent(QStringLiteral("cookie auth")));
        QVERIFY(sent(QStringLiteral("service session token")));
        secrets += wire;

        QStringList scanned;
        QList<SecretScan::Finding> found = SecretScan::inFolder(m_app.rootFolder(), secrets, &scanned);
        const QByteArray printed = m_app.printed();
        found += SecretScan::inBytes(printed, secrets, QStringLiteral("what the window's process printed"));
        found += SecretScan::inBytes(secondPrinted, secrets, QStringLiteral("what the link's start printed"));
        qInfo().noquote() << "searched" << secrets.size() << "secrets in" << scanned.size() << "files and"
                          << printed.size() + secondPrinted.size() << "bytes of output:" << scanned.join(u", ");
        // The application did write here; an empty root would make a clean result meaningless.
        QVERIFY2(!scanned.isEmpty(), "the application wrote no file at all");
        QVERIFY2(found.isEmpty(), qPrintable(SecretScan::describe(found)));
    }
};

int main(int argc, char *argv[])
{
    // Only the application under test draws on the display and is on the
    // accessibility bus.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestSecretsAudit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secrets_audit.moc"
