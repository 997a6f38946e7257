#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

class QQmlEngine;

// Gives the QML engine's network managers the rules of every request (no
// redirect followed, the inactivity time-out, the bound on an answer) and a
// disk cache, so that avatar thumbnails survive a restart and are not
// fetched again for every card. The request helpers keep their own manager
// without a cache.
class ImageCacheFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override;

    // The user's cache folder for thumbnails.
    static QString cacheDirectory();

    // Installs the process's factory on an engine (the factory outlives it).
    static void install(QQmlEngine &engine);

    // Removes every cached thumbnail, for when one changed on the server.
    static void clear();
};
