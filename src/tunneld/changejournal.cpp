#include "changejournal.h"

#include "privatefile.h"

#include <QDebug>
#include <QJsonDocument>

namespace {

constexpr int journalVersion = 1;

} // namespace

ChangeJournal::ChangeJournal(QString path)
    : m_path(std::move(path))
{}

void ChangeJournal::load()
{
    m_tunnels = {};
    const PrivateFile::Contents contents = PrivateFile::read(m_path, "[Journal]");
    if (contents.outcome == PrivateFile::Contents::Outcome::Unreadable)
        qWarning().noquote() << "[Journal] the journal of a former run cannot be read:" << contents.error;
    if (contents.outcome != PrivateFile::Contents::Outcome::Read)
        return;
    const QJsonObject root = QJsonDocument::fromJson(contents.bytes).object();
    if (root.value(QLatin1String("version")).toInt() != journalVersion) {
        PrivateFile::moveAside(m_path, QStringLiteral("unknown journal format"), "[Journal]");
        return;
    }
    m_tunnels = root.value(QLatin1String("tunnels")).toObject();
}

QStringList ChangeJournal::tunnels() const
{
    return m_tunnels.keys();
}

QJsonArray ChangeJournal::changes(const QString &tunnel) const
{
    return m_tunnels.value(tunnel).toArray();
}

Result<> ChangeJournal::record(const QString &tunnel, const QJsonObject &change)
{
    QJsonArray changes = m_tunnels.value(tunnel).toArray();
    changes.append(change);
    m_tunnels.insert(tunnel, changes);
    return save();
}

Result<> ChangeJournal::forget(const QString &tunnel)
{
    m_tunnels.remove(tunnel);
    return save();
}

Result<> ChangeJournal::keepOnly(const QString &tunnel, const QJsonArray &changes)
{
    m_tunnels.insert(tunnel, changes);
    return save();
}

Result<> ChangeJournal::save()
{
    const QJsonObject root{{QStringLiteral("version"), journalVersion}, {QStringLiteral("tunnels"), m_tunnels}};
    if (const Result<> written = PrivateFile::write(m_path, QJsonDocument(root).toJson(QJsonDocument::Compact));
        !written)
        return Failed(QStringLiteral("the journal could not be written: %1").arg(written.error()));
    return {};
}
