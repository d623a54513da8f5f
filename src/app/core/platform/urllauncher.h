#pragma once

#include "corvaneappexport.h"

#include <QString>
#include <QUrl>

namespace Corvane {

// Opening an address with the desktop's default handler (browser, mail
// program) and putting text on the clipboard.
class CORVANE_APP_EXPORT UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // True when the system reports that a handler took the address.
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void copyText(const QString &text) = 0;
};

} // namespace Corvane
