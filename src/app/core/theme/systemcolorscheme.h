#pragma once

#include <QObject>
#include <QPointer>

namespace Corvane {

class DesktopAppearance;

// Whether the desktop asks for a dark colour scheme. The desktop's own
// setting decides when it states one (DesktopAppearance, the settings
// portal on Linux; Qt reports it itself from 6.5 on). Otherwise the platform
// theme's window colour tells it (GTK, KDE and macOS hand a dark palette to
// dark desktops).
class SystemColorScheme : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    // `desktop` may be null: then only the palette tells.
    explicit SystemColorScheme(DesktopAppearance *desktop = nullptr, QObject *parent = nullptr);

    bool isDark() const { return m_dark; }

Q_SIGNALS:
    void darkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool systemIsDark() const;
    void update();

    QPointer<DesktopAppearance> m_desktop;
    bool m_dark = false;
};

} // namespace Corvane
