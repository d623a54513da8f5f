#pragma once

#include "apppalette.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace Corvane {

// The palette of the part of the window an object sits in, handed down the
// item tree. A scope sets it (the root view the theme's palette, the sign-in
// page the dark one, whatever the user's theme):
//
//   PaletteScope.colors: AppContext.theme.darkPalette
//
// and everything below it reads `PaletteScope.colors`, which is the nearest
// scope's palette. A scope also gives its item the Qt palette roles the
// controls style draws with (see AppScope.qml for the roles).
//
// Popups live in the window's overlay and snack bars may be put on the
// window's content item, outside every scope: they take the palette of the
// item that declares them. What has no scope at all takes the window's
// default scope (`windowDefault`, the root view), which also gives the window
// itself the palette roles, so popups of the overlay draw in the theme too.
class PaletteScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use the attached PaletteScope.colors")
    QML_ATTACHED(Corvane::PaletteScope)
    Q_PROPERTY(Corvane::AppPalette colors READ colors WRITE setColors RESET resetColors NOTIFY colorsChanged)
    Q_PROPERTY(bool windowDefault READ isWindowDefault WRITE setWindowDefault NOTIFY windowDefaultChanged)

public:
    explicit PaletteScope(QObject *owner);
    ~PaletteScope() override;

    static PaletteScope *qmlAttachedProperties(QObject *owner);

    // The nearest scope's palette (this one's when it sets one).
    AppPalette colors() const;
    void setColors(const AppPalette &colors);
    void resetColors();

    bool isWindowDefault() const { return m_windowDefault; }
    void setWindowDefault(bool windowDefault);

    // The object whose palette `owner` takes when it sets none: its parent
    // item, the popup of a popup's item, the declaring item of a popup or of
    // an item put on the window's content item or overlay.
    static QObject *logicalParent(QObject *owner);

Q_SIGNALS:
    void colorsChanged();
    void windowDefaultChanged();

private Q_SLOTS:
    void resolve();

private:
    static PaletteScope *explicitScopeOf(QObject *node);
    void follow(PaletteScope *source);
    void watch(QObject *node);
    QQuickWindow *window() const;
    void applyRoles();
    static void applyRoles(QObject *target, const AppPalette &colors);
    static void scopesChanged();

    QObject *m_owner;
    bool m_explicit = false;
    bool m_windowDefault = false;
    AppPalette m_colors;
    QPointer<PaletteScope> m_source;
    QMetaObject::Connection m_sourceConnection;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace Corvane
