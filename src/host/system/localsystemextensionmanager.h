#pragma once

#include "systemextensionmanager.h"

class TunnelProviderFactory;

// Where system extensions need no installation (Linux): an activation
// completes when the tunnel provider of that identifier can run here, and
// fails as "extension not found" otherwise. Deactivation always completes.
class LocalSystemExtensionManager final
    : public QObject
    , public SystemExtensionManager
{
    Q_OBJECT

public:
    explicit LocalSystemExtensionManager(const TunnelProviderFactory &factory, QObject *parent = nullptr);

    void submitRequest(std::shared_ptr<SystemExtensionRequest> request) override;

private:
    const TunnelProviderFactory &m_factory;
};
