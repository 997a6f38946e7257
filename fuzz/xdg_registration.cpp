// The desktop entry and the mimeapps.list rewrite of the scheme
// registration on Linux desktops.
//
// The input is both a user's mimeapps.list as found and an executable path
// (as UTF-8). Every line of the list that is not our default-handler entry
// must survive in order, and the rewrite must settle after one pass; the
// entry's Exec value must give back the path when a launcher reads it.

#include "fuzz_check.h"
#include "xdg_scheme_registration.h"

#include <QList>
#include <QStringList>

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

const QByteArray mimeType = QByteArrayLiteral("x-scheme-handler/vovaredu");
const QByteArray defaultGroup = QByteArrayLiteral("[Default Applications]");

struct Lines {
    QList<QByteArray> others; // every line but our entries, in order
    QList<QByteArray> ours; // our entries in a default-applications group
};

// Reads a list the way a desktop does: groups by their header lines, keys
// before the first "=", white space around both ignored.
Lines linesOf(const QByteArray &list)
{
    QList<QByteArray> all = list.split('\n');
    if (!all.isEmpty() && all.constLast().isEmpty())
        all.removeLast();
    Lines lines;
    bool inDefaults = false;
    for (const QByteArray &line : all) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            inDefaults = trimmed == defaultGroup;
        const qsizetype equals = trimmed.indexOf('=');
        const bool ours = inDefaults && !trimmed.startsWith('[') && !trimmed.startsWith('#') && equals > 0
            && trimmed.left(equals).trimmed() == mimeType;
        (ours ? lines.ours : lines.others).append(line);
    }
    return lines;
}

void checkMimeAppsList(const QByteArray &list)
{
    const QByteArray once = XdgSchemeRegistration::withDefaultHandler(list);
    fuzzCheck(once.endsWith('\n'), "the rewritten list does not end with a line break");
    fuzzCheck(XdgSchemeRegistration::withDefaultHandler(once) == once, "rewriting the list twice changed it again");

    const Lines before = linesOf(list);
    const Lines after = linesOf(once);
    const QByteArray entry = mimeType + '=' + XdgSchemeRegistration::desktopFileName().toUtf8();
    fuzzCheck(!after.ours.isEmpty(), "the rewritten list has no entry of ours");
    for (const QByteArray &line : after.ours)
        fuzzCheck(line == entry, "an entry of ours does not name our desktop file");
    // Every occurrence is replaced (a reader takes the last one); a list with
    // at most one ends with exactly one.
    fuzzCheck(after.ours.size() == std::max<qsizetype>(1, before.ours.size()),
        "the rewrite added or dropped entries of ours");

    // Other lines stay, in order; a list without the group gets it at its end,
    // after a blank line when its last line is not blank.
    bool kept = after.others == before.others;
    if (!kept && before.ours.isEmpty()) {
        QList<QByteArray> appended = before.others;
        appended.append(defaultGroup);
        kept = after.others == appended;
        if (!kept) {
            appended.insert(appended.size() - 1, QByteArray());
            kept = after.others == appended;
        }
    }
    fuzzCheck(kept, "the rewrite changed, moved or dropped a line that is not ours");
}

// The Exec value as a launcher reads it: the desktop-entry string escapes
// first, then the arguments split at unquoted spaces, with backslash escapes
// inside double quotes, and "%%" for a literal percent sign.
std::optional<QStringList> execArguments(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\') {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value[i].unicode()) {
        case 's':
            unescaped += u' ';
            break;
        case 'n':
            unescaped += u'\n';
            break;
        case 't':
            unescaped += u'\t';
            break;
        case 'r':
            unescaped += u'\r';
            break;
        case '\\':
            unescaped += u'\\';
            break;
        default:
            return std::nullopt;
        }
    }

    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (++i == unescaped.size())
                    return std::nullopt;
                const QChar next = unescaped[i];
                if (next != u'"' && next != u'`' && next != u'$' && next != u'\\')
                    return std::nullopt;
                current += next;
            } else if (c == u'%') {
                if (++i == unescaped.size() || unescaped[i] != u'%')
                    return std::nullopt; // no field codes inside quotes
                current += u'%';
            } else {
                current += c;
            }
        } else if (c == u' ') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

void checkDesktopEntry(const QString &executable)
{
    const QString exec = XdgSchemeRegistration::execValue(executable);
    fuzzCheck(!exec.contains(u'\n') && !exec.contains(u'\r'), "the Exec value breaks its line");
    const auto arguments = execArguments(exec);
    fuzzCheck(arguments.has_value(), "the Exec value cannot be read");
    fuzzCheck(*arguments == QStringList({executable, QStringLiteral("%u")}),
        "the Exec value does not give back the path and the link");

    const QList<QByteArray> lines = XdgSchemeRegistration::desktopEntry(executable).split('\n');
    const QList<QByteArray> expected{"[Desktop Entry]", "Type=Application", "Name=Vesk Vovaredu",
        "Icon=example.vovaredu.VeskVovaredu", "NoDisplay=true", "Terminal=false", "MimeType=" + mimeType + ';',
        "Exec=" + exec.toUtf8(), ""};
    fuzzCheck(lines == expected, "the desktop entry has other lines than its own");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    checkMimeAppsList(input);
    // A path holds no NUL.
    const QString executable = QString::fromUtf8(input);
    if (!executable.contains(QChar(0)))
        checkDesktopEntry(executable);
    return 0;
}
