#include "address.h"
#include "app_config.h"
#include "await_result.h"
#include "http_client.h"
#include "memory_secure_store.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "sdk_package.h"
#include "secure_store.h"
#include "user.h"
#include "wiring.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

using Json = nlohmann::ordered_json;

namespace {

QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sink that keeps what it is given and how much at a time, and can
// refuse to take more.
class RecordingSink : public QIODevice {
public:
    QByteArray bytes;
    qint64 largestWrite = 0;
    int writes = 0;
    bool refuse = false;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (refuse) {
            setErrorString(QStringLiteral("the disk is full"));
            return -1;
        }
        bytes.append(data, size);
        largestWrite = std::max(largestWrite, size);
        ++writes;
        return size;
    }
};

const char childOption[] = "--launch-package-child";
const char manualChildOption[] = "--manual-download-child";

// A child of the test signed in as the creator against the stand-in
// servers; 0 when it is, else the code the child ends with.
int signInAsChild()
{
    QString error;
    const auto config = AppConfig::load(QProcessEnvironment::systemEnvironment(), &error, true);
    if (!config)
        return 2;
    AppConfig::setCurrent(*config);
    SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    connectCreatorToUnity();
    if (awaitResult(User::instance()->login(text(demo::kCreatorUsername), text(demo::kCreatorPassword))) != 200)
        return 3;
    return 0;
}

// Run as a child of the test: signs in, then either fetches a launch package
// and prints its file name, or (as another user) downloads the package by
// hand into the folder it is given and prints "saved" or "failed". It ends
// as the application does, by its application object going away.
int child(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int failed = signInAsChild())
        return failed;
    if (qstrcmp(argv[1], childOption) == 0) {
        const std::optional<QString> package = awaitResult(SdkPackage::downloadForLaunch());
        if (!package || !QFile::exists(*package))
            return 4;
        QTextStream(stdout) << *package << Qt::endl;
    } else {
        const bool saved = awaitResult(SdkPackage::downloadToFolder(QString::fromLocal8Bit(argv[2])));
        QTextStream(stdout) << (saved ? "saved" : "failed") << Qt::endl;
    }
    User::instance()->resetForTest();
    SecureStore::setInstance(nullptr);
    return 0;
}

} // namespace

// The SDK package: streamed to a file as it arrives, from the stand-in
// service, for a launch and for the manual download.
class TestUnitySdkPackage : public SandboxTest {
    Q_OBJECT

    QByteArray m_package;

    void signIn()
    {
        auto &store = static_cast<MemorySecureStore &>(SecureStore::instance());
        store.values.remove(User::sessionKey);
        signInDemoCreator();
        QVERIFY(User::instance()->signedIn());
        // The session is stored on a later turn of the event loop; a case that
        // only waits for a child process must not leave that write pending.
        QTRY_VERIFY(store.values.contains(User::sessionKey));
    }

    static HttpRequest latest(const QString &session)
    {
        HttpRequest request
            = HttpRequest::get(Address(AppConfig::current().serviceApiUrl).path(u"/sdk/download/latest").url(),
                {{QStringLiteral("x-api-session"), session}});
        request.maxAnswerBytes = SdkPackage::maxBytes;
        return request;
    }

    void failNextDownload(int status)
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/sdk/download/latest"}, {"status", status},
            {"body", R"({"error":"not now"})"}, {"content_type", "application/json"}}));
    }

