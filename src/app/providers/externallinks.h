#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class UrlLauncher;

// Opens the reseller's contact addresses and copies them, for the screens.
// Only https and mailto addresses are ever opened.
class CORVANE_APP_TESTS_EXPORT ExternalLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")

public:
    // `launcher` may be null: then nothing opens and nothing is copied.
    explicit ExternalLinks(UrlLauncher *launcher, QObject *parent = nullptr);

    // True when the system opened the address.
    Q_INVOKABLE bool open(const QString &address);
    Q_INVOKABLE void copy(const QString &text);
    // The address a support e-mail opens.
    Q_INVOKABLE static QString mailtoOf(const QString &email);

private:
    UrlLauncher *m_launcher;
};

} // namespace Corvane
