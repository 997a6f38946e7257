#pragma once

#include "scheme_registration.h"

#include <QByteArray>
#include <QString>

// The scheme on Linux desktops: a hidden desktop entry that handles
// x-scheme-handler/vovaredu, made the user's default in mimeapps.list.
class XdgSchemeRegistration final : public SchemeRegistration {
public:
    bool registerScheme(const QString &executablePath, QString *error) override;
    QString runningExecutablePath() const override;

    static QString desktopFileName();
    // $XDG_DATA_HOME/applications/<desktop file>.
    static QString desktopFilePath();
    // $XDG_CONFIG_HOME/mimeapps.list.
    static QString mimeAppsListPath();

    // The complete desktop entry that starts executablePath with the link.
    static QByteArray desktopEntry(const QString &executablePath);
    // The Exec value as stored in the file: the quoted path, then %u.
    static QString execValue(const QString &executablePath);
    // mimeAppsList with our default-handler entry set and everything else
    // left as it was.
    static QByteArray withDefaultHandler(const QByteArray &mimeAppsList);
};
