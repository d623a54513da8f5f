#pragma once

#include "corvanechannelexport.h"
#include "methodcall.h"
#include "methodreply.h"
#include "methodresult.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QObject>

#include <functional>

namespace Corvane {

// The registry of host channels between the application and its host. The
// host registers one handler per channel name; the application sends calls.
// Arguments and replies are copied through the channel codec, handlers run
// and replies arrive on the messenger's (main) thread, always asynchronously,
// and every call gets exactly one reply. The reply handlers stay with the
// messenger: a call still open when it goes ends then as a missing handler,
// whoever still holds its result (a queued call that only the application
// object's end would drop, say).
class CORVANE_CHANNEL_EXPORT HostMessenger : public QObject
{
    Q_OBJECT

public:
    using MethodCallHandler = std::function<void(const MethodCall &, const MethodResult &)>;
    using ReplyHandler = std::function<void(const MethodReply &)>;

    explicit HostMessenger(QObject *parent = nullptr);
    ~HostMessenger() override;

    // For fault tests only: the calls named in this variable ("channel/method",
    // comma separated) are held and never answered, as by a host that hangs.
    // Unset in normal runs, and then without any effect.
    static inline const char unansweredCallsVariable[] = "CORVANE_TEST_UNANSWERED_CALLS";

    // An empty handler removes the channel's registration.
    void setMethodCallHandler(const QString &channel, MethodCallHandler handler);
    bool hasHandler(const QString &channel) const;

    // Throws ChannelCodec::ChannelCodecError when the arguments hold a value
    // the codec does not carry; nothing is sent then.
    void send(const QString &channel, const QString &method, const QVariant &arguments, ReplyHandler onReply);

private:
    void dispatch(const QString &channel, const QString &method, const QByteArray &arguments, quint64 call);
    void deliver(const MethodReply &reply, quint64 call);

    QHash<QString, MethodCallHandler> m_handlers;
    QHash<quint64, ReplyHandler> m_openCalls;
    quint64 m_lastCall = 0;
    QStringList m_unansweredCalls;
    QList<MethodResult> m_heldResults;
};

} // namespace Corvane
