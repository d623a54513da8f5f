#include "hostwireguardengine.h"

#include "models/vpnexceptions.h"
#include "services/vpnstateerror.h"

#include "channelexception.h"

#include <QVariantMap>

#include <cmath>
#include <limits>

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
{
}

QCoro::Task<bool> HostWireGuardEngine::isSupported()
{
    if (m_supported)
        co_return *m_supported;
    try {
        const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("isSupported"));
        if (m_supported) // another caller got there first
            co_return *m_supported;
        if (reply.typeId() == QMetaType::Bool && reply.toBool()) {
            m_supported = true;
            m_unsupportedReason.reset();
        } else {
            m_supported = false;
            const bool textReason = reply.typeId() == QMetaType::QString && !reply.toString().isEmpty();
            m_unsupportedReason = textReason ? reply.toString() : QStringLiteral("engine");
        }
    } catch (const MissingHandlerException &) {
        m_supported = false;
        m_unsupportedReason = QStringLiteral("no_engine");
    } catch (const std::exception &) {
        m_supported = false;
        m_unsupportedReason = QStringLiteral("error");
    }
    const bool supported = *m_supported;
    co_return supported;
}

QCoro::Task<QString> HostWireGuardEngine::publicKey()
{
    const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("publicKey"));
    if (reply.typeId() != QMetaType::QString || reply.toString().isEmpty())
        throw VpnStateError(QStringLiteral("No WireGuard key"));
    co_return reply.toString();
}

QCoro::Task<> HostWireGuardEngine::connect(WgTunnelConfig config, QString name, QString serverId)
{
    QVariantMap arguments = config.toMap();
    arguments.insert(QStringLiteral("name"), name);
    arguments.insert(QStringLiteral("serverId"), serverId);
    arguments.insert(QStringLiteral("label"), m_texts.currentVpnLabel());
    const QVariant argumentValue(arguments);
    try {
        co_await m_channel.invokeMethod(QStringLiteral("connect"), argumentValue);
    } catch (const NotImplementedException &) {
        throw;
    } catch (const PlatformException &error) {
        if (error.code() == QLatin1String("vpn_permission_denied"))
            throw WgPermissionDeniedException();
        if (error.code() == QLatin1String("vpn_extension_approval"))
            throw WgApprovalNeededException();
        if (error.code() == QLatin1String("vpn_app_location"))
            throw WgAppLocationException();
        if (error.code() == QLatin1String("vpn_storage"))
            throw WgStorageException(error.details().toMap().value(QStringLiteral("folder")).toString());
        throw;
    }
}

QCoro::Task<> HostWireGuardEngine::disconnect()
{
    co_await m_channel.invokeMethod(QStringLiteral("disconnect"));
}

QCoro::Task<std::optional<WgStats>> HostWireGuardEngine::stats()
{
    const QVariant reply = co_await m_channel.invokeMethod(QStringLiteral("stats"));
    std::optional<WgStats> stats = statsFromReply(reply);
    co_return stats;
}

QCoro::Task<> HostWireGuardEngine::forget()
{
    co_await m_channel.invokeMethod(QStringLiteral("forget"));
}

std::optional<WgStats> HostWireGuardEngine::statsFromReply(const QVariant &reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = reply.toMap();
    const QVariant up = map.value(QStringLiteral("up"));

    WgStats stats;
    stats.up = up.typeId() == QMetaType::Bool && up.toBool();
    stats.rx = integerValue(map.value(QStringLiteral("rx")));
    stats.tx = integerValue(map.value(QStringLiteral("tx")));
    const qint64 handshakeMs = integerValue(map.value(QStringLiteral("handshakeMs")));
    if (handshakeMs >= 1) {
        const QDateTime handshake = QDateTime::fromMSecsSinceEpoch(handshakeMs);
        if (handshake.isValid())
            stats.lastHandshake = handshake;
    }
    return stats;
}
