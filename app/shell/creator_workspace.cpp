#include "creator_workspace.h"

#include "unity_controller.h"
#include "user.h"

#include <QObject>

void connectCreatorToUnity()
{
    static const bool connected = [] {
        User *user = User::instance();
        UnityController::setAccount({
            [user]() -> std::optional<QString> {
                if (user->signedOut())
                    return std::nullopt;
                return user->apiKey();
            },
            [user]() -> std::optional<HeaderSet> {
                if (!user->signedIn())
                    return std::nullopt;
                return user->sessionHeaders();
            },
        });
        QObject::connect(user, &User::handOffServerWanted, user, [] { UnityController::startServer(); });
        return true;
    }();
    Q_UNUSED(connected);
}
