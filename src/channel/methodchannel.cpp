#include "methodchannel.h"

#include "channelexception.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

MethodChannel::MethodChannel(QString name, HostMessenger *messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    const QString channel = m_name;
    if (!m_messenger)
        throw MissingHandlerException(channel, method);

    auto promise = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> future = promise->future();
    promise->start();
    m_messenger->send(channel, method, arguments, [promise, channel, method](const MethodReply &reply) {
        switch (reply.kind) {
        case MethodReply::Kind::Success:
            promise->addResult(reply.value);
            break;
        case MethodReply::Kind::Error:
            promise->setException(std::make_exception_ptr(PlatformException(reply.code, reply.message, reply.details)));
            break;
        case MethodReply::Kind::NotImplemented:
            promise->setException(std::make_exception_ptr(NotImplementedException(method)));
            break;
        case MethodReply::Kind::MissingHandler:
            promise->setException(std::make_exception_ptr(MissingHandlerException(channel, method)));
            break;
        }
        promise->finish();
    });
    co_await future;
    co_return future.result();
}

void MethodChannel::setMethodCallHandler(HostMessenger::MethodCallHandler handler) const
{
    if (m_messenger)
        m_messenger->setMethodCallHandler(m_name, std::move(handler));
}
