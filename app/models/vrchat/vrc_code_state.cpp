#include "vrc_code_state.h"

#include <QGuiApplication>
#include "qml_singleton.h"

VrcCodeState::VrcCodeState(QObject *parent)
    : QObject(parent)
{
}

VrcCodeState *VrcCodeState::instance()
{
    static VrcCodeState *state = new VrcCodeState(qApp);
    return state;
}

VrcCodeState *VrcCodeState::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}
