#include "thumbnail_address.h"

#include "address.h"
#include "app_config.h"

#include <QDateTime>

ThumbnailAddress::ThumbnailAddress(QObject *parent)
    : QObject(parent)
{
}

QUrl ThumbnailAddress::forAvatar(qint64 avatarId, std::optional<qint64> timestampMs)
{
    Address address(AppConfig::current().thumbnailCdnUrl);
    address.path(u"/vovaredu/avatar/").segment(avatarId).path(u"/thumbnail.png");
    // Tests whether a timestamp was given, not its value, so 0 still adds the query.
    if (timestampMs)
        address.query(u"timestamp", *timestampMs);
    return address.url();
}

QUrl ThumbnailAddress::avatar(qint64 avatarId, bool fresh) const
{
    return fresh ? forAvatar(avatarId, QDateTime::currentMSecsSinceEpoch()) : forAvatar(avatarId);
}
