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
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <atomic>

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

} // namespace

StatusNotifierTrayHost::StatusNotifierTrayHost(BusConnector connectBus, QObject *parent)
    : TrayHost(parent)
    , m_connectBus(std::move(connectBus))
    , m_item(new StatusNotifierItemAdaptor(&m_itemObject, QCoreApplication::applicationName(), menuPath,
                                           [this] { Q_EMIT iconClicked(); }))
    , m_menu(new DBusMenuAdaptor(&m_menuObject, [this](const QString &key) { Q_EMIT menuItemClicked(key); }))
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_instances))
{
}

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

bool StatusNotifierTrayHost::isAvailable() const
{
    if (!bus().isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asked once at start, as the menu and icon are set up; the bus answers
    // at once when no watcher runs.
    const QDBusMessage reply = bus().call(get, QDBus::Block, int(callLimit.count()));
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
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
    // A restarted panel forgets its items until they register again.
    m_watcherWatch = new QDBusServiceWatcher(watcherService, bus(), QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcherWatch, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierTrayHost::registerWithWatcher);
    registerWithWatcher();
    return true;
}

void StatusNotifierTrayHost::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    auto *pending = new QDBusPendingCallWatcher(bus().asyncCall(call, int(callLimit.count())), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (finished->isError())
            qWarning().noquote() << "[TRAY] The panel did not take the tray icon:" << finished->error().message();
    });
}

void StatusNotifierTrayHost::setIcon(const QString &imagePath, bool isTemplate)
{
    // Panels draw the pixels as given; a template image has no meaning here.
    Q_UNUSED(isTemplate);
    QImageReader reader(imagePath);
    const QImage image = reader.read();
    if (image.isNull())
        throw TrayHostException(QStringLiteral("cannot read %1: %2").arg(imagePath, reader.errorString()).toStdString());
    QList<QImage> sources{image};
    // The sharper @2x and @3x files beside the image serve the larger sizes.
    if (const qsizetype dot = imagePath.lastIndexOf(QLatin1Char('.')); dot > 0) {
        for (const QLatin1String scale : {QLatin1String("@2x"), QLatin1String("@3x")}) {
            const QImage sharper(imagePath.left(dot) + scale + imagePath.mid(dot));
            if (!sharper.isNull())
                sources.append(sharper);
        }
    }
    DBusTrayIconPixmaps pixmaps;
    for (int size : iconSizes) {
        // The smallest source at least this large, scaled down; never scaled up.
        const auto source = std::find_if(sources.cbegin(), sources.cend(), [size](const QImage &candidate) {
            return std::max(candidate.width(), candidate.height()) >= size;
        });
        if (source != sources.cend())
            pixmaps.append(pixmapFrom(source->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    if (pixmaps.isEmpty()) // smaller than every size: as it is
        pixmaps.append(pixmapFrom(sources.constLast()));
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
