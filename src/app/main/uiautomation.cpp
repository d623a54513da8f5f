#include "uiautomation.h"

#include "core/router/router.h"
#include "uiautomationsession.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace Corvane {

namespace {

QJsonObject failure(const QString &message)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
}

QJsonObject success(QJsonObject fields = {})
{
    fields.insert(QStringLiteral("ok"), true);
    return fields;
}

bool isEffectivelyVisible(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0.0;
}

// Password fields (hidden echo, or marked as sensitive so that revealing the
// password does not reveal it here either).
bool holdsSecret(const QQuickItem *item)
{
    const QVariant echo = item->property("echoMode");
    if (echo.isValid() && echo.toInt() != 0) // TextInput.Normal
        return true;
    const QVariant hints = item->property("inputMethodHints");
    return hints.isValid() && (hints.toInt() & (Qt::ImhHiddenText | Qt::ImhSensitiveData));
}

// Names that read what a field holds.
bool readsText(const QString &property)
{
    return property.contains(QLatin1String("text"), Qt::CaseInsensitive);
}

// A plain file name of letters, digits, "-", "_" and ".", ending ".png".
bool isScreenshotName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,120}\\.png$"));
    return pattern.match(name).hasMatch();
}

// Scrolls every list around the item so that the item is in view, as a user
// would before tapping it.
void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *node = item->parentItem(); node; node = node->parentItem()) {
        if (!node->inherits("QQuickFlickable"))
            continue;
        auto *content = node->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal viewTop = node->property("contentY").toReal();
        const qreal viewHeight = node->height();
        if (rect.top() >= viewTop && rect.bottom() <= viewTop + viewHeight)
            continue;
        // Lists with a header start above 0 (originY).
        const qreal minY = node->property("originY").toReal();
        const qreal maxY = qMax(minY, minY + node->property("contentHeight").toReal() - viewHeight);
        const qreal target = rect.top() < viewTop ? rect.top() : rect.bottom() - viewHeight;
        node->setProperty("contentY", qBound(minY, target, maxY));
    }
}

void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

// Named keys the tests use; anything else goes through QKeySequence.
std::optional<int> keyCode(const QString &name)
{
    static const QHash<QString, int> names = {
        {QStringLiteral("Return"), Qt::Key_Return},       {QStringLiteral("Enter"), Qt::Key_Enter},
        {QStringLiteral("Escape"), Qt::Key_Escape},       {QStringLiteral("Tab"), Qt::Key_Tab},
        {QStringLiteral("Backtab"), Qt::Key_Backtab},     {QStringLiteral("Space"), Qt::Key_Space},
        {QStringLiteral("Backspace"), Qt::Key_Backspace}, {QStringLiteral("Up"), Qt::Key_Up},
        {QStringLiteral("Down"), Qt::Key_Down},           {QStringLiteral("Left"), Qt::Key_Left},
        {QStringLiteral("Right"), Qt::Key_Right},
    };
    if (const auto it = names.constFind(name); it != names.cend())
        return *it;
    if (name.size() == 1)
        return name.at(0).toUpper().unicode();
    // Other key names ("F5", "PgDown") only when Qt reads them back unchanged.
    const QKeySequence sequence(name);
    if (sequence.count() == 1 && sequence.toString() == name)
        return sequence[0].key();
    return std::nullopt;
}

void sendKey(QQuickWindow *window, int key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

} // namespace

UiAutomation::UiAutomation(QQuickWindow *window, Router *router, QString screenshotDir, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_router(router)
    , m_screenshotDir(std::move(screenshotDir))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &UiAutomation::onNewConnection);
    if (m_window) {
        connect(
            m_window, &QQuickWindow::frameSwapped, this,
            [this] { m_framesShown.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
    }
}

bool UiAutomation::listen(quint16 port, const QString &token)
{
    if (token.isEmpty()) {
        qWarning().noquote() << "[Inspector] not listening: no CORVANE_INSPECTOR_TOKEN";
        return false;
    }
    m_token = token.toUtf8();
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        qWarning().noquote() << "[Inspector] cannot listen on 127.0.0.1:" << port << m_server->errorString();
        return false;
    }
    qDebug().noquote() << QStringLiteral("[Inspector] listening on 127.0.0.1:%1").arg(m_server->serverPort());
    return true;
}

quint16 UiAutomation::port() const
{
    return m_server->serverPort();
}

