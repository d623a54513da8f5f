#pragma once

#include "core/platform/pluginregistry.h"
#include "memorystores.h"

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace Corvane {
class ApiService;
class AppContext;
class HostMessenger;
} // namespace Corvane
class QQuickItem;
class QQuickView;

// The application's composition root, with a window that shows one harness
// page from the source tree: shared widgets or parts of the screens as the
// screens use them, without the whole application around them. A scene that
// adds a backend or a host of its own declares it as a member, calls start()
// from its constructor once it is up, and stop() from its destructor so that
// the application goes before it.
class HarnessScene
{
public:
    struct Setup
    {
        QUrl apiBaseUrl;
        QUrl ipEchoUrl;
        // The page, relative to the source tree.
        QString page;
        QSize size;
        // The host's channels; none for a scene without a host.
        Corvane::HostMessenger *messenger = nullptr;
    };

    HarnessScene();
    ~HarnessScene();
    HarnessScene(const HarnessScene &) = delete;
    HarnessScene &operator=(const HarnessScene &) = delete;

    void start(const Setup &setup);
    void stop();

    // The page loaded and its window is on screen.
    bool ready() const;
    // Sets the page's "scene" property and lets it settle.
    void show(const QString &scene);
    // Lets bindings, layouts and image loads run, and the theme finish blending.
    void settle(int ms = 60);
    void setTheme(const QString &mode);

    QQuickItem *root() const;
    // Items by object name. Popups and delegates are not QObject children of
    // the page, so the items are walked: item() finds shown ones only,
    // named() hidden ones too.
    QQuickItem *item(const QString &name) const;
    QQuickItem *named(const QString &name) const;
    bool shown(const QString &name) const { return item(name) != nullptr; }
    // The shown item's text, or a placeholder naming what is not shown.
    QString text(const QString &name) const;
    QQuickItem *focused() const;
    template<typename T = QQuickItem>
    T *find(const QString &name) const;

    // A real mouse click, in the middle of the item unless told where.
    void click(QQuickItem *target, QPointF at = {-1, -1});
    QString tr(const QString &key) const;
    QImage grab();
    // Saves <screenshot dir>/<name>.png.
    void save(const QString &name);

    QTemporaryDir dataDir;
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    Corvane::PluginRegistry plugins;
    std::unique_ptr<Corvane::ApiService> api;
    std::unique_ptr<Corvane::AppContext> context;
    std::unique_ptr<QQuickView> view;

private:
    QObject *contentItem() const;
};

template<typename T>
T *HarnessScene::find(const QString &name) const
{
    return contentItem()->findChild<T *>(name);
}
