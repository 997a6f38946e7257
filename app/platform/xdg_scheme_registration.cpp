#include "xdg_scheme_registration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr char kMimeType[] = "x-scheme-handler/vovaredu";
// The application's id, under which the package installs its icons
// (packaging/package_layout.cmake).
constexpr char kIconName[] = "example.vovaredu.VeskVovaredu";
constexpr char kDefaultGroup[] = "[Default Applications]";

// A base directory from the environment; relative values are invalid by the
// base directory rules and ignored like unset ones.
QString xdgHome(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

bool writeAtomically(const QString &path, const QByteArray &content, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

// A file's content, or nothing when it is missing or unreadable (which
// the caller then writes anew).
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool makeFolder(const QString &path, QString *error)
{
    if (QDir().mkpath(path) && QFileInfo(path).isDir())
        return true;
    if (error)
        *error = QStringLiteral("could not create the folder %1").arg(QDir::toNativeSeparators(path));
    return false;
}

// Quoting of one Exec argument: inside double quotes, ", `, $ and \ take a
// backslash. A literal % is written %% so it is not read as a field code.
QString quotedExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

// Escaping of a string value in a desktop file; applied to the Exec value
// after the quoting above, so a backslash in the path ends up as four.
QString escapedStringValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool isGroupHeader(const QByteArray &trimmed)
{
    return trimmed.startsWith('[');
}

bool isOurEntry(const QByteArray &trimmed)
{
    if (trimmed.startsWith('#'))
        return false;
    const qsizetype equals = trimmed.indexOf('=');
    return equals > 0 && trimmed.left(equals).trimmed() == kMimeType;
}

} // namespace

QString XdgSchemeRegistration::desktopFileName()
{
    return QStringLiteral("vesk-vovaredu.desktop");
}

QString XdgSchemeRegistration::desktopFilePath()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/applications/")
        + desktopFileName();
}

QString XdgSchemeRegistration::mimeAppsListPath()
{
    return xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/mimeapps.list");
}

QString XdgSchemeRegistration::execValue(const QString &executablePath)
{
    // %u hands the link over as one argument, whatever it contains.
    return escapedStringValue(quotedExecArgument(executablePath) + QStringLiteral(" %u"));
}

QByteArray XdgSchemeRegistration::desktopEntry(const QString &executablePath)
{
    QByteArray entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=Vesk Vovaredu\n";
    entry += "Icon=" + QByteArray(kIconName) + '\n';
    entry += "NoDisplay=true\n";
    entry += "Terminal=false\n";
    entry += "MimeType=" + QByteArray(kMimeType) + ";\n";
    entry += "Exec=" + execValue(executablePath).toUtf8() + '\n';
    return entry;
}

QByteArray XdgSchemeRegistration::withDefaultHandler(const QByteArray &mimeAppsList)
{
    // Line by line rather than through a settings parser: the file belongs to
    // the user and other programs, and every other byte must stay as it was.
    const QByteArray entry = QByteArray(kMimeType) + '=' + desktopFileName().toUtf8();
    QList<QByteArray> lines = mimeAppsList.split('\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();

    bool inDefaults = false;
    bool inFirstDefaults = false;
    bool replaced = false;
    qsizetype firstGroupHeader = -1;
    qsizetype firstGroupLastLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines.at(i).trimmed();
        if (isGroupHeader(trimmed)) {
            inDefaults = trimmed == kDefaultGroup;
            inFirstDefaults = inDefaults && firstGroupHeader < 0;
            if (inFirstDefaults)
                firstGroupHeader = firstGroupLastLine = i;
            continue;
        }
        if (!inDefaults)
            continue;
        // A repeated group or key is read with the last one winning, so
        // every occurrence is replaced.
        if (isOurEntry(trimmed)) {
            lines[i] = entry;
            replaced = true;
        }
        if (inFirstDefaults && !trimmed.isEmpty())
            firstGroupLastLine = i;
    }

    if (!replaced) {
        if (firstGroupHeader >= 0) {
            lines.insert(firstGroupLastLine + 1, entry);
        } else {
            if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
                lines.append(QByteArray());
            lines.append(kDefaultGroup);
            lines.append(entry);
        }
    }
    return lines.join('\n') + '\n';
}

bool XdgSchemeRegistration::registerScheme(const QString &executablePath, QString *error)
{
    const QString desktopFile = desktopFilePath();
    const QString applications = QFileInfo(desktopFile).path();
    // Most starts find both files as they would write them: nothing is
    // written (no disk flush) and no updater is started.
    const QByteArray entry = desktopEntry(executablePath);
    const bool entryChanged = contentOf(desktopFile) != entry;
    if (entryChanged && (!makeFolder(applications, error) || !writeAtomically(desktopFile, entry, error)))
        return false;

    const QString listPath = mimeAppsListPath();
    QByteArray list;
    QFile existing(listPath);
    if (existing.exists()) {
        // Never replace a list we could not read: that would drop the user's
        // other associations.
        if (!existing.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("could not read %1: %2")
                             .arg(QDir::toNativeSeparators(listPath), existing.errorString());
            return false;
        }
        list = existing.readAll();
        existing.close();
    }
    const QByteArray updatedList = withDefaultHandler(list);
    if (updatedList != list
        && (!makeFolder(QFileInfo(listPath).path(), error) || !writeAtomically(listPath, updatedList, error)))
        return false;

    // Some launchers read the cache rather than the entries; keeping it
    // current is a courtesy, so the tool may be missing and is not awaited.
    // The cache holds the entries alone, so only a new entry needs it.
    if (entryChanged) {
        const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
        if (!updater.isEmpty())
            QProcess::startDetached(updater, {QStringLiteral("--quiet"), applications});
    }
    return true;
}

QString XdgSchemeRegistration::runningExecutablePath() const
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}
