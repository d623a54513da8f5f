#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The contract between the host and the privileged tunnel service
// (corvane-tunneld), shared by both sides: JSON objects, one per line, on a
// Unix socket. A request names its "method"; every reply carries "ok" and,
// when refused, an "error" code with a "message"; lines with an "event" are
// the service's own news. These strings are the wire format: never change one.
namespace TunnelProtocol {

inline const QString defaultSocketPath = QStringLiteral("/run/corvane/tunneld.sock");
// What "hello" answers, so that a client knows it reached the service.
inline const QString serviceName = QStringLiteral("corvane-tunneld");
inline constexpr int version = 1;

namespace Method {
inline const QString hello = QStringLiteral("hello");
inline const QString start = QStringLiteral("start");
inline const QString stop = QStringLiteral("stop");
inline const QString statistics = QStringLiteral("statistics");
inline const QString providerMessage = QStringLiteral("providerMessage");
inline const QString list = QStringLiteral("list");
} // namespace Method

// The keys of requests, replies, the entries of "list" and events.
namespace Key {
inline const QString method = QStringLiteral("method");
// The client's name for its tunnel: in requests, "list" entries and events.
inline const QString tunnel = QStringLiteral("tunnel");
inline const QString configuration = QStringLiteral("configuration");
// Of "start" (a Boolean), its reply and "list" entries: the kill switch holds.
inline const QString killSwitch = QStringLiteral("killSwitch");
// Of "stop": how long the kill switch stays for a start that follows.
inline const QString holdKillSwitchMs = QStringLiteral("holdKillSwitchMs");
// Of "providerMessage": one of the provider messages below; of a refusal:
// its text.
inline const QString message = QStringLiteral("message");

inline const QString ok = QStringLiteral("ok");
inline const QString error = QStringLiteral("error");
inline const QString service = QStringLiteral("service");
inline const QString version = QStringLiteral("version");
inline const QString interface = QStringLiteral("interface");
// The answer of "providerMessage": a text, or null when there is none.
inline const QString reply = QStringLiteral("reply");
inline const QString tunnels = QStringLiteral("tunnels");
inline const QString uid = QStringLiteral("uid");
inline const QString since = QStringLiteral("since");
inline const QString fingerprint = QStringLiteral("fingerprint");
inline const QString up = QStringLiteral("up");
inline const QString rx = QStringLiteral("rx");
inline const QString tx = QStringLiteral("tx");
// Of "statistics": the last handshake, in seconds since the Unix epoch.
inline const QString handshake = QStringLiteral("handshake");

inline const QString event = QStringLiteral("event");
// Of the "handshake" event: the statistics answer at that moment.
inline const QString stats = QStringLiteral("stats");
} // namespace Key

// The keys of the "configuration" of "start": the WireGuard keys of a
// provider configuration, all texts.
namespace Configuration {
inline const QString protocol = QStringLiteral("protocol");
inline const QString wireGuard = QStringLiteral("wireguard"); // the value of "protocol"
inline const QString privateKey = QStringLiteral("wgPrivateKey");
inline const QString peerPublicKey = QStringLiteral("wgPeerPublicKey");
inline const QString endpoint = QStringLiteral("wgEndpoint");
inline const QString address = QStringLiteral("wgAddress");
inline const QString allowedIps = QStringLiteral("wgAllowedIps");
inline const QString dns = QStringLiteral("wgDns");
inline const QString mtu = QStringLiteral("wgMtu");
inline const QString keepalive = QStringLiteral("wgKeepalive");
inline const QString groupIdentifier = QStringLiteral("groupIdentifier");
} // namespace Configuration

// The values of "event".
namespace Event {
// The tunnel's device ended on its own.
inline const QString dropped = QStringLiteral("dropped");
// The tunnel's first handshake, with "stats".
inline const QString handshake = QStringLiteral("handshake");
} // namespace Event

// The values of "error".
namespace Error {
inline const QString malformedRequest = QStringLiteral("malformed_request");
inline const QString unknownMethod = QStringLiteral("unknown_method");
inline const QString invalidValue = QStringLiteral("invalid_value");
inline const QString requestTooLong = QStringLiteral("request_too_long");
inline const QString notAllowed = QStringLiteral("not_allowed");
inline const QString tooManyConnections = QStringLiteral("too_many_connections");
inline const QString tunnelExists = QStringLiteral("tunnel_exists");
// Another user's tunnel is running.
inline const QString busy = QStringLiteral("busy");
inline const QString noFreeSlot = QStringLiteral("no_free_slot");
inline const QString startFailed = QStringLiteral("start_failed");
inline const QString stopIncomplete = QStringLiteral("stop_incomplete");
inline const QString noAnswer = QStringLiteral("no_answer");
} // namespace Error

// What the application asks a running tunnel, and how it answers: the
// statistics as "rx,tx,handshakeSeconds" (bytes, and the last handshake in
// seconds since the Unix epoch, 0 before the first).
namespace ProviderMessage {
inline const QByteArray stats = QByteArrayLiteral("WG_STATS");
// Answered like "WG_STATS", but held until the first handshake is known or
// for a while at most, by a provider that can tell when it comes. The
// others do not know it (no answer).
inline const QByteArray statsAfterHandshake = QByteArrayLiteral("WG_STATS_AFTER_HANDSHAKE");

inline QByteArray statsAnswer(qint64 rx, qint64 tx, qint64 handshakeSeconds)
{
    return QByteArray::number(rx) + ',' + QByteArray::number(tx) + ',' + QByteArray::number(handshakeSeconds);
}

// The last handshake of a statistics answer; 0 when none or unreadable.
inline qint64 handshakeSecondsOf(const QByteArray &answer)
{
    return answer.split(',').value(2).toLongLong();
}
} // namespace ProviderMessage

} // namespace TunnelProtocol
