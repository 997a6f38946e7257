#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The single creator account of the process.
class User : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)

public:
    static User *instance();
    static User *create(QQmlEngine *, QJSEngine *);

    bool signedIn() const { return m_signedIn; }

signals:
    void changed();

private:
    explicit User(QObject *parent = nullptr);
    bool m_signedIn = false;
};
