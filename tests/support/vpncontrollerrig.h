#pragma once

// The VPN controller as the app builds it (the real controller, VPN service
// and host adapters) over the scripted host, for the controller's tests and
// the connect/disconnect soak.

#include "fakevpnhost.h"
#include "memorystores.h"
#include "taskresult.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/preferencekeys.h"
#include "core/platform/hapticsink.h"
#include "providers/settingsnotifier.h"
#include "providers/userpositionnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "providers/vpnstate.h"
#include "services/apiservice.h"
#include "services/haptics.h"
#include "services/hostvpnsystemcontrol.h"
#include "services/hostwireguardengine.h"
#include "services/latencyprobe.h"
#include "services/noopenvpnengine.h"
#include "services/openvpnservice.h"
#include "services/recordingvpnnotificationsink.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QSignalSpy>

#include <chrono>
#include <memory>

// Nothing answers there: the public-IP lookup fails at once.
inline const QUrl kNoIpEcho(QStringLiteral("http://127.0.0.1:9/ip"));

class RecordingHapticSink : public Corvane::HapticSink
{
public:
    void perform(Feedback feedback) override { fired.append(feedback); }
    int count(Feedback feedback) const { return int(fired.count(feedback)); }
    QList<Feedback> fired;
};

// The VPN service as the app builds it, with waits short enough for tests.
inline Corvane::VpnServiceTiming quickService()
{
    using namespace std::chrono_literals;
    Corvane::VpnServiceTiming timing;
    timing.readyWait = 2000ms;
    timing.handshakeWait = 2500ms;
    timing.handshakePause = 30ms;
    timing.statsLimit = 500ms;
    timing.connectLimit = 3000ms;
    timing.stopLimit = 1000ms;
    timing.pollInterval = 100ms;
    timing.disconnectSettle = 20ms;
    timing.ipLookupLimit = 300ms;
    return timing;
}

inline Corvane::VpnNotifierTiming quickNotices()
{
    using namespace std::chrono_literals;
    Corvane::VpnNotifierTiming timing;
    timing.connectedNoticeRefresh = 100ms;
    return timing;
}

// The real controller, VPN service and host adapters over a scripted host,
// talking to a real backend.
struct Rig
{
    explicit Rig(const QUrl &baseUrl, std::shared_ptr<MemoryPreferencesStore> store = {},
                 Corvane::VpnServiceTiming serviceTiming = quickService(), Corvane::ApiTimeouts apiTimeouts = {})
        : preferences(store ? std::move(store) : std::make_shared<MemoryPreferencesStore>())
        , api(baseUrl, preferences.get(), &secure, nullptr, apiTimeouts)
        , control(std::make_shared<Corvane::HostVpnSystemControl>(&messenger, Corvane::VpnControlKind::ios,
                                                                  Corvane::VpnBrandTexts()))
    {
        QCoro::waitFor(api.init());
        service = std::make_unique<Corvane::OpenVpnService>(
            std::make_unique<Corvane::NoOpenVpnEngine>(),
            std::make_unique<Corvane::HostWireGuardEngine>(&messenger, Corvane::VpnBrandTexts()), control,
            preferences.get(), kNoIpEcho, [] { return QStringLiteral("Corvane VPN"); }, serviceTiming);
        servers = std::make_unique<Corvane::VpnServersProvider>([this] { return api.vpnServers(); },
                                                                std::shared_ptr<const Corvane::LatencyProbe>());
        settings = std::make_unique<Corvane::SettingsNotifier>(preferences.get());
        haptics = std::make_unique<Corvane::Haptics>(&hapticSink);
        position = std::make_unique<Corvane::UserPositionNotifier>(&api, preferences.get(), service.get());
        vpnState = std::make_unique<Corvane::VpnState>(service.get(), position.get());
    }

    ~Rig()
    {
        // Work still on its way (held host calls, replies in flight) ends
        // first, so nothing is left suspended when the parts go.
        host.holdCalls.clear();
        host.releaseHeld();
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
        notifier.reset();
        service->dispose();
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(20)));
    }

    bool signIn(const QString &user, const QString &password)
    {
        return !QCoro::waitFor(capturedVoid(api.login(user, password)));
    }

    // Creates the controller and waits for the sync it runs at start.
    bool start(Corvane::VpnNotifierTiming timing = quickNotices(), std::optional<QString> clientVersion = std::nullopt)
    {
        QCoro::waitFor(service->initialize());
        Corvane::VpnNotifier::Collaborators c;
        c.api = &api;
        c.service = service.get();
        c.systemControl = control;
        c.servers = servers.get();
        c.position = position.get();
        c.settings = settings.get();
        c.preferences = preferences.get();
        c.notifications = notifications;
        c.haptics = haptics.get();
        c.texts = &texts;
        c.vpnState = vpnState.get();
        c.clientVersion = std::move(clientVersion);
        notifier = std::make_unique<Corvane::VpnNotifier>(std::move(c), nullptr, std::move(timing));
        QSignalSpy synced(notifier.get(), &Corvane::VpnNotifier::syncFinished);
        return synced.wait(10000);
    }

    Corvane::VpnServer server(const QString &id)
    {
        const QList<Corvane::VpnServer> list = QCoro::waitFor(servers->vpnServers());
        for (const Corvane::VpnServer &entry : list) {
            if (entry.id == id)
                return entry;
        }
        qFatal("no server %s in the list", qPrintable(id));
    }

    std::optional<Failure> connect(const Corvane::VpnServer &target, bool manual = true, bool remember = true,
                                   bool autoPicked = false)
    {
        return QCoro::waitFor(capturedVoid(notifier->connect(target, manual, remember, autoPicked)));
    }
    // A connect started now and awaited later.
    QCoro::Task<Outcome<Corvane::ConnectOutcome>> startConnect(const Corvane::VpnServer &target, bool manual = true,
                                                               bool autoPicked = false)
    {
        return captured(notifier->connect(target, manual, true, autoPicked));
    }

    Corvane::VpnConnectionStatus status() const { return service->status(); }

    void storeLastServer(const Corvane::VpnServer &server)
    {
        preferences->setString(Corvane::PreferenceKeys::vpnLastServer,
                               QString::fromUtf8(QJsonDocument(server.toJson()).toJson(QJsonDocument::Compact)));
    }

    Corvane::HostMessenger messenger;
    FakeVpnHost host{&messenger};
    std::shared_ptr<MemoryPreferencesStore> preferences;
    MemorySecureStore secure;
    Corvane::ApiService api;
    std::shared_ptr<Corvane::VpnSystemControl> control;
    std::unique_ptr<Corvane::OpenVpnService> service;
    std::unique_ptr<Corvane::VpnServersProvider> servers;
    std::unique_ptr<Corvane::SettingsNotifier> settings;
    Corvane::AppLocalizations texts;
    RecordingHapticSink hapticSink;
    std::unique_ptr<Corvane::Haptics> haptics;
    std::shared_ptr<Corvane::RecordingVpnNotificationSink> notifications =
        std::make_shared<Corvane::RecordingVpnNotificationSink>();
    std::unique_ptr<Corvane::UserPositionNotifier> position;
    std::unique_ptr<Corvane::VpnState> vpnState;
    std::unique_ptr<Corvane::VpnNotifier> notifier;
};
