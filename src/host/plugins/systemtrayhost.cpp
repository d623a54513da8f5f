#include "systemtrayhost.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayHost::SystemTrayHost(QObject *parent)
    : TrayHost(parent)
{
}

SystemTrayHost::~SystemTrayHost()
{
    // The icon refers to the menu; it goes first.
    delete m_icon;
}

bool SystemTrayHost::isAvailable() const
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable();
}

QSystemTrayIcon *SystemTrayHost::trayIcon()
{
    if (!m_icon && isAvailable()) {
        m_menu = std::make_unique<QMenu>();
        m_icon = new QSystemTrayIcon(this);
        m_icon->setContextMenu(m_menu.get());
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // The context click opens the menu by itself.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::MiddleClick)
                Q_EMIT iconClicked();
        });
    }
    return m_icon;
}

void SystemTrayHost::setIcon(const QString &imagePath, bool isTemplate)
{
    QSystemTrayIcon *tray = trayIcon();
    if (!tray)
        return;
    QImageReader reader(imagePath);
    if (!reader.canRead())
        throw TrayHostException(QStringLiteral("cannot read %1: %2").arg(imagePath, reader.errorString()).toStdString());
    QIcon icon(imagePath);
    // macOS tints a mask image for light and dark menu bars.
    icon.setIsMask(isTemplate);
    tray->setIcon(icon);
    tray->show();
}

void SystemTrayHost::setToolTip(const QString &text)
{
    if (QSystemTrayIcon *tray = trayIcon())
        tray->setToolTip(text);
}

void SystemTrayHost::setMenu(const QList<TrayMenuItem> &items)
{
    if (!trayIcon())
        return;
    // Not clear(): the chosen item may still be inside its triggered() signal.
    const QList<QAction *> previous = m_menu->actions();
    for (QAction *action : previous) {
        m_menu->removeAction(action);
        action->deleteLater();
    }
    for (const TrayMenuItem &item : items) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        action->setEnabled(item.enabled);
        if (!item.key.isEmpty()) {
            action->setObjectName(item.key);
            connect(action, &QAction::triggered, this, [this, key = item.key] { Q_EMIT menuItemClicked(key); });
        }
    }
}

void SystemTrayHost::popUpMenu()
{
    if (trayIcon())
        m_menu->popup(QCursor::pos());
}
