#include "vpnsystemcontrol.h"
#include "hostchannels.h"

#include <QVariantMap>

#include <limits>
#include <stdexcept>

namespace Corvane {

namespace {

// Only the Boolean true counts; "1", 1 or "true" do not.
bool isTrue(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

std::optional<bool> optionalBool(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

bool isInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

} // namespace

VpnSystemState VpnSystemState::fromMap(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return unknown();
    const QVariantMap map = value.toMap();

    VpnSystemState state;
    state.configInstalled = isTrue(map, HostChannels::VpnControl::State::configInstalled);
    state.onDemand = isTrue(map, HostChannels::VpnControl::State::onDemand)
        || isTrue(map, HostChannels::VpnControl::State::bootArmed);
    state.killSwitch = isTrue(map, HostChannels::VpnControl::State::killSwitch);
    state.killSwitchWanted = isTrue(map, HostChannels::VpnControl::State::killSwitchWanted);
    const QVariant status = map.value(HostChannels::VpnControl::State::status);
    if (status.isValid() && !status.isNull())
        state.status = status.toString();
    const QVariant since = map.value(HostChannels::VpnControl::State::connectedSince);
    if (isInteger(since)) {
        const bool unsignedType = since.typeId() == QMetaType::ULongLong || since.typeId() == QMetaType::ULong;
        const bool fits = !unsignedType || since.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(since.toLongLong(), Qt::UTC);
        if (!fits || !time.isValid())
            throw std::invalid_argument("connectedSince is outside the representable date range");
        state.connectedSince = time;
    }
    state.alwaysOn = optionalBool(map, HostChannels::VpnControl::State::alwaysOn);
    state.lockdown = optionalBool(map, HostChannels::VpnControl::State::lockdown);
    state.hasVpnSettings = isTrue(map, HostChannels::VpnControl::State::hasVpnSettings);
    const QVariant failure = map.value(HostChannels::VpnControl::State::failure);
    if (failure.typeId() == QMetaType::QString && !failure.toString().isEmpty())
        state.failure = failure.toString();
    return state;
}

const VpnSystemState &VpnSystemState::unknown()
{
    static const VpnSystemState state;
    return state;
}

} // namespace Corvane
