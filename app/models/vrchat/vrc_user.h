#pragma once

#include "net/header_set.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The single VRChat session of the process.
class VrcUser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)

public:
    static inline const QString cookieKey = QStringLiteral("vrc-cookie");

    static VrcUser *instance();
    static VrcUser *create(QQmlEngine *, QJSEngine *);

    bool signedIn() const { return m_signedIn; }
    bool loaded() const { return m_loaded; }
    QString displayName() const { return m_displayName; }

    // A copy of the header set, in insertion order; every VRChat request
    // starts from one.
    HeaderSet headers() const { return m_requestHeaders; }

    // Puts a stored cookie into the header set; true when one was found.
    QCoro::Task<bool> load();
    // The start-up restore has finished, whatever its outcome.
    void setLoaded();

signals:
    void changed();

private:
    explicit VrcUser(QObject *parent = nullptr);

    bool m_signedIn = false;
    bool m_loaded = false;
    QString m_displayName;
    HeaderSet m_requestHeaders;
};
