#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>

namespace Corvane {

// One connection's conversation with the UI driver, apart from its socket:
// cuts what arrives into lines, holds the connection back until it has said
// hello with the right token, and answers each line after that through the
// given handler. A line longer than the limit, or a wrong token, ends the
// conversation: nothing after it is run.
class UiAutomationSession
{
public:
    using Handler = std::function<QJsonObject(const QByteArray &line)>;

    struct Output
    {
        // Newline-terminated JSON replies, in order.
        QByteArray replies;
        // The connection must be closed once the replies are sent.
        bool close = false;
    };

    UiAutomationSession(QByteArray token, qsizetype maxLineLength, Handler handler);

    // Takes newly arrived bytes and answers every complete line in them.
    Output receive(const QByteArray &bytes);
    bool isClosed() const { return m_closed; }
    bool isAuthenticated() const { return m_authenticated; }

private:
    QJsonObject answer(const QByteArray &line);

    QByteArray m_token;
    qsizetype m_maxLineLength;
    Handler m_handler;
    QByteArray m_pending;
    bool m_authenticated = false;
    bool m_closed = false;
};

} // namespace Corvane
