#include "haptics.h"

#include "core/platform/hapticsink.h"

#include <QGuiApplication>

namespace Corvane {

Haptics::Haptics(HapticSink *sink, QObject *parent)
    : QObject(parent)
    , m_sink(sink)
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { m_applicationState = state; });
}

void Haptics::fire(AppHaptic kind) const
{
    if (!m_sink || !m_vibrationEnabled || m_tv)
        return;
    if (m_applicationState && *m_applicationState != Qt::ApplicationActive)
        return;

    using Feedback = HapticSink::Feedback;
    switch (kind) {
    case AppHaptic::press:
        m_sink->perform(Feedback::mediumImpact);
        break;
    case AppHaptic::connected:
        m_sink->perform(Feedback::heavyImpact);
        break;
    case AppHaptic::disconnected:
        m_sink->perform(Feedback::lightImpact);
        break;
    case AppHaptic::selection:
        m_sink->perform(Feedback::selectionClick);
        break;
    case AppHaptic::failed:
        m_sink->perform(Feedback::vibrate);
        break;
    }
}

} // namespace Corvane
