#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the username and password form calls to sign in. Each sign-in page
// gives the form its own: the VRChat session or the creator account.
class LoginHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A sign-in page provides its own handler.")

public:
    using QObject::QObject;

    // Signs in and gives a message for the user, or none. A request that
    // cannot be made at all ends the task with a TransportError.
    virtual QCoro::Task<std::optional<QString>> login(QString username, QString password) = 0;

    // What the form says when the server could not be reached at all.
    virtual QString unreachableMessage() const
    {
        return QStringLiteral("Could not reach the server. Check your connection and try again.");
    }
};
