#pragma once

#include "user_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

// Page work: one kind of asynchronous work that an object (a page's state,
// a list model, an application-wide state) starts on its own behalf.
//
//     PageTask m_reload{this, QStringLiteral("Reloading the codes")};
//     m_reload.start(VrcCode::myCodes(), [this](QList<VrcCode> codes) { ... });
//
// The result reaches `done` only while the owner lives and no later start()
// of the same PageTask has begun, so a page that was closed, or a refresh
// overtaken by a newer one, never sees it. Whatever the work throws is
// never lost: it goes to the debug log, and, while the run is current, to
// `failed` when the page words it itself, or else to the error surface.
//
// The work must not touch the owner: it is a model operation or a
// coroutine over values. Only `done` and `failed` touch the owner.
class PageTask {
public:
    using Failed = std::function<void(const UserError &)>;
    using RunningChanged = std::function<void(bool)>;

    // Whether a run that holds it still counts.
    class Ticket {
    public:
        bool current() const { return m_owner && m_latest && *m_latest == m_generation; }
        // The owner while the run is current; null otherwise.
        template<typename Owner> Owner *owner() const { return current() ? qobject_cast<Owner *>(m_owner) : nullptr; }

    private:
        friend class PageTask;
        QPointer<QObject> m_owner;
        std::shared_ptr<const quint64> m_latest;
        quint64 m_generation = 0;
    };

    // `context` names the work in the debug log ("Reloading the codes").
    // `runningChanged` follows running(), for a busy flag or a list's
    // loading property.
    PageTask(QObject *owner, QString context, RunningChanged runningChanged = {});

    PageTask(const PageTask &) = delete;
    PageTask &operator=(const PageTask &) = delete;

    // A current run is under way.
    bool running() const { return m_state->running; }

    // A fresh ticket: every run started before it no longer counts. For work
    // that shows progress between its awaits, it checks current() after
    // each one.
    Ticket next();
    // Every run started so far no longer counts.
    void drop();

    // `done` takes the work's result (nothing for a QCoro::Task<>).
    template<typename T, typename Done> void start(QCoro::Task<T> work, Done done, Failed failed = {})
    {
        Ticket ticket = begin();
        guarded<T>(std::move(ticket), std::move(work), std::move(done), std::move(failed), state());
    }

    // For work that shows progress between its awaits: `make` is given the
    // run's ticket and gives the work.
    template<typename Make, typename Done> void startTracked(Make make, Done done, Failed failed = {})
    {
        Ticket ticket = begin();
        launch(ticket, make(ticket), std::move(done), std::move(failed));
    }

private:
    struct State {
        QString context;
        RunningChanged runningChanged;
        bool running = false;
    };

    Ticket begin();
    template<typename T, typename Done> void launch(const Ticket &ticket, QCoro::Task<T> work, Done done, Failed failed)
    {
        guarded<T>(ticket, std::move(work), std::move(done), std::move(failed), state());
    }
    std::shared_ptr<State> state() const { return m_state; }
    // Ends a run: settles running() when the run was current.
    static void finish(const Ticket &ticket, const std::shared_ptr<State> &state);
    static void fail(
        const Ticket &ticket, const std::shared_ptr<State> &state, std::exception_ptr error, const Failed &failed);

    template<typename T, typename Done>
    static QCoro::Task<> guarded(
        Ticket ticket, QCoro::Task<T> work, Done done, Failed failed, std::shared_ptr<State> state)
    {
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(work);
                if (ticket.current())
                    done();
            } else {
                T value = co_await std::move(work);
                if (ticket.current())
                    done(std::move(value));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            fail(ticket, state, error, failed);
        finish(ticket, state);
    }

    QPointer<QObject> m_owner;
    std::shared_ptr<quint64> m_latest = std::make_shared<quint64>(0);
    std::shared_ptr<State> m_state;
};
