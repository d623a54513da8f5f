#include "limitedreplybody.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace Corvane {

namespace {

// What the reply may buffer between two reads.
constexpr qint64 kPieceBytes = 64 * 1024;

} // namespace

LimitedReplyBody::LimitedReplyBody(QNetworkReply *reply, qint64 maxBytes)
    : m_reply(reply)
    , m_state(std::make_shared<State>())
{
    m_state->maxBytes = maxBytes;
    if (!reply)
        return;
    reply->setReadBufferSize(kPieceBytes);
    // Once more on the next pass of the event loop: a POST with its body in
    // memory starts at once, and the network thread that reads its answer
    // does not learn a size set right after; without it that thread reads
    // on unbounded whenever this thread falls behind.
    QTimer::singleShot(0, reply, [reply] { reply->setReadBufferSize(kPieceBytes); });
    // The state outlives this object: the reply may be freed later.
    const std::shared_ptr<State> state = m_state;
    state->headers = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > state->maxBytes)
            stop(reply, *state);
    });
    state->arrivals =
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state] { readAvailable(reply, *state); });
}

void LimitedReplyBody::readAvailable(QNetworkReply *reply, State &state)
{
    if (state.exceeded)
        return;
    // One byte more than allowed tells an answer at the limit from one past it.
    const QByteArray piece = reply->read(state.maxBytes - state.bytes.size() + 1);
    state.bytes += piece;
    if (state.bytes.size() > state.maxBytes)
        stop(reply, state);
}

void LimitedReplyBody::stop(QNetworkReply *reply, State &state)
{
    if (state.exceeded)
        return;
    state.exceeded = true;
    state.bytes = QByteArray();
    QObject::disconnect(state.headers);
    QObject::disconnect(state.arrivals);
    reply->abort();
}

QByteArray LimitedReplyBody::take()
{
    if (m_reply && !m_state->exceeded && m_reply->bytesAvailable() > 0)
        readAvailable(m_reply, *m_state);
    return std::exchange(m_state->bytes, QByteArray());
}

} // namespace Corvane
