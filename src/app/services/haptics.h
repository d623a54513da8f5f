#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Corvane {

class HapticSink;

// Short haptic feedback for the application's events, given only when the
// user wants vibration, the device is not a TV and the application is in the
// foreground.
class CORVANE_APP_TESTS_EXPORT Haptics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")

public:
    // Declaration order matters.
    enum class AppHaptic { press, connected, disconnected, selection, failed };
    Q_ENUM(AppHaptic)

    // `sink` may be null (no haptic hardware).
    explicit Haptics(HapticSink *sink, QObject *parent = nullptr);

    void setVibrationEnabled(bool enabled) { m_vibrationEnabled = enabled; }
    void setTv(bool tv) { m_tv = tv; }

    Q_INVOKABLE void fire(Corvane::Haptics::AppHaptic kind) const;

private:
    HapticSink *m_sink;
    // Until the platform reports a state change the state counts as unknown,
    // which is treated as foreground.
    std::optional<Qt::ApplicationState> m_applicationState;
    bool m_vibrationEnabled = true;
    bool m_tv = false;
};

} // namespace Corvane
