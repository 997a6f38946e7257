#include "page_task.h"

#include "debug_log.h"
#include "error_surface.h"

PageTask::PageTask(QObject *owner, QString context, RunningChanged runningChanged)
    : m_owner(owner)
    , m_state(std::make_shared<State>(State{std::move(context), std::move(runningChanged)}))
{
}

PageTask::Ticket PageTask::next()
{
    Ticket ticket;
    ticket.m_owner = m_owner;
    ticket.m_latest = m_latest;
    ticket.m_generation = ++*m_latest;
    return ticket;
}

void PageTask::drop()
{
    // Stale runs skip the settling in finish(), so running() has to be ended here.
    ++*m_latest;
    if (m_state->running) {
        m_state->running = false;
        if (m_state->runningChanged)
            m_state->runningChanged(false);
    }
}

PageTask::Ticket PageTask::begin()
{
    Ticket ticket = next();
    // Before the work starts: work that ends without suspending settles
    // running() inside start().
    if (!m_state->running) {
        // A start that overtakes a running one sends no second signal; the flag simply stays true.
        m_state->running = true;
        if (m_state->runningChanged)
            m_state->runningChanged(true);
    }
    return ticket;
}

void PageTask::finish(const Ticket &ticket, const std::shared_ptr<State> &state)
{
    // A stale run leaves running() to the run that replaced it.
    if (!ticket.current() || !state->running)
        return;
    state->running = false;
    if (state->runningChanged)
        state->runningChanged(false);
}

void PageTask::fail(
    const Ticket &ticket, const std::shared_ptr<State> &state, std::exception_ptr error, const Failed &failed)
{
    const UserError reported = UserError::from(error);
    if (!ticket.current()) {
        debugLog(QStringLiteral("%1 failed after its page moved on: %2").arg(state->context, reported.logText()));
        return;
    }
    // A given handler replaces the error surface. It is called while running() is still true,
    // since finish() comes after.
    if (failed) {
        debugLog(QStringLiteral("%1 failed: %2").arg(state->context, reported.logText()));
        failed(reported);
        return;
    }
    ErrorSurface::instance()->report(reported, state->context);
}
