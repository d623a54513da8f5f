#pragma once

#include "devicekeyreference.h"
#include "systemerror.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TunnelProviderManager;
class VpnConnection;

// The system's VPN preferences for this application: every configuration it
// installed, loaded, saved and removed asynchronously. Completions never run
// inside the call that started them; callers must not assume which thread
// runs them.
class VpnPreferences : public QObject
{
    Q_OBJECT

public:
    using Managers = QList<std::shared_ptr<TunnelProviderManager>>;
    using LoadAllCompletion = std::function<void(const Managers &, const std::optional<SystemError> &)>;
    using Completion = std::function<void(const std::optional<SystemError> &)>;

    using QObject::QObject;

    // A new configuration that exists only in memory until it is saved.
    virtual std::shared_ptr<TunnelProviderManager> createManager() = 0;

    virtual void loadAllFromPreferences(LoadAllCompletion completion) = 0;
    virtual void saveToPreferences(const std::shared_ptr<TunnelProviderManager> &manager, Completion completion) = 0;
    virtual void loadFromPreferences(const std::shared_ptr<TunnelProviderManager> &manager, Completion completion) = 0;
    virtual void removeFromPreferences(const std::shared_ptr<TunnelProviderManager> &manager,
                                       Completion completion) = 0;

    // The connection of the configuration with this identifier.
    virtual VpnConnection *connection(const QUuid &identifier) = 0;

    // Where a starting tunnel's private key comes from when its saved
    // configuration names the device key.
    virtual void setPrivateKeySource(DeviceKeyReference::Source source) { Q_UNUSED(source) }
};
