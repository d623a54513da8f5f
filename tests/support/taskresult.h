#pragma once

#include "services/apiexception.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

// What a finished call gave: a value or the failure it threw. QCoro::waitFor
// would never return from a task that throws, so tests wait on this instead.
struct Failure
{
    QString message;
    std::optional<int> status;
    bool isApiException = false;
    // What was thrown, for tests that tell exception types apart.
    std::exception_ptr exception;
};

template<typename T>
struct Outcome
{
    std::optional<T> value;
    std::optional<Failure> failure;
};

template<typename T>
QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task)
{
    try {
        // Awaited apart from the braces: GCC 12 mishandles a braced temporary
        // around co_await.
        T value = co_await task;
        Outcome<T> outcome;
        outcome.value = std::move(value);
        co_return outcome;
    } catch (const ApiException &error) {
        co_return Outcome<T>{std::nullopt, Failure{error.message(), error.statusCode(), true, std::current_exception()}};
    } catch (const std::exception &error) {
        co_return Outcome<T>{std::nullopt,
                             Failure{QString::fromUtf8(error.what()), std::nullopt, false, std::current_exception()}};
    }
}

inline QCoro::Task<std::optional<Failure>> capturedVoid(QCoro::Task<> task)
{
    try {
        co_await task;
        co_return std::nullopt;
    } catch (const ApiException &error) {
        co_return Failure{error.message(), error.statusCode(), true, std::current_exception()};
    } catch (const std::exception &error) {
        co_return Failure{QString::fromUtf8(error.what()), std::nullopt, false, std::current_exception()};
    }
}

// The failure of a task whose value does not matter here.
template<typename T>
QCoro::Task<std::optional<Failure>> capturedVoid(QCoro::Task<T> task)
{
    const Outcome<T> outcome = co_await captured(std::move(task));
    co_return outcome.failure;
}
