#include "vpntargets.h"

#include "core/platform/preferencekeys.h"
#include "core/platform/preferencesstore.h"
#include "providers/userpositionnotifier.h"
#include "providers/vpncontroller/controllerhelpers.h"
#include "providers/vpnserversprovider.h"
#include "services/apiservice.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace Corvane {

VpnTargets::VpnTargets(QObject *owner, ApiService *api, VpnServersProvider *servers, UserPositionNotifier *position,
                       PreferencesStore *preferences)
    : m_owner(owner)
    , m_api(api)
    , m_servers(servers)
    , m_position(position)
    , m_preferences(preferences)
{}

std::optional<VpnServer> VpnTargets::lastServer() const
{
    if (!m_preferences)
        return std::nullopt;
    const QString text = m_preferences->getString(PreferenceKeys::vpnLastServer).value_or(QString());
    if (text.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return VpnServer::fromJson(document.object());
}

std::optional<VpnServer> VpnTargets::chosenServer() const
{
    if (VpnControllerHelpers::preferenceFlag(m_preferences, PreferenceKeys::vpnLastServerAuto))
        return std::nullopt;
    return lastServer();
}

void VpnTargets::saveLastServer(const VpnServer &server, bool autoPicked)
{
    PreferencesStore *preferences = m_preferences;
    if (!preferences)
        return;
    preferences->setString(PreferenceKeys::vpnLastServer,
                           QString::fromUtf8(QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact)));
    if (autoPicked)
        preferences->setBool(PreferenceKeys::vpnLastServerAuto, true);
    else
        preferences->remove(PreferenceKeys::vpnLastServerAuto);
}

QCoro::Task<QList<VpnServer>> VpnTargets::servers()
{
    // The provider holds the refreshed list once refreshServers() set one.
    QPointer<VpnServersProvider> provider = m_servers;
    QList<VpnServer> list;
    if (!provider)
        co_return list;
    try {
        list = co_await provider->vpnServers();
    } catch (const std::exception &) {
        list.clear();
    }
    co_return list;
}

QCoro::Task<std::optional<GeoPosition>> VpnTargets::position()
{
    QPointer<UserPositionNotifier> locator = m_position;
    if (!locator)
        co_return std::nullopt;
    try {
        co_return co_await locator->resolve();
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AutomaticTarget>> VpnTargets::automaticTarget()
{
    const QPointer<QObject> self = m_owner;
    const std::optional<VpnServer> chosen = chosenServer();
    const QList<VpnServer> list = co_await servers();
    if (!self)
        co_return std::nullopt;
    std::optional<GeoPosition> where;
    if (VpnTargetChoice::needsPosition(chosen, list)) {
        where = co_await position();
        if (!self)
            co_return std::nullopt;
    }
    co_return VpnTargetChoice::choose(chosen, lastServer(), list, where);
}

QCoro::Task<std::optional<AutomaticTarget>> VpnTargets::targetAmong(QList<VpnServer> candidates,
                                                                    std::optional<VpnServer> remembered)
{
    const QPointer<QObject> self = m_owner;
    std::optional<GeoPosition> where;
    if (VpnTargetChoice::needsPositionAmong(candidates, remembered)) {
        where = co_await position();
        if (!self)
            co_return std::nullopt;
    }
    co_return VpnTargetChoice::chooseAmong(candidates, remembered, where);
}

QCoro::Task<> VpnTargets::refreshServers()
{
    if (!VpnControllerHelpers::isSignedIn(m_api))
        co_return;
    const QPointer<QObject> self = m_owner;
    QPointer<ApiService> api = m_api;
    try {
        const QList<VpnServer> current = co_await servers();
        if (!self || !api)
            co_return;
        const QList<VpnServer> fresh = co_await api->vpnServers();
        if (!self || !VpnControllerHelpers::isSignedIn(m_api) || fresh.isEmpty())
            co_return;
        if (VpnTargetChoice::sameServers(current, fresh))
            co_return;
        if (m_servers)
            m_servers->setRefreshedServers(fresh);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[VPN] server list not refreshed:" << error.what();
    }
}

} // namespace Corvane
