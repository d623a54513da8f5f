#pragma once

#include "corvaneappexport.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace Corvane {

// The application's texts, by language code and key. The built-in table holds
// English ("en") and Arabic ("ar"); both carry the same keys and the same
// placeholders ("{brand}", "{new}", "{current}").
class CORVANE_APP_TESTS_EXPORT LocalizationTable
{
public:
    using Texts = QHash<QString, QString>;

    // The language every lookup falls back to.
    static inline const QString fallbackLanguage = QStringLiteral("en");

    // `keys` gives the table's order; `languages` maps a language code to its texts.
    LocalizationTable(QStringList keys, QHash<QString, Texts> languages);

    // English and Arabic, built once on first use and never changed.
    static const LocalizationTable &builtIn();

    const QStringList &keys() const { return m_keys; }
    QStringList languages() const;
    // Empty for a language the table does not have.
    Texts texts(const QString &languageCode) const { return m_languages.value(languageCode); }

    // The language whose texts a code shows: itself when the table has it,
    // otherwise the fallback.
    QString effectiveLanguage(const QString &languageCode) const;

    // The key's text in the language; when the language or the key is missing
    // there, the fallback's text; when that is missing too, the key itself.
    QString lookup(const QString &key, const QString &languageCode) const;

private:
    QStringList m_keys;
    QHash<QString, Texts> m_languages;
};

} // namespace Corvane
