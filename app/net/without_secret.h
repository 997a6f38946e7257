#pragma once

#include <QString>
#include <QUrl>

// Some addresses carry a secret (a session token in the query, an API key in
// the path), and Qt's wording of a transport failure may quote the address.
// The detail goes to the debug log: every form of the address and of the
// secret is blotted out of it first.
QString withoutSecret(QString detail, const QUrl &url, const QString &secret);
