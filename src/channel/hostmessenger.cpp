#include "hostmessenger.h"

#include "channelcodec.h"

#include <QDebug>
#include <QPointer>

#include <utility>

namespace Corvane {

HostMessenger::HostMessenger(QObject *parent)
    : QObject(parent)
    , m_unansweredCalls(qEnvironmentVariable(unansweredCallsVariable).split(QLatin1Char(','), Qt::SkipEmptyParts))
{
    if (!m_unansweredCalls.isEmpty())
        qWarning().noquote() << "[Channel] test setting: these calls are never answered:"
                             << m_unansweredCalls.join(QLatin1Char(','));
}

HostMessenger::~HostMessenger()
{
    const QHash<quint64, ReplyHandler> open = std::exchange(m_openCalls, {});
    for (const ReplyHandler &onReply : open)
        onReply(MethodReply::missingHandler());
}

void HostMessenger::setMethodCallHandler(const QString &channel, MethodCallHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool HostMessenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void HostMessenger::send(const QString &channel, const QString &method, const QVariant &arguments, ReplyHandler onReply)
{
    const QByteArray encoded = ChannelCodec::encode(arguments);
    const quint64 call = ++m_lastCall;
    m_openCalls.insert(call, std::move(onReply));
    QMetaObject::invokeMethod(
        this, [this, channel, method, encoded, call] { dispatch(channel, method, encoded, call); },
        Qt::QueuedConnection);
}

void HostMessenger::dispatch(const QString &channel, const QString &method, const QByteArray &arguments, quint64 call)
{
    const auto handler = m_handlers.value(channel);
    if (!handler) {
        deliver(MethodReply::missingHandler(), call);
        return;
    }

    // The sink may run on any thread: encode there, hop to our thread, decode
    // and hand over. Encoding here means the caller never shares an object
    // with the handler.
    QPointer<HostMessenger> self(this);
    MethodResult result([self, call](const MethodReply &reply) {
        MethodReply wire = reply;
        QByteArray value;
        try {
            value = ChannelCodec::encode(reply.value);
        } catch (const ChannelCodec::ChannelCodecError &error) {
            wire = MethodReply::error(QStringLiteral("codec_error"), QString::fromUtf8(error.what()));
            value = ChannelCodec::encode(QVariant());
        }
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, wire, value, call]() mutable {
                wire.value = ChannelCodec::decode(value);
                self->deliver(wire, call);
            },
            Qt::QueuedConnection);
    });

    if (m_unansweredCalls.contains(channel + QLatin1Char('/') + method)) {
        m_heldResults.append(result); // kept, so no "no_reply" is sent either
        return;
    }

    MethodCall request{method, {}};
    try {
        request.arguments = ChannelCodec::decode(arguments);
        handler(request, result);
    } catch (const std::exception &error) {
        if (!result.isAnswered())
            result.error(QStringLiteral("error"), QString::fromUtf8(error.what()));
        else
            qWarning() << "[Channel] handler of" << channel << "threw after replying:" << error.what();
    }
}

void HostMessenger::deliver(const MethodReply &reply, quint64 call)
{
    if (const ReplyHandler onReply = m_openCalls.take(call))
        onReply(reply);
}

} // namespace Corvane
