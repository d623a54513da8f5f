#pragma once

#include <QUrl>

// Opens a link with the desktop's handler (a settings page, a web page).
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool openUrl(const QUrl &url) = 0;
};
