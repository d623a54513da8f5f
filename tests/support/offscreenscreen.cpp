/*
 * Builds QT_QPA_PLATFORM values that point Qt's offscreen plugin at a JSON screen description in
 * the test support directory.
 */
#include "offscreenscreen.h"

namespace {

QString withScreen(const char *file)
{
    return QStringLiteral("offscreen:configfile=%1/%2")
        .arg(QStringLiteral(CORVANE_TEST_SUPPORT_DIR), QLatin1String(file));
}

} // namespace

QString OffscreenScreen::desktop()
{
    return withScreen("screen-1920x1080.json");
}

QString OffscreenScreen::laptop()
{
    return withScreen("screen-1440x900.json");
}
