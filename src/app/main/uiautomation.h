#pragma once

#include "corvaneappexport.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <atomic>

class QQuickItem;
class QQuickWindow;
class QTcpServer;

namespace Corvane {

class Router;

// A remote control of the user interface for end-to-end tests. Off unless the
// process is started with both CORVANE_INSPECTOR_PORT and
// CORVANE_INSPECTOR_TOKEN. Listens on 127.0.0.1 only and speaks
// newline-delimited JSON, one request and one reply per line. A connection
// must first say {"cmd":"hello","token":"<token>"}: until then every request
// is refused, and a wrong token closes it. Items are found by their
// objectName ("find" answers whether one is found, visible and enabled, its
// text, and its rectangle in window coordinates: x, y, width, height);
// clicks and typing are real input events. The text of a
// password field is never answered, and screenshots are written only into
// the folder it was given (under the data directory). "frames" answers how
// many frames the window has shown since the inspector was made (counted
// without the scene graph's timing log, which would add to what a benchmark
// measures). "window" answers whether the window is visible and minimised,
// after pressing its close button first when asked ("action": "close").
class CORVANE_APP_TESTS_EXPORT UiAutomation : public QObject
{
    Q_OBJECT

public:
    // Longest accepted request line, without its newline; a client sending
    // more is disconnected.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    UiAutomation(QQuickWindow *window, Router *router, QString screenshotDir = {}, QObject *parent = nullptr);

    // An empty token refuses to listen.
    bool listen(quint16 port, const QString &token);
    quint16 port() const;

    // One request in, one reply out, for a caller that is already trusted
    // (the tests that drive it in-process; the socket after its hello).
    QJsonObject handle(const QByteArray &line);

private:
    void onNewConnection();

    QQuickItem *findItem(const QString &objectName) const;
    QJsonObject find(const QJsonObject &request) const;
    QJsonObject click(const QJsonObject &request);
    QJsonObject type(const QJsonObject &request);
    QJsonObject key(const QJsonObject &request);
    QJsonObject property(const QJsonObject &request) const;
    QJsonObject screenshot(const QJsonObject &request) const;
    QJsonObject window(const QJsonObject &request);

    QPointer<QQuickWindow> m_window;
    QPointer<Router> m_router;
    QString m_screenshotDir;
    QByteArray m_token;
    QTcpServer *m_server;
    // Swapped on the render thread where there is one.
    std::atomic<quint64> m_framesShown{0};
};

} // namespace Corvane
