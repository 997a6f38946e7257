// Unity editors and project launch, against copies of the stand-in editor
// run as real child processes. "Close Unity" ends only what the runner
// itself started, so it is run for real against the stand-ins.

#include "await_result.h"
#include "fake_unity_editors.h"
#include "memory_secure_store.h"
#include "recording_process_runner.h"
#include "settings.h"
#include "unity_controller.h"
#include "unity_model.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

#include <memory>

// Lets QTest store the package column of launch_data(), where an empty optional means that no
// import is wanted.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString standIn = QStringLiteral(VESK_FAKE_UNITY);
const QString version = QStringLiteral("2022.3.22f1");
// Where an editor's program lies in its version's folder.
#ifdef Q_OS_WIN
const QString editorProgram = QStringLiteral("/Editor/Unity.exe");
#else
const QString editorProgram = QStringLiteral("/Editor/Unity");
#endif

// Takes one record from FakeUnityEditors::starts(). A record without arguments gives an empty
// list, which then differs from the expected one.
QStringList argumentsOf(const QJsonObject &start)
{
    QStringList out;
    for (const QJsonValue &value : start.value(QStringLiteral("arguments")).toArray())
        out.append(value.toString());
    return out;
}

// The project path may lead through symbolic links, while a process reports its working directory
// with the links resolved. A path that does not exist gives an empty string.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The folder's entries in the order the operating system lists them.
QStringList rawListing(const QString &folder)
{
    QStringList names;
#ifdef Q_OS_WIN
    WIN32_FIND_DATAW entry;
    const QString pattern = QDir::toNativeSeparators(folder) + QStringLiteral("\\*");
    const HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.utf16()), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(entry.cFileName);
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            names.append(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
#else
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            names.append(name);
    }
    ::closedir(dir);
#endif
    return names;
}

} // namespace

class TstUnityLaunch : public QObject {
    Q_OBJECT

private:
    // Made anew in init() and released in cleanup(), after the process runner that may refer to it
    // is gone.
    std::unique_ptr<FakeUnityEditors> m_editors;
    // Points to the runner that is installed now. A test that calls install() again must store the
    // new pointer, as the old runner is no longer the one being used.
    RecordingProcessRunner *m_runner = nullptr;

    // The setting can be read at once, but its save ends on a later turn of the event loop;
    // cleanupTestCase() waits for that.
    void useEditorsFolder(const QString &folder) { Settings::instance()->setEditors(folder); }

private slots:
    void initTestCase()
    {
        // A failure in initTestCase() keeps the tests from running, so a wrong path to the program
        // is told once, with the path.
        QVERIFY2(QFileInfo(standIn).isExecutable(), qPrintable(standIn));
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
    }

    void init()
    {
        // The reset comes before the new folder is set below, which it would otherwise wipe out.
        Settings::resetForTest();
        UnityModel::resetForTest();
        m_editors = std::make_unique<FakeUnityEditors>(standIn);
        QVERIFY(m_editors->isValid());
        useEditorsFolder(m_editors->folder());
        m_runner = RecordingProcessRunner::install();
        // Children inherit these variables, so a value left from an earlier test would change how
        // the editors behave.
        qunsetenv("VESK_FAKE_UNITY_IMPORT_WAIT");
        qunsetenv("VESK_FAKE_UNITY_CONNECT");
    }

    void cleanup()
    {
        ProcessRunner::setInstance(nullptr);
        m_runner = nullptr;
        m_editors.reset();
        qunsetenv("VESK_FAKE_UNITY_IMPORT_WAIT");
        qunsetenv("VESK_FAKE_UNITY_STAY");
        qunsetenv("VESK_FAKE_UNITY_CHILD");
    }

    void cleanupTestCase()
    {
        // The store answers on the next turn of the event loop: let the last
        // folder's save end before the store goes.
        QTest::qWait(50);
        SecureStore::setInstance(nullptr);
    }

