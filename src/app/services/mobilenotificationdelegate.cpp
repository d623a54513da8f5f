#include "mobilenotificationdelegate.h"

#include <QCoroFuture>
#include <QDebug>

#include <algorithm>
#include <memory>

namespace Corvane {

namespace {

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

MobileNotificationDelegate::MobileNotificationDelegate(NotificationServer *server, BrandNameSource brandName,
                                                       QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_brandName(std::move(brandName))
{}

QCoro::Task<> MobileNotificationDelegate::init()
{
    if (m_initialized)
        co_return;
    QCoro::Task<> joined = m_initializing.run([this] { return initializeWhileAlive(this); });
    co_await joined;
}

QCoro::Task<> MobileNotificationDelegate::initializeWhileAlive(QPointer<MobileNotificationDelegate> self)
{
    if (self)
        co_await self->initialize();
}

QCoro::Task<> MobileNotificationDelegate::initialize()
{
    QPointer<MobileNotificationDelegate> self(this);
    QString error;
    if (!m_server) {
        error = QStringLiteral("no notification service on this system");
    } else {
        try {
            co_await m_server->initialize();
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
    }
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        // Every show retries; say it once, not on every retry.
        if (!m_failureLogged)
            qDebug().noquote() << "[Notifications] init failed:" << error;
        m_failureLogged = true;
        co_return;
    }
    m_failureLogged = false;
    if (!m_listening) {
        m_listening = true;
        connect(m_server, &NotificationServer::actionInvoked, this, &MobileNotificationDelegate::onActionInvoked);
        connect(m_server, &NotificationServer::notificationClosed, this, &MobileNotificationDelegate::onClosed);
    }
    m_initialized = true;
}

QCoro::Task<bool> MobileNotificationDelegate::ready()
{
    QPointer<MobileNotificationDelegate> self(this);
    if (!m_initialized)
        co_await init();
    co_return self &&m_initialized;
}

QCoro::Task<> MobileNotificationDelegate::showConnected(QString serverName)
{
    QPointer<MobileNotificationDelegate> self(this);
    const bool up = co_await ready();
    if (!up || !self)
        co_return;
    // The notification for this server is already up.
    if (m_connectedServer == serverName)
        co_return;
    m_connectedServer = serverName;
    co_await remove(disconnectedId);
    // A newer call (or a dismiss) took over meanwhile.
    if (!self || m_connectedServer != serverName)
        co_return;
    const QString body = QStringLiteral("Connected to ") + serverName;
    if (activeBody(connectedId) == body)
        co_return;
    // A dismiss from now on is queued behind this post and takes it down.
    co_await post(connectedId, brandName(), body);
}

QCoro::Task<> MobileNotificationDelegate::showDisconnected()
{
    QPointer<MobileNotificationDelegate> self(this);
    const bool up = co_await ready();
    if (!up || !self)
        co_return;
    co_await post(disconnectedId, brandName(), QStringLiteral("Disconnected"));
}

QCoro::Task<> MobileNotificationDelegate::showVpnDisconnected()
{
    QPointer<MobileNotificationDelegate> self(this);
    const bool up = co_await ready();
    if (!up || !self)
        co_return;
    co_await post(vpnDisconnectedId, QStringLiteral("VPN disconnected unexpectedly"),
                  QStringLiteral("Your connection is no longer secure. Tap to reconnect."));
}

QCoro::Task<> MobileNotificationDelegate::showAlert(QString title, QString body)
{
    if (body.isEmpty())
        co_return;
    QPointer<MobileNotificationDelegate> self(this);
    const bool up = co_await ready();
    if (!up || !self)
        co_return;
    co_await post(alertId, title, body);
}

QCoro::Task<> MobileNotificationDelegate::dismiss()
{
    m_connectedServer.reset();
    if (m_initialized)
        co_await remove(connectedId);
}

std::optional<QString> MobileNotificationDelegate::activeBody(int id) const
{
    const auto it = m_shown.constFind(id);
    return it == m_shown.constEnd() ? std::nullopt : std::optional<QString>(it->body);
}

QCoro::Task<> MobileNotificationDelegate::post(int id, QString title, QString body)
{
    // One request at a time, so a kind always replaces the banner the
    // previous request put up instead of stacking a second one.
    QPointer<MobileNotificationDelegate> self(this);
    SerialTaskQueue::Job<void> job = [self, id, title, body]() -> QCoro::Task<> {
        return self && self->m_server ? self->postNow(id, title, body) : nothing();
    };
    co_await m_requests.run(std::move(job));
}

QCoro::Task<> MobileNotificationDelegate::postNow(int id, QString title, QString body)
{
    QPointer<MobileNotificationDelegate> self(this);
    NotificationRequest request;
    request.replacesId = m_shown.value(id).serverId;
    request.appName = brandName();
    request.title = title;
    request.body = body;
    request.actions = actionsFor(id);
    try {
        const quint32 serverId = co_await m_server->notify(request);
        if (self)
            m_shown.insert(id, Shown{serverId, body});
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Notifications] posting failed:" << error.what();
    }
}

QCoro::Task<> MobileNotificationDelegate::remove(int id)
{
    QPointer<MobileNotificationDelegate> self(this);
    SerialTaskQueue::Job<void> job = [self, id]() -> QCoro::Task<> {
        return self && self->m_server ? self->removeNow(id) : nothing();
    };
    co_await m_requests.run(std::move(job));
}

QCoro::Task<> MobileNotificationDelegate::removeNow(int id)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        co_return;
    const quint32 serverId = it->serverId;
    m_shown.erase(it);
    try {
        co_await m_server->close(serverId);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Notifications] removing failed:" << error.what();
    }
}

QStringList MobileNotificationDelegate::actionsFor(int id)
{
    // A click on any of them opens the window; the drop offers the way back.
    QStringList actions{defaultActionKey, QStringLiteral("Open")};
    if (id == vpnDisconnectedId)
        actions << reconnectActionKey << QStringLiteral("Reconnect");
    return actions;
}

void MobileNotificationDelegate::onActionInvoked(quint32 serverId, const QString &actionKey)
{
    // The service tells every listener about every notification's actions;
    // only answers to our own notifications count.
    const bool ours = std::any_of(m_shown.cbegin(), m_shown.cend(),
                                  [serverId](const Shown &shown) { return shown.serverId == serverId; });
    if (!ours)
        return;
    if (actionKey == disconnectActionKey)
        Q_EMIT disconnectRequested();
    else if (actionKey == reconnectActionKey)
        Q_EMIT reconnectRequested();
    else if (actionKey == defaultActionKey)
        Q_EMIT openRequested();
}

void MobileNotificationDelegate::onClosed(quint32 serverId)
{
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->serverId == serverId) {
            m_shown.erase(it);
            return;
        }
    }
}

QString MobileNotificationDelegate::brandName() const
{
    return m_brandName ? m_brandName() : QString();
}

} // namespace Corvane
