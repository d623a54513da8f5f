#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QString>

#include <optional>

namespace Corvane {

// The connection enumerations, in a namespace of their own so QML can use
// them by name.
namespace VpnEnums {
Q_NAMESPACE_EXPORT(CORVANE_APP_TESTS_EXPORT)
// QML names the values through their enumeration: VpnConnectionStatus.connected.
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// What the whole user interface shows. Declaration order matters.
enum class VpnConnectionStatus { disconnected, connecting, connected, disconnecting };
Q_ENUM_NS(VpnConnectionStatus)

// The engine in use.
enum class VpnProtocol { openVpn, wireGuard };
Q_ENUM_NS(VpnProtocol)

// Result of one WireGuard attempt: `failed` may fall back, `cancelled` must not.
enum class WgConnectOutcome { connected, failed, cancelled };
Q_ENUM_NS(WgConnectOutcome)

// What switching auto-connect did.
enum class AutoConnectOutcome { off, armed, connecting, waiting };
Q_ENUM_NS(AutoConnectOutcome)

} // namespace VpnEnums

using VpnEnums::AutoConnectOutcome;
using VpnEnums::VpnConnectionStatus;
using VpnEnums::VpnProtocol;
using VpnEnums::WgConnectOutcome;

CORVANE_APP_TESTS_EXPORT QString vpnConnectionStatusName(VpnConnectionStatus status);
CORVANE_APP_TESTS_EXPORT std::optional<VpnConnectionStatus> vpnConnectionStatusFromName(const QString &name);

CORVANE_APP_TESTS_EXPORT QString vpnProtocolName(VpnProtocol protocol);
CORVANE_APP_TESTS_EXPORT std::optional<VpnProtocol> vpnProtocolFromName(const QString &name);

CORVANE_APP_TESTS_EXPORT QString wgConnectOutcomeName(WgConnectOutcome outcome);
CORVANE_APP_TESTS_EXPORT std::optional<WgConnectOutcome> wgConnectOutcomeFromName(const QString &name);

CORVANE_APP_TESTS_EXPORT QString autoConnectOutcomeName(AutoConnectOutcome outcome);
CORVANE_APP_TESTS_EXPORT std::optional<AutoConnectOutcome> autoConnectOutcomeFromName(const QString &name);

} // namespace Corvane
