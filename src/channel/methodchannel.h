#pragma once

#include "corvanechannelexport.h"
#include "hostmessenger.h"

#include <QCoroTask>

#include <QPointer>
#include <QString>

namespace Corvane {

// A named host channel on a messenger.
//
// Application side: invokeMethod() resolves with the success value, throws
// PlatformException for an error reply, NotImplementedException (a
// PlatformException) when the host does not know the method, and
// MissingHandlerException when nobody handles the channel.
//
// Host side: setMethodCallHandler() registers the channel's handler.
class CORVANE_CHANNEL_EXPORT MethodChannel
{
public:
    MethodChannel(QString name, HostMessenger *messenger);

    const QString &name() const { return m_name; }

    QCoro::Task<QVariant> invokeMethod(const QString &method, const QVariant &arguments = {}) const;

    void setMethodCallHandler(HostMessenger::MethodCallHandler handler) const;

private:
    QString m_name;
    QPointer<HostMessenger> m_messenger;
};

} // namespace Corvane
