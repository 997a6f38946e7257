#include "creator_sign_in.h"

#include "user.h"
#include "user_error.h"

#include <QPointer>

QCoro::Task<> CreatorSignIn::login(QString username, QString password)
{
    // The handler may be destroyed during the wait; the pointer then reads null.
    QPointer<CreatorSignIn> self(this);
    const int status = co_await User::instance()->login(username, password);
    if (status == 401)
        throw UserError(incorrect());
    if (status != 200)
        throw UserError(failed(), QStringLiteral("The service refused the sign-in with status %1.").arg(status));
    if (self)
        emit self->signedIn();
}