private slots:
    void initTestCase()
    {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        startSandbox();
        connectCreatorToUnity();
        signIn();
        // The package as one plain answer, to compare the streamed files with.
        const HttpResponse whole = awaitResult(HttpClient::send(latest(User::instance()->session())));
        QCOMPARE(whole.status, 200);
        m_package = whole.body;
        QVERIFY(m_package.size() > 1024 * 1024);
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
        signIn();
    }

    void cleanupTestCase()
    {
        User::instance()->resetForTest();
        SecureStore::setInstance(nullptr);
    }

    // The body goes to the sink in pieces as it arrives, with progress up
    // to the whole size, and the answer comes back without it.
    void downloadStreamsTheBody()
    {
        RecordingSink sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        qint64 lastReceived = 0;
        qint64 lastTotal = 0;
        int reports = 0;
        const HttpResponse answer = awaitResult(
            HttpClient::download(latest(User::instance()->session()), sink, [&](qint64 received, qint64 total) {
                QVERIFY(received >= lastReceived);
                lastReceived = received;
                lastTotal = total;
                ++reports;
            }));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.isEmpty());
        QCOMPARE(sink.bytes, m_package);
        QVERIFY2(sink.largestWrite <= HttpClient::downloadPieceBytes, "more than one piece was written at once");
        QVERIFY(sink.writes > 1);
        QVERIFY(reports >= 1);
        QCOMPARE(lastReceived, qint64(m_package.size()));
        QCOMPARE(lastTotal, qint64(m_package.size()));
    }

    // Another status's body is the answer's, and the sink gets nothing.
    void refusedDownloadWritesNothing()
    {
        RecordingSink sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        int reports = 0;
        const HttpResponse answer = awaitResult(
            HttpClient::download(latest(QStringLiteral("no-such-session")), sink, [&](qint64, qint64) { ++reports; }));
        QCOMPARE(answer.status, 401);
        QVERIFY(!answer.body.isEmpty());
        QVERIFY(sink.bytes.isEmpty());
        QCOMPARE(reports, 0);
    }

    // A sink that takes nothing more ends the download with an error of its
    // own, not a quiet success.
    void failedWriteIsAnError()
    {
        RecordingSink sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        sink.refuse = true;
        QVERIFY_THROWS_EXCEPTION(
            WriteError, awaitResult(HttpClient::download(latest(User::instance()->session()), sink)));
    }

    // For a launch: a fresh owner-only file in the temporary folder with the
    // whole package; the next launch's file replaces it.
    void launchPackageIsPrivateAndReplaced()
    {
        const std::optional<QString> first = awaitResult(SdkPackage::downloadForLaunch());
        QVERIFY(first);
        const QFileInfo info(*first);
        QCOMPARE(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(info.fileName().startsWith(QStringLiteral("vesk_sdk-")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".unitypackage")));
        QCOMPARE(contentOf(*first), m_package);
#ifndef Q_OS_WIN
        // On Windows the temporary folder lies in the user's profile, whose
        // access list keeps it private; Qt reports no mode bits there.
        const QFileDevice::Permissions others
            = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(*first) & others, QFileDevice::Permissions());
#endif

        const std::optional<QString> second = awaitResult(SdkPackage::downloadForLaunch());
        QVERIFY(second && *second != *first);
        QVERIFY(!QFile::exists(*first));
        QCOMPARE(contentOf(*second), m_package);
    }

    // A refused download gives no package and leaves no file behind; the
    // previous launch's package stays usable.
    void refusedLaunchPackageLeavesNoFile()
    {
        const std::optional<QString> kept = awaitResult(SdkPackage::downloadForLaunch());
        QVERIFY(kept);
        const QStringList before = QDir::temp().entryList({QStringLiteral("vesk_sdk-*")}, QDir::Files);
        failNextDownload(503);
        QCOMPARE(awaitResult(SdkPackage::downloadForLaunch()), std::optional<QString>());
        QCOMPARE(QDir::temp().entryList({QStringLiteral("vesk_sdk-*")}, QDir::Files), before);
        QCOMPARE(contentOf(*kept), m_package);

        User::instance()->resetForTest();
        QCOMPARE(awaitResult(SdkPackage::downloadForLaunch()), std::optional<QString>());
        QCOMPARE(QDir::temp().entryList({QStringLiteral("vesk_sdk-*")}, QDir::Files), before);
    }

    // The launch package lives until the application ends, and no longer.
    void launchPackageGoesWithTheApplication()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_SERVICE_API_URL"), m_sandbox.serviceUrl().toString());
        env.insert(QStringLiteral("VESK_VRCHAT_API_URL"), m_sandbox.vrchatUrl().toString());
        env.insert(QStringLiteral("VESK_THUMBNAIL_CDN_URL"), m_sandbox.cdnUrl().toString());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(childOption)});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QString package = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
        QVERIFY(QFileInfo(package).fileName().startsWith(QStringLiteral("vesk_sdk-")));
        QVERIFY2(!QFile::exists(package), qPrintable(package));
    }

    // The manual download: the package under its name in the chosen folder;
    // a failure leaves an earlier file as it was and nothing half-written.
    void manualDownload()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(SdkPackage::downloadName);
        QVERIFY(awaitResult(SdkPackage::downloadToFolder(folder.path())));
        QCOMPARE(contentOf(target), m_package);

        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier package");
        earlier.close();
        failNextDownload(500);
        QVERIFY(!awaitResult(SdkPackage::downloadToFolder(folder.path())));
        QCOMPARE(contentOf(target), QByteArray("an earlier package"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{SdkPackage::downloadName});

        QVERIFY(!awaitResult(SdkPackage::downloadToFolder(QString())));
        QVERIFY(!awaitResult(SdkPackage::downloadToFolder(folder.filePath(QStringLiteral("missing/folder")))));
    }

    void manualDownloadReplacesALink_data()
    {
        QTest::addColumn<bool>("otherUser"); // planted by another user in a shared folder
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("own link to a file") << false << true;
        QTest::newRow("own link to nothing yet") << false << false;
        QTest::newRow("another user's link in a shared folder, to a file") << true << true;
        QTest::newRow("another user's link in a shared folder, to nothing yet") << true << false;
    }

    // A link found at the download's name is replaced by the package; the
    // file it pointed at stays as it was, or is still not there.
    void manualDownloadReplacesALink()
    {
        QFETCH(bool, otherUser);
        QFETCH(bool, targetExists);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QVERIFY(folder.isValid() && elsewhere.isValid());
        const QString target = elsewhere.filePath(QStringLiteral("creators-own-file"));
        if (targetExists) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("the creator's own file") > 0);
        }
        const QString link = folder.filePath(SdkPackage::downloadName);
        if (otherUser) {
#ifdef Q_OS_WIN
            QSKIP("Wine keeps one user");
#else
            if (::geteuid() != 0)
                QSKIP("planting as another user needs the superuser");
            // Shared like a temporary folder: anyone may add, only owners remove.
            QVERIFY(::chmod(QFile::encodeName(folder.path()).constData(), 01777) == 0);
            const int planted = QProcess::execute(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                    QStringLiteral("ln"), QStringLiteral("-s"), target, link});
            QCOMPARE(planted, 0);
            struct stat planted_link { };
            QVERIFY(::lstat(QFile::encodeName(link).constData(), &planted_link) == 0);
            QCOMPARE(planted_link.st_uid, uid_t(65534));
