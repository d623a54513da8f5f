#pragma once

#include "corvaneappexport.h"
#include "models/vpnserver.h"
#include "models/vpnserverview.h"

#include <QAbstractListModel>
#include <QBitArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// The rows of the VPN screen's server list: the display list after the search,
// either grouped (a heading per region that has servers, in region order,
// each followed by its servers) or flat (the servers alone). It holds no
// copies of the records: the display list is a view over the catalogue, and
// rows and matches are positions in it. The search keys of plain ASCII
// servers are one byte a letter, all in one buffer; only the few servers with
// other texts keep lower-cased texts of their own. A keystroke costs one pass of
// substring tests over the list, or over the last matches when the query only
// grew; only the rows that show something else are announced as changed.
class CORVANE_APP_TESTS_EXPORT VpnServerListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by VpnScreenState")
    // Rows, headings included.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Servers that passed the search.
    Q_PROPERTY(int serverCount READ serverCount NOTIFY countChanged)
    Q_PROPERTY(bool grouped READ isGrouped NOTIFY groupedChanged)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "heading" or "server"
        ServerRole,                  // the VpnServer (an empty one on heading rows)
        ServerIdRole,
        RegionRole,      // the region's stored name ("middleEast")
        RegionLabelRole, // its fixed English label ("Middle East")
        SelectedRole,    // the connected server
    };
    Q_ENUM(Role)

    enum class RowKind { heading, server };

    explicit VpnServerListModel(QObject *parent = nullptr);

    // The display list (online first, one region or all), in its order, and
    // whether it is to be grouped (no region selected).
    void setServers(VpnServerView servers, bool grouped);
    void setServers(QList<VpnServer> servers, bool grouped)
    {
        setServers(VpnServerView::of(std::move(servers)), grouped);
    }
    void setQuery(const QString &query);
    // Grouped while no region is selected.
    void setGrouped(bool grouped);
    // The id of the connected server; empty for none.
    void setConnectedServerId(const QString &id);

    int count() const { return int(m_rows.size()); }
    int serverCount() const { return int(m_matches.size()); }
    bool isGrouped() const { return m_grouped; }
    QString query() const { return m_query; }

    RowKind kindAt(int row) const { return m_rows.at(row) < 0 ? RowKind::heading : RowKind::server; }
    ServerRegion regionAt(int row) const;
    // The server of a server row, as shown (with its latency).
    VpnServer serverAt(int row) const { return m_servers.at(m_rows.at(row)); }
    // The row of a server, or -1 when it is not shown.
    Q_INVOKABLE int rowOfServer(const QString &id) const;
    // The server row nearest to `row` (clamped to the rows) going in
    // `direction` (+1 or -1), else the nearest the other way; -1 when no row
    // is a server. Headings are passed over by the keyboard this way.
    Q_INVOKABLE int serverRowNear(int row, int direction) const;
    // A server row was tapped or activated: announces its server.
    Q_INVOKABLE void activate(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The search: an empty query keeps everything; otherwise the query,
    // lower-cased but not trimmed, must be part of the lower-cased name,
    // city, country code or country. The order is kept.
    static QList<VpnServer> applySearch(const QList<VpnServer> &servers, const QString &query);
    // The fixed English label of a region (not translated).
    static QString regionLabel(ServerRegion region);

Q_SIGNALS:
    void countChanged();
    void groupedChanged();
    void queryChanged();
    void serverActivated(const Corvane::VpnServer &server);

private:
    // A row is a position in m_servers, or a heading: -1 - the region.
    using Row = int;
    static Row headingRow(ServerRegion region) { return -1 - int(region); }

    // The four texts the search looks in, lower-cased.
    struct SearchKeys
    {
        QString name;
        QString city;
        QString countryCode;
        QString country;

        explicit SearchKeys(const VpnServer &server);
        bool contains(const QString &loweredQuery) const;
    };
    // Whether the server's texts hold `loweredQuery`, lower-cased.
    static bool matches(const VpnServer &server, const QString &loweredQuery);
    // `asciiQuery` is the query in one byte a letter; empty when it cannot be
    // (then the texts are searched one by one).
    bool matchesAt(int position, const QString &loweredQuery, const QByteArray &asciiQuery) const;
    void buildKeys();

    // With new servers every kept row is announced as changed.
    void rebuild(bool serversReplaced = false);
    void filter();
    QList<Row> buildRows() const;

    VpnServerView m_servers;
    // Positions whose texts are not all plain ASCII, and their keys.
    QBitArray m_keyed;
    QHash<int, SearchKeys> m_keys;
    // The other positions' four texts, lower-cased, each ended by a zero
    // byte; position p's are from m_keyStarts[p] to m_keyStarts[p + 1].
    QByteArray m_asciiKeys;
    QList<int> m_keyStarts;
    QString m_query;
    // The lower-cased query that m_matches answers; empty for all servers.
    QString m_matchedQuery;
    bool m_grouped = true;
    QString m_connectedId;
    QList<int> m_matches; // positions in m_servers, in list order
    QList<Row> m_rows;
};

} // namespace Corvane
