// The secure store against the platform's real one. On Linux that is the
// Secret Service, which the test command provides (scripts/with-keyring.sh;
// without it these tests fail on purpose), and every test runs for both ways
// of reaching it: our own client, which the application uses there, and
// QtKeychain. On Windows it is the Credential Manager through QtKeychain,
// the application's only store there.
//
// "A restart" is a second process: the binary runs itself with --child and a
// mode, and the child prints one "RESULT <json>" line for the parent to check.

#include "keychain_secure_store.h"
#include "settings.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>

#include <wincred.h>
#else
#include "secret_service_store.h"
#include "top_level_windows.h"

#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QTimer>
#endif

#include <chrono>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;
using Brightness = Settings::Brightness;

namespace {

// Never the application's own service name: a developer who runs this binary
// against a personal keyring must not lose their settings.
const QString testService = QStringLiteral("Vesk Vovaredu tests");
const QByteArray resultMarker = "RESULT ";

template<typename T> struct Outcome {
    std::optional<T> value;
    std::optional<StoreError::Kind> storeError;
    QString message;
};
struct Done { };

const QString qtKeychain = QStringLiteral("QtKeychain");
#ifndef Q_OS_WIN
const QString ownClient = QStringLiteral("own client");
#endif

std::unique_ptr<SecureStore> makeStore(const QString &backend, const QString &service = testService)
{
#ifndef Q_OS_WIN
    if (backend == ownClient)
        return std::make_unique<SecretServiceStore>(service);
#endif
    Q_ASSERT(backend == qtKeychain);
    return std::make_unique<KeychainSecureStore>(service);
}

QString kindName(StoreError::Kind kind)
{
    switch (kind) {
    case StoreError::Kind::NoBackend:
        return QStringLiteral("NoBackend");
    case StoreError::Kind::AccessDenied:
        return QStringLiteral("AccessDenied");
    case StoreError::Kind::Other:
        return QStringLiteral("Other");
    }
    return QStringLiteral("?");
}

// QCoro::waitFor never returns when the awaited task throws, so every task is
// settled inside a coroutine that turns a throw into a value.
template<typename T> QCoro::Task<Outcome<T>> settle(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (const StoreError &error) {
        outcome.storeError = error.kind();
        outcome.message = error.message();
    } catch (const std::exception &error) {
        outcome.message = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

QCoro::Task<Outcome<Done>> settle(QCoro::Task<> task)
{
    Outcome<Done> outcome;
    try {
        co_await std::move(task);
        outcome.value = Done{};
    } catch (const StoreError &error) {
        outcome.storeError = error.kind();
        outcome.message = error.message();
    } catch (const std::exception &error) {
        outcome.message = QString::fromUtf8(error.what());
    }
    co_return outcome;
}

template<typename T> T expectValue(QCoro::Task<T> task, const char *what)
{
    auto outcome = QCoro::waitFor(settle(std::move(task)));
    if (!outcome.value)
        qFatal("%s failed: %s", what, qPrintable(outcome.message));
    return *outcome.value;
}

// Awaits a store operation in a test; a throw fails the test with its message.
template<typename T> auto storeOk(QCoro::Task<T> task, const char *what, const char *file, int line)
{
    auto outcome = QCoro::waitFor(settle(std::move(task)));
    if (!outcome.value) {
        QTest::qFail(qPrintable(QStringLiteral("%1 threw: %2").arg(QLatin1String(what), outcome.message)), file, line);
        return typename decltype(outcome.value)::value_type{};
    }
    return *std::move(outcome.value);
}
#define STORE_OK(task) storeOk(task, #task, __FILE__, __LINE__)

// ---------------------------------------------------------------- child side

void printResult(const QJsonObject &result)
{
    const QByteArray line = resultMarker + QJsonDocument(result).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonObject settingsSnapshot()
{
    return {
        {QStringLiteral("hasEditorsFolder"), Settings::editorsFolder().has_value()},
        {QStringLiteral("editorsFolder"), Settings::editorsFolder().value_or(QString())},
        {QStringLiteral("brightness"), Settings::brightness() ? int(*Settings::brightness()) : -1},
        {QStringLiteral("storeProblem"), Settings::instance()->storeProblem()},
    };
}

// Waits until the setters' background saves have reached the store.
QCoro::Task<bool> stored(QString key, QString expected)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (co_await SecureStore::instance().read(key) == expected)
            co_return true;
        co_await QCoro::sleepFor(50ms);
    }
    co_return false;
}

QCoro::Task<int> saveSettings(Brightness brightness, QString folder)
{
    co_await Settings::read();
    Settings::instance()->setBrightness(brightness);
    Settings::instance()->setEditors(folder);
    const bool saved = co_await stored(Settings::brightnessKey, QString::number(int(brightness)))
        && co_await stored(Settings::editorsKey, folder);
    printResult(settingsSnapshot());
    co_return saved ? 0 : 3;
}

QCoro::Task<int> loadSettings()
{
    co_await Settings::read();
    printResult(settingsSnapshot());
    co_return 0;
}

QCoro::Task<int> resetLocationAndShow()
{
    co_await Settings::read();
    co_await Settings::instance()->resetLocation();
    printResult(settingsSnapshot());
    co_return 0;
}

QCoro::Task<QJsonObject> probeStore(QString backend)
{
    const std::unique_ptr<SecureStore> owned = makeStore(backend);
    SecureStore &store = *owned;
    QJsonObject result;
    const auto note = [&result](const QString &operation, const auto &outcome) {
        result.insert(operation,
            QJsonObject{
                {QStringLiteral("kind"), outcome.storeError ? kindName(*outcome.storeError) : QStringLiteral("none")},
                {QStringLiteral("message"), outcome.message}});
    };
    const QString key = QStringLiteral("probe");
    const auto contains = co_await settle(store.contains(key));
    note(QStringLiteral("contains"), contains);
    const auto read = co_await settle(store.read(key));
    note(QStringLiteral("read"), read);
    const auto write = co_await settle(store.write(key, QStringLiteral("v")));
    note(QStringLiteral("write"), write);
    const auto remove = co_await settle(store.remove(key));
    note(QStringLiteral("remove"), remove);
    co_return result;
}

#ifndef Q_OS_WIN
// The prompts the Secret Service has open, by their object paths.
QStringList openPrompts()
{
    QDBusInterface node(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/prompt"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"));
    const QDBusMessage reply = node.call(QStringLiteral("Introspect"));
    QStringList prompts;
    static const QRegularExpression child(QStringLiteral("<node name=\"([^\"]+)\""));
    auto matches = child.globalMatch(reply.arguments().value(0).toString());
    while (matches.hasNext())
        prompts.append(QStringLiteral("/org/freedesktop/secrets/prompt/") + matches.next().captured(1));
    return prompts;
}

// Runs in a keyring session of its own: locks the keyring, reads a stored
// key, and answers the unlock prompt the store opens with "Cancel".
QCoro::Task<QJsonObject> readLocked(QString backend)
{
    const std::unique_ptr<SecureStore> owned = makeStore(backend);
    SecureStore &store = *owned;
    const QString key = QStringLiteral("locked");
    QJsonObject result;
    const auto written = co_await settle(store.write(key, QStringLiteral("kept")));
    result.insert(QStringLiteral("written"), written.value.has_value());

    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"));
    const QList<QDBusObjectPath> keyring{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))};
    const QDBusMessage lock = service.call(QStringLiteral("Lock"), QVariant::fromValue(keyring));
    result.insert(QStringLiteral("locked"), lock.type() == QDBusMessage::ReplyMessage);

    const auto present = co_await settle(store.contains(key));
    result.insert(QStringLiteral("containsWhileLocked"), present.value.value_or(false));

    auto reading = settle(store.read(key));
    QStringList prompts;
    for (int wait = 0; wait < 200 && prompts.isEmpty(); ++wait) {
        co_await QCoro::sleepFor(50ms);
        prompts = openPrompts();
    }
    result.insert(QStringLiteral("prompted"), !prompts.isEmpty());
    // The read waits for the user's answer rather than failing at once.
    co_await QCoro::sleepFor(200ms);
    result.insert(QStringLiteral("waitedForTheUser"), !reading.isReady());
    // Cancelled as the user cancels it: Escape in the keyring's own dialogue,
    // once it is on the X screen. Dismissing the prompt over the bus while
    // the dialogue is still opening aborts gnome-keyring (seen on a busy
    // machine), and the read then meets a store that has gone.
    bool cancelled = false;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        for (int wait = 0; wait < 400 && !cancelled; ++wait) {
            const auto dialogue = TopLevelWindows::findByTitle(QStringLiteral("Unlock Login Keyring"));
            if (dialogue && dialogue->viewable)
                cancelled = TopLevelWindows::typeKey(dialogue->id, QStringLiteral("Escape"));
            else
                co_await QCoro::sleepFor(50ms);
        }
    }
    result.insert(QStringLiteral("cancelledInTheDialogue"), cancelled);
    // Elsewhere (Wayland alone) over the bus, as the dialogue would.
    if (!cancelled) {
        for (const QString &prompt : prompts) {
            QDBusInterface(
                QStringLiteral("org.freedesktop.secrets"), prompt, QStringLiteral("org.freedesktop.Secret.Prompt"))
                .asyncCall(QStringLiteral("Dismiss"));
        }
    }
    const auto read = co_await std::move(reading);
    result.insert(QStringLiteral("kind"), read.storeError ? kindName(*read.storeError) : QStringLiteral("none"));
    result.insert(QStringLiteral("message"), read.message);
    co_return result;
}
#endif

