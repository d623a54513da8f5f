#pragma once

#include "urlopener.h"

// Opens links through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override;
};
