#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <optional>

// How the proxy spoils the answer to one request.
enum class Fault {
    none,       // passed through unchanged
    garbage,    // 200 with a body that is not JSON
    wrongShape, // 200 with a JSON list where an object belongs
    nulls,      // the real answer with every top-level value null
    huge,       // 200 announcing and sending 64 MiB of valid-looking JSON
    endless,    // 200, chunked, a JSON body that never ends
    drip,       // the real answer, one byte a second
    reset,      // the connection reset (RST) without an answer
    status500,  // 500 with a plain-text body
    status503,  // 503 with an HTML body
    silence,    // the request taken and never answered
};

// A loopback HTTP proxy in front of one upstream server (the reference
// backend, an IP echo) that answers chosen paths with a fault. Requests go
// upstream one by one on fresh connections; the app's kept-alive
// connections to the proxy stay open while answers are well formed.
class FaultProxy : public QObject
{
    Q_OBJECT

public:
    // Bytes of a huge answer.
    static constexpr qint64 hugeBytes = 64 * 1024 * 1024;

    explicit FaultProxy(QUrl upstream, QObject *parent = nullptr);
    ~FaultProxy() override;

    bool listen();
    // The upstream address with the proxy's host and port (path kept).
    QUrl url() const;
    // Another upstream address (same host and port) as seen through the proxy.
    QUrl throughProxy(const QUrl &upstreamUrl) const;

    // Requests whose path (without the upstream's path prefix and query)
    // is `path` get `fault` until cleared; "*" stands for every path.
    void inject(const QString &path, Fault fault) { m_faults.insert(path, fault); }
    void clear(const QString &path) { m_faults.remove(path); }
    void clearAll() { m_faults.clear(); }
    // Requests of the path seen so far, spoiled or not.
    int count(const QString &path) const { return m_counts.value(path); }
    // Connections still open (silenced and dripping ones included).
    int openConnections() const;
    // Closes every connection at once (silenced ones too).
    void dropConnections();

    static QString name(Fault fault);

private:
    friend class FaultProxyConnection;
    std::optional<Fault> faultFor(const QString &path) const;
    QString pathOf(const QByteArray &target) const;
    void noteRequest(const QString &path) { ++m_counts[path]; }

    QUrl m_upstream;
    QTcpServer m_server;
    QHash<QString, Fault> m_faults;
    QHash<QString, int> m_counts;
};
