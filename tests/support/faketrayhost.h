#pragma once

#include "core/platform/trayhost.h"

#include <QStringList>

// Stands in for the desktop's tray: keeps what was set and lets the test
// click like a user.
class FakeTrayHost : public Corvane::TrayHost
{
    Q_OBJECT

public:
    // setIcon() throws this when set.
    QString iconError;
    bool symbolic = false;

    Corvane::TrayIcon icon;
    int iconsSet = 0;
    QString toolTip;
    QList<QList<Corvane::TrayMenuItem>> menus;
    int popUps = 0;

    bool isAvailable() const override { return m_available; }
    bool prefersSymbolicIcons() const override { return symbolic; }
    void setIcon(const Corvane::TrayIcon &shown) override
    {
        if (!iconError.isEmpty())
            throw Corvane::TrayHostException(iconError.toStdString());
        icon = shown;
        ++iconsSet;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setMenu(const QList<Corvane::TrayMenuItem> &items) override { menus.append(items); }
    void popUpMenu() override { ++popUps; }

    // A panel starts or goes away.
    void setAvailable(bool available)
    {
        if (available != m_available)
            Q_EMIT availableChanged(m_available = available);
    }
    void choose(const QString &key) { Q_EMIT menuItemClicked(key); }
    void clickIcon() { Q_EMIT activated(); }
    void askForMenu() { Q_EMIT menuRequested(); }

    // The last menu's lines: labels, "-" for a separator, a key in brackets.
    QStringList lastMenu() const { return menus.isEmpty() ? QStringList() : describe(menus.constLast()); }
    static QStringList describe(const QList<Corvane::TrayMenuItem> &items)
    {
        QStringList lines;
        for (const Corvane::TrayMenuItem &item : items) {
            if (item.separator)
                lines.append(QStringLiteral("-"));
            else if (item.key.isEmpty())
                lines.append(item.label + (item.enabled ? QString() : QStringLiteral(" (disabled)")));
            else
                lines.append(item.label + QStringLiteral(" [") + item.key + QLatin1Char(']'));
        }
        return lines;
    }

private:
    bool m_available = true;
};
