// The URL scheme on Linux desktops, checked with the tools a desktop uses:
// xdg-mime for the default handler, desktop-file-validate for the entry,
// gio for a real launch, and a launcher's reading of the Exec line followed
// by a real start of the executable.

#include "scheme_registration.h"
#include "xdg_scheme_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Shell metacharacters and a blank, so that a launcher that passes the link
// through a shell or splits it would be caught.
const QString kLink = QStringLiteral("vovaredu://abcd/upload/AB12?x=1&y=$(id);'a' b");

struct ExecLine {
    QStringList argv;
    QString error;
};

// What a launcher following the Desktop Entry Specification makes of a
// stored Exec value and one URL: string unescaping, then splitting into
// arguments with the quoting rules, then expanding the field codes.
ExecLine expandExec(const QString &stored, const QString &url)
{
    ExecLine result;
    QString value;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] != QLatin1Char('\\')) {
            value += stored[i];
            continue;
        }
        if (++i == stored.size()) {
            result.error = QStringLiteral("value ends in a backslash");
            return result;
        }
        switch (stored[i].unicode()) {
        case 's':
            value += QLatin1Char(' ');
            break;
        case 'n':
            value += QLatin1Char('\n');
            break;
        case 't':
            value += QLatin1Char('\t');
            break;
        case 'r':
            value += QLatin1Char('\r');
            break;
        case '\\':
            value += QLatin1Char('\\');
            break;
        default:
            result.error = QStringLiteral("unknown string escape \\%1").arg(stored[i]);
            return result;
        }
    }

    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const QString escapableInQuotes = QStringLiteral("\"`$\\");
    qsizetype i = 0;
    while (i < value.size()) {
        if (value[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        QString argument;
        const bool quoted = value[i] == QLatin1Char('"');
        if (quoted) {
            ++i;
            bool closed = false;
            while (i < value.size()) {
                const QChar c = value[i++];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (c == QLatin1Char('\\')) {
                    if (i == value.size() || !escapableInQuotes.contains(value[i])) {
                        result.error = QStringLiteral("backslash before a character that takes none");
                        return result;
                    }
                    argument += value[i++];
                    continue;
                }
                if (c == QLatin1Char('`') || c == QLatin1Char('$')) {
                    result.error = QStringLiteral("%1 inside quotes without a backslash").arg(c);
                    return result;
                }
                argument += c;
            }
            if (!closed || (i < value.size() && value[i] != QLatin1Char(' '))) {
                result.error = QStringLiteral("quoted argument not closed or not separated");
                return result;
            }
        } else {
            while (i < value.size() && value[i] != QLatin1Char(' ')) {
                if (reserved.contains(value[i])) {
                    result.error = QStringLiteral("reserved character %1 outside quotes").arg(value[i]);
                    return result;
                }
                argument += value[i++];
            }
        }

        if (!quoted && argument == QLatin1String("%u")) {
            result.argv << url;
            continue;
        }
        QString expanded;
        for (qsizetype k = 0; k < argument.size(); ++k) {
            if (argument[k] != QLatin1Char('%')) {
                expanded += argument[k];
            } else if (k + 1 < argument.size() && argument[k + 1] == QLatin1Char('%')) {
                expanded += QLatin1Char('%');
                ++k;
            } else {
                result.error = QStringLiteral("field code inside the argument [%1]").arg(argument);
                return result;
            }
        }
        result.argv << expanded;
    }
    if (result.argv.isEmpty())
        result.error = QStringLiteral("no program");
    return result;
}

QString desktopValue(const QByteArray &entry, const QByteArray &key)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    }
    return {};
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    QCOMPARE(file.write(content), content.size());
}

struct Run {
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        result.output = process.errorString();
        return result;
    }
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    return result;
}

} // namespace

class TestPlatformSchemeXdg : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void registersExecutable_data();
    void registersExecutable();
    void keepsOtherEntries_data();
    void keepsOtherEntries();
    void secondStartWins();
    void unchangedFilesAreLeftAlone();
    void unwritableFolder_data();
    void unwritableFolder();
    void startUpRegistersRunningExecutable();
    void startUpReportsFailure();