void UiAutomation::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto session = std::make_shared<UiAutomationSession>(m_token, maxLineLength,
                                                             [this](const QByteArray &line) { return handle(line); });
        connect(socket, &QTcpSocket::readyRead, this, [socket, session] {
            const UiAutomationSession::Output out = session->receive(socket->readAll());
            socket->write(out.replies);
            if (out.close)
                socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

QJsonObject UiAutomation::handle(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return failure(QStringLiteral("request is not a JSON object"));
    const QJsonObject request = document.object();
    const QString command = request.value(QStringLiteral("cmd")).toString();
    if (!m_window)
        return failure(QStringLiteral("no window"));

    if (command == QLatin1String("route"))
        return success({{QStringLiteral("route"), m_router ? m_router->location() : QString()}});
    if (command == QLatin1String("find"))
        return find(request);
    if (command == QLatin1String("click"))
        return click(request);
    if (command == QLatin1String("type"))
        return type(request);
    if (command == QLatin1String("key"))
        return key(request);
    if (command == QLatin1String("property"))
        return property(request);
    if (command == QLatin1String("frames"))
        return success({{QStringLiteral("frames"), qint64(m_framesShown.load(std::memory_order_relaxed))}});
    if (command == QLatin1String("screenshot"))
        return screenshot(request);
    if (command == QLatin1String("window"))
        return window(request);
    return failure(QStringLiteral("unknown command"));
}

QJsonObject UiAutomation::window(const QJsonObject &request)
{
    const QString action = request.value(QStringLiteral("action")).toString();
    if (action == QLatin1String("close"))
        m_window->close(); // as the title bar's button: the application decides what follows
    else if (action == QLatin1String("hide"))
        m_window->hide(); // what closing does while the tray icon is shown
    else if (!action.isEmpty())
        return failure(QStringLiteral("unknown window action"));
    return success({{QStringLiteral("visible"), m_window->isVisible()},
                    {QStringLiteral("minimized"), m_window->windowStates().testFlag(Qt::WindowMinimized)},
                    {QStringLiteral("platform"), QGuiApplication::platformName()}});
}

QQuickItem *UiAutomation::findItem(const QString &objectName) const
{
    if (objectName.isEmpty() || !m_window)
        return nullptr;
    QList<QQuickItem *> matches;
    collect(m_window->contentItem(), objectName, matches);
    // Stack views keep covered pages alive: prefer what the user can see.
    for (QQuickItem *item : std::as_const(matches)) {
        if (isEffectivelyVisible(item))
            return item;
    }
    return matches.value(0);
}

QJsonObject UiAutomation::find(const QJsonObject &request) const
{
    QQuickItem *item = findItem(request.value(QStringLiteral("id")).toString());
    if (!item)
        return success({{QStringLiteral("found"), false},
                        {QStringLiteral("visible"), false},
                        {QStringLiteral("enabled"), false},
                        {QStringLiteral("text"), QString()}});
    const QVariant text = holdsSecret(item) ? QVariant() : item->property("text");
    // Where it is in the window, so that layout and mirroring can be checked.
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return success({{QStringLiteral("found"), true},
                    {QStringLiteral("visible"), isEffectivelyVisible(item)},
                    {QStringLiteral("enabled"), item->isEnabled()},
                    {QStringLiteral("text"), text.isValid() ? text.toString() : QString()},
                    {QStringLiteral("x"), area.x()},
                    {QStringLiteral("y"), area.y()},
                    {QStringLiteral("width"), area.width()},
                    {QStringLiteral("height"), area.height()}});
}

QJsonObject UiAutomation::click(const QJsonObject &request)
{
    QQuickItem *item = findItem(request.value(QStringLiteral("id")).toString());
    if (!item)
        return failure(QStringLiteral("no such item"));
    if (!isEffectivelyVisible(item))
        return failure(QStringLiteral("item is not visible"));
    scrollIntoView(item);
    const QPointF local(item->width() / 2, item->height() / 2);
    const QPointF scenePos = item->mapToScene(local);
    const QPointF globalPos = m_window->mapToGlobal(scenePos.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, scenePos, scenePos, globalPos, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &press);
    // The release is made only now: an event takes a snapshot of the device's
    // point state, and one made before the press was delivered carries no
    // grabber, so the control that took the press would never see it end.
    QMouseEvent release(QEvent::MouseButtonRelease, scenePos, scenePos, globalPos, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &release);
    return success();
}

QJsonObject UiAutomation::type(const QJsonObject &request)
{
    QQuickItem *item = findItem(request.value(QStringLiteral("id")).toString());
    if (!item)
        return failure(QStringLiteral("no such item"));
    const QJsonValue text = request.value(QStringLiteral("text"));
    if (!text.isString())
        return failure(QStringLiteral("text must be a string"));
    m_window->requestActivate();
    item->forceActiveFocus(Qt::OtherFocusReason);
    for (const QChar ch : text.toString())
        sendKey(m_window, ch.toUpper().unicode(), QString(ch)); // Latin-1 key codes equal their upper-case code point
    return success();
}

QJsonObject UiAutomation::key(const QJsonObject &request)
{
    const auto code = keyCode(request.value(QStringLiteral("key")).toString());
    if (!code)
        return failure(QStringLiteral("unknown key"));
    const QString text = *code == Qt::Key_Return || *code == Qt::Key_Enter ? QStringLiteral("\r")
        : *code == Qt::Key_Space                                           ? QStringLiteral(" ")
                                                                           : QString();
    sendKey(m_window, *code, text);
    return success();
}

QJsonObject UiAutomation::property(const QJsonObject &request) const
{
    QQuickItem *item = findItem(request.value(QStringLiteral("id")).toString());
    if (!item)
        return failure(QStringLiteral("no such item"));
    const QString name = request.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return failure(QStringLiteral("name is missing"));
    if (holdsSecret(item) && readsText(name))
        return failure(QStringLiteral("the text of a password field is not answered"));
    const QVariant value = item->property(name.toUtf8().constData());
    if (!value.isValid())
        return failure(QStringLiteral("no such property"));
    return success({{QStringLiteral("value"), QJsonValue::fromVariant(value)}});
}

QJsonObject UiAutomation::screenshot(const QJsonObject &request) const
{
    if (m_screenshotDir.isEmpty())
        return failure(QStringLiteral("screenshots are off"));
    const QString name = request.value(QStringLiteral("name")).toString();
    if (!isScreenshotName(name))
        return failure(QStringLiteral("name must be a plain file name ending in .png"));
    if (!QDir().mkpath(m_screenshotDir))
        return failure(QStringLiteral("could not create the screenshot folder"));
    const QString path = QDir(m_screenshotDir).filePath(name);
    const QImage image = m_window->grabWindow();
    if (image.isNull() || !image.save(path, "PNG"))
        return failure(QStringLiteral("could not save the screenshot"));
    return success({{QStringLiteral("path"), QFileInfo(path).absoluteFilePath()}});
}

} // namespace Corvane
