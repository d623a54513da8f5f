#pragma once

#include <QString>

namespace Corvane {
class PluginRegistry;
}
class QWindow;

// Fills the registry with the host's platform services: preferences under
// `dataDir`, the system keychain (its entries named after `keychainService`),
// and the window service for `window`.
void registerGeneratedPlugins(Corvane::PluginRegistry &registry, QWindow *window, const QString &dataDir,
                              const QString &keychainService);
