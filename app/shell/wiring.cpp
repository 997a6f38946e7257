#include "wiring.h"

#include "global_theme.h"
#include "settings.h"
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

void connectSettingsToTheme()
{
    static const bool connected = [] {
        GlobalTheme::setDarkSource([] { return Settings::brightness() == Settings::Brightness::Dark; });
        return true;
    }();
    Q_UNUSED(connected);
}