private:
    // A program at path that records how it was started into recordPath().
    void makeRecorder(const QString &path);
    QString recordPath() const { return m_root.filePath(QStringLiteral("record")); }
    QStringList takeRecord();
    void useHomes(const QString &dataHome, const QString &configHome);

    QTemporaryDir m_root;
    QString m_dataHome;
    QString m_configHome;
};

void TestPlatformSchemeXdg::initTestCase()
{
#ifndef Q_OS_UNIX
    QSKIP("desktop entries are a Unix desktop matter");
#endif
    QVERIFY(m_root.isValid());
    m_dataHome = m_root.filePath(QStringLiteral("data"));
    m_configHome = m_root.filePath(QStringLiteral("config"));
    // Nothing of the real user's or the system's associations may take part.
    qputenv("HOME", QFile::encodeName(m_root.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("system-data"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("system-config"))));
    for (const char *variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        qunsetenv(variable);
    useHomes(m_dataHome, m_configHome);
    QDir().mkpath(m_root.filePath(QStringLiteral("home")));
    // Another installed handler, so that keeping its association can be seen:
    // xdg-mime answers only with entries that exist.
    writeAll(m_root.filePath(QStringLiteral("system-data/applications/firefox.desktop")),
        "[Desktop Entry]\nType=Application\nName=Firefox\nExec=true %u\n");
}

void TestPlatformSchemeXdg::init()
{
    useHomes(m_dataHome, m_configHome);
    QDir(m_dataHome).removeRecursively();
    QDir(m_configHome).removeRecursively();
    QFile::remove(recordPath());
}

void TestPlatformSchemeXdg::useHomes(const QString &dataHome, const QString &configHome)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
}

void TestPlatformSchemeXdg::makeRecorder(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // NUL-separated, and renamed into place so a half-written record is never read.
    const QByteArray record = QFile::encodeName(recordPath());
    const QByteArray script = "#!/bin/sh\n"
                              "{ printf '%s\\0' \"$0\"; for a; do printf '%s\\0' \"$a\"; done; } > '"
        + record + ".tmp' && mv '" + record + ".tmp' '" + record + "'\n";
    writeAll(path, script);
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QStringList TestPlatformSchemeXdg::takeRecord()
{
    QByteArray record = readAll(recordPath());
    QFile::remove(recordPath());
    if (record.endsWith('\0'))
        record.chop(1);
    QStringList arguments;
    for (const QByteArray &argument : record.split('\0'))
        arguments << QFile::decodeName(argument);
    return arguments;
}

void TestPlatformSchemeXdg::registersExecutable_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("plain") << QStringLiteral("plain/vesk-vovaredu");
    QTest::newRow("spaces") << QStringLiteral("Program Files/Vesk Vovaredu/Vesk Vovaredu");
    QTest::newRow("non-ASCII") << QStringLiteral("Vésk Vøvarédu/维斯克/Vesk Vovaredu");
    QTest::newRow("dollar") << QStringLiteral("$HOME and $(id)/ve$k");
    QTest::newRow("percent") << QStringLiteral("100% sure/vesk %u %%");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\"/vesk\"");
    QTest::newRow("backslash and backtick") << QStringLiteral("back\\slash `id`/vesk\\");
}

