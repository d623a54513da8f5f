#include "desktopurlopener.h"

#include <QDebug>
#include <QDesktopServices>

bool DesktopUrlOpener::openUrl(const QUrl &url)
{
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qDebug().noquote() << "[System] no handler opened" << url.toString();
    return opened;
}
