#include "without_secret.h"

QString withoutSecret(QString detail, const QUrl &url, const QString &secret)
{
    const QString hidden = QStringLiteral("[hidden]");
    // Whole addresses go before the bare query: with the query replaced first, the full forms
    // would no longer match.
    for (const QString &form : {url.toString(QUrl::FullyEncoded), url.toString(QUrl::PrettyDecoded),
             url.toDisplayString(), url.query(QUrl::FullyEncoded), url.query(QUrl::FullyDecoded)}) {
        if (!form.isEmpty())
            detail.replace(form, hidden);
    }
    if (!secret.isEmpty()) {
        detail.replace(secret, hidden);
        detail.replace(QString::fromLatin1(QUrl::toPercentEncoding(secret)), hidden);
    }
    return detail;
}