#ifndef Q_OS_WIN
// Reads a key whose keyring asks the user first, with a short wait for the
// answer.
QCoro::Task<QJsonObject> promptedRead()
{
    SecretServiceStore store(testService, std::chrono::milliseconds(2000));
    const auto read = co_await settle(store.read(QStringLiteral("locked")));
    co_return QJsonObject{
        {QStringLiteral("kind"), read.storeError ? kindName(*read.storeError) : QStringLiteral("none")},
        {QStringLiteral("message"), read.message}};
}

// A Secret Service that holds one item in a locked keyring and asks the user
// before unlocking it, and then gives no answer: with "ends" the daemon ends
// while its dialogue is open, with "silent" it stays and says nothing.
class StandInSecretService final : public QDBusVirtualObject {
public:
    explicit StandInSecretService(bool ends)
        : m_ends(ends)
    {
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        QDBusMessage reply = message.createReply();
        if (member == QLatin1String("SearchItems")) {
            reply << QVariant::fromValue(QList<QDBusObjectPath>{})
                  << QVariant::fromValue(QList<QDBusObjectPath>{
                         QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login/1"))});
        } else if (member == QLatin1String("Unlock")) {
            reply << QVariant::fromValue(QList<QDBusObjectPath>{})
                  << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/prompt/u1")));
        } else if (member == QLatin1String("Prompt")) {
            std::printf("PROMPTED\n");
            std::fflush(stdout);
            if (m_ends)
                QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(0); });
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
        }
        return connection.send(reply);
    }

private:
    bool m_ends;
};

