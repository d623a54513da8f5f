#pragma once

#include "result.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the service changed on the system, per tunnel, in the order it made
// the changes. A change is recorded (file written atomically, owner-only)
// before it is made, so a run that dies at any point leaves a journal that
// names everything it may have left behind. Each change is a JSON object
// with a "kind" that SystemChanges knows how to undo.
class ChangeJournal
{
public:
    explicit ChangeJournal(QString path);

    const QString &path() const { return m_path; }
    // Reads the file a former run left; a missing file is an empty journal.
    void load();

    QStringList tunnels() const;
    QJsonArray changes(const QString &tunnel) const;
    // On failure the change must not be made.
    Result<> record(const QString &tunnel, const QJsonObject &change);
    // Everything of the tunnel was undone.
    Result<> forget(const QString &tunnel);
    // Some of the tunnel's changes were undone; these are left.
    Result<> keepOnly(const QString &tunnel, const QJsonArray &changes);

private:
    Result<> save();

    QString m_path;
    QJsonObject m_tunnels; // tunnel -> array of changes
};
