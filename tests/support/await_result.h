#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end in test code and gives its result, or rethrows what
// it threw. QCoro::waitFor alone never returns when the task throws.
template<typename T> T awaitResult(QCoro::Task<T> task)
{
    struct Settled {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto settle = [](QCoro::Task<T> inner) -> QCoro::Task<Settled> {
        Settled settled;
        try {
            settled.value.emplace(co_await std::move(inner));
        } catch (...) {
            settled.error = std::current_exception();
        }
        co_return settled;
    };
    Settled settled = QCoro::waitFor(settle(std::move(task)));
    if (settled.error)
        std::rethrow_exception(settled.error);
    return std::move(*settled.value);
}

inline void awaitResult(QCoro::Task<> task)
{
    struct Settled {
        std::exception_ptr error;
    };
    auto settle = [](QCoro::Task<> inner) -> QCoro::Task<Settled> {
        Settled settled;
        try {
            co_await std::move(inner);
        } catch (...) {
            settled.error = std::current_exception();
        }
        co_return settled;
    };
    if (const Settled settled = QCoro::waitFor(settle(std::move(task))); settled.error)
        std::rethrow_exception(settled.error);
}
