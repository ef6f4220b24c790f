#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace qev {

// Runs a task to its end in a nested event loop, like QCoro::waitFor, but hands an exception
// of the task to the caller. (QCoro::waitFor never returns when the awaited task throws.)
template <typename T> T waitFor(QCoro::Task<T> task)
{
    using Outcome = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;
    std::exception_ptr error;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr *failure) -> QCoro::Task<Outcome> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                co_return true;
            } else {
                co_return co_await std::move(inner);
            }
        } catch (...) {
            *failure = std::current_exception();
        }
        co_return Outcome{};
    };
    [[maybe_unused]] Outcome outcome = QCoro::waitFor(guarded(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome);
}

} // namespace qev
