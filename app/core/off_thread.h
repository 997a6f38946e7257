#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` on Qt's thread pool, so that the window keeps drawing, and
// resumes the awaiting coroutine on its own thread with the result. Whatever
// `work` throws is thrown there, as if the work had run in place.
//
// For work over values alone (reading a large answer into records): it must
// not touch objects that live on the caller's thread.
template<typename Work> QCoro::Task<std::invoke_result_t<Work>> offThread(Work work)
{
    using Result = std::invoke_result_t<Work>;
    static_assert(!std::is_void_v<Result>, "off-thread work gives a result");
    struct Outcome {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    // Started as a statement of its own: GCC 12 destroys temporaries of an
    // awaited expression twice, and the work holds values by copy.
    QFuture<Outcome> running = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome done;
        try {
            done.value.emplace(work());
        } catch (...) {
            done.error = std::current_exception();
        }
        return done;
    });
    Outcome outcome = co_await running;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}
