#pragma once

#include <QString>

namespace Corvane {

// The contract of the three host channels, shared by the app's adapters and
// the host's handlers: channel names, method names, argument and answer keys
// and error codes. These strings are the wire format: never change one.
namespace HostChannels {

// Starting, stopping and reading the WireGuard tunnel.
namespace WireGuard {
inline const QString name = QStringLiteral("app.corvane.client/wireguard");

namespace Method {
inline const QString isSupported = QStringLiteral("isSupported");
inline const QString publicKey = QStringLiteral("publicKey");
inline const QString connect = QStringLiteral("connect");
inline const QString disconnect = QStringLiteral("disconnect");
inline const QString stats = QStringLiteral("stats");
inline const QString forget = QStringLiteral("forget");
} // namespace Method

// The arguments of "connect".
namespace Arg {
inline const QString address = QStringLiteral("address");
inline const QString dns = QStringLiteral("dns");
inline const QString mtu = QStringLiteral("mtu");
inline const QString peerPublicKey = QStringLiteral("peerPublicKey");
inline const QString endpoint = QStringLiteral("endpoint");
inline const QString allowedIps = QStringLiteral("allowedIps");
inline const QString persistentKeepalive = QStringLiteral("persistentKeepalive");
inline const QString name = QStringLiteral("name");
inline const QString serverId = QStringLiteral("serverId");
inline const QString label = QStringLiteral("label");
// Of "stats": answer once the first handshake is known, if the host can tell.
inline const QString untilHandshake = QStringLiteral("untilHandshake");
} // namespace Arg

// The answer of "stats".
namespace Stats {
inline const QString up = QStringLiteral("up");
inline const QString rx = QStringLiteral("rx");
inline const QString tx = QStringLiteral("tx");
inline const QString handshakeMs = QStringLiteral("handshakeMs");
// True when the host held the answer until the handshake (or its limit).
inline const QString held = QStringLiteral("held");
} // namespace Stats

namespace Error {
inline const QString permissionDenied = QStringLiteral("vpn_permission_denied");
inline const QString extensionApproval = QStringLiteral("vpn_extension_approval");
inline const QString appLocation = QStringLiteral("vpn_app_location");
inline const QString failed = QStringLiteral("wireguard");
// Our own files could not be written; the details name the folder.
inline const QString storage = QStringLiteral("vpn_storage");
inline const QString storageFolderKey = QStringLiteral("folder");
} // namespace Error
} // namespace WireGuard

// The system's VPN configuration: on-demand, kill switch, its state.
namespace VpnControl {
inline const QString name = QStringLiteral("app.corvane.client/vpn");

namespace Method {
inline const QString getState = QStringLiteral("getState");
inline const QString setAutoConnect = QStringLiteral("setAutoConnect");
inline const QString setKillSwitch = QStringLiteral("setKillSwitch");
inline const QString blockReconnects = QStringLiteral("blockReconnects");
inline const QString removeConfiguration = QStringLiteral("removeConfiguration");
} // namespace Method

namespace Arg {
inline const QString enabled = QStringLiteral("enabled");
inline const QString noticeTitle = QStringLiteral("noticeTitle");
inline const QString noticeBody = QStringLiteral("noticeBody");
} // namespace Arg

// The answer of every method but the last two.
namespace State {
inline const QString configInstalled = QStringLiteral("configInstalled");
inline const QString onDemand = QStringLiteral("onDemand");
inline const QString bootArmed = QStringLiteral("bootArmed");
inline const QString killSwitch = QStringLiteral("killSwitch");
inline const QString killSwitchWanted = QStringLiteral("killSwitchWanted");
inline const QString status = QStringLiteral("status");
inline const QString connectedSince = QStringLiteral("connectedSince");
inline const QString alwaysOn = QStringLiteral("alwaysOn");
inline const QString lockdown = QStringLiteral("lockdown");
inline const QString hasVpnSettings = QStringLiteral("hasVpnSettings");
inline const QString failure = QStringLiteral("failure");
} // namespace State

namespace Error {
inline const QString configuration = QStringLiteral("vpn_configuration");
} // namespace Error
} // namespace VpnControl

// The application's own life on the desktop.
namespace Mac {
inline const QString name = QStringLiteral("app.corvane.client/mac");

namespace Method {
inline const QString quit = QStringLiteral("quit");
inline const QString removeEverything = QStringLiteral("removeEverything");
} // namespace Method
} // namespace Mac

} // namespace HostChannels

} // namespace Corvane