int runStandInSecretService(const QString &how)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    StandInSecretService service(how == QLatin1String("ends"));
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &service, QDBusConnection::SubPath)
        || !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(
            stderr, "the stand-in cannot take the Secret Service's name: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
#endif

int runChild(const QStringList &childArgs)
{
    const QString backend = childArgs.value(0);
    SecureStore::setInstance(makeStore(backend));
    const QStringList args = childArgs.mid(1);
    const QString mode = args.value(0);
    // The system's choice is given, so that a fallback can be told from a
    // stored value.
    const auto system = static_cast<Brightness>(args.value(1).toInt());
    Settings::setSystemBrightnessSource([system] { return system; });

    if (mode == QLatin1String("save"))
        return expectValue(saveSettings(static_cast<Brightness>(args.value(2).toInt()), args.value(3)), "save");
    if (mode == QLatin1String("load"))
        return expectValue(loadSettings(), "load");
    if (mode == QLatin1String("reset"))
        return expectValue(resetLocationAndShow(), "reset");
#ifndef Q_OS_WIN
    if (mode == QLatin1String("locked")) {
        printResult(expectValue(readLocked(backend), "locked"));
        return 0;
    }
    if (mode == QLatin1String("prompted")) {
        printResult(expectValue(promptedRead(), "prompted"));
        return 0;
    }
#endif
    if (mode == QLatin1String("probe")) {
        printResult(expectValue(probeStore(backend), "probe"));
        return 0;
    }
    std::fprintf(stderr, "unknown child mode\n");
    return 2;
}

// --------------------------------------------------------------- parent side

struct ChildRun {
    int exitCode = -1;
    QJsonObject result;
    QString log;
};

ChildRun runSelf(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QFETCH_GLOBAL(QString, backend);
    QProcess child;
    QProcessEnvironment childEnv = env;
    childEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(childEnv);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child"), backend} + args);
    ChildRun run;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        run.log = QStringLiteral("the child did not finish");
        return run;
    }
    run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    const QByteArray out = child.readAllStandardOutput();
    run.log = QString::fromUtf8(out + child.readAllStandardError());
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(resultMarker))
            run.result = QJsonDocument::fromJson(line.mid(resultMarker.size())).object();
    }
    return run;
}

