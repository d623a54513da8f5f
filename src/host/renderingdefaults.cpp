#include "renderingdefaults.h"

#include <QByteArray>
#include <QtGlobal>

namespace RenderingDefaults {

void apply()
{
    // Read by Mesa when it sets up its first screen, so before any window.
    if (!qEnvironmentVariableIsSet("LP_NUM_THREADS"))
        qputenv("LP_NUM_THREADS", QByteArrayLiteral("0"));
}

} // namespace RenderingDefaults
