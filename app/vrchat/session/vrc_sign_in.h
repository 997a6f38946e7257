#pragma once

#include "login_handler.h"

#include <QtQml/qqmlregistration.h>

// The VRChat sign-in behind the form of the VRChat sign-in page. It lives
// as long as that page: a second factor is asked for only while it exists.
class VrcSignIn : public LoginHandler {
    Q_OBJECT
    QML_ELEMENT

public:
    using LoginHandler::LoginHandler;

    QCoro::Task<> login(QString username, QString password) override;
    QString unreachableMessage() const override;

signals:
    // VRChat asks for a second factor of this kind, as VRChat spelled it.
    void verificationRequested(const QString &kind);
};
