#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Composes a request address: a base, fixed path text, and values from
// outside, each percent-encoded as one path segment or one query value so
// that no "/", "?", "#" or "&" in a value can change the path or add a query.
class Address {
public:
    explicit Address(const QUrl &base);

    // Fixed text of the request index, appended as it stands.
    Address &path(QStringView fixed);
    // One value as one path segment; an empty value, "." or ".." throws
    // PathSegmentError, as they would change the path.
    Address &segment(const QString &value);
    Address &segment(qint64 value);
    // "?key=value", or "&key=value" after the first; the value is encoded.
    Address &query(QStringView key, const QString &value);
    Address &query(QStringView key, qint64 value);
    // A bare query word: "?random".
    Address &flag(QStringView word);

    // Throws PathSegmentError when the path would go out as another one
    // once Qt normalises it.
    QUrl url() const;
    QByteArray encoded() const { return m_text; }

private:
    QByteArray m_text;
    bool m_hasQuery = false;
};
