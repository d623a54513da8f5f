#pragma once

#include <QString>

#include <exception>
#include <optional>

// Every backend or transport failure. The message is final text that the
// screens show unchanged; the status is set when an HTTP response caused it.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt)
        : m_message(std::move(message))
        , m_statusCode(statusCode)
        , m_what(m_message.toUtf8())
    {
    }

    const QString &message() const noexcept { return m_message; }
    std::optional<int> statusCode() const noexcept { return m_statusCode; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    std::optional<int> m_statusCode;
    QByteArray m_what;
};
