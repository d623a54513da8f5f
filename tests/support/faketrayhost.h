#pragma once

#include "core/platform/trayhost.h"

#include <QStringList>

// Stands in for the desktop's tray: keeps what was set and lets the test
// click like a user.
class FakeTrayHost : public TrayHost
{
    Q_OBJECT

public:
    bool available = true;
    // setIcon() throws this when set.
    QString iconError;

    QString iconPath;
    bool iconIsTemplate = false;
    QString toolTip;
    QList<QList<TrayMenuItem>> menus;
    int popUps = 0;

    bool isAvailable() const override { return available; }
    void setIcon(const QString &imagePath, bool isTemplate) override
    {
        if (!iconError.isEmpty())
            throw TrayHostException(iconError.toStdString());
        iconPath = imagePath;
        iconIsTemplate = isTemplate;
    }
    void setToolTip(const QString &text) override { toolTip = text; }
    void setMenu(const QList<TrayMenuItem> &items) override { menus.append(items); }
    void popUpMenu() override { ++popUps; }

    void choose(const QString &key) { Q_EMIT menuItemClicked(key); }
    void clickIcon() { Q_EMIT iconClicked(); }

    // The last menu's lines: labels, "-" for a separator, a key in brackets.
    QStringList lastMenu() const { return menus.isEmpty() ? QStringList() : describe(menus.constLast()); }
    static QStringList describe(const QList<TrayMenuItem> &items)
    {
        QStringList lines;
        for (const TrayMenuItem &item : items) {
            if (item.separator)
                lines.append(QStringLiteral("-"));
            else if (item.key.isEmpty())
                lines.append(item.label + (item.enabled ? QString() : QStringLiteral(" (disabled)")));
            else
                lines.append(item.label + QStringLiteral(" [") + item.key + QLatin1Char(']'));
        }
        return lines;
    }
};
