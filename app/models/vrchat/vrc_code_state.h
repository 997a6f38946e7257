#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The application-wide list of the user's redeemed codes.
class VrcCodeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static VrcCodeState *instance();
    static VrcCodeState *create(QQmlEngine *, QJSEngine *);

signals:
    void changed();

private:
    explicit VrcCodeState(QObject *parent = nullptr);
};
