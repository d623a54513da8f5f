#include "settingspreferencesstore.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

// QSettings replaces the file through QSaveFile, which keeps the permissions
// of the file it replaces; so the file is created owner-only up front.
void prepareFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    QDir().mkpath(info.absolutePath());
    if (!info.exists()) {
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(filePath, kOwnerOnly);
}
} // namespace

SettingsPreferencesStore::SettingsPreferencesStore(const QString &filePath)
    : m_settings((prepareFile(filePath), filePath), QSettings::IniFormat)
{
}

std::optional<QString> SettingsPreferencesStore::getString(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferencesStore::getBool(const QString &key) const
{
    const QVariant value = m_settings.value(key);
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
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

bool SettingsPreferencesStore::contains(const QString &key) const
{
    return m_settings.contains(key);
}

void SettingsPreferencesStore::setString(const QString &key, const QString &value)
{
    write(key, value);
}

void SettingsPreferencesStore::setBool(const QString &key, bool value)
{
    write(key, value);
}

void SettingsPreferencesStore::setInt(const QString &key, qint64 value)
{
    write(key, value);
}

void SettingsPreferencesStore::remove(const QString &key)
{
    if (!m_settings.contains(key))
        return;
    m_settings.remove(key);
    flush();
}

void SettingsPreferencesStore::write(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    flush();
}

void SettingsPreferencesStore::flush()
{
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        qDebug().noquote() << "[Settings] could not write the preferences file:" << m_settings.fileName();
    QFile::setPermissions(m_settings.fileName(), kOwnerOnly);
}
