/*
 * Sets up what the widget tests share: a loopback server plays the backend, and start() brings the
 * application up against it with the harness page. The handler reads branding and logo at the time
 * of each request, so a test fills those fields after construction and then refreshes the
 * branding. setVariant() switches theme and language through the settings.
 */
#pragma once

// The shared widgets in ControlsHarness.qml, under the real composition root.

#include "apptheme.h"
#include "brandingnotifier.h"
#include "brandingservice.h"
#include "core/color/contrast.h"
#include "core/l10n/applocalizations.h"
#include "core/platform/appconfig.h"
#include "core/platform/pluginregistry.h"
#include "harnessscene.h"
#include "loopbackhttpserver.h"
#include "memorystores.h"
#include "providers/appcontext.h"
#include "providers/settingsnotifier.h"
#include "scenedriver.h"
#include "services/apiservice.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The application's composition root over a loopback backend that serves
// the branding and its logo, with a window that shows ControlsHarness.qml.
struct Scene : HarnessScene
{
    Scene()
    {
        server.listen();
        server.setHandler([this](const HttpRequest &request) {
            if (request.path == QStringLiteral("/branding"))
                return HttpAnswer::json(200, branding);
            if (request.path == QStringLiteral("/logo.png"))
                return HttpAnswer::raw(200, logo, "image/png");
            return HttpAnswer::json(404, {});
        });
        start({.apiBaseUrl = server.baseUrl(),
               .ipEchoUrl = QUrl(server.url(QStringLiteral("/ip"))),
               .page = QStringLiteral("tests/app/qml/widgets/ControlsHarness.qml"),
               .size = QSize(480, 720)});
    }
    // stop() runs here, while server, branding and logo still exist; the base destructor runs
    // after those members are gone.
    ~Scene() { stop(); }

    void setVariant(const QString &variant)
    {
        // Both settings are written on each call, so nothing carries over from the previous
        // variant. "arabic" means light and Arabic, "dark" means dark and English.
        context->settings()->setThemeMode(variant == QStringLiteral("dark") ? QStringLiteral("dark")
                                                                            : QStringLiteral("light"));
        context->settings()->setLocale(variant == QStringLiteral("arabic") ? QStringLiteral("ar")
                                                                           : QStringLiteral("en"));
        settle();
    }

    LoopbackHttpServer server;
    QJsonObject branding;
    QByteArray logo;
};
