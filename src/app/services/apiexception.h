#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace Corvane {

// Every backend or transport failure. The message is final text that the
// screens show unchanged; the status is set when an HTTP response caused it.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt)
        : m_message(std::move(message))
        , m_statusCode(statusCode)
        , m_what(m_message.toUtf8())
    {}

    // The request got no answer within its time limit.
    static ApiException timedOut(QString message)
    {
        ApiException error(std::move(message));
        error.m_timedOut = true;
        return error;
    }

    const QString &message() const noexcept { return m_message; }
    bool isTimeout() const noexcept { return m_timedOut; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    bool m_timedOut = false;
    QByteArray m_what;
};

} // namespace Corvane
