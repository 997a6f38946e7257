#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// Opens web addresses in the user's default browser.
class UrlLauncher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UrlLauncher(QObject *parent = nullptr);

    // True when the browser (or the registered handler) took the address.
    Q_INVOKABLE bool open(const QUrl &url) const;

    // As open(), and a failure prints "Error: " and the reason to the debug log.
    Q_INVOKABLE bool openOrReport(const QUrl &url) const;
};
