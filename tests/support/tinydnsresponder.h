#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <thread>

// A tiny DNS server for tests: answers A queries for the names it knows
// (NXDOMAIN for the rest) on one UDP address, from a thread of its own
// that lives in a network namespace of the test's (or this one when empty).
class TinyDnsResponder
{
public:
    explicit TinyDnsResponder(QHash<QString, QString> names);
    ~TinyDnsResponder();
    TinyDnsResponder(const TinyDnsResponder &) = delete;
    TinyDnsResponder &operator=(const TinyDnsResponder &) = delete;

    // Binds address:port and starts answering; false when it cannot.
    bool start(const QString &ns, const QString &address, quint16 port = 53);
    int answered() const { return m_answered; }

    // The answer to one query, empty when it is not a query we can read.
    static QByteArray answer(const QByteArray &query, const QHash<QString, QString> &names);
    // A query for the A record of a name.
    static QByteArray query(const QString &name, quint16 id);

private:
    void serve(int socket);

    QHash<QString, QString> m_names;
    std::thread m_thread;
    std::atomic_bool m_stopping{false};
    std::atomic_int m_answered{0};
};
