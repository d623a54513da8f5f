#pragma once

#include "core/update/updateinfo.h"

#include <QCoroTask>

class UrlLauncher;

// Starts an update on the desktop: opens the release's https download page in
// the default browser. Throws UpdateException (kind launch) when the address
// is missing or not https, or the system did not open it.
class BrowserUpdateOpener
{
public:
    explicit BrowserUpdateOpener(UrlLauncher *launcher);

    QCoro::Task<> open(UpdateInfo info);

private:
    UrlLauncher *m_launcher;
};
