#pragma once

#include "build_config.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <optional>

// The three base addresses and the web pages the application opens. The
// addresses come from the build and may be overridden at run time for
// development against the local stand-in servers.
struct AppConfig {
    QUrl serviceApiUrl;
    QUrl vrchatApiUrl;
    QUrl thumbnailCdnUrl;

    // Builds the configuration from the build settings and, when overrides
    // are taken (development builds), the variables VESK_SERVICE_API_URL,
    // VESK_VRCHAT_API_URL and VESK_THUMBNAIL_CDN_URL. On a refused value,
    // returns nothing and sets error to a sentence that names the variable
    // and the reason. Variables set but not taken are named in `ignored`.
    static std::optional<AppConfig> load(const QProcessEnvironment &env, QString *error,
        bool takeOverrides = BuildConfig::urlOverrides, QStringList *ignored = nullptr);

    // Checks one base address: https anywhere, plain http only on loopback.
    // Returns the address without a trailing "/", or sets error.
    static std::optional<QUrl> checkBaseUrl(const QString &text, QString *error);

    // The configuration of this run (set once at start).
    static const AppConfig &current();
    static void setCurrent(const AppConfig &config);
};
