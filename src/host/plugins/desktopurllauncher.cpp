#include "desktopurllauncher.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

bool DesktopUrlLauncher::openUrl(const QUrl &url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    // Platforms without desktop services of their own (offscreen, eglfs)
    // still have the desktop's opener.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)}))
        return true;
    qDebug().noquote() << "[App] no handler opened an address with scheme" << url.scheme();
    return false;
}

void DesktopUrlLauncher::copyText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}
