#include "image_cache_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQmlEngine>
#include <QStandardPaths>

QNetworkAccessManager *ImageCacheFactory::create(QObject *parent)
{
    // Called on the engine's loader threads as well; everything here is
    // local to the new manager.
    auto *manager = new QNetworkAccessManager(parent);
    auto *cache = new QNetworkDiskCache(manager);
    cache->setCacheDirectory(cacheDirectory());
    manager->setCache(cache);
    return manager;
}

QString ImageCacheFactory::cacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/thumbnails");
}

void ImageCacheFactory::install(QQmlEngine &engine)
{
    static ImageCacheFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}
