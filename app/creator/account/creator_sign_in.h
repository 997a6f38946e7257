#pragma once

#include "login_handler.h"

#include <QtQml/qqmlregistration.h>

// The creator sign-in behind the form of the creator profile page.
class CreatorSignIn : public LoginHandler {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The creator profile page provides it.")

public:
    using LoginHandler::LoginHandler;

    static QString incorrect() { return tr("Incorrect Username and/or Password"); }
    static QString failed() { return tr("Something went wrong"); }

    QCoro::Task<> login(QString username, QString password) override;

signals:
    // The service took the credentials; emitted only while this handler lives.
    void signedIn();
};
