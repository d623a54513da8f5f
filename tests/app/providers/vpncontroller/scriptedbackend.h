#pragma once

// What the controller tests share: a backend whose answers each test scripts,
// and signing a rig in to it.

#include "backendprocess.h"
#include "core/platform/preferencekeys.h"
#include "fakevpnhost.h"
#include "loopbackhttpserver.h"
#include "vpncontrollerrig.h"
#include "memorystores.h"
#include "taskresult.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/hapticsink.h"
#include "core/platform/pluginregistry.h"
#include "models/vpnexceptions.h"
#include "providers/appcontext.h"
#include "providers/authnotifier.h"
#include "providers/settingsnotifier.h"
#include "providers/userpositionnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"
#include "services/deviceidstore.h"
#include "services/haptics.h"
#include "services/hostvpnsystemcontrol.h"
#include "services/hostwireguardengine.h"
#include "services/latencyprobe.h"
#include "services/noopenvpnengine.h"
#include "services/openvpnservice.h"
#include "services/recordingvpnnotificationsink.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

inline QJsonObject catalogueEntry(int id, const QString &city, bool online)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), city + QStringLiteral(" 01")},
        {QStringLiteral("hostname"), city.toLower()},
        {QStringLiteral("city"), city},
        {QStringLiteral("country_code"), QStringLiteral("DE")},
        {QStringLiteral("ip"), QStringLiteral("127.0.0.%1").arg(id + 1)},
        {QStringLiteral("lat"), 50.0 + id},
        {QStringLiteral("lon"), 8.0},
        {QStringLiteral("online"), online},
        {QStringLiteral("wg"), true},
    };
}

// A backend whose answers each test scripts: what the reference backend
// cannot be made to do (refuse with a given status, change its list).
struct ScriptedBackend
{
    ScriptedBackend()
    {
        catalogue = QJsonArray{catalogueEntry(1, QStringLiteral("Frankfurt"), true),
                               catalogueEntry(2, QStringLiteral("Berlin"), true)};
        server.setHandler([this](const HttpRequest &request) { return answer(request); });
        server.listen();
    }

    HttpAnswer answer(const HttpRequest &request)
    {
        if (hold.contains(request.path))
            return HttpAnswer::hold();
        return answerTo(request.path);
    }

    // Answers the held requests of `path` the way it is answered otherwise.
    void release(const QString &path)
    {
        hold.remove(path);
        server.answerHeld(answerTo(path));
    }

    HttpAnswer answerTo(const QString &path)
    {
        if (path == QLatin1String("/auth/login"))
            return HttpAnswer::json(200, {{"token", "access"}, {"refresh_token", "refresh"}, {"expires_in", 3600}});
        if (path == QLatin1String("/user/profile"))
            return HttpAnswer::json(200, {{"id", 7}, {"username", "tester"}, {"status", "active"}});
        if (path == QLatin1String("/vpn/servers"))
            return HttpAnswer::json(200, {{"servers", catalogue}});
        if (path == QLatin1String("/vpn/geoip"))
            return HttpAnswer::json(200, {{"country_code", "DE"}, {"lat", 52.5}, {"lon", 13.4}});
        if (path == QLatin1String("/vpn/wg/connect")) {
            if (wgStatus != 200)
                return HttpAnswer::json(wgStatus, {{"error", wgError}});
            const QJsonObject interface {
                {"address", "10.66.0.2/32"}, {"dns", QJsonArray{"10.66.0.1"}}, { "mtu", 1420 }
            };
            const QJsonObject peer{{"public_key", FakeVpnHost::devicePublicKey()},
                                   {"endpoint", "127.0.0.2:51820"},
                                   {"allowed_ips", QJsonArray{"0.0.0.0/0"}},
                                   {"persistent_keepalive", 25}};
            return HttpAnswer::json(200, {{"interface", interface}, {"peer", peer}});
        }
        return HttpAnswer::json(200, {{"ok", true}});
    }

    LoopbackHttpServer server;
    // Paths held unanswered until release().
    QSet<QString> hold;
    QJsonArray catalogue;
    int wgStatus = 200;
    QString wgError;
};

// The reference backend with its demo seed and its demo account.
struct DemoBackend
{
    bool start()
    {
        if (!process.startDemo())
            return false;
        user = process.demoUser();
        password = process.demoPassword();
        return true;
    }

    BackendProcess process;
    QString user;
    QString password;
};

// Signs in to the scripted backend and starts the controller.
inline bool startSignedIn(Rig &rig)
{
    return rig.signIn(QStringLiteral("tester"), QStringLiteral("secret")) && rig.start();
}
