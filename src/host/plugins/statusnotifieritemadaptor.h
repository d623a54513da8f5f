#pragma once

#include "dbustraytypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

#include <functional>

// The tray icon as a status notifier item ("org.kde.StatusNotifierItem"):
// the properties a panel reads to draw it and the calls it makes when the
// icon is clicked: the primary click activates the item (the window shows or
// hides), the secondary one opens the exported menu.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(DBusTrayIconPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ overlayIconName)
    Q_PROPERTY(DBusTrayIconPixmaps OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QString AttentionIconName READ attentionIconName)
    Q_PROPERTY(DBusTrayIconPixmaps AttentionIconPixmap READ attentionIconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ attentionMovieName)
    Q_PROPERTY(DBusTrayToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    static inline const QString interfaceName = QStringLiteral("org.kde.StatusNotifierItem");

    // Adds itself to the object that is exported on the bus; the menu is
    // exported at menuPath. `activated` is told of the primary click,
    // `menuRequested` when a panel that does not draw the menu itself passes
    // on the secondary one (every signal of an adaptor goes out on the bus,
    // so the host is told through functions).
    StatusNotifierItemAdaptor(QObject *exported, const QString &id, const QString &menuPath,
                              std::function<void()> activated, std::function<void()> menuRequested);

    void setTitle(const QString &title);
    void setIconPixmaps(const DBusTrayIconPixmaps &pixmaps);
    void setToolTipText(const QString &text);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_id; }
    QString title() const { return m_title; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return {}; }
    QString iconName() const { return {}; }
    DBusTrayIconPixmaps iconPixmap() const { return m_iconPixmaps; }
    QString overlayIconName() const { return {}; }
    DBusTrayIconPixmaps overlayIconPixmap() const { return {}; }
    QString attentionIconName() const { return {}; }
    DBusTrayIconPixmaps attentionIconPixmap() const { return {}; }
    QString attentionMovieName() const { return {}; }
    DBusTrayToolTip toolTip() const;
    // False: the primary click is ours (show or hide the window).
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return m_menu; }

public Q_SLOTS:
    // A panel on Wayland gives the token that lets the next activation
    // bring the window forward.
    void ProvideXdgActivationToken(const QString &token);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

Q_SIGNALS:
    // D-Bus signals for the panel.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    std::function<void()> m_activated;
    std::function<void()> m_menuRequested;
    QString m_id;
    QString m_title;
    QString m_toolTipText;
    QString m_activationToken; // from the panel, for the next activation
    DBusTrayIconPixmaps m_iconPixmaps;
    QDBusObjectPath m_menu;
};
