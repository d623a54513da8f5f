#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

// Every user-visible text goes through here: looked up by key in the current
// language (falling back to English, then to the key itself), with the brand
// name put in for "{brand}". "{new}" and "{current}" are left for the caller.
//
// The locale comes one way from the settings (AppContext wires it); the
// branding service sets the brand name. Each change of either bumps
// `revision`, and choosing Arabic switches the application to right-to-left.
//
// QML reads a text with the revision as second argument, so that the binding
// depends on it and every text is re-evaluated on a language or brand change,
// without a restart:
//
//     text: AppContext.l10n.tr("connect", AppContext.l10n.revision)
//
// C++ callers use translate(key).
class CORVANE_APP_TESTS_EXPORT AppLocalizations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    // The language code in canonical form ("iw" is stored as "he").
    Q_PROPERTY(QString locale READ locale NOTIFY localeChanged)
    Q_PROPERTY(QString brandName READ brandName NOTIFY brandNameChanged)
    // True while the texts shown are Arabic.
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rightToLeftChanged)
    // Increments on every change of locale or brand name.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static inline const QString defaultBrandName = QStringLiteral("Corvane");
    static inline const QString defaultLocale = QStringLiteral("en");

    explicit AppLocalizations(QObject *parent = nullptr);

    QString locale() const { return m_locale; }
    // Takes any locale name ("ar", "en_US", "iw"); only its language counts.
    void setLocale(const QString &localeName);

    QString brandName() const { return m_brandName; }
    void setBrandName(const QString &brandName);

    bool rightToLeft() const { return m_rightToLeft; }
    int revision() const { return m_revision; }

    QString translate(const QString &key) const;
    static QString translate(const QString &key, const QString &localeName, const QString &brandName);

    // For QML bindings; `revision` is only there to make the binding depend on it.
    Q_INVOKABLE QString tr(const QString &key, int revision) const;

Q_SIGNALS:
    void localeChanged();
    void brandNameChanged();
    void rightToLeftChanged();
    void revisionChanged();

private:
    void bumpRevision();
    void applyLayoutDirection();

    QString m_locale = defaultLocale;
    QString m_brandName = defaultBrandName;
    bool m_rightToLeft = false;
    int m_revision = 0;
};

} // namespace Corvane
