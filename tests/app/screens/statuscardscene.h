#pragma once

// The application's composition root over the reference backend and a
// scripted VPN host, with a window showing StatusCardHarness.qml: the status
// card, the server tiles and the VPN options section as the screens use them.
// The host answers from the first call: it is up before the scene starts.

#include "apptheme.h"
#include "backendprocess.h"
#include "brandingnotifier.h"
#include "core/color/contrast.h"
#include "fakevpnhost.h"
#include "harnessscene.h"
#include "memorystores.h"
#include "taskresult.h"

#include "core/l10n/applocalizations.h"
#include "core/platform/appconfig.h"
#include "core/platform/pluginregistry.h"
#include "core/platform/tunnelprotection.h"
#include "models/vpnserver.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "providers/vpnnotifier.h"
#include "providers/vpnserversprovider.h"
#include "scenedriver.h"
#include "screens/vpnoptionsform.h"
#include "screens/vpnstatuscardrules.h"
#include "services/apiservice.h"
#include "services/ivpnservice.h"

#include <QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Nothing answers there: the public-IP lookup fails at once.
inline const QUrl kNoIpEcho(QStringLiteral("http://127.0.0.1:9/ip"));

struct Scene : HarnessScene
{
    explicit Scene(const QUrl &backend)
    {
        start({.apiBaseUrl = backend,
               .ipEchoUrl = kNoIpEcho,
               .page = QStringLiteral("tests/app/screens/StatusCardHarness.qml"),
               .size = QSize(480, 760),
               .messenger = &messenger});
    }
    ~Scene() { stop(); }

    Corvane::HostMessenger messenger;
    FakeVpnHost host{&messenger};
};

// The options section's rules object.
inline Corvane::VpnOptionsForm *optionsForm(Scene &s)
{
    QQuickItem *section = s.item(QStringLiteral("vpn_options_section"));
    return section ? section->findChild<Corvane::VpnOptionsForm *>() : nullptr;
}

inline bool signIn(Scene &s, const BackendProcess &backend)
{
    return !QCoro::waitFor(capturedVoid(s.api->login(backend.demoUser(), backend.demoPassword())));
}
