#pragma once

#include "models/vpnexceptions.h"
#include "services/apiexception.h"
#include "services/vpnstateerror.h"

#include "channelexception.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

// What a finished call gave: a value or the failure it threw. QCoro::waitFor
// would never return from a task that throws, so tests wait on this instead.
struct Failure
{
    QString message;
    std::optional<int> status;
    bool isApiException = false;
    // What was thrown, for tests that tell exception types apart.
    std::exception_ptr exception;

    // The thrown type by name, so tables can name the failure they expect
    // ("permission", "platform:wireguard", "missing_handler" …).
    QString kind() const { return classified().first; }
    // The failure in its own words: a platform error's message without its code.
    QString text() const { return classified().second; }

private:
    std::pair<QString, QString> classified() const
    {
        try {
            std::rethrow_exception(exception);
        } catch (const Corvane::WgPermissionDeniedException &e) {
            return {QStringLiteral("permission"), e.toString()};
        } catch (const Corvane::WgApprovalNeededException &e) {
            return {QStringLiteral("approval"), e.toString()};
        } catch (const Corvane::WgAppLocationException &e) {
            return {QStringLiteral("app_location"), e.toString()};
        } catch (const Corvane::NotImplementedException &e) {
            return {QStringLiteral("not_implemented"), e.message()};
        } catch (const Corvane::PlatformException &e) {
            return {QStringLiteral("platform:") + e.code(), e.message()};
        } catch (const Corvane::MissingHandlerException &e) {
            return {QStringLiteral("missing_handler"), QString::fromUtf8(e.what())};
        } catch (const Corvane::VpnStateError &e) {
            return {QStringLiteral("state"), e.message()};
        } catch (const std::invalid_argument &e) {
            return {QStringLiteral("argument"), QString::fromUtf8(e.what())};
        } catch (const std::exception &e) {
            return {QStringLiteral("other"), QString::fromUtf8(e.what())};
        } catch (...) {
            return {QStringLiteral("unknown"), {}};
        }
    }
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
    } catch (const Corvane::ApiException &error) {
        co_return Outcome<T>{std::nullopt,
                             Failure{error.message(), error.statusCode(), true, std::current_exception()}};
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
    } catch (const Corvane::ApiException &error) {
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
