#pragma once

#include "core/platform/urllauncher.h"

// Opens addresses with the desktop's default handler (QDesktopServices, else
// xdg-open) and copies text to the system clipboard.
class DesktopUrlLauncher final : public Corvane::UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override;
    void copyText(const QString &text) override;
};
