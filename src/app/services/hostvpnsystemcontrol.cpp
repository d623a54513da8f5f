#include "hostvpnsystemcontrol.h"
#include "hostchannels.h"

#include <QVariantMap>

namespace Corvane {

HostVpnSystemControl::HostVpnSystemControl(HostMessenger *messenger, VpnControlKind kind, VpnBrandTexts texts)
    : m_channel(channelName, messenger)
    , m_kind(kind)
    , m_texts(std::move(texts))
{}

QCoro::Task<VpnSystemState> HostVpnSystemControl::callForState(QString method, QVariant arguments)
{
    const QVariant reply = co_await m_channel.invokeMethod(method, arguments);
    VpnSystemState state = VpnSystemState::fromMap(reply);
    co_return state;
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::readState()
{
    return callForState(HostChannels::VpnControl::Method::getState, QVariant());
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::armAutoConnect()
{
    QVariantMap arguments;
    arguments.insert(HostChannels::VpnControl::Arg::enabled, true);
    arguments.insert(HostChannels::VpnControl::Arg::noticeTitle, m_texts.currentBrandName());
    arguments.insert(HostChannels::VpnControl::Arg::noticeBody, m_texts.currentReconnectNotice());
    return callForState(HostChannels::VpnControl::Method::setAutoConnect, arguments);
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::disarmAutoConnect()
{
    QVariantMap arguments;
    arguments.insert(HostChannels::VpnControl::Arg::enabled, false);
    return callForState(HostChannels::VpnControl::Method::setAutoConnect, arguments);
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::setKillSwitch(bool enabled)
{
    QVariantMap arguments;
    arguments.insert(HostChannels::VpnControl::Arg::enabled, enabled);
    return callForState(HostChannels::VpnControl::Method::setKillSwitch, arguments);
}

QCoro::Task<> HostVpnSystemControl::blockReconnects()
{
    co_await m_channel.invokeMethod(HostChannels::VpnControl::Method::blockReconnects);
}

QCoro::Task<> HostVpnSystemControl::removeConfiguration()
{
    co_await m_channel.invokeMethod(HostChannels::VpnControl::Method::removeConfiguration);
}

QCoro::Task<bool> HostVpnSystemControl::openSystemVpnSettings()
{
    // Only the android family has a settings page to open.
    co_return false;
}

QCoro::Task<> HostVpnSystemControl::tunnelCameUp()
{
    // The host's configuration already covers this; nothing to send.
    co_return;
}

} // namespace Corvane
