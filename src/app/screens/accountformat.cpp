#include "accountformat.h"

#include "core/l10n/languagecode.h"

#include <QLocale>
#include <QRegularExpression>

namespace Corvane {

QString AccountFormat::formatDate(const QDateTime &time, const QString &languageCode)
{
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const QString isoDate = local.toString(Qt::ISODate).section(QLatin1Char('T'), 0, 0);
    const QString code = canonicalLanguageCode(languageCode);
    const QLocale locale(code);
    // Qt falls back to the C locale for a language it has no data for.
    if (locale.language() == QLocale::C || QLocale::languageToCode(locale.language()) != code)
        return isoDate;
    // The long date form without its weekday, with the month abbreviated:
    // "MMM d, yyyy" in English, "d MMM yyyy" in Arabic.
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy]*"));
    pattern.remove(weekday);
    pattern.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    pattern = pattern.trimmed();
    if (pattern.isEmpty())
        return isoDate;
    const QString text = locale.toString(local.date(), pattern);
    return text.isEmpty() ? isoDate : text;
}

QString AccountFormat::statusKey(const QString &status)
{
    if (status == QLatin1String("active"))
        return QStringLiteral("statusActive");
    if (status == QLatin1String("suspended"))
        return QStringLiteral("statusSuspended");
    if (status == QLatin1String("expired"))
        return QStringLiteral("statusExpired");
    return QStringLiteral("statusUnknown");
}

QString AccountFormat::blockedMessageKey(const QString &status)
{
    if (status == QLatin1String("active"))
        return {};
    if (status == QLatin1String("suspended"))
        return QStringLiteral("accountSuspendedMessage");
    if (status == QLatin1String("expired"))
        return QStringLiteral("accountExpiredMessage");
    return QStringLiteral("accountInactiveMessage");
}

QString AccountFormat::initial(const QString &username)
{
    if (username.isEmpty())
        return QStringLiteral("?");
    // A whole character, also outside the basic plane.
    const qsizetype length = username.at(0).isHighSurrogate() && username.size() > 1 ? 2 : 1;
    return username.left(length).toUpper();
}

} // namespace Corvane
