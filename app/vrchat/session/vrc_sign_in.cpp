#include "vrc_sign_in.h"

#include "user_error.h"
#include "vrc_user.h"

#include <QPointer>

QCoro::Task<> VrcSignIn::login(QString username, QString password)
{
    QPointer<VrcSignIn> self(this);
    const VrcUser::LoginResult result = co_await VrcUser::instance()->login(username, password);
    if (result.error)
        throw UserError(*result.error);
    // The verification is not waited for: the form goes idle while it is open.
    if (self && result.factorKind && !result.factorKind->isEmpty())
        emit self->verificationRequested(*result.factorKind);
}

QString VrcSignIn::unreachableMessage() const
{
    return tr("Could not reach VRChat. Check your connection and try again.");
}
