#include "creator/account/user.h"

#include "core/qml_singleton.h"
#include <QGuiApplication>

User::User(QObject *parent)
    : QObject(parent)
{
}

User *User::instance()
{
    static User *user = new User(qApp);
    return user;
}

User *User::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}
