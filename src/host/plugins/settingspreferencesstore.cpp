#include "settingspreferencesstore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// Older versions locked the file through QSettings; a lock left by a killed
// run is only clutter now, and removed when its owner is gone.
void removeStaleLock(const QString &filePath)
{
    const QString lockPath = filePath + QStringLiteral(".lock");
    if (!QFileInfo::exists(lockPath))
        return;
    QLockFile lock(lockPath);
    if (lock.tryLock(0))
        lock.unlock(); // removes it
    else if (lock.error() != QLockFile::PermissionError)
        lock.removeStaleLockFile();
}
} // namespace

SettingsPreferencesStore::SettingsPreferencesStore(const QString &filePath)
    : m_filePath(filePath)
{
    const QFileInfo info(m_filePath); // does not follow a link
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        m_refused = true;
        m_behind = true;
        qWarning().noquote() << "[Settings] refusing the preferences file" << m_filePath
                             << "- it is a symbolic link or not a regular file; preferences are kept for this run only";
        return;
    }
    QDir().mkpath(info.absolutePath());
    removeStaleLock(m_filePath);
    load();
}

void SettingsPreferencesStore::load()
{
    if (!QFileInfo::exists(m_filePath))
        return;
    // Reading takes no lock; only QSettings writes do.
    const QSettings settings(m_filePath, QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        m_values.insert(key, settings.value(key));
    QFile::setPermissions(m_filePath, kOwnerOnly);
}

std::optional<QString> SettingsPreferencesStore::getString(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferencesStore::getBool(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // The INI format reads every value back as text.
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> SettingsPreferencesStore::getInt(const QString &key) const
{
    const QVariant value = m_values.value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

bool SettingsPreferencesStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

std::optional<QString> SettingsPreferencesStore::setString(const QString &key, const QString &value)
{
    return write(key, value);
}

std::optional<QString> SettingsPreferencesStore::setBool(const QString &key, bool value)
{
    return write(key, value);
}

std::optional<QString> SettingsPreferencesStore::setInt(const QString &key, qint64 value)
{
    return write(key, value);
}

std::optional<QString> SettingsPreferencesStore::remove(const QString &key)
{
    return removeAll({key});
}

std::optional<QString> SettingsPreferencesStore::removeAll(const QStringList &keys)
{
    qsizetype removed = 0;
    for (const QString &key : keys)
        removed += m_values.remove(key);
    // As with a write: nothing to do unless the file lags behind.
    if (removed == 0 && !m_behind)
        return std::nullopt;
    return flush();
}

std::optional<QString> SettingsPreferencesStore::write(const QString &key, const QVariant &value)
{
    // Every write syncs the file to disk: a value the file already holds is
    // not written again (after a failed write it is, to catch up).
    const auto stored = m_values.constFind(key);
    if (stored != m_values.cend() && *stored == value && !m_behind)
        return std::nullopt;
    m_values.insert(key, value);
    return flush();
}

std::optional<QString> SettingsPreferencesStore::flush()
{
    if (m_refused)
        return QStringLiteral("the preferences file is a symbolic link or not a regular file");
    const auto failed = [this](const QString &why) -> std::optional<QString> {
        m_behind = true;
        qDebug().noquote() << "[Settings] could not write the preferences file" << m_filePath << "-" << why;
        return why;
    };
    // A private temporary file (created 0600) in the same folder: QSettings
    // keeps its permissions when it saves, and the rename is atomic.
    QTemporaryFile staging(m_filePath + QStringLiteral(".XXXXXX"));
    if (!staging.open())
        return failed(staging.errorString());
    staging.close();
    {
        QSettings settings(staging.fileName(), QSettings::IniFormat);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return failed(QStringLiteral("the staged file could not be written"));
    }
    if (std::rename(QFile::encodeName(staging.fileName()).constData(), QFile::encodeName(m_filePath).constData()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    staging.setAutoRemove(false); // it is the preferences file now
    m_behind = false;
    return std::nullopt;
}
