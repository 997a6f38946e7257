#include "unity/unity_model.h"

#include "core/debug_log.h"
#include "core/qml_singleton.h"
#include "core/user_error.h"
#include "unity/process_runner.h"

#include <QCoreApplication>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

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

QString UnityModel::killProgram()
{
#ifdef Q_OS_WIN
    return QStringLiteral("taskkill");
#else
    return QStringLiteral("pkill");
#endif
}

QStringList UnityModel::killArguments()
{
#ifdef Q_OS_WIN
    // By force, with child processes, every process of that image name.
    return {QStringLiteral("/f"), QStringLiteral("/t"), QStringLiteral("/im"), QStringLiteral("Unity.exe")};
#else
    // The same job: by force, by exact name, and only this user's processes,
    // so a shared machine's other users keep their editors.
    return {QStringLiteral("-KILL"), QStringLiteral("-x"), QStringLiteral("-u"), QString::number(::getuid()),
        QStringLiteral("Unity")};
#endif
}

QCoro::Task<> UnityModel::forceClose()
{
    state().connected = false;
    state().open = false;
    // Nothing to work from yet; the program's own folder is as good as any.
    auto ending = ProcessRunner::instance().run(killProgram(), killArguments(), QCoreApplication::applicationDirPath());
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