#ifndef Q_OS_WIN
// A session bus that can start nothing, so no keyring daemon appears on demand.
const QString busConfig
    = QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig>\n"
                     "  <type>session</type>\n"
                     "  <listen>unix:dir=%1</listen>\n"
                     "  <auth>EXTERNAL</auth>\n"
                     "  <policy context=\"default\">\n"
                     "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                     "    <allow eavesdrop=\"true\"/>\n"
                     "    <allow own=\"*\"/>\n"
                     "  </policy>\n"
                     "</busconfig>\n");

// A private session bus of the test's own, for as long as it lives.
struct PrivateBus {
    QTemporaryDir dir;
    QProcess daemon;
    QString address;

    bool start()
    {
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly))
            return false;
        file.write(busConfig.arg(dir.path()).toUtf8());
        file.close();
        daemon.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted())
            return false;
        QByteArray printed;
        while (!printed.contains('\n') && daemon.waitForReadyRead(10000))
            printed += daemon.readAllStandardOutput();
        address = QString::fromUtf8(printed.trimmed());
        return !address.isEmpty();
    }

    ~PrivateBus()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000))
                daemon.kill();
        }
    }
};
#endif

QString number(Brightness value)
{
    return QString::number(int(value));
}

} // namespace

class TstSecureStore : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<SecureStore> m_owned;
    SecureStore *m_current = nullptr;

    SecureStore &store() { return *m_current; }

    void clear(const QStringList &keys)
    {
        for (const QString &key : keys)
            STORE_OK(store().remove(key));
    }

#ifdef Q_OS_WIN
    // The generic credentials of this user named `name`, with their blobs,
    // asked of the Credential Manager directly.
    static QList<QByteArray> credentials(const QString &name)
    {
        QList<QByteArray> found;
        DWORD count = 0;
        PCREDENTIALW *list = nullptr;
        if (!CredEnumerateW(nullptr, 0, &count, &list))
            return found;
        for (DWORD i = 0; i < count; ++i) {
            if (list[i]->Type == CRED_TYPE_GENERIC && QString::fromWCharArray(list[i]->TargetName) == name)
                found.append(QByteArray(
                    reinterpret_cast<const char *>(list[i]->CredentialBlob), int(list[i]->CredentialBlobSize)));
        }
        CredFree(list);
        return found;
    }
#else
    // The items the Secret Service holds for a key, asked of it directly.
    static int itemsOf(const QString &key)
    {
        QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"));
        QMap<QString, QString> attributes{{QStringLiteral("user"), key}, {QStringLiteral("server"), testService}};
        const QDBusMessage reply = service.call(QStringLiteral("SearchItems"), QVariant::fromValue(attributes));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return -1;
        return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).size()
            + qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(1)).size());
    }
#endif

