#pragma once

#include "corvaneappexport.h"

#include <QObject>

namespace Corvane {

// What the desktop says about how applications should look: its colour
// scheme and whether it wants animations kept to a minimum. The host
// registers it where the desktop publishes these settings; without it the
// theme judges the scheme from the platform palette and everything animates.
class CORVANE_APP_EXPORT DesktopAppearance : public QObject
{
    Q_OBJECT

public:
    enum class ColorScheme {
        // Nothing answered (yet).
        Unknown,
        // The desktop answered that the user has no preference.
        NoPreference,
        Dark,
        Light,
    };

    using QObject::QObject;

    virtual ColorScheme colorScheme() const = 0;
    virtual bool reducedMotion() const = 0;

Q_SIGNALS:
    void colorSchemeChanged();
    void reducedMotionChanged();
};

} // namespace Corvane
