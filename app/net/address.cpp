#include "address.h"

#include "net_errors.h"

Address::Address(const QUrl &base)
    : m_text(base.toEncoded())
{
}

Address &Address::path(QStringView fixed)
{
    m_text += fixed.toUtf8();
    return *this;
}

Address &Address::segment(const QString &value)
{
    // Encoding keeps "/" inside the segment, but an empty segment, "." and
    // ".." would still move the path once it is normalised on the way out.
    if (value.isEmpty() || value == u"." || value == u"..")
        throw PathSegmentError(QStringLiteral("Refused a path segment that is empty or a dot segment."));
    m_text += QUrl::toPercentEncoding(value);
    return *this;
}

Address &Address::segment(qint64 value)
{
    m_text += QByteArray::number(value);
    return *this;
}

Address &Address::query(QStringView key, const QString &value)
{
    m_text += m_hasQuery ? '&' : '?';
    m_hasQuery = true;
    m_text += key.toUtf8() + '=' + QUrl::toPercentEncoding(value);
    return *this;
}

Address &Address::query(QStringView key, qint64 value)
{
    return query(key, QString::number(value));
}

Address &Address::flag(QStringView word)
{
    m_text += m_hasQuery ? '&' : '?';
    m_hasQuery = true;
    m_text += word.toUtf8();
    return *this;
}

QUrl Address::url() const
{
    const QUrl url = QUrl::fromEncoded(m_text, QUrl::StrictMode);
    // Qt normalises the path on its way out, and Qt 6.4 also drops a segment
    // of a dot and one character when another segment follows ("/a/.z/b" is
    // sent as "/a//b"). A request that would not go where it was composed to
    // is refused.
    constexpr QUrl::FormattingOptions path
        = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded;
    if (url.isValid() && url.toEncoded(path | QUrl::NormalizePathSegments) != url.toEncoded(path))
        throw PathSegmentError(QStringLiteral("Refused a path that would not be sent as composed."));
    return url;
}
