#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// A defaults suite shared between the application and its tunnel provider
// (an application group): one settings file per suite under a common folder.
// Open it anew for every access. When the suite cannot be opened, reads give
// their default and writes are skipped.
class SharedDefaults
{
public:
    SharedDefaults(const QString &directory, const QString &suiteName);
    ~SharedDefaults();

    bool isOpen() const { return m_settings != nullptr; }

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const;
    bool boolValue(const QString &key) const;
    QString stringValue(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // The suite's file; empty for a name that cannot be a suite.
    static QString filePath(const QString &directory, const QString &suiteName);

private:
    std::unique_ptr<QSettings> m_settings;
};
