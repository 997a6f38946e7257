#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the username and password form calls to sign in. Each sign-in page
// gives the form its own: the VRChat session or the creator account.
class LoginHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A sign-in page provides its own handler.")

public:
    using QObject::QObject;

    // Signs in. A refusal ends the task with a UserError whose text the
    // form shows under both fields; a request that cannot be made, or an
    // answer that cannot be read, ends it with a NetError.
    virtual QCoro::Task<> login(QString username, QString password) = 0;

    // What the form says when the server could not be reached at all.
    virtual QString unreachableMessage() const
    {
        return tr("Could not reach the server. Check your connection and try again.");
    }
};
