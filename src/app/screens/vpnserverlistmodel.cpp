#include "vpnserverlistmodel.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Corvane {

namespace {

constexpr std::array kRegionOrder{ServerRegion::americas, ServerRegion::europe, ServerRegion::asia,
                                  ServerRegion::middleEast, ServerRegion::africa};

bool isPlainAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

bool isPlainAscii(const VpnServer &server)
{
    return isPlainAscii(server.name) && isPlainAscii(server.city) && isPlainAscii(server.countryCode)
        && isPlainAscii(server.country);
}

char16_t asciiLower(QChar ch)
{
    const char16_t unit = ch.unicode();
    return unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
}

// Whether plain ASCII `text`, lower-cased, holds `lowered`. Lower-casing ASCII
// text changes its letters A to Z only, so this answers what
// text.toLower().contains(lowered) would, without the copy.
bool asciiContains(QStringView text, QStringView lowered)
{
    const qsizetype length = lowered.size();
    if (length == 0)
        return true;
    // The first letter is looked for in both cases, which is cheaper than
    // lower-casing every letter on the way.
    const char16_t first = lowered.front().unicode();
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - (u'a' - u'A')) : first;
    const qsizetype last = text.size() - length;
    for (qsizetype at = 0; at <= last; ++at) {
        const char16_t unit = text[at].unicode();
        if (unit != first && unit != firstUpper)
            continue;
        qsizetype matched = 1;
        while (matched < length && asciiLower(text[at + matched]) == lowered[matched].unicode())
            ++matched;
        if (matched == length)
            return true;
    }
    return false;
}

bool asciiMatches(const VpnServer &server, QStringView lowered)
{
    return asciiContains(server.name, lowered) || asciiContains(server.city, lowered)
        || asciiContains(server.countryCode, lowered) || asciiContains(server.country, lowered);
}

} // namespace

VpnServerListModel::SearchKeys::SearchKeys(const VpnServer &server)
    : name(server.name.toLower())
    , city(server.city.toLower())
    , countryCode(server.countryCode.toLower())
    , country(server.country.toLower())
{}

bool VpnServerListModel::SearchKeys::contains(const QString &loweredQuery) const
{
    return name.contains(loweredQuery) || city.contains(loweredQuery) || countryCode.contains(loweredQuery)
        || country.contains(loweredQuery);
}

bool VpnServerListModel::matches(const VpnServer &server, const QString &loweredQuery)
{
    return isPlainAscii(server) ? asciiMatches(server, loweredQuery) : SearchKeys(server).contains(loweredQuery);
}

bool VpnServerListModel::matchesAt(int position, const QString &loweredQuery, const QByteArray &asciiQuery) const
{
    if (m_keyed.testBit(position))
        return m_keys.constFind(position)->contains(loweredQuery);
    if (asciiQuery.isEmpty())
        return asciiMatches(m_servers.record(position), loweredQuery);
    const int start = m_keyStarts.at(position);
    const std::string_view keys(m_asciiKeys.constData() + start, std::size_t(m_keyStarts.at(position + 1) - start));
    return keys.find(std::string_view(asciiQuery.constData(), std::size_t(asciiQuery.size())))
        != std::string_view::npos;
}

void VpnServerListModel::buildKeys()
{
    m_keys.clear();
    m_keyed = QBitArray(m_servers.size());
    m_asciiKeys.clear();
    m_keyStarts.clear();
    m_keyStarts.reserve(m_servers.size() + 1);
    m_keyStarts.append(0);
    const auto appendLowered = [this](const QString &text) {
        for (const QChar ch : text)
            m_asciiKeys.append(char(asciiLower(ch)));
        m_asciiKeys.append('\0');
    };
    for (int position = 0; position < m_servers.size(); ++position) {
        const VpnServer &server = m_servers.record(position);
        if (isPlainAscii(server)) {
            appendLowered(server.name);
            appendLowered(server.city);
            appendLowered(server.countryCode);
            appendLowered(server.country);
        } else {
            m_keyed.setBit(position);
            m_keys.insert(position, SearchKeys(server));
        }
        m_keyStarts.append(int(m_asciiKeys.size()));
    }
    m_asciiKeys.squeeze();
}

VpnServerListModel::VpnServerListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void VpnServerListModel::setServers(VpnServerView servers, bool grouped)
{
    if (grouped != m_grouped) {
        m_grouped = grouped;
        Q_EMIT groupedChanged();
    }
    m_servers = std::move(servers);
    m_matchedQuery.clear();
    buildKeys();
    rebuild(true);
}

void VpnServerListModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    rebuild();
}

void VpnServerListModel::setGrouped(bool grouped)
{
    if (grouped == m_grouped)
        return;
    m_grouped = grouped;
    Q_EMIT groupedChanged();
    rebuild();
}

void VpnServerListModel::setConnectedServerId(const QString &id)
{
    if (id == m_connectedId)
        return;
    const QString previous = m_connectedId;
    m_connectedId = id;
    // Only the rows of the two servers change.
    for (int row = 0; row < m_rows.size(); ++row) {
        const Row entry = m_rows.at(row);
        if (entry < 0)
            continue;
        const QString &serverId = m_servers.record(entry).id;
        if (serverId == previous || serverId == id) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {SelectedRole});
        }
    }
}

int VpnServerListModel::rowOfServer(const QString &id) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        const Row entry = m_rows.at(row);
        if (entry >= 0 && m_servers.record(entry).id == id)
            return row;
    }
    return -1;
}

ServerRegion VpnServerListModel::regionAt(int row) const
{
    const Row entry = m_rows.at(row);
    return entry >= 0 ? m_servers.record(entry).region : ServerRegion(-1 - entry);
}

