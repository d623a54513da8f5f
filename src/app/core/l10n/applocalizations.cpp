#include "applocalizations.h"

#include "languagecode.h"
#include "localizationtable.h"

#include <QGuiApplication>

namespace Corvane {

namespace {
const QString kBrandPlaceholder = QStringLiteral("{brand}");
const QString kRightToLeftLanguage = QStringLiteral("ar");
} // namespace

AppLocalizations::AppLocalizations(QObject *parent)
    : QObject(parent)
{
    applyLayoutDirection();
}

void AppLocalizations::setLocale(const QString &localeName)
{
    const QString code = canonicalLanguageCode(localeName);
    if (code == m_locale)
        return;
    m_locale = code;
    Q_EMIT localeChanged();

    const bool rightToLeft = LocalizationTable::builtIn().effectiveLanguage(code) == kRightToLeftLanguage;
    if (rightToLeft != m_rightToLeft) {
        m_rightToLeft = rightToLeft;
        applyLayoutDirection();
        Q_EMIT rightToLeftChanged();
    }
    bumpRevision();
}

void AppLocalizations::setBrandName(const QString &brandName)
{
    if (brandName == m_brandName)
        return;
    m_brandName = brandName;
    Q_EMIT brandNameChanged();
    bumpRevision();
}

QString AppLocalizations::translate(const QString &key) const
{
    return translate(key, m_locale, m_brandName);
}

QString AppLocalizations::translate(const QString &key, const QString &localeName, const QString &brandName)
{
    QString text = LocalizationTable::builtIn().lookup(key, canonicalLanguageCode(localeName));
    return text.replace(kBrandPlaceholder, brandName);
}

QString AppLocalizations::tr(const QString &key, int revision) const
{
    Q_UNUSED(revision)
    return translate(key);
}

void AppLocalizations::bumpRevision()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

void AppLocalizations::applyLayoutDirection()
{
    // Mirrors every control and layout that follows the application's direction.
    QGuiApplication::setLayoutDirection(m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace Corvane
