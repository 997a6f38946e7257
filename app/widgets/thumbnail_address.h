#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <optional>

// Addresses of avatar thumbnails on the CDN.
class ThumbnailAddress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ThumbnailAddress(QObject *parent = nullptr);

    // CDN base + "/vovaredu/avatar/<id>/thumbnail.png", with
    // "?timestamp=<ms>" when a timestamp is given.
    static QUrl forAvatar(qint64 avatarId, std::optional<qint64> timestampMs = std::nullopt);

    // A fresh address carries the current time, so it matches no cached copy.
    Q_INVOKABLE QUrl avatar(qint64 avatarId, bool fresh) const;
};
