#include "statusnotifiertrayhost.h"

#include "dbusmenuadaptor.h"
#include "statusnotifieritemadaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDebug>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <atomic>

using namespace Corvane;

namespace {

DBusTrayIconPixmap pixmapFrom(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    DBusTrayIconPixmap pixmap{argb.width(), argb.height(), QByteArray()};
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

// Each item of the process needs a bus name of its own.
std::atomic_int s_instances = 0;

// The watcher is simply not there (no panel yet): no reason to complain.
bool watcherAbsent(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown
        || error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

} // namespace

StatusNotifierTrayHost::StatusNotifierTrayHost(BusConnector connectBus, QObject *parent)
    : TrayHost(parent)
    , m_connectBus(std::move(connectBus))
    , m_item(new StatusNotifierItemAdaptor(
          &m_itemObject, QCoreApplication::applicationName(), menuPath, [this] { Q_EMIT activated(); },
          [this] { Q_EMIT menuRequested(); }))
    , m_menu(new DBusMenuAdaptor(&m_menuObject, [this](const QString &key) { Q_EMIT menuItemClicked(key); }))
    , m_serviceName(
          QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_instances))
{}

StatusNotifierTrayHost::~StatusNotifierTrayHost()
{
    if (!m_published)
        return;
    bus().unregisterService(m_serviceName);
    bus().unregisterObject(itemPath);
    bus().unregisterObject(menuPath);
}

QDBusConnection &StatusNotifierTrayHost::bus() const
{
    if (!m_bus)
        m_bus = m_connectBus();
    return *m_bus;
}

bool StatusNotifierTrayHost::prefersSymbolicIcons() const
{
    const QList<QByteArray> desktops = qgetenv("XDG_CURRENT_DESKTOP").toLower().split(':');
    return desktops.contains("gnome");
}

bool StatusNotifierTrayHost::publish()
{
    if (m_published)
        return true;
    if (!bus().isConnected())
        return false;
    if (!bus().registerObject(itemPath, &m_itemObject, QDBusConnection::ExportAdaptors)
        || !bus().registerObject(menuPath, &m_menuObject, QDBusConnection::ExportAdaptors)
        || !bus().registerService(m_serviceName)) {
        qWarning().noquote() << "[TRAY] Cannot publish the tray icon:" << bus().lastError().message();
        bus().unregisterObject(itemPath);
        bus().unregisterObject(menuPath);
        return false;
    }
    m_published = true;
    // The watcher may start after us, restart, or go: each new owner of its
    // name gets the item again.
    m_watcherWatch = new QDBusServiceWatcher(watcherService, bus(), QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                watcherGone();
                if (!newOwner.isEmpty())
                    registerWithWatcher();
            });
    // A panel (the watcher's host) that starts or stops while the watcher runs.
    for (const QString &signal :
         {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")})
        bus().connect(watcherService, watcherPath, watcherInterface, signal, this, SLOT(askWhetherAPanelRuns()));
    registerWithWatcher();
    return true;
}

void StatusNotifierTrayHost::watcherGone()
{
    ++m_watcherGeneration;
    setAvailable(false);
}

void StatusNotifierTrayHost::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto *pending = new QDBusPendingCallWatcher(bus().asyncCall(call, int(callLimit.count())), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_watcherGeneration](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (generation != m_watcherGeneration)
                    return;
                if (!finished->isError()) {
                    askWhetherAPanelRuns();
                    return;
                }
                if (!watcherAbsent(finished->error()))
                    qWarning().noquote() << "[TRAY] The panel did not take the tray icon:"
                                         << finished->error().message();
                setAvailable(false);
            });
}

void StatusNotifierTrayHost::askWhetherAPanelRuns()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(bus().asyncCall(get, int(callLimit.count())), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_watcherGeneration](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                if (generation != m_watcherGeneration)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                // A watcher that cannot say took the item: it will be drawn.
                setAvailable(reply.isError() ? !watcherAbsent(reply.error()) : reply.value().variant().toBool());
            });
}

void StatusNotifierTrayHost::setAvailable(bool available)
{
    if (available == m_available)
        return;
    m_available = available;
    qDebug().noquote() << (available ? "[TRAY] A panel shows the tray icon"
                                     : "[TRAY] No panel shows the tray icon now");
    Q_EMIT availableChanged(available);
}

void StatusNotifierTrayHost::setIcon(const TrayIcon &icon)
{
    DBusTrayIconPixmaps pixmaps;
    for (const QImage &image : icon.images) {
        if (!image.isNull())
            pixmaps.append(pixmapFrom(image));
    }
    if (pixmaps.isEmpty())
        throw TrayHostException("the tray icon has no image");
    m_item->setIconPixmaps(pixmaps);
    publish();
}

void StatusNotifierTrayHost::setToolTip(const QString &text)
{
    // The title names the item in the panel's lists: the brand, not ours.
    m_item->setTitle(text);
    m_item->setToolTipText(text);
}

void StatusNotifierTrayHost::setMenu(const QList<TrayMenuItem> &items)
{
    m_menu->setItems(items);
}
