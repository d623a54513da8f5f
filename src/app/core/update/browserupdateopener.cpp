#include "browserupdateopener.h"

#include "core/platform/urllauncher.h"
#include "core/update/updateexception.h"

namespace Corvane {

BrowserUpdateOpener::BrowserUpdateOpener(UrlLauncher *launcher)
    : m_launcher(launcher)
{}

QCoro::Task<> BrowserUpdateOpener::open(UpdateInfo info)
{
    if (!info.url || info.url->scheme() != QLatin1String("https"))
        throw UpdateException(UpdateFailure::launch, QStringLiteral("no https url"));
    bool opened = false;
    try {
        if (!m_launcher)
            throw std::runtime_error("no URL opener");
        opened = m_launcher->openUrl(*info.url);
    } catch (const std::exception &error) {
        throw UpdateException(UpdateFailure::launch, QString::fromUtf8(error.what()));
    }
    if (!opened)
        throw UpdateException(UpdateFailure::launch, QStringLiteral("not opened"));
    co_return;
}

} // namespace Corvane
