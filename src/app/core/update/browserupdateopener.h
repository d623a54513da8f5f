#pragma once

#include "corvaneappexport.h"
#include "core/update/updateinfo.h"

#include <QCoroTask>

namespace Corvane {

class UrlLauncher;

// Starts an update on the desktop: opens the release's https download page in
// the default browser. Throws UpdateException (kind launch) when the address
// is missing or not https, or the system did not open it.
class CORVANE_APP_TESTS_EXPORT BrowserUpdateOpener
{
public:
    explicit BrowserUpdateOpener(UrlLauncher *launcher);

    QCoro::Task<> open(UpdateInfo info);

private:
    UrlLauncher *m_launcher;
};

} // namespace Corvane
