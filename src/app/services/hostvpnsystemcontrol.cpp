#include "hostvpnsystemcontrol.h"

#include <QVariantMap>

HostVpnSystemControl::HostVpnSystemControl(HostMessenger *messenger, VpnControlKind kind, VpnBrandTexts texts)
    : m_channel(channelName, messenger)
    , m_kind(kind)
    , m_texts(std::move(texts))
{
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::callForState(QString method, QVariant arguments)
{
    const QVariant reply = co_await m_channel.invokeMethod(method, arguments);
    VpnSystemState state = VpnSystemState::fromMap(reply);
    co_return state;
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::readState()
{
    return callForState(QStringLiteral("getState"), QVariant());
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::armAutoConnect()
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("enabled"), true);
    arguments.insert(QStringLiteral("noticeTitle"), m_texts.currentBrandName());
    arguments.insert(QStringLiteral("noticeBody"), m_texts.currentReconnectNotice());
    return callForState(QStringLiteral("setAutoConnect"), arguments);
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::disarmAutoConnect()
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("enabled"), false);
    return callForState(QStringLiteral("setAutoConnect"), arguments);
}

QCoro::Task<VpnSystemState> HostVpnSystemControl::setKillSwitch(bool enabled)
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("enabled"), enabled);
    return callForState(QStringLiteral("setKillSwitch"), arguments);
}

QCoro::Task<> HostVpnSystemControl::blockReconnects()
{
    co_await m_channel.invokeMethod(QStringLiteral("blockReconnects"));
}

QCoro::Task<> HostVpnSystemControl::removeConfiguration()
{
    co_await m_channel.invokeMethod(QStringLiteral("removeConfiguration"));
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