private slots:
    void initTestCase()
    {
#ifndef Q_OS_WIN
        qDBusRegisterMetaType<QMap<QString, QString>>();
#endif
    }

    void initTestCase_data()
    {
        QTest::addColumn<QString>("backend");
#ifndef Q_OS_WIN
        QTest::newRow("own client") << ownClient;
#endif
        QTest::newRow("QtKeychain") << qtKeychain;
    }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        m_owned = makeStore(backend);
        m_current = m_owned.get();
        auto outcome = QCoro::waitFor(settle(store().write(QStringLiteral("reachable"), QStringLiteral("yes"))));
#ifdef Q_OS_WIN
        QVERIFY2(outcome.value.has_value(),
            qPrintable(QStringLiteral("No usable Credential Manager (%1).").arg(outcome.message)));
#else
        QVERIFY2(outcome.value.has_value(),
            qPrintable(QStringLiteral("No usable Secret Service (%1). Run the tests through "
                                      "scripts/with-keyring.sh.")
                           .arg(outcome.message)));
#endif
        clear({QStringLiteral("reachable")});
    }

    void cleanup()
    {
        m_current = nullptr;
        m_owned.reset();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << "round-trip-plain"
                               << "C:/Program Files/Unity/Hub/Editor";
        QTest::newRow("non-ASCII") << "round-trip-text"
                                   << "Grüße, Ærø – 東京 🎮 ñ";
        QTest::newRow("empty value") << "round-trip-empty"
                                     << "";
        QTest::newRow("lines and tabs") << "round-trip-lines"
                                        << "line one\nline two\r\n\tthree";
        QTest::newRow("JSON") << "round-trip-json"
                              << R"({"auth":"authcookie_x; Path=/","n":[1,2]})";
        QTest::newRow("long") << "round-trip-long" << QString(20000, QChar(u'ü'));
        QTest::newRow("non-ASCII key") << "schlüssel-東京"
                                       << "value";
    }

    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        clear({key});

        QVERIFY(!STORE_OK(store().contains(key)));
        QVERIFY(!STORE_OK(store().read(key)).has_value());

        STORE_OK(store().write(key, value));
        QVERIFY(STORE_OK(store().contains(key)));
        const std::optional<QString> read = STORE_OK(store().read(key));
        QVERIFY(read.has_value());
        QCOMPARE(*read, value);

        // A second write replaces the value rather than adding one.
        const QString replaced = value + QStringLiteral(" (changed)");
        STORE_OK(store().write(key, replaced));
        QCOMPARE(STORE_OK(store().read(key)), std::optional<QString>(replaced));

        STORE_OK(store().remove(key));
        QVERIFY(!STORE_OK(store().contains(key)));
        QVERIFY(!STORE_OK(store().read(key)).has_value());
    }

#ifndef Q_OS_WIN
    // Items stay where the other client finds them: what one wrote the other
    // reads, replaces in place and removes, so that changing the client loses
    // no stored sign-in or setting.
    void eachReadsWhatTheOtherWrote_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << "shared-plain"
                               << "authcookie_0123; Path=/";
        QTest::newRow("non-ASCII") << "shared-schlüssel"
                                   << "Grüße 東京 🎮";
        QTest::newRow("empty value") << "shared-empty"
                                     << "";
    }

    void eachReadsWhatTheOtherWrote()
    {
        QFETCH_GLOBAL(QString, backend);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const std::unique_ptr<SecureStore> other = makeStore(backend == qtKeychain ? ownClient : qtKeychain);
        clear({key});

        STORE_OK(store().write(key, value));
        QVERIFY(STORE_OK(other->contains(key)));
        QCOMPARE(STORE_OK(other->read(key)), std::optional<QString>(value));

        const QString replaced = value + QStringLiteral(" (other)");
        STORE_OK(other->write(key, replaced));
        QCOMPARE(itemsOf(key), 1);
        QCOMPARE(STORE_OK(store().read(key)), std::optional<QString>(replaced));

        STORE_OK(other->remove(key));
        QCOMPARE(itemsOf(key), 0);
        QVERIFY(!STORE_OK(store().contains(key)));
    }
