#include "xdgautostart.h"

#include "core/platform/appconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Corvane;

namespace {

// The escapes of a string value in a desktop entry.
QString escapedValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// Whether a line of an existing entry switches it off (desktop settings
// tools disable entries this way instead of removing them).
bool disablesEntry(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed == QLatin1String("Hidden=true") || trimmed == QLatin1String("X-GNOME-Autostart-enabled=false");
}

} // namespace

XdgAutostart::XdgAutostart(QString configHome, QString executable, QString appName)
    : m_configHome(std::move(configHome))
    , m_executable(std::move(executable))
    , m_appName(std::move(appName))
{}

std::shared_ptr<XdgAutostart> XdgAutostart::forDataDir(const QString &dataDir)
{
    const QString defaultDataDir = QDir::cleanPath(AppConfig().effectiveDataDir());
    const bool ownDataDir = QDir::cleanPath(QDir(dataDir).absolutePath()) != defaultDataDir;
    // A demo or test run must never change what the user's session starts.
    const QString configHome = ownDataDir ? QDir(dataDir).filePath(QStringLiteral("config"))
                                          : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("Corvane");
    return std::make_shared<XdgAutostart>(configHome, QCoreApplication::applicationFilePath(), name);
}

QString XdgAutostart::entryPath() const
{
    return QDir(m_configHome).filePath(QStringLiteral("autostart/") + appId + QStringLiteral(".desktop"));
}

QString XdgAutostart::quotedExecArgument(const QString &argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar ch : argument) {
        switch (ch.unicode()) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += QLatin1Char('\\');
            quoted += ch;
            break;
        case '%':
            // A lone % would start a field code.
            quoted += QLatin1String("%%");
            break;
        default:
            quoted += ch;
        }
    }
    quoted += QLatin1Char('"');
    return escapedValue(quoted);
}

QString XdgAutostart::entry() const
{
    QString text;
    text += QLatin1String("[Desktop Entry]\n");
    text += QLatin1String("Type=Application\n");
    text += QLatin1String("Name=") + escapedValue(m_appName) + QLatin1Char('\n');
    text += QLatin1String("Exec=") + quotedExecArgument(m_executable) + QLatin1Char('\n');
    text += QLatin1String("Terminal=false\n");
    text += QLatin1String("X-GNOME-Autostart-enabled=true\n");
    return text;
}

bool XdgAutostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    return std::none_of(lines.cbegin(), lines.cend(), disablesEntry);
}

bool XdgAutostart::setEnabled(bool enabled)
{
    const QString path = entryPath();
    if (!enabled) {
        if (!QFile::exists(path) || QFile::remove(path))
            return true;
        qDebug().noquote() << "[Autostart] could not remove" << path;
        return false;
    }
    if (m_executable.isEmpty() || QDir::isRelativePath(m_executable)) {
        qDebug() << "[Autostart] no absolute path of the program";
        return false;
    }
    const QByteArray content = entry().toUtf8();
    {
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && current.readAll() == content)
            return true;
    }
    QDir().mkpath(QDir(m_configHome).filePath(QStringLiteral("autostart")));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        qDebug().noquote() << "[Autostart] could not write" << path + QLatin1Char(':') << file.errorString();
        return false;
    }
    return true;
}
