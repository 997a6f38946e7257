#include "demo_sign_in.h"

#include "../../sandbox/demo_data.h"
#include "await_result.h"
#include "user.h"
#include "vrc_user.h"

#include <QDebug>

namespace {
QString text(std::string_view value)
{
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}
} // namespace

bool signInDemoUser()
{
    VrcUser *user = VrcUser::instance();
    const auto result = awaitResult(user->login(text(demo::kPlainUsername), text(demo::kPlainPassword)));
    if (result.error)
        qWarning() << "demo sign-in refused:" << *result.error;
    if (result.factorKind)
        qWarning() << "demo sign-in asked for a second factor:" << *result.factorKind;
    if (!user->signedIn())
        qWarning() << "demo sign-in left the user signed out";
    return !result.error && !result.factorKind && user->signedIn();
}

bool signInDemoCreator()
{
    const int status = awaitResult(User::instance()->login(text(demo::kCreatorUsername), text(demo::kCreatorPassword)));
    if (status != 200)
        qWarning() << "demo creator sign-in answered" << status;
    return status == 200;
}
