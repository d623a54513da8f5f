#include "renderingdefaults.h"

#include <QByteArray>
#include <QSurfaceFormat>
#include <QtGlobal>

namespace RenderingDefaults {

void apply()
{
    // Read by Mesa when it sets up its first screen, so before any window.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArrayLiteral("0"));

    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    QSurfaceFormat::setDefaultFormat(format);
    // Qt Quick draws opaque items front to back and counts on the depth
    // test to keep the nearer ones: without a depth buffer the one behind
    // wins (the sign-in page's map painted over by the window's backdrop).
    // Told there is none, it draws everything back to front.
    if (!qEnvironmentVariableIsSet("QSG_NO_DEPTH_BUFFER"))
        qputenv("QSG_NO_DEPTH_BUFFER", QByteArrayLiteral("1"));
}

} // namespace RenderingDefaults