    void launch_data()
    {
        QTest::addColumn<std::optional<QString>>("package");
        QTest::addColumn<QString>("buildTarget");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("importArguments"); // empty: no import run
        QTest::addColumn<QStringList>("startArguments"); // empty: no start
        QTest::addColumn<bool>("nativeProject"); // the project folder given with backslashes

        const QStringList import{QStringLiteral("-importPackage"),
            QStringLiteral("C:/Users/Märta/Downloads/sdk.unitypackage"), QStringLiteral("-projectPath"),
            QStringLiteral("-quit"), QStringLiteral("-batchMode")};
        const QStringList start{QStringLiteral("-projectPath"), QStringLiteral("-batchmode")};
        const QStringList win64{QStringLiteral("-buildTarget"), QStringLiteral("win64")};
        const QStringList android{QStringLiteral("-buildTarget"), QStringLiteral("android")};
        const QStringList ios{QStringLiteral("-buildTarget"), QStringLiteral("ios")};
        const std::optional<QString> backslashed = QStringLiteral("C:\\Users\\Märta\\Downloads\\sdk.unitypackage");

        QTest::newRow("package, backslashes, no target")
            << backslashed << QString() << true << import << start << false;
        QTest::newRow("package, win64") << backslashed << QStringLiteral("win64") << true << import + win64
                                        << start + win64 << false;
        QTest::newRow("package with forward slashes, android")
            << std::optional<QString>(QStringLiteral("/home/märta/sdk one.unitypackage")) << QStringLiteral("android")
            << true
            << QStringList{QStringLiteral("-importPackage"), QStringLiteral("/home/märta/sdk one.unitypackage"),
                   QStringLiteral("-projectPath"), QStringLiteral("-quit"), QStringLiteral("-batchMode")}
                + android
            << start + android << false;
        QTest::newRow("mixed slashes") << std::optional<QString>(QStringLiteral("D:\\sdk/v2\\x.unitypackage"))
                                       << QString() << true
                                       << QStringList{QStringLiteral("-importPackage"),
                                              QStringLiteral("D:/sdk/v2/x.unitypackage"),
                                              QStringLiteral("-projectPath"), QStringLiteral("-quit"),
                                              QStringLiteral("-batchMode")}
                                       << start << false;
        QTest::newRow("no package, ios") << std::optional<QString>() << QStringLiteral("ios") << true << QStringList()
                                         << start + ios << false;
        QTest::newRow("no package, no target")
            << std::optional<QString>() << QString() << true << QStringList() << start << false;
        QTest::newRow("package, launch cancelled before")
            << backslashed << QStringLiteral("win64") << false << import + win64 << QStringList() << false;
        QTest::newRow("no package, launch cancelled before")
            << std::optional<QString>() << QString() << false << QStringList() << QStringList() << false;
#ifdef Q_OS_WIN
        // As a Windows folder dialogue gives it.
        QTest::newRow("project folder with backslashes")
            << backslashed << QStringLiteral("win64") << true << import + win64 << start + win64 << true;
#endif
    }

