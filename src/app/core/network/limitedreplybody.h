#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QtGlobal>

#include <memory>

class QNetworkReply;

namespace Corvane {

// Largest answers the client accepts, one per kind of request. Chosen with
// room to grow: a catalogue of 10,000 servers is about 1.8 MB, most answers
// are a few kilobytes. A backend that sends more is misbehaving; reading on
// would only fill the memory.
namespace AnswerLimits {
// Sign-in, profile, position, WireGuard session, branding, version, IP echo.
inline constexpr qint64 standard = 256 * 1024;
// 100,000 servers as the backend writes them are about 24 MiB.
inline constexpr qint64 serverCatalogue = 64 * 1024 * 1024;
inline constexpr qint64 logo = 8 * 1024 * 1024;
inline constexpr qint64 locations = 4 * 1024 * 1024;
} // namespace AnswerLimits

// Collects the body of a reply while it arrives, in pieces, and aborts the
// reply as soon as the body (or its announced length) goes past the limit:
// the reply never holds more than one piece. Attach it right after the
// request is sent, before the event loop runs.
class LimitedReplyBody
{
public:
    LimitedReplyBody(QNetworkReply *reply, qint64 maxBytes);
    Q_DISABLE_COPY_MOVE(LimitedReplyBody)

    // The answer was cut off at the limit (the reply was aborted for it).
    bool exceeded() const { return m_state->exceeded; }
    qint64 maxBytes() const { return m_state->maxBytes; }
    // The body read so far and what is still buffered; empty when exceeded.
    QByteArray take();

private:
    struct State
    {
        qint64 maxBytes = 0;
        QByteArray bytes;
        bool exceeded = false;
        QMetaObject::Connection headers;
        QMetaObject::Connection arrivals;
    };
    static void readAvailable(QNetworkReply *reply, State &state);
    static void stop(QNetworkReply *reply, State &state);

    QPointer<QNetworkReply> m_reply;
    std::shared_ptr<State> m_state;
};

} // namespace Corvane
