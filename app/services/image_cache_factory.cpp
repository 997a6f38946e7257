#include "image_cache_factory.h"

#include "http_client.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQmlEngine>
#include <QStandardPaths>

QNetworkAccessManager *ImageCacheFactory::create(QObject *parent)
{
    // Called on the engine's loader threads as well; everything here is
    // local to the new manager.
    // Images go by the rules of every other request; only the cache is theirs.
    QNetworkAccessManager *manager = HttpClient::ruledManager(parent);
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

void ImageCacheFactory::clear()
{
    // The managers' caches share the folder and read each entry from its
    // file, so one cache over the same folder clears them all.
    QNetworkDiskCache cache;
    cache.setCacheDirectory(cacheDirectory());
    cache.clear();
}