    // Each run reaches the editor with exactly these arguments, in the
    // project folder; the start follows the import, and only while the
    // launch is open.
    void launch()
    {
        QFETCH(std::optional<QString>, package);
        QFETCH(QString, buildTarget);
        QFETCH(bool, open);
        QFETCH(QStringList, importArguments);
        QFETCH(QStringList, startArguments);
        QFETCH(bool, nativeProject);

        const QString program = m_editors->install(version);
        QVERIFY(!program.isEmpty());
        const QString created = m_editors->makeProject(QStringLiteral("My Avatar ä"));
        const QString project = nativeProject ? QDir::toNativeSeparators(created) : created;
        if (open)
            UnityModel::instance()->setOpen();

        awaitResult(UnityController::openUnityProject(version, project, package, buildTarget));

        // What went through the runner, in order.
        const QString expectedProgram = m_editors->folder() + QLatin1Char('/') + version + editorProgram;
        QList<RecordingProcessRunner::Call> expected;
        if (!importArguments.isEmpty())
            expected.append({expectedProgram, importArguments, project, false});
        if (!startArguments.isEmpty())
            expected.append({expectedProgram, startArguments, project, true});
        QCOMPARE(m_runner->calls.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(m_runner->calls[i].program, expected[i].program);
            QCOMPARE(m_runner->calls[i].arguments, expected[i].arguments);
            QCOMPARE(m_runner->calls[i].workingDirectory, expected[i].workingDirectory);
            QCOMPARE(m_runner->calls[i].detached, expected[i].detached);
        }

        // What the editor itself saw. The import run has ended by now; the
        // detached start writes its line on its own time.
        QTRY_COMPARE(m_editors->starts().size(), expected.size());
        const QList<QJsonObject> starts = m_editors->starts();
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(argumentsOf(starts[i]), expected[i].arguments);
            QCOMPARE(starts[i].value(QStringLiteral("workingDirectory")).toString(), canonical(created));
        }
    }

    // "Close Unity" during the import: the import ends and the editor is not
    // started afterwards.
    void forceCloseDuringImport()
    {
        QVERIFY(!m_editors->install(version).isEmpty());
        const QString project = m_editors->makeProject(QStringLiteral("project"));
        qputenv("VESK_FAKE_UNITY_IMPORT_WAIT", "1");
        UnityModel::instance()->setOpen();

        bool finished = false;
        auto opening = [](QString folder, bool &done) -> QCoro::Task<> {
            auto open = UnityController::openUnityProject(
                version, folder, QStringLiteral("C:\\sdk.unitypackage"), QStringLiteral("win64"));
            co_await std::move(open);
            done = true;
        }(project, finished);
        // The import run is up and waiting.
        QTRY_COMPARE(m_editors->starts().size(), 1);
        const qint64 import = m_editors->starts().first().value(QStringLiteral("pid")).toInteger();
        QVERIFY(FakeUnityEditors::isRunning(import));
        QVERIFY(!finished);

        awaitResult(UnityModel::instance()->forceClose());
        QTRY_VERIFY(finished);
        awaitResult(std::move(opening));
        QVERIFY(!FakeUnityEditors::isRunning(import));

        QCOMPARE(m_runner->calls.size(), 2);
        QVERIFY(!m_runner->calls[0].detached);
        QVERIFY(m_runner->calls[0].arguments.contains(QStringLiteral("-importPackage")));
        QVERIFY(m_runner->calls[1].ending);
        QCOMPARE(m_editors->starts().size(), 1);
        QVERIFY(!UnityModel::isOpen());
        QVERIFY(!UnityModel::isConnected());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("setUp"); // what the editor's folder holds
        QTest::addColumn<bool>("withPackage");
        QTest::addColumn<int>("attempts"); // runner calls before the failure

        QTest::newRow("no such editor, import") << QStringLiteral("nothing") << true << 0;
        QTest::newRow("no such editor, start only") << QStringLiteral("nothing") << false << 0;
        QTest::newRow("editor folder without its program") << QStringLiteral("empty editor") << true << 0;
        QTest::newRow("program that cannot run, import") << QStringLiteral("cannot run") << true << 1;
        QTest::newRow("program that cannot run, start only") << QStringLiteral("cannot run") << false << 1;
        QTest::newRow("no editors folder set") << QStringLiteral("no folder") << true << 0;
    }

    // A missing editor or one that cannot start fails the launch with an
    // error for the user, and starts nothing else.
    void failures()
    {
        QFETCH(QString, setUp);
        QFETCH(bool, withPackage);
        QFETCH(int, attempts);

        if (setUp == QStringLiteral("empty editor")) {
            QVERIFY(QDir().mkpath(m_editors->folder() + QLatin1Char('/') + version + QStringLiteral("/Editor")));
        } else if (setUp == QStringLiteral("cannot run")) {
            const QString program = m_editors->install(version);
            QVERIFY(!program.isEmpty());
#ifdef Q_OS_WIN
            // Windows runs any file it can read; one that holds no program
            // is what it cannot start.
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write("not a program\r\n") > 0);
#else
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
#endif
        } else if (setUp == QStringLiteral("no folder")) {
            awaitResult(Settings::instance()->resetLocation());
            QVERIFY(!UnityController::path());
        }
        UnityModel::instance()->setOpen();
        const QString project = m_editors->makeProject(QStringLiteral("project"));
        const std::optional<QString> package
            = withPackage ? std::optional<QString>(QStringLiteral("/tmp/sdk.unitypackage")) : std::nullopt;

        bool threw = false;
        try {
            awaitResult(UnityController::openUnityProject(version, project, package, QString()));
        } catch (const UserError &error) {
            threw = true;
            QVERIFY(!error.userText().isEmpty());
        }
        QVERIFY(threw);
        QCOMPARE(m_runner->calls.size(), attempts);
        QCOMPARE(m_editors->starts().size(), 0);
    }

    // One ending, asked for once the flags are cleared; watchers are told
    // once it is over. No program is run for it.
    void forceCloseOrder()
    {
        UnityModel *model = UnityModel::instance();
        model->setOpen();
        model->setConnected();
        QSignalSpy changed(model, &UnityModel::changed);
        bool openWhileRunning = true;
        bool connectedWhileRunning = true;
        qsizetype toldWhileRunning = -1;
        m_runner = RecordingProcessRunner::install([&] {
            openWhileRunning = UnityModel::isOpen();
            connectedWhileRunning = UnityModel::isConnected();
            toldWhileRunning = changed.size();
        });

        awaitResult(model->forceClose());

        QCOMPARE(m_runner->calls.size(), 1);
        const RecordingProcessRunner::Call &call = m_runner->calls.first();
        QVERIFY(call.ending);
        QVERIFY(call.program.isEmpty());
        QVERIFY(!openWhileRunning);
        QVERIFY(!connectedWhileRunning);
        QCOMPARE(toldWhileRunning, 0);
        QCOMPARE(changed.size(), 1);
        QVERIFY(!model->open());
        QVERIFY(!model->connected());
    }

    void closeUnityEndsOnlyOurEditors_data()
    {
        QTest::addColumn<QByteArray>("helper"); // VESK_FAKE_UNITY_CHILD
        QTest::newRow("helper in the editor's process group") << QByteArray("1");
        QTest::newRow("helper in a process group of its own") << QByteArray("own-group");
    }

    // "Close Unity" ends the editor this application started and that
    // editor's own helper process, and leaves alone an editor of the same
    // name and user that the creator opened elsewhere, with its helper.
    void closeUnityEndsOnlyOurEditors()
    {
        QFETCH(QByteArray, helper);
#ifdef Q_OS_WIN
        if (helper == "own-group")
            QSKIP("process groups are a POSIX notion; a job holds every process its members start");
#endif
        // The real runner: the ending is judged by what happens to real
        // processes.
        ProcessRunner::setInstance(nullptr);
        m_runner = nullptr;
        QVERIFY(!m_editors->install(version).isEmpty());
        const QString elsewhere = m_editors->install(QStringLiteral("2021.3.5f1"));
        QVERIFY(!elsewhere.isEmpty());
        const QString project = m_editors->makeProject(QStringLiteral("project"));
        const QString otherProject = m_editors->makeProject(QStringLiteral("unsaved work"));
        qputenv("VESK_FAKE_UNITY_STAY", "1");
        qputenv("VESK_FAKE_UNITY_CHILD", helper);

        // Opened by hand, as from Unity Hub.
        QProcess unrelated;
        unrelated.setWorkingDirectory(otherProject);
        unrelated.start(elsewhere, {QStringLiteral("-projectPath"), QStringLiteral("-batchmode")});
        QVERIFY(unrelated.waitForStarted());
        const qint64 unrelatedPid = unrelated.processId();
        QTRY_COMPARE(m_editors->children().size(), 1);

        UnityModel::instance()->setOpen();
        awaitResult(UnityController::openUnityProject(version, project, std::nullopt, QString()));
        QTRY_COMPARE(m_editors->starts().size(), 2);
        QTRY_COMPARE(m_editors->children().size(), 2);
        qint64 ours = 0;
        for (const QJsonObject &start : m_editors->starts()) {
            if (start.value(QStringLiteral("pid")).toInteger() != unrelatedPid)
                ours = start.value(QStringLiteral("pid")).toInteger();
        }
        QVERIFY(ours > 0);
        qint64 ourChild = 0;
        qint64 unrelatedChild = 0;
        for (const QJsonObject &child : m_editors->children()) {
            const qint64 parent = child.value(QStringLiteral("childOf")).toInteger();
            (parent == ours ? ourChild : unrelatedChild) = child.value(QStringLiteral("pid")).toInteger();
        }
        QVERIFY(ourChild > 0 && unrelatedChild > 0);
        for (const qint64 pid : {ours, ourChild, unrelatedPid, unrelatedChild})
            QVERIFY(FakeUnityEditors::isRunning(pid));

        awaitResult(UnityModel::instance()->forceClose());

        QTRY_VERIFY(!FakeUnityEditors::isRunning(ours));
        QTRY_VERIFY(!FakeUnityEditors::isRunning(ourChild));
        QVERIFY(FakeUnityEditors::isRunning(unrelatedPid));
        QVERIFY(FakeUnityEditors::isRunning(unrelatedChild));
        QCOMPARE(unrelated.state(), QProcess::Running);
        QVERIFY(!UnityModel::isOpen());
        QVERIFY(!UnityModel::isConnected());
    }

    // setOpen starts a launch afresh; setConnected marks the SDK's arrival.
    void flags()
    {
        UnityModel *model = UnityModel::instance();
        QSignalSpy changed(model, &UnityModel::changed);
        QVERIFY(!model->open());
        QVERIFY(!model->connected());
        // Connected can be set without an open launch, as when the SDK connects from an editor
        // started by other means.
        model->setConnected();
        QVERIFY(model->connected());
        // A new launch forgets the earlier connection: connected goes from true to false here.
        model->setOpen();
        QVERIFY(model->open());
        QVERIFY(!model->connected());
        model->setConnected();
        QVERIFY(model->open());
        QVERIFY(model->connected());
        // One signal for each of the three calls, also for setOpen(), which changes two flags.
        QCOMPARE(changed.size(), 3);
    }

    void editorNames_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("one version") << QStringList{QStringLiteral("2022.3.22f1")} << QStringList();
        QTest::newRow("several versions") << QStringList{QStringLiteral("2019.4.31f1"), QStringLiteral("6000.0.23f1"),
            QStringLiteral("2022.3.22f1"), QStringLiteral("2021.3.5f1")}
                                          << QStringList();
        QTest::newRow("a plain file too")
            << QStringList{QStringLiteral("2022.3.22f1")} << QStringList{QStringLiteral("modules.json")};
        QTest::newRow("names with blanks and non-ASCII") << QStringList{QStringLiteral("Unity 2022 ä"),
            QStringLiteral("b")} << QStringList{QStringLiteral("x y.txt")};
    }

    // One name per entry, files included, in the order the folder lists them.
    void editorNames()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        const QString root = m_editors->folder();
        for (const QString &name : folders)
            QVERIFY(QDir(root).mkpath(name));
        for (const QString &name : files) {
            QFile file(root + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // Taken after the last entry is made. Nothing changes the folder between this and the
        // calls below, so the order can be compared.
        const QStringList listed = rawListing(root);
        // Guards the comparison: a listing that failed would be empty and could agree with an
        // empty result.
        QCOMPARE(listed.size(), folders.size() + files.size());
        QStringList paths;
        for (const QString &name : listed)
            paths.append(root + QLatin1Char('/') + name);

        QCOMPARE(awaitResult(UnityController::editorNames()), listed);
        // The same entries in the same order, each with the editors folder and a slash in front.
        QCOMPARE(awaitResult(UnityController::editors()), paths);
    }

    void editorsFolderProblems_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("folder does not exist") << QStringLiteral("missing");
        QTest::newRow("a plain file where the folder should be") << QStringLiteral("file");
        QTest::newRow("folder that may not be listed") << QStringLiteral("unreadable");
    }

    // A folder that is not there or cannot be listed fails both operations.
    void editorsFolderProblems()
    {
        QFETCH(QString, problem);
        QString folder = m_editors->folder() + QStringLiteral("/sub");
        if (problem == QStringLiteral("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (problem == QStringLiteral("unreadable")) {
#ifdef Q_OS_WIN
            // Windows keeps a folder from being listed by its access-control
            // list, which Qt's permissions do not change and Wine does not
            // enforce: there is no such folder to make there.
            QSKIP("an unlistable folder is made with an access list, which Wine does not enforce");
#else
            if (::geteuid() == 0)
                QSKIP("the superuser lists any folder");
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner));
#endif
        }
        useEditorsFolder(folder);

        QVERIFY_THROWS_EXCEPTION(UserError, awaitResult(UnityController::editors()));
        QVERIFY_THROWS_EXCEPTION(UserError, awaitResult(UnityController::editorNames()));
        if (problem == QStringLiteral("unreadable"))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // No folder set is no error: there are simply no editors.
    void noEditorsFolder()
    {
        // Takes away the folder that init() has set, so path() has no value. A folder that is set
        // but missing is an error instead, as editorsFolderProblems() checks.
        awaitResult(Settings::instance()->resetLocation());
        QCOMPARE(UnityController::path(), std::nullopt);
        QCOMPARE(awaitResult(UnityController::editors()), QStringList());
        QCOMPARE(awaitResult(UnityController::editorNames()), QStringList());
    }

    void editorExecutable()
    {
        QCOMPARE(UnityController::path(), std::optional<QString>(m_editors->folder()));
        const QString expected = m_editors->folder() + QStringLiteral("/6000.0.23f1") + editorProgram;
        QCOMPARE(UnityController::editorExecutable(QStringLiteral("6000.0.23f1")), std::optional<QString>(expected));
    }
};

// Runs on a QCoreApplication, whose event loop the awaited tasks and child processes need; no
// display is used.
QTEST_GUILESS_MAIN(TstUnityLaunch)
#include "tst_unity_launch.moc"
