#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>

class QQuickItem;
class QQuickWindow;
namespace Corvane {
class Router;
class UiAutomation;
} // namespace Corvane

// Where tests leave their screenshots: CORVANE_SCREENSHOT_DIR, else
// <build>/screenshots. Created when missing.
QString screenshotDirectory();

// Drives a scene in process the way the end-to-end tests drive the app:
// through the UI automation, by object name, with real input events.
class SceneDriver
{
public:
    SceneDriver(QQuickWindow *window, Corvane::Router *router);
    ~SceneDriver();
    SceneDriver(SceneDriver &&) noexcept;

    QJsonObject ask(const QJsonObject &request) const;
    QJsonObject find(const QString &id) const;
    bool visible(const QString &id) const;
    QString text(const QString &id) const;
    // The item's rectangle in window coordinates, as the inspector answers it.
    QRectF rect(const QString &id) const;
    QJsonValue property(const QString &id, const QString &name) const;
    QString route() const;
    bool type(const QString &id, const QString &text) const;
    bool key(const QString &name) const;
    // A real mouse click in the middle of the item.
    bool click(const QString &id) const;
    // Saves <screenshot dir>/<name>.png.
    bool shoot(const QString &name) const;

    // Read straight from the shown item, for values JSON does not carry (enums).
    QVariant read(const QString &id, const char *name) const;
    // The first item named id on a path of visible items, or null.
    QQuickItem *shown(const QString &id) const;
    static QQuickItem *shown(QQuickItem *item, const QString &id);
    // The first item named id below item, shown or not (a page kept out of sight).
    static QQuickItem *named(QQuickItem *item, const QString &id);
    // The item's rectangle in scene coordinates.
    static QRectF sceneRect(const QQuickItem *item);
    // The name an item goes by: its own object name or that of the nearest
    // named item around it.
    static QString nameOf(const QQuickItem *item);

    QQuickWindow *window() const { return m_window; }

private:
    static QQuickItem *search(QQuickItem *item, const QString &id, bool shownOnly);

    std::unique_ptr<Corvane::UiAutomation> m_automation;
    QQuickWindow *m_window;
};