#endif
        } else {
            std::error_code error;
            std::filesystem::create_symlink(target.toStdWString(), link.toStdWString(), error);
            if (error)
                QSKIP(qPrintable(QStringLiteral("no symbolic link here: ") + QString::fromLocal8Bit(error.message())));
        }
        QVERIFY(QFileInfo(link).isSymLink());

        QVERIFY(awaitResult(SdkPackage::downloadToFolder(folder.path())));

        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(link), m_package);
        if (targetExists)
            QCOMPARE(contentOf(target), QByteArray("the creator's own file"));
        else
            QVERIFY(!QFileInfo::exists(target));
        // Nothing half-written is left on either side.
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{SdkPackage::downloadName});
        QCOMPARE(
            QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            targetExists ? QStringList{QStringLiteral("creators-own-file")} : QStringList());
    }

    // A creator who is not the superuser may not replace another user's
    // entry in a shared folder: the download fails, the link stays, and the
    // creator's file it points at is not touched.
    void manualDownloadCannotReplaceAnotherUsersLink()
    {
#ifdef Q_OS_WIN
        QSKIP("Wine keeps one user");
#else
        if (::geteuid() != 0)
            QSKIP("running the creator and the planter as two other users needs the superuser");
        const uid_t creator = 65533;
        QTemporaryDir shared;
        QTemporaryDir creatorsFolder;
        QVERIFY(shared.isValid() && creatorsFolder.isValid());
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        QVERIFY(::chown(QFile::encodeName(creatorsFolder.path()).constData(), creator, creator) == 0);
        const QString target = creatorsFolder.filePath(QStringLiteral("creators-own-file"));
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write("the creator's own file") > 0);
        }
        QVERIFY(::chown(QFile::encodeName(target).constData(), creator, creator) == 0);
        const QString link = shared.filePath(SdkPackage::downloadName);
        QCOMPARE(QProcess::execute(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), QStringLiteral("ln"), QStringLiteral("-s"), target, link}),
            0);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VESK_SERVICE_API_URL"), m_sandbox.serviceUrl().toString());
        env.insert(QStringLiteral("VESK_VRCHAT_API_URL"), m_sandbox.vrchatUrl().toString());
        env.insert(QStringLiteral("VESK_THUMBNAIL_CDN_URL"), m_sandbox.cdnUrl().toString());
        env.insert(QStringLiteral("TMPDIR"), creatorsFolder.path());
        env.insert(QStringLiteral("HOME"), creatorsFolder.path());
        child.setProcessEnvironment(env);
        child.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(creator), QStringLiteral("--regid=%1").arg(creator),
                QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                QString::fromLatin1(manualChildOption), shared.path()});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Its last line; the debug log comes before it.
        QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(u'\n').last(),
            QStringLiteral("failed"));

        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(target), QByteArray("the creator's own file"));
        QCOMPARE(QDir(shared.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{SdkPackage::downloadName});
        QCOMPARE(QDir(creatorsFolder.path())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList{QStringLiteral("creators-own-file")});
#endif
    }
};

int main(int argc, char **argv)
{
    if ((argc == 2 && qstrcmp(argv[1], childOption) == 0) || (argc == 3 && qstrcmp(argv[1], manualChildOption) == 0))
        return child(argc, argv);
    QCoreApplication app(argc, argv);
    TestUnitySdkPackage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_unity_sdk_package.moc"
