/*
 * Names the platform and the device. deviceName tries the pretty host name, then the system's host
 * name, then a fixed word; cleaned() runs on both names before the emptiness test, so one made
 * only of blanks falls through to the next.
 */
#include "clientplatform.h"

#include <QFile>
#include <QSysInfo>

namespace Corvane {

namespace {

constexpr qint64 machineInfoLimit = 64 * 1024;

bool onMac()
{
    return QSysInfo::productType() == QLatin1String("macos");
}

// One line of printable text, cut to the length the backend keeps.
QString cleaned(const QString &text)
{
    QString line;
    // Unprintable characters become spaces rather than vanish, so "a", tab, "b" gives "a b".
    for (const QChar c : text)
        line.append(c.isPrint() ? c : QLatin1Char(' '));
    // The cut may fall right after a space, hence the second trim.
    return line.simplified().left(ClientPlatform::maxDeviceNameLength).trimmed();
}

// A value as a shell would read it: quotes removed, backslash escapes undone.
QString unquoted(const QString &value)
{
    QString text;
    // The quote now open, or null; only the same character closes it, so "Ann's PC" in double
    // quotes keeps its apostrophe.
    QChar quote;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!quote.isNull() && c == quote) {
            quote = QChar();
        } else if (quote.isNull() && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
            quote = c;
        } else if (c == QLatin1Char('\\') && quote != QLatin1Char('\'') && i + 1 < value.size()) {
            // Takes the next character literally. Inside single quotes, or at the very end, the
            // backslash itself is kept.
            text.append(value.at(++i));
        } else {
            text.append(c);
        }
    }
    return text;
}

} // namespace

QString ClientPlatform::name()
{
    return onMac() ? QStringLiteral("macos") : QStringLiteral("linux");
}

QString ClientPlatform::prettyHostName(const QByteArray &machineInfo)
{
    static const QByteArray key = QByteArrayLiteral("PRETTY_HOSTNAME=");
    for (const QByteArray &line : machineInfo.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith(key))
            return unquoted(QString::fromUtf8(trimmed.mid(key.size())));
    }
    return {};
}

QString ClientPlatform::deviceName(const QString &machineInfoPath)
{
    if (onMac())
        return QStringLiteral("Mac");
    QFile machineInfo(machineInfoPath);
    if (machineInfo.open(QIODevice::ReadOnly)) {
        if (const QString pretty = cleaned(prettyHostName(machineInfo.read(machineInfoLimit))); !pretty.isEmpty())
            return pretty;
    }
    if (const QString host = cleaned(QSysInfo::machineHostName()); !host.isEmpty())
        return host;
    return QStringLiteral("Linux");
}

} // namespace Corvane
