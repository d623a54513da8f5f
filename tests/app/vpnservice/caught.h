#pragma once

#include "models/vpnexceptions.h"
#include "services/vpnstateerror.h"

#include "channelexception.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

// What a failed call threw, by kind, so tables can name the exception they
// expect ("permission", "platform:wireguard", "missing_handler" …).
struct Caught
{
    QString kind;
    QString text;
};

inline Caught classify(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const WgPermissionDeniedException &e) {
        return {QStringLiteral("permission"), e.toString()};
    } catch (const WgApprovalNeededException &e) {
        return {QStringLiteral("approval"), e.toString()};
    } catch (const WgAppLocationException &e) {
        return {QStringLiteral("app_location"), e.toString()};
    } catch (const NotImplementedException &e) {
        return {QStringLiteral("not_implemented"), e.message()};
    } catch (const PlatformException &e) {
        return {QStringLiteral("platform:") + e.code(), e.message()};
    } catch (const MissingHandlerException &e) {
        return {QStringLiteral("missing_handler"), QString::fromUtf8(e.what())};
    } catch (const VpnStateError &e) {
        return {QStringLiteral("state"), e.message()};
    } catch (const std::invalid_argument &e) {
        return {QStringLiteral("argument"), QString::fromUtf8(e.what())};
    } catch (const std::exception &e) {
        return {QStringLiteral("other"), QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("unknown"), {}};
    }
}

template<typename T>
struct Attempt
{
    std::optional<T> value;
    std::optional<Caught> error;
};

// QCoro::waitFor never returns from a task that throws: wait on these.
template<typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Attempt<T> result;
    try {
        T value = co_await task;
        result.value = std::move(value);
    } catch (...) {
        result.error = classify(std::current_exception());
    }
    co_return result;
}

inline QCoro::Task<std::optional<Caught>> attemptVoid(QCoro::Task<> task)
{
    std::optional<Caught> error;
    try {
        co_await task;
    } catch (...) {
        error = classify(std::current_exception());
    }
    co_return error;
}
