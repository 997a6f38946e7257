#include "session_restore.h"

#include "error_surface.h"
#include "user.h"
#include "vrc_code.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <exception>

namespace {

// A failed step reaches the error surface and the restore goes on: the
// pages wait for "loaded", which must come whatever happened before it.
template<typename Step> auto guarded(const char *what, Step &&step) -> QCoro::Task<bool>
{
    std::exception_ptr error;
    try {
        co_return co_await step();
    } catch (...) {
        error = std::current_exception();
    }
    ErrorSurface::instance()->report(
        UserError::from(error), QStringLiteral("Restoring the %1").arg(QLatin1String(what)));
    co_return false;
}

} // namespace

SessionRestore SessionRestore::standard()
{
    SessionRestore steps;
    // A stored token the service no longer takes leaves the creator signed
    // out, with the token kept in memory and in the store.
    steps.creatorLoad = [] { return User::instance()->load(); };
    steps.creatorGet = [] { return User::instance()->get(); };
    steps.vrcLoad = [] { return VrcUser::instance()->load(); };
    // The outcome of this sign-in is not shown anywhere.
    steps.vrcLogin = []() -> QCoro::Task<> { co_await VrcUser::instance()->login(); };
    steps.fetchCodes = []() -> QCoro::Task<> { VrcCodeState::instance()->setCodes(co_await VrcCode::myCodes()); };
    steps.setLoaded = [] { VrcUser::instance()->setLoaded(); };
    return steps;
}

void SessionRestore::start() const
{
    restoreCreator();
    restoreVrchat();
}

QCoro::Task<> SessionRestore::restoreCreator() const
{
    // Copies: the coroutine may outlive this object.
    const auto load = creatorLoad;
    const auto get = creatorGet;
    if (!load)
        co_return;
    const bool found = co_await guarded("creator account", load);
    if (found && get)
        co_await guarded("creator account", get);
}

QCoro::Task<> SessionRestore::restoreVrchat() const
{
    const SessionRestore steps = *this;
    bool found = false;
    if (steps.vrcLoad)
        found = co_await guarded("VRChat session", steps.vrcLoad);
    if (found) {
        if (steps.vrcLogin)
            co_await guarded("VRChat session", [&]() -> QCoro::Task<bool> {
                co_await steps.vrcLogin();
                co_return true;
            });
        // The codes are fetched whatever the sign-in gave.
        if (steps.fetchCodes)
            co_await guarded("redeemed codes", [&]() -> QCoro::Task<bool> {
                co_await steps.fetchCodes();
                co_return true;
            });
    }
    if (steps.setLoaded)
        steps.setLoaded();
}
