#pragma once

#include "corvanechannelexport.h"

#include <QString>
#include <QVariant>

#include <exception>

namespace Corvane {

// The error reply of a host method: a code, the system's message and details
// (always null in this system).
class CORVANE_CHANNEL_EXPORT PlatformException : public std::exception
{
public:
    PlatformException(QString code, QString message, QVariant details = {})
        : m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(std::move(details))
        , m_what(QStringLiteral("PlatformException(%1, %2)").arg(m_code, m_message).toUtf8())
    {}

    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QVariant &details() const { return m_details; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_code;
    QString m_message;
    QVariant m_details;
    QByteArray m_what;
};

// The host does not know the method. Callers treat it like any other
// platform error, hence the base class.
class NotImplementedException : public Corvane::PlatformException
{
public:
    explicit NotImplementedException(const QString &method)
        : PlatformException(QStringLiteral("not_implemented"), QStringLiteral("method not implemented: %1").arg(method))
    {}
};

// Nobody handles the channel at all (no host, or the host never registered
// it). Deliberately not a PlatformException: adapters tell the two apart.
class MissingHandlerException : public std::exception
{
public:
    MissingHandlerException(const QString &channel, const QString &method)
        : m_channel(channel)
        , m_what(QStringLiteral("No handler for method %1 on channel %2").arg(method, channel).toUtf8())
    {}

    const QString &channel() const { return m_channel; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_channel;
    QByteArray m_what;
};

} // namespace Corvane
