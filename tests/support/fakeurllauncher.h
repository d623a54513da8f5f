#pragma once

#include "core/platform/urllauncher.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <stdexcept>

// Stands in for the desktop's browser, mail program and clipboard: records
// what was opened and copied; `opens` decides what the system reports and
// `throws` makes the request itself fail.
class FakeUrlLauncher : public Corvane::UrlLauncher
{
public:
    bool opens = true;
    bool throws = false;
    QList<QUrl> opened;
    QStringList copied;

    bool openUrl(const QUrl &url) override
    {
        if (throws)
            throw std::runtime_error("no browser");
        opened.append(url);
        return opens;
    }
    void copyText(const QString &text) override { copied.append(text); }
};
