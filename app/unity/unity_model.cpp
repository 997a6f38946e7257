#include "unity_model.h"

#include "debug_log.h"
#include "process_runner.h"
#include "qml_singleton.h"
#include "user_error.h"

#include <QCoreApplication>

namespace {

struct State {
    bool connected = false;
    bool open = false;
    std::optional<qint64> selectedAvatarId;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

UnityModel::UnityModel(QObject *parent)
    : QObject(parent)
    , m_closing(this, QStringLiteral("Closing Unity"))
{
}

UnityModel *UnityModel::instance()
{
    // Parented to whatever application object runs, as the other
    // application-wide objects are.
    static UnityModel *model = new UnityModel(QCoreApplication::instance());
    return model;
}

UnityModel *UnityModel::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

bool UnityModel::isConnected()
{
    return state().connected;
}

bool UnityModel::isOpen()
{
    return state().open;
}

std::optional<qint64> UnityModel::selectedAvatarId()
{
    return state().selectedAvatarId;
}

void UnityModel::setSelectedAvatarId(std::optional<qint64> id)
{
    state().selectedAvatarId = id;
}

void UnityModel::setConnected()
{
    state().connected = true;
    emit changed();
}

void UnityModel::setOpen()
{
    state().connected = false;
    state().open = true;
    emit changed();
}

QCoro::Task<> UnityModel::forceClose()
{
    state().connected = false;
    state().open = false;
    // Only the editors this application started, with their helpers: an
    // editor the creator opened another way keeps its unsaved work.
    auto ending = ProcessRunner::instance().endStarted();
    try {
        co_await std::move(ending);
    } catch (const UserError &error) {
        // The flags are cleared either way; the page must still redraw.
        debugLog(error.logText());
    }
    emit changed();
}

void UnityModel::requestForceClose()
{
    m_closing.start(forceClose(), [] {});
}

void UnityModel::resetForTest()
{
    state() = State();
}
