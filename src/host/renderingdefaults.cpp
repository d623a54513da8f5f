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
}

} // namespace RenderingDefaults
