#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;
class QTcpServer;
class QTcpSocket;
class Router;

// A remote control of the user interface for end-to-end tests. Off unless the
// process is started with CORVANE_INSPECTOR_PORT. Listens on 127.0.0.1 only and
// speaks newline-delimited JSON, one request and one reply per line. Items are
// found by their objectName ("find" answers whether one is found, visible and
// enabled, its text, and its rectangle in window coordinates: x, y, width,
// height); clicks and typing are real input events.
class UiAutomation : public QObject
{
    Q_OBJECT

public:
    // Longest accepted request line; a client sending more is disconnected.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    UiAutomation(QQuickWindow *window, Router *router, QObject *parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const;

    // One request in, one reply out. Public so tests can drive it directly.
    QJsonObject handle(const QByteArray &line);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);

    QQuickItem *findItem(const QString &objectName) const;
    QJsonObject find(const QJsonObject &request) const;
    QJsonObject click(const QJsonObject &request);
    QJsonObject type(const QJsonObject &request);
    QJsonObject key(const QJsonObject &request);
    QJsonObject property(const QJsonObject &request) const;
    QJsonObject screenshot(const QJsonObject &request) const;

    QPointer<QQuickWindow> m_window;
    QPointer<Router> m_router;
    QTcpServer *m_server;
};
