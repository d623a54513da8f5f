#pragma once

#include "models/vpnexceptions.h"
#include "services/vpnstateerror.h"

#include "channelexception.h"
#include "taskresult.h"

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

// The shared waiting helpers, with the failure classified by type.
template<typename T>
QCoro::Task<Attempt<T>> attempt(QCoro::Task<T> task)
{
    Outcome<T> outcome = co_await captured(std::move(task));
    Attempt<T> result;
    result.value = std::move(outcome.value);
    if (outcome.failure)
        result.error = classify(outcome.failure->exception);
    co_return result;
}

inline QCoro::Task<std::optional<Caught>> attemptVoid(QCoro::Task<> task)
{
    const std::optional<Failure> failure = co_await capturedVoid(std::move(task));
    std::optional<Caught> error;
    if (failure)
        error = classify(failure->exception);
    co_return error;
}
