#pragma once

#include "models/vpnenums.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// The connection enumerations under their own name in QML. Several share
// value names (connected, connecting), so views name the enumeration too:
// VpnEnums.VpnConnectionStatus.connected, VpnEnums.VpnProtocol.wireGuard.
namespace VpnEnumsForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Corvane::VpnEnums)
QML_NAMED_ELEMENT(VpnEnums)
} // namespace VpnEnumsForeign

} // namespace Corvane
