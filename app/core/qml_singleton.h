#pragma once

#include <QQmlEngine>

// Hands a process-wide object to QML without giving QML its ownership.
template<typename T> T *exposeToQml(T *object)
{
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}