#else
    void inTheCredentialManager_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");

        QTest::newRow("plain") << "manager-plain"
                               << "authcookie_0123; Path=/";
        QTest::newRow("non-ASCII") << "manager-schlüssel-東京"
                                   << "Grüße 🎮";
        QTest::newRow("empty value") << "manager-empty"
                                     << "";
    }

    // Each key is one generic credential named after the service and the
    // key, holding the value's UTF-8, replaced in place and removed; nothing
    // is left under the bare key, where every program's keys would meet.
    void inTheCredentialManager()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        clear({key});
        const QString name = testService + QLatin1Char('/') + key;

        STORE_OK(store().write(key, value));
        QCOMPARE(credentials(name), QList<QByteArray>{value.toUtf8()});
        QVERIFY(credentials(key).isEmpty());

        const QString replaced = value + QStringLiteral(" (changed)");
        STORE_OK(store().write(key, replaced));
        QCOMPARE(credentials(name), QList<QByteArray>{replaced.toUtf8()});

        STORE_OK(store().remove(key));
        QVERIFY(credentials(name).isEmpty());
        QVERIFY(!STORE_OK(store().contains(key)));
    }
#endif

    void removingAMissingKeyIsFine()
    {
        const QString key = QStringLiteral("never-written");
        clear({key});
        STORE_OK(store().remove(key));
        QVERIFY(!STORE_OK(store().contains(key)));
    }

    void keysAndServicesAreSeparate()
    {
        QFETCH_GLOBAL(QString, backend);
        const std::unique_ptr<SecureStore> otherStore
            = makeStore(backend, QStringLiteral("Vesk Vovaredu tests, other service"));
        SecureStore &other = *otherStore;
        clear({Settings::editorsKey, Settings::brightnessKey});
        STORE_OK(other.remove(Settings::editorsKey));

        STORE_OK(store().write(Settings::editorsKey, QStringLiteral("/opt/editors")));
        STORE_OK(store().write(Settings::brightnessKey, QStringLiteral("0")));
        QVERIFY(!STORE_OK(other.contains(Settings::editorsKey)));

        STORE_OK(other.write(Settings::editorsKey, QStringLiteral("/elsewhere")));
        QCOMPARE(STORE_OK(store().read(Settings::editorsKey)), std::optional<QString>(QStringLiteral("/opt/editors")));

        STORE_OK(store().remove(Settings::editorsKey));
        QCOMPARE(STORE_OK(store().read(Settings::brightnessKey)), std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(STORE_OK(other.read(Settings::editorsKey)), std::optional<QString>(QStringLiteral("/elsewhere")));

        STORE_OK(other.remove(Settings::editorsKey));
        clear({Settings::brightnessKey});
    }

    void settingsSurviveARestart_data()
    {
        QTest::addColumn<Brightness>("chosen");
        QTest::addColumn<QString>("folder");

        // Run in this order: each row overwrites the other's choice.
        QTest::newRow("light") << Brightness::Light << "/home/ünï/Unity Editors";
        QTest::newRow("dark") << Brightness::Dark << "D:/Unity/Hub/Editor 東京";
    }

    void settingsSurviveARestart()
    {
        QFETCH(Brightness, chosen);
        QFETCH(QString, folder);
        const Brightness other = chosen == Brightness::Light ? Brightness::Dark : Brightness::Light;

        // The first run starts from the system's choice and changes both.
        const ChildRun save = runSelf({QStringLiteral("save"), number(other), number(chosen), folder});
        QVERIFY2(save.exitCode == 0, qPrintable(save.log));
        QCOMPARE(save.result.value(QStringLiteral("storeProblem")).toString(), QString());

        // The next run's system says the opposite; the stored choice wins.
        const ChildRun load = runSelf({QStringLiteral("load"), number(other)});
        QVERIFY2(load.exitCode == 0, qPrintable(load.log));
        QCOMPARE(load.result.value(QStringLiteral("brightness")).toInt(-1), int(chosen));
        QCOMPARE(load.result.value(QStringLiteral("editorsFolder")).toString(), folder);
        QCOMPARE(load.result.value(QStringLiteral("storeProblem")).toString(), QString());

        // What the other process saved is in the store itself.
        QCOMPARE(STORE_OK(store().read(Settings::brightnessKey)), std::optional<QString>(number(chosen)));
        QCOMPARE(STORE_OK(store().read(Settings::editorsKey)), std::optional<QString>(folder));
    }

    void resetLocationSurvivesARestart()
    {
        STORE_OK(store().write(Settings::editorsKey, QStringLiteral("/stored/editors")));
        STORE_OK(store().write(Settings::brightnessKey, QStringLiteral("1")));

        const ChildRun reset = runSelf({QStringLiteral("reset"), number(Brightness::Dark)});
        QVERIFY2(reset.exitCode == 0, qPrintable(reset.log));
        QCOMPARE(reset.result.value(QStringLiteral("hasEditorsFolder")).toBool(true), false);
        QCOMPARE(reset.result.value(QStringLiteral("storeProblem")).toString(), QString());
        QVERIFY(!STORE_OK(store().contains(Settings::editorsKey)));

        const ChildRun load = runSelf({QStringLiteral("load"), number(Brightness::Dark)});
        QVERIFY2(load.exitCode == 0, qPrintable(load.log));
        QCOMPARE(load.result.value(QStringLiteral("editorsFolder")).toString(), Settings::defaultEditorsFolder());
        QCOMPARE(load.result.value(QStringLiteral("brightness")).toInt(-1), int(Brightness::Light));
        clear({Settings::brightnessKey});
    }

#ifndef Q_OS_WIN
    // A locked keyring is unlocked through the service's own prompt; a user
    // who cancels it hears that access was denied, and the item stays.
    void lockedKeyringAsksTheUser()
    {
        QFETCH_GLOBAL(QString, backend);
        if (backend == qtKeychain)
            QSKIP("QtKeychain answers prompts on libsecret's own bus connection, which this test cannot reach");

        // Locking needs a keyring of its own: the throw-away password of this
        // session's keyring is gone, so it could not be unlocked again.
        QProcess session;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        session.setProcessEnvironment(env);
        session.start(QStringLiteral("bash"),
            {QStringLiteral(VESK_SOURCE_DIR "/scripts/with-keyring.sh"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--child"), backend, QStringLiteral("locked"), number(Brightness::Dark)});
        QVERIFY2(session.waitForFinished(60000), "the locked-keyring run did not finish");
        const QByteArray out = session.readAllStandardOutput();
        const QString log = QString::fromUtf8(out + session.readAllStandardError());
        QVERIFY2(session.exitCode() == 0, qPrintable(log));
        QJsonObject result;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith(resultMarker))
                result = QJsonDocument::fromJson(line.mid(resultMarker.size())).object();
        }
        QVERIFY2(result.value(QStringLiteral("written")).toBool() && result.value(QStringLiteral("locked")).toBool(),
            qPrintable(log));
        QVERIFY(result.value(QStringLiteral("containsWhileLocked")).toBool());
        QVERIFY2(result.value(QStringLiteral("prompted")).toBool(), qPrintable(log));
        // The keyring's prompter is a window: without a display it gives up
        // at once, which reads as a cancel, so only the wait needs one.
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            QVERIFY(result.value(QStringLiteral("waitedForTheUser")).toBool());
            QVERIFY2(result.value(QStringLiteral("cancelledInTheDialogue")).toBool(), qPrintable(log));
        }
        QVERIFY2(result.value(QStringLiteral("kind")).toString() == QStringLiteral("AccessDenied"), qPrintable(log));
        QVERIFY(result.value(QStringLiteral("message")).toString().contains(QStringLiteral("Unlock the keyring")));
    }

    void noSecretServiceReachable_data()
    {
        QTest::addColumn<bool>("withBus");

        QTest::newRow("no session bus") << false;
        QTest::newRow("a bus without a Secret Service") << true;
    }

    void noSecretServiceReachable()
    {
        QFETCH(bool, withBus);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        PrivateBus bus;
        if (withBus) {
            QVERIFY2(bus.start(), "dbus-daemon is needed for this test");
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        } else {
            QVERIFY(bus.dir.isValid());
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QStringLiteral("unix:path=") + bus.dir.filePath(QStringLiteral("no-bus-here")));
        }

        const ChildRun probe = runSelf({QStringLiteral("probe"), number(Brightness::Dark)}, env);
        QVERIFY2(probe.exitCode == 0, qPrintable(probe.log));
        for (const char *operation : {"contains", "read", "write", "remove"}) {
            const QJsonObject failure = probe.result.value(QLatin1String(operation)).toObject();
            QVERIFY2(failure.value(QStringLiteral("kind")).toString() == QLatin1String("NoBackend"),
                qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(operation), probe.log)));
            QVERIFY(failure.value(QStringLiteral("message")).toString().contains(QStringLiteral("No secure store")));
        }

        // The application still starts, on defaults, and says why.
        for (const Brightness system : {Brightness::Dark, Brightness::Light}) {
            const ChildRun load = runSelf({QStringLiteral("load"), number(system)}, env);
            QVERIFY2(load.exitCode == 0, qPrintable(load.log));
            QCOMPARE(load.result.value(QStringLiteral("editorsFolder")).toString(), Settings::defaultEditorsFolder());
            QCOMPARE(load.result.value(QStringLiteral("brightness")).toInt(-1), int(system));
            QVERIFY(load.result.value(QStringLiteral("storeProblem"))
                        .toString()
                        .contains(QStringLiteral("No secure store")));
        }
    }

    // A keyring that asks the user to unlock it and then never answers: its
    // daemon ends while the dialogue is open, or stays and says nothing. The
    // read ends with the store's error rather than waiting for ever.
    void unansweredPromptEndsTheRead_data()
    {
        QTest::addColumn<QString>("standIn");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");

        QTest::newRow("the daemon ends") << "ends"
                                         << "NoBackend"
                                         << "No secure store";
        QTest::newRow("the daemon stays silent") << "silent"
                                                 << "Other"
                                                 << "The secure store failed";
    }

    void unansweredPromptEndsTheRead()
    {
        QFETCH_GLOBAL(QString, backend);
        QFETCH(QString, standIn);
        QFETCH(QString, kind);
        QFETCH(QString, words);
        if (backend == qtKeychain)
            QSKIP("QtKeychain is not the store on Linux; its prompts are libsecret's");

        PrivateBus bus;
        QVERIFY2(bus.start(), "dbus-daemon is needed for this test");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess service;
        service.setProcessEnvironment(env);
        service.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--stand-in-secret-service"), standIn});
        const auto stopService = qScopeGuard([&service] {
            if (service.state() != QProcess::NotRunning) {
                service.kill();
                service.waitForFinished();
            }
        });
        QByteArray said;
        while (!said.contains("READY") && service.waitForReadyRead(10000))
            said += service.readAllStandardOutput();
        QVERIFY2(said.contains("READY"), qPrintable(QString::fromUtf8(said + service.readAllStandardError())));

        const ChildRun read = runSelf({QStringLiteral("prompted"), number(Brightness::Dark)}, env);
        QVERIFY2(read.exitCode == 0, qPrintable(read.log));
        while (!said.contains("PROMPTED") && service.waitForReadyRead(5000))
            said += service.readAllStandardOutput();
        said += service.readAllStandardOutput();
        QVERIFY2(said.contains("PROMPTED"), "the read never asked the user");
        QCOMPARE(read.result.value(QStringLiteral("kind")).toString(), kind);
        QVERIFY2(read.result.value(QStringLiteral("message")).toString().contains(words), qPrintable(read.log));
        if (standIn == QLatin1String("ends"))
            QVERIFY(service.waitForFinished(10000));
    }
#endif
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--child"))
        return runChild(args.mid(2));
#ifndef Q_OS_WIN
    if (args.value(1) == QLatin1String("--stand-in-secret-service"))
        return runStandInSecretService(args.value(2));
#endif
    TstSecureStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_services_secure_store.moc"
