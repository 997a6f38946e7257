/*
 * Provides one process-wide object, owned by the application, which C++ and QML both reach.
 */
#include "user.h"

#include <QGuiApplication>
#include "qml_singleton.h"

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