void TestPlatformSchemeXdg::registersExecutable()
{
    QFETCH(QString, relativePath);
    const QString executable = m_root.filePath(QStringLiteral("bin/") + relativePath);
    makeRecorder(executable);
    if (QTest::currentTestFailed())
        return;

    XdgSchemeRegistration registration;
    QString error;
    QVERIFY2(registration.registerScheme(executable, &error), qPrintable(error));

    const QString desktopFile = m_dataHome + QStringLiteral("/applications/vesk-vovaredu.desktop");
    QCOMPARE(XdgSchemeRegistration::desktopFilePath(), desktopFile);
    const QByteArray entry = readAll(desktopFile);
    QCOMPARE(desktopValue(entry, "Type"), QStringLiteral("Application"));
    QCOMPARE(desktopValue(entry, "Name"), QStringLiteral("Vesk Vovaredu"));
    QCOMPARE(desktopValue(entry, "Icon"), QStringLiteral("example.vovaredu.VeskVovaredu"));
    QCOMPARE(desktopValue(entry, "NoDisplay"), QStringLiteral("true"));
    QCOMPARE(desktopValue(entry, "MimeType"), QStringLiteral("x-scheme-handler/vovaredu;"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        const Run validation = run(validator, {desktopFile});
        QVERIFY2(validation.exitCode == 0, qPrintable(validation.output));
    }

    // Read the Exec line as a launcher does and start what it names.
    const ExecLine exec = expandExec(desktopValue(entry, "Exec"), kLink);
    QVERIFY2(exec.error.isEmpty(), qPrintable(exec.error));
    QCOMPARE(exec.argv, QStringList({executable, kLink}));
    const Run started = run(exec.argv.first(), exec.argv.mid(1));
    QCOMPARE(started.exitCode, 0);
    QCOMPARE(takeRecord(), QStringList({executable, kLink}));

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        QSKIP("xdg-mime is not installed");
    const Run query = run(
        xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/vovaredu")});
    QCOMPARE(query.exitCode, 0);
    QCOMPARE(query.output, QStringLiteral("vesk-vovaredu.desktop"));

    // And through GLib, from the default handler to the started process.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        QSKIP("gio is not installed; the launch through GLib is not checked");
    if (executable.contains(QLatin1Char('%'))) {
        // GLib checks that the program exists before it turns %% into %, so
        // it drops such an entry although the Desktop Entry rules require
        // the doubling; launchers that follow the rules are served above.
        QSKIP("GLib cannot launch a program whose path holds '%'");
    }
    const Run opened = run(gio, {QStringLiteral("open"), kLink});
    QVERIFY2(opened.exitCode == 0, qPrintable(opened.output));
    // gio hands the start over and returns; the recorder finishes on its own.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordPath()), 15000);
    QCOMPARE(takeRecord(), QStringList({executable, kLink}));
}

void TestPlatformSchemeXdg::keepsOtherEntries_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no list yet") << QByteArray()
                                 << QByteArray("[Default Applications]\n"
                                               "x-scheme-handler/vovaredu=vesk-vovaredu.desktop\n");

    const QByteArray others = "# kept by hand\n"
                              "[Added Associations]\n"
                              "image/png=gimp.desktop;eog.desktop;\n"
                              "x-scheme-handler/vovaredu=other.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "text/plain=gedit.desktop;\n";
    QTest::newRow("no default group") << others
                                      << others
            + "\n[Default Applications]\n"
              "x-scheme-handler/vovaredu=vesk-vovaredu.desktop\n";

    QTest::newRow("earlier handler replaced in place") << QByteArray("[Default Applications]\n"
                                                                     "text/html=firefox.desktop\n"
                                                                     "x-scheme-handler/vovaredu = old-vesk.desktop\n"
                                                                     "x-scheme-handler/https=firefox.desktop\n"
                                                                     "\n"
                                                                     "[Added Associations]\n"
                                                                     "x-scheme-handler/vovaredu=other.desktop;\n")
                                                       << QByteArray("[Default Applications]\n"
                                                                     "text/html=firefox.desktop\n"
                                                                     "x-scheme-handler/vovaredu=vesk-vovaredu.desktop\n"
                                                                     "x-scheme-handler/https=firefox.desktop\n"
                                                                     "\n"
                                                                     "[Added Associations]\n"
                                                                     "x-scheme-handler/vovaredu=other.desktop;\n");

    QTest::newRow("added to the group, not after the next")
        << QByteArray("[Added Associations]\n"
                      "image/png=eog.desktop;\n"
                      "[Default Applications]\n"
                      "text/html=firefox.desktop\n"
                      "# x-scheme-handler/vovaredu=commented.desktop\n"
                      "\n"
                      "[Removed Associations]\n"
                      "text/plain=gedit.desktop;")
        << QByteArray("[Added Associations]\n"
                      "image/png=eog.desktop;\n"
                      "[Default Applications]\n"
                      "text/html=firefox.desktop\n"
                      "# x-scheme-handler/vovaredu=commented.desktop\n"
                      "x-scheme-handler/vovaredu=vesk-vovaredu.desktop\n"
                      "\n"
                      "[Removed Associations]\n"
                      "text/plain=gedit.desktop;\n");

    QTest::newRow("repeated group: the later one would win")
        << QByteArray("[Default Applications]\n"
                      "x-scheme-handler/vovaredu=old.desktop\n"
                      "[Default Applications]\n"
                      "x-scheme-handler/vovaredu=older.desktop\n"
                      "x-scheme-handler/vovaredu-beta=beta.desktop\n")
        << QByteArray("[Default Applications]\n"
                      "x-scheme-handler/vovaredu=vesk-vovaredu.desktop\n"
                      "[Default Applications]\n"
                      "x-scheme-handler/vovaredu=vesk-vovaredu.desktop\n"
                      "x-scheme-handler/vovaredu-beta=beta.desktop\n");
}

void TestPlatformSchemeXdg::keepsOtherEntries()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString list = m_configHome + QStringLiteral("/mimeapps.list");
    QCOMPARE(XdgSchemeRegistration::mimeAppsListPath(), list);
    if (!before.isNull())
        writeAll(list, before);

    const QString executable = m_root.filePath(QStringLiteral("bin/vesk"));
    makeRecorder(executable);
    XdgSchemeRegistration registration;
    QString error;
    QVERIFY2(registration.registerScheme(executable, &error), qPrintable(error));
    QCOMPARE(readAll(list), after);

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        QSKIP("xdg-mime is not installed");
    const Run ours = run(
        xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/vovaredu")});
    QCOMPARE(ours.output, QStringLiteral("vesk-vovaredu.desktop"));
    if (before.contains("text/html=firefox.desktop")) {
        const Run html
            = run(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
        QCOMPARE(html.output, QStringLiteral("firefox.desktop"));
    }
}

void TestPlatformSchemeXdg::secondStartWins()
{
    const QString first = m_root.filePath(QStringLiteral("bin/first install/Vesk Vovaredu"));
    const QString second = m_root.filePath(QStringLiteral("bin/second install/Vesk Vovaredu"));
    makeRecorder(first);
    makeRecorder(second);
    XdgSchemeRegistration registration;
    QString error;
    QVERIFY2(registration.registerScheme(first, &error), qPrintable(error));
    QVERIFY2(registration.registerScheme(second, &error), qPrintable(error));

    const QByteArray entry = readAll(XdgSchemeRegistration::desktopFilePath());
    const ExecLine exec = expandExec(desktopValue(entry, "Exec"), kLink);
    QVERIFY2(exec.error.isEmpty(), qPrintable(exec.error));
    QCOMPARE(run(exec.argv.first(), exec.argv.mid(1)).exitCode, 0);
    QCOMPARE(takeRecord(), QStringList({second, kLink}));

    const QByteArray list = readAll(XdgSchemeRegistration::mimeAppsListPath());
    QCOMPARE(list.count("x-scheme-handler/vovaredu="), 1);
}

#ifdef Q_OS_UNIX
namespace {
// The file's identity: a file written anew through a rename gets another.
ino_t inodeOf(const QString &path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}
} // namespace
#endif

// A start that finds both files as it would write them writes neither and
// starts no cache update; a start from elsewhere writes the entry again and
// updates the cache once more.
void TestPlatformSchemeXdg::unchangedFilesAreLeftAlone()
{
#ifdef Q_OS_UNIX
    // A cache updater first on the path that appends one line per start.
    const QString tools = m_root.filePath(QStringLiteral("tools"));
    const QString starts = m_root.filePath(QStringLiteral("updater-starts"));
    QFile::remove(starts);
    writeAll(tools + QStringLiteral("/update-desktop-database"),
        "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(starts) + "'\n");
    QVERIFY(QFile::setPermissions(
        tools + QStringLiteral("/update-desktop-database"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools) + ':' + oldPath);
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", oldPath); });
    const auto startsSoFar = [&] { return readAll(starts).count('\n'); };

    const QString first = m_root.filePath(QStringLiteral("bin/first/vesk"));
    XdgSchemeRegistration registration;
    QString error;
    QVERIFY2(registration.registerScheme(first, &error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(startsSoFar(), 1, 15000);
    const QString entry = XdgSchemeRegistration::desktopFilePath();
    const QString list = XdgSchemeRegistration::mimeAppsListPath();
    const ino_t entryInode = inodeOf(entry);
    const ino_t listInode = inodeOf(list);
    QVERIFY(entryInode != 0 && listInode != 0);

    QVERIFY2(registration.registerScheme(first, &error), qPrintable(error));
    QCOMPARE(inodeOf(entry), entryInode);
    QCOMPARE(inodeOf(list), listInode);

    // Detached starts run in order: an update the unchanged start had begun
    // would be on record before this one.
    QVERIFY2(
        registration.registerScheme(m_root.filePath(QStringLiteral("bin/second/vesk")), &error), qPrintable(error));
    QVERIFY(inodeOf(entry) != entryInode);
    QCOMPARE(inodeOf(list), listInode);
    QTRY_VERIFY_WITH_TIMEOUT(startsSoFar() >= 2, 15000);
    QTest::qWait(200);
    QCOMPARE(startsSoFar(), 2);
    QCOMPARE(readAll(starts).split('\n').first(),
        "--quiet " + QFile::encodeName(m_dataHome + QStringLiteral("/applications")));

    // A list that lost our handler is written again; the entry, unchanged,
    // is not, and the cache needs no update for it.
    const ino_t secondEntry = inodeOf(entry);
    QVERIFY(QFile::remove(list));
    QVERIFY2(
        registration.registerScheme(m_root.filePath(QStringLiteral("bin/second/vesk")), &error), qPrintable(error));
    QCOMPARE(inodeOf(entry), secondEntry);
    QVERIFY(readAll(list).contains("x-scheme-handler/vovaredu=vesk-vovaredu.desktop"));
    QTest::qWait(200);
    QCOMPARE(startsSoFar(), 2);
#endif
}

void TestPlatformSchemeXdg::unwritableFolder_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<bool>("entryWritten");
    QTest::newRow("data home is a file") << QStringLiteral("data") << false;
    QTest::newRow("config home is a file") << QStringLiteral("config") << true;
}

void TestPlatformSchemeXdg::unwritableFolder()
{
    QFETCH(QString, blocked);
    QFETCH(bool, entryWritten);
    // A file where the folder should be stops even a privileged user.
    const QString blocker = m_root.filePath(QStringLiteral("blocker"));
    writeAll(blocker, "not a folder");
    if (blocked == QLatin1String("data"))
        useHomes(blocker, m_configHome);
    else
        useHomes(m_dataHome, blocker);

    XdgSchemeRegistration registration;
    QString error;
    QVERIFY(!registration.registerScheme(m_root.filePath(QStringLiteral("bin/vesk")), &error));
    QVERIFY2(error.contains(blocker), qPrintable(error));
    QCOMPARE(QFile::exists(m_dataHome + QStringLiteral("/applications/vesk-vovaredu.desktop")), entryWritten);
    QVERIFY(!QFile::exists(m_configHome + QStringLiteral("/mimeapps.list")));
    QCOMPARE(readAll(blocker), QByteArray("not a folder"));
}

#ifdef Q_OS_UNIX
namespace {
// Standard output while body runs; the debug log writes there.
QByteArray captureStdout(const std::function<void()> &body)
{
    QTemporaryFile sink;
    if (!sink.open())
        return "cannot capture";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(sink.handle(), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    sink.seek(0);
    return sink.readAll();
}
} // namespace
#endif

void TestPlatformSchemeXdg::startUpRegistersRunningExecutable()
{
#ifdef Q_OS_UNIX
    const QByteArray printed = captureStdout([] { registerUrlScheme(); });
    QCOMPARE(printed, QByteArray());
    const QByteArray entry = readAll(XdgSchemeRegistration::desktopFilePath());
    const ExecLine exec = expandExec(desktopValue(entry, "Exec"), kLink);
    QVERIFY2(exec.error.isEmpty(), qPrintable(exec.error));
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QVERIFY(!self.isEmpty());
    QCOMPARE(exec.argv, QStringList({self, kLink}));
#endif
}

void TestPlatformSchemeXdg::startUpReportsFailure()
{
#ifdef Q_OS_UNIX
    const QString blocker = m_root.filePath(QStringLiteral("blocker"));
    writeAll(blocker, "not a folder");
    useHomes(blocker, m_configHome);
    const QByteArray printed = captureStdout([] { registerUrlScheme(); });
    // One line that says what failed and why.
    QCOMPARE(printed.count('\n'), 1);
    QVERIFY2(printed.contains("URL scheme vovaredu could not be registered"), printed.constData());
    QVERIFY2(printed.contains(QFile::encodeName(blocker)), printed.constData());
#endif
}

QTEST_GUILESS_MAIN(TestPlatformSchemeXdg)
#include "tst_platform_scheme_xdg.moc"
