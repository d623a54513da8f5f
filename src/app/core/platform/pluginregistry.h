#pragma once

#include "corvaneappexport.h"

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace Corvane {

// The platform services the application uses, filled in by the host before it
// starts the application (and by tests with fakes or real implementations
// pointed at temp dirs). Looked up by interface type.
class CORVANE_APP_EXPORT PluginRegistry
{
public:
    template<typename Interface>
    void registerPlugin(std::shared_ptr<Interface> plugin)
    {
        m_plugins[std::type_index(typeid(Interface))] = std::move(plugin);
    }

    // Null when the host registered no implementation.
    template<typename Interface>
    Interface *plugin() const
    {
        const auto it = m_plugins.find(std::type_index(typeid(Interface)));
        return it == m_plugins.end() ? nullptr : static_cast<Interface *>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_plugins;
};

} // namespace Corvane
