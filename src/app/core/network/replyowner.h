#pragma once

#include <QNetworkReply>
#include <QPointer>

namespace Corvane {

// Frees a network reply however the exchange ends; one still running is
// aborted first, so a timed-out request never leaks.
class ReplyOwner
{
public:
    explicit ReplyOwner(QNetworkReply *reply)
        : m_reply(reply)
    {}
    ~ReplyOwner()
    {
        if (!m_reply)
            return;
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }
    Q_DISABLE_COPY_MOVE(ReplyOwner)

    QNetworkReply *get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace Corvane
