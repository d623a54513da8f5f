#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Corvane {

// A logo that could not be loaded, decoded or read. `timedOut` tells a load
// that ran out of time from one that failed.
class LogoError : public std::exception
{
public:
    explicit LogoError(QString message, bool timedOut = false)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
        , m_timedOut(timedOut)
    {}

    const QString &message() const { return m_message; }
    bool timedOut() const { return m_timedOut; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    bool m_timedOut;
};

} // namespace Corvane
