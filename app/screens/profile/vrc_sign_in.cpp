#include "vrc_sign_in.h"

#include "models/vrchat/vrc_user.h"

#include <QPointer>

QCoro::Task<std::optional<QString>> VrcSignIn::login(QString username, QString password)
{
    QPointer<VrcSignIn> self(this);
    const VrcUser::LoginResult result = co_await VrcUser::instance()->login(username, password);
    if (result.error)
        co_return result.error;
    // The verification is not waited for: the form goes idle while it is open.
    if (self && result.factorKind && !result.factorKind->isEmpty())
        emit self->verificationRequested(*result.factorKind);
    co_return std::nullopt;
}

QString VrcSignIn::unreachableMessage() const
{
    return QStringLiteral("Could not reach VRChat. Check your connection and try again.");
}
