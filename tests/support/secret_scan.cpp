/*
 * Finds secrets by plain substring search. forms() lists the encodings, inBytes() tries them in
 * that order on one buffer, and inFolder() does so for each file it can open. The order matters,
 * because the first form that matches names the finding.
 */
#include "secret_scan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrl>

namespace SecretScan {

QList<QPair<QString, QByteArray>> forms(const QByteArray &secret)
{
    const QString text = QString::fromUtf8(secret);
    QByteArray utf16;
    for (const QChar c : text) {
        // Low byte first and without a byte order mark: "A" becomes 41 00.
        utf16.append(char(c.unicode() & 0xff));
        utf16.append(char(c.unicode() >> 8));
    }
    // Base64 is made without its "=" padding so that one search matches padded and unpadded text.
    QList<QPair<QString, QByteArray>> out{
        {QStringLiteral("as is"), secret},
        {QStringLiteral("percent-encoded"), QUrl::toPercentEncoding(text)},
        {QStringLiteral("Base64"), secret.toBase64(QByteArray::OmitTrailingEquals)},
        {QStringLiteral("Base64 for addresses"),
            secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)},
        {QStringLiteral("UTF-16"), utf16},
    };
    // A form equal to an earlier one is searched once.
    for (qsizetype i = out.size() - 1; i > 0; --i)
        for (qsizetype j = 0; j < i; ++j)
            if (out[i].second == out[j].second) {
                // Going from the back keeps the indexes still to be visited valid. For "abc123"
                // only the plain, Base64 and UTF-16 forms remain.
                out.removeAt(i);
                break;
            }
    return out;
}

QList<Finding> inBytes(const QByteArray &bytes, const QList<Secret> &secrets, const QString &where)
{
    QList<Finding> found;
    for (const Secret &secret : secrets) {
        for (const auto &[form, encoded] : forms(secret.value)) {
            // Any bytes contain an empty array, so an empty secret would otherwise be found
            // everywhere.
            if (!encoded.isEmpty() && bytes.contains(encoded)) {
                found.append({where, secret.label, form});
                break;
            }
        }
    }
    return found;
}

QList<Finding> inFolder(const QString &folder, const QList<Secret> &secrets, QStringList *scanned)
{
    QList<Finding> found;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        QFile file(path);
        // Sockets and pipes are not files with contents; they are skipped.
        if (!it.fileInfo().isFile())
            continue;
        // A file that cannot be read could hold anything.
        if (!file.open(QIODevice::ReadOnly)) {
            // Reported as a finding, with the error in the label and no form, so a test expecting
            // none fails.
            found.append({relative, QStringLiteral("unreadable: ") + file.errorString(), QString()});
            continue;
        }
        if (scanned)
            scanned->append(relative);
        found += inBytes(file.readAll(), secrets, relative);
    }
    return found;
}

QString describe(const QList<Finding> &findings)
{
    QStringList lines;
    for (const Finding &finding : findings)
        lines << QStringLiteral("%1: %2 (%3)").arg(finding.where, finding.label, finding.form);
    return lines.join(u'\n');
}

} // namespace SecretScan
