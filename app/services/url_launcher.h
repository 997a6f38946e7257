#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// Opens web addresses, and nothing else, in the user's default browser.
class UrlLauncher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UrlLauncher(QObject *parent = nullptr);

    // Only http and https addresses with a host.
    static bool isWebAddress(const QUrl &url);

    // True when the browser took the address. Anything but a web address is
    // refused with a line in the debug log.
    Q_INVOKABLE bool open(const QUrl &url) const;

    // As open(), and a failure prints "Error: " and the reason to the debug log.
    Q_INVOKABLE bool openOrReport(const QUrl &url) const;
};
