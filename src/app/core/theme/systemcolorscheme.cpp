#include "systemcolorscheme.h"

#include "core/platform/desktopappearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace Corvane {

SystemColorScheme::SystemColorScheme(DesktopAppearance *desktop, QObject *parent)
    : QObject(parent)
    , m_desktop(desktop)
{
    m_dark = systemIsDark();
    if (desktop)
        connect(desktop, &DesktopAppearance::colorSchemeChanged, this, &SystemColorScheme::update);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &SystemColorScheme::update);
#endif
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemColorScheme::systemIsDark() const
{
    if (m_desktop) {
        switch (m_desktop->colorScheme()) {
        case DesktopAppearance::ColorScheme::Dark:
            return true;
        case DesktopAppearance::ColorScheme::Light:
            return false;
        case DesktopAppearance::ColorScheme::Unknown:
        case DesktopAppearance::ColorScheme::NoPreference:
            break;
        }
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown)
        return scheme == Qt::ColorScheme::Dark;
#endif
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool SystemColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::update()
{
    const bool dark = systemIsDark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

} // namespace Corvane
