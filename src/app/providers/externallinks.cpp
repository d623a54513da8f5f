#include "externallinks.h"

#include "core/platform/urllauncher.h"

#include <QDebug>
#include <QUrl>

namespace Corvane {

ExternalLinks::ExternalLinks(UrlLauncher *launcher, QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
{}

bool ExternalLinks::open(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("mailto")))
        return false;
    if (!m_launcher)
        return false;
    try {
        return m_launcher->openUrl(url);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[Help] opening a contact failed:" << error.what();
        return false;
    }
}

void ExternalLinks::copy(const QString &text)
{
    if (m_launcher)
        m_launcher->copyText(text);
}

QString ExternalLinks::mailtoOf(const QString &email)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(email.trimmed());
    return url.toString();
}

} // namespace Corvane
