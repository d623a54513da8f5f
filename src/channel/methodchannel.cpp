#include "methodchannel.h"

#include "channelexception.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

namespace Corvane {

MethodChannel::MethodChannel(QString name, HostMessenger *messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{}

QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const
{
    const QString channel = m_name;
    if (!m_messenger)
        throw MissingHandlerException(channel, method);

    // A reply the messenger drops unanswered (it went away) still ends the
    // wait, as a missing handler: a future that never finishes would leave this
    // coroutine suspended for good, or resume it with no result to read.
    struct Pending
    {
        QPromise<QVariant> promise;
        QString channel;
        QString method;
        ~Pending()
        {
            if (promise.future().isFinished())
                return;
            promise.setException(std::make_exception_ptr(MissingHandlerException(channel, method)));
            promise.finish();
        }
    };
    auto pending = std::make_shared<Pending>();
    pending->channel = channel;
    pending->method = method;
    QFuture<QVariant> future = pending->promise.future();
    pending->promise.start();
    m_messenger->send(channel, method, arguments, [pending](const MethodReply &reply) {
        QPromise<QVariant> &promise = pending->promise;
        switch (reply.kind) {
        case MethodReply::Kind::Success:
            promise.addResult(reply.value);
            break;
        case MethodReply::Kind::Error:
            promise.setException(std::make_exception_ptr(PlatformException(reply.code, reply.message, reply.details)));
            break;
        case MethodReply::Kind::NotImplemented:
            promise.setException(std::make_exception_ptr(NotImplementedException(pending->method)));
            break;
        case MethodReply::Kind::MissingHandler:
            promise.setException(std::make_exception_ptr(MissingHandlerException(pending->channel, pending->method)));
            break;
        }
        promise.finish();
    });
    pending.reset(); // the reply handler alone keeps it
    co_await future;
    co_return future.result();
}

void MethodChannel::setMethodCallHandler(HostMessenger::MethodCallHandler handler) const
{
    if (m_messenger)
        m_messenger->setMethodCallHandler(m_name, std::move(handler));
}

} // namespace Corvane
