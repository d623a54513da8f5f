#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace Corvane {

class ApiService;
class Router;

// Where the splash screen goes: it waits a fixed time from its creation (and,
// when the stored sign-in is still loading then, until it is in), then
// replaces itself with the VPN screen when a sign-in token is stored (valid or
// not: the backend decides that later), with the sign-in screen otherwise.
// Dies with the page, so a splash screen left early navigates nowhere.
class CORVANE_APP_TESTS_EXPORT SplashNavigator : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("core/router/router.h")
    Q_MOC_INCLUDE("services/apiservice.h")
    // Whether a sign-in token is stored.
    Q_PROPERTY(Corvane::ApiService *api READ api WRITE setApi NOTIFY dependenciesChanged)
    // Where the splash screen goes.
    Q_PROPERTY(Corvane::Router *router READ router WRITE setRouter NOTIFY dependenciesChanged)
    // The navigation has happened.
    Q_PROPERTY(bool done READ isDone NOTIFY doneChanged)

public:
    static constexpr std::chrono::milliseconds delay{3000};
    static inline const QString signedInPath = QStringLiteral("/vpn");
    static inline const QString signedOutPath = QStringLiteral("/login");

    // Starts waiting at once.
    explicit SplashNavigator(QObject *parent = nullptr);

    ApiService *api() const;
    void setApi(ApiService *api);
    Router *router() const;
    void setRouter(Router *router);
    bool isDone() const { return m_done; }

    static QString destinationFor(const std::optional<QString> &accessToken);

Q_SIGNALS:
    void dependenciesChanged();
    void doneChanged();

private:
    void navigate();

    QPointer<ApiService> m_api;
    QPointer<Router> m_router;
    QTimer m_timer;
    bool m_done = false;
};

} // namespace Corvane
