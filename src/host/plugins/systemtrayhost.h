#pragma once

#include "core/platform/trayhost.h"

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray over QSystemTrayIcon and QMenu. The icon and menu are created on
// first use, and only where a tray exists and the process runs a
// QApplication (the menu is a widget).
class SystemTrayHost : public TrayHost
{
    Q_OBJECT

public:
    explicit SystemTrayHost(QObject *parent = nullptr);
    ~SystemTrayHost() override;

    bool isAvailable() const override;
    void setIcon(const QString &imagePath, bool isTemplate) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<TrayMenuItem> &items) override;
    void popUpMenu() override;

private:
    // Null without a tray.
    QSystemTrayIcon *trayIcon();

    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon *m_icon = nullptr;
};