int VpnServerListModel::serverRowNear(int row, int direction) const
{
    if (m_rows.isEmpty())
        return -1;
    const int step = direction < 0 ? -1 : 1;
    const int start = std::clamp(row, 0, int(m_rows.size()) - 1);
    for (const int way : {step, -step}) {
        for (int at = start; at >= 0 && at < m_rows.size(); at += way) {
            if (m_rows.at(at) >= 0)
                return at;
        }
    }
    return -1;
}

void VpnServerListModel::activate(int row)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row) < 0)
        return;
    Q_EMIT serverActivated(m_servers.at(m_rows.at(row)));
}

void VpnServerListModel::rebuild(bool serversReplaced)
{
    // Rows are replaced in place rather than by a reset: a view keeps the
    // row items it has and only binds the rows that changed to new data,
    // which costs far less than building them again on every keystroke.
    const int before = count();
    const int serversBefore = serverCount();
    filter();
    QList<Row> rows = buildRows();
    const int after = int(rows.size());
    const int kept = std::min(before, after);
    // The kept rows that show something else now, as one span.
    int firstChanged = serversReplaced ? 0 : kept;
    int lastChanged = serversReplaced ? kept - 1 : -1;
    for (int row = 0; row < kept && !serversReplaced; ++row) {
        if (rows.at(row) != m_rows.at(row)) {
            firstChanged = std::min(firstChanged, row);
            lastChanged = row;
        }
    }
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows = std::move(rows);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows = std::move(rows);
        endInsertRows();
    } else {
        m_rows = std::move(rows);
    }
    if (firstChanged <= lastChanged)
        Q_EMIT dataChanged(index(firstChanged), index(lastChanged));
    if (count() != before || serverCount() != serversBefore)
        Q_EMIT countChanged();
}

void VpnServerListModel::filter()
{
    const QString lowered = m_query.toLower();
    // A query that holds the previous one can only narrow its matches:
    // only those are tested again.
    const bool narrowing = !m_matchedQuery.isEmpty() && lowered.contains(m_matchedQuery);
    m_matchedQuery = lowered;
    if (lowered.isEmpty()) {
        m_matches.clear();
        m_matches.reserve(m_servers.size());
        for (int i = 0; i < m_servers.size(); ++i)
            m_matches.append(i);
        return;
    }
    // One byte a letter when it can be: plain ASCII, and no zero, which would
    // match across the ends of the texts.
    const QByteArray asciiQuery =
        isPlainAscii(lowered) && !lowered.contains(QChar(u'\0')) ? lowered.toLatin1() : QByteArray();
    if (narrowing) {
        m_matches.removeIf([&](int i) { return !matchesAt(i, lowered, asciiQuery); });
        return;
    }
    m_matches.clear();
    for (int i = 0; i < m_servers.size(); ++i) {
        if (matchesAt(i, lowered, asciiQuery))
            m_matches.append(i);
    }
}

QList<VpnServerListModel::Row> VpnServerListModel::buildRows() const
{
    QList<Row> rows;
    if (!m_grouped)
        return m_matches;
    // Buckets by region, each in list order; empty regions get no heading.
    std::array<QList<int>, kRegionOrder.size()> buckets;
    for (int index : std::as_const(m_matches))
        buckets[std::size_t(m_servers.record(index).region)].append(index);
    rows.reserve(m_matches.size() + qsizetype(kRegionOrder.size()));
    for (ServerRegion region : kRegionOrder) {
        const QList<int> &bucket = buckets[std::size_t(region)];
        if (bucket.isEmpty())
            continue;
        rows.append(headingRow(region));
        rows.append(bucket);
    }
    return rows;
}

int VpnServerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant VpnServerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row row = m_rows.at(index.row());
    const bool isServer = row >= 0;
    switch (role) {
    case KindRole:
        return isServer ? QStringLiteral("server") : QStringLiteral("heading");
    case ServerRole:
        // Never undefined: every row's view can bind to it.
        return QVariant::fromValue(isServer ? m_servers.at(row) : VpnServer());
    case ServerIdRole:
        return isServer ? m_servers.record(row).id : QString();
    case RegionRole:
        return serverRegionName(regionAt(index.row()));
    case RegionLabelRole:
        return regionLabel(regionAt(index.row()));
    case SelectedRole:
        return isServer && !m_connectedId.isEmpty() && m_servers.record(row).id == m_connectedId;
    default:
        return {};
    }
}

QHash<int, QByteArray> VpnServerListModel::roleNames() const
{
    return {
        {KindRole, "kind"},     {ServerRole, "server"},           {ServerIdRole, "serverId"},
        {RegionRole, "region"}, {RegionLabelRole, "regionLabel"}, {SelectedRole, "selected"},
    };
}

QList<VpnServer> VpnServerListModel::applySearch(const QList<VpnServer> &servers, const QString &query)
{
    if (query.isEmpty())
        return servers;
    const QString lowered = query.toLower();
    QList<VpnServer> passed;
    for (const VpnServer &server : servers) {
        if (matches(server, lowered))
            passed.append(server);
    }
    return passed;
}

QString VpnServerListModel::regionLabel(ServerRegion region)
{
    switch (region) {
    case ServerRegion::americas:
        return QStringLiteral("Americas");
    case ServerRegion::europe:
        return QStringLiteral("Europe");
    case ServerRegion::asia:
        return QStringLiteral("Asia-Pacific");
    case ServerRegion::middleEast:
        return QStringLiteral("Middle East");
    case ServerRegion::africa:
        return QStringLiteral("Africa");
    }
    return QString();
}

} // namespace Corvane
