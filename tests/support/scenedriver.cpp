#include "scenedriver.h"

#include "main/uiautomation.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Corvane;

QString screenshotDirectory()
{
    QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir(qEnvironmentVariable("CORVANE_BIN_DIR", QDir::currentPath()))
                  .filePath(QStringLiteral("../screenshots"));
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

SceneDriver::SceneDriver(QQuickWindow *window, Router *router)
    : m_automation(std::make_unique<UiAutomation>(window, router))
    , m_window(window)
{}

SceneDriver::~SceneDriver() = default;
SceneDriver::SceneDriver(SceneDriver &&) noexcept = default;

QJsonObject SceneDriver::ask(const QJsonObject &request) const
{
    return m_automation->handle(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

QJsonObject SceneDriver::find(const QString &id) const
{
    return ask({{QStringLiteral("cmd"), QStringLiteral("find")}, {QStringLiteral("id"), id}});
}

bool SceneDriver::visible(const QString &id) const
{
    return find(id).value(QStringLiteral("visible")).toBool();
}

QString SceneDriver::text(const QString &id) const
{
    return find(id).value(QStringLiteral("text")).toString();
}

QRectF SceneDriver::rect(const QString &id) const
{
    const QJsonObject answer = find(id);
    return QRectF(answer.value(QStringLiteral("x")).toDouble(), answer.value(QStringLiteral("y")).toDouble(),
                  answer.value(QStringLiteral("width")).toDouble(), answer.value(QStringLiteral("height")).toDouble());
}

QJsonValue SceneDriver::property(const QString &id, const QString &name) const
{
    return ask({{QStringLiteral("cmd"), QStringLiteral("property")},
                {QStringLiteral("id"), id},
                {QStringLiteral("name"), name}})
        .value(QStringLiteral("value"));
}

QString SceneDriver::route() const
{
    return ask({{QStringLiteral("cmd"), QStringLiteral("route")}}).value(QStringLiteral("route")).toString();
}

bool SceneDriver::type(const QString &id, const QString &text) const
{
    return ask({{QStringLiteral("cmd"), QStringLiteral("type")},
                {QStringLiteral("id"), id},
                {QStringLiteral("text"), text}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool SceneDriver::key(const QString &name) const
{
    return ask({{QStringLiteral("cmd"), QStringLiteral("key")}, {QStringLiteral("key"), name}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool SceneDriver::click(const QString &id) const
{
    return ask({{QStringLiteral("cmd"), QStringLiteral("click")}, {QStringLiteral("id"), id}})
        .value(QStringLiteral("ok"))
        .toBool();
}

bool SceneDriver::shoot(const QString &name) const
{
    const QString path = QDir(screenshotDirectory()).filePath(name + QStringLiteral(".png"));
    const QImage image = m_window->grabWindow();
    return !image.isNull() && image.save(path, "PNG");
}

QVariant SceneDriver::read(const QString &id, const char *name) const
{
    QQuickItem *item = shown(id);
    return item ? item->property(name) : QVariant();
}

QQuickItem *SceneDriver::shown(const QString &id) const
{
    return shown(m_window->contentItem(), id);
}

QQuickItem *SceneDriver::shown(QQuickItem *item, const QString &id)
{
    return search(item, id, true);
}

QQuickItem *SceneDriver::named(QQuickItem *item, const QString &id)
{
    return search(item, id, false);
}

QQuickItem *SceneDriver::search(QQuickItem *item, const QString &id, bool shownOnly)
{
    if (shownOnly && !item->isVisible())
        return nullptr;
    if (item->objectName() == id)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = search(child, id, shownOnly))
            return found;
    }
    return nullptr;
}

QRectF SceneDriver::sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString SceneDriver::nameOf(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return {};
}
