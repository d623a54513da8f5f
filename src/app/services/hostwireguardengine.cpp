#include "hostwireguardengine.h"

#include "models/vpnexceptions.h"
#include "services/vpnstateerror.h"

#include "channelexception.h"
#include "hostchannels.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

namespace Corvane {

namespace {

// The host sends 64-bit integers; any number is accepted and truncated,
// anything else (or a number beyond 64 bits) counts as 0.
qint64 integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        bool fits = false;
        const qint64 number = value.toLongLong(&fits);
        return fits ? number : 0;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = std::trunc(value.toDouble());
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double limit = 9223372036854775808.0;
        if (!std::isfinite(number) || number >= limit || number < -limit)
            return 0;
        return static_cast<qint64>(number);
    }
    default:
        return 0;
    }
}

} // namespace

HostWireGuardEngine::HostWireGuardEngine(HostMessenger *messenger, VpnBrandTexts texts)
    : m_channel(channelName, messenger)
    , m_texts(std::move(texts))
{}

QCoro::Task<WireGuardEngine::Support> HostWireGuardEngine::isSupported()
{
    if (m_support)
        co_return *m_support;
    Support support;
    try {
        const QVariant reply = co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::isSupported);
        if (m_support) // another caller got there first
            co_return *m_support;
        if (reply.typeId() == QMetaType::Bool && reply.toBool()) {
            support = {true, std::nullopt};
        } else {
            const bool textReason = reply.typeId() == QMetaType::QString && !reply.toString().isEmpty();
            support = {false, textReason ? reply.toString() : QStringLiteral("engine")};
        }
    } catch (const MissingHandlerException &) {
        support = {false, QStringLiteral("no_engine")};
    } catch (const std::exception &) {
        support = {false, QStringLiteral("error")};
    }
    if (!m_support)
        m_support = support;
    const Support answer = *m_support;
    co_return answer;
}

QCoro::Task<QString> HostWireGuardEngine::publicKey()
{
    QVariant reply;
    try {
        reply = co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::publicKey);
    } catch (const PlatformException &error) {
        throwIfStorageFailure(error);
        throw;
    }
    if (reply.typeId() != QMetaType::QString || reply.toString().isEmpty())
        throw VpnStateError(QStringLiteral("No WireGuard key"));
    co_return reply.toString();
}

QCoro::Task<> HostWireGuardEngine::connect(WgTunnelConfig config, QString name, QString serverId)
{
    QVariantMap arguments = config.toMap();
    arguments.insert(HostChannels::WireGuard::Arg::name, name);
    arguments.insert(HostChannels::WireGuard::Arg::serverId, serverId);
    arguments.insert(HostChannels::WireGuard::Arg::label, m_texts.currentVpnLabel());
    const QVariant argumentValue(arguments);
    try {
        co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::connect, argumentValue);
    } catch (const NotImplementedException &) {
        throw;
    } catch (const PlatformException &error) {
        if (error.code() == HostChannels::WireGuard::Error::permissionDenied)
            throw WgPermissionDeniedException();
        if (error.code() == HostChannels::WireGuard::Error::extensionApproval)
            throw WgApprovalNeededException();
        if (error.code() == HostChannels::WireGuard::Error::appLocation)
            throw WgAppLocationException();
        throwIfStorageFailure(error);
        throw;
    }
}

QCoro::Task<> HostWireGuardEngine::disconnect()
{
    co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::disconnect);
}

QCoro::Task<std::optional<WgStats>> HostWireGuardEngine::stats()
{
    const QVariant reply = co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::stats);
    std::optional<WgStats> stats = statsFromReply(reply);
    co_return stats;
}

QCoro::Task<std::optional<WgStats>> HostWireGuardEngine::statsAfterHandshake()
{
    const QVariant arguments(QVariantMap{{HostChannels::WireGuard::Arg::untilHandshake, true}});
    const QVariant reply = co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::stats, arguments);
    std::optional<WgStats> stats = statsFromReply(reply);
    co_return stats;
}

QCoro::Task<> HostWireGuardEngine::forget()
{
    co_await m_channel.invokeMethod(HostChannels::WireGuard::Method::forget);
}

void HostWireGuardEngine::throwIfStorageFailure(const PlatformException &error)
{
    if (error.code() == HostChannels::WireGuard::Error::storage) {
        throw WgStorageException(
            error.details().toMap().value(HostChannels::WireGuard::Error::storageFolderKey).toString());
    }
}

std::optional<WgStats> HostWireGuardEngine::statsFromReply(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = reply.toMap();
    const QVariant up = map.value(HostChannels::WireGuard::Stats::up);

    WgStats stats;
    stats.up = up.typeId() == QMetaType::Bool && up.toBool();
    stats.rx = integerValue(map.value(HostChannels::WireGuard::Stats::rx));
    stats.tx = integerValue(map.value(HostChannels::WireGuard::Stats::tx));
    const QVariant held = map.value(HostChannels::WireGuard::Stats::held);
    stats.held = held.typeId() == QMetaType::Bool && held.toBool();
    const qint64 handshakeMs = integerValue(map.value(HostChannels::WireGuard::Stats::handshakeMs));
    if (handshakeMs >= 1) {
        const QDateTime handshake = QDateTime::fromMSecsSinceEpoch(handshakeMs, Qt::UTC);
        if (handshake.isValid())
            stats.lastHandshake = handshake;
    }
    return stats;
}

} // namespace Corvane
