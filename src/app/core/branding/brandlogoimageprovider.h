#pragma once

#include "corvaneappexport.h"

#include <QPointer>
#include <QQuickAsyncImageProvider>

class QThread;

namespace Corvane {

class LogoImageLoader;

// Serves "image://brandlogo/<id>" (BrandingNotifier::logoSource) through the
// logo loader, so the logo shown is the one in the on-disk cache.
class CORVANE_APP_TESTS_EXPORT BrandLogoImageProvider : public QQuickAsyncImageProvider
{
public:
    explicit BrandLogoImageProvider(LogoImageLoader *loader);

    // Called on the engine's image thread; the load itself runs on the
    // loader's thread.
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    QPointer<LogoImageLoader> m_loader;
    QThread *m_loaderThread;
};

} // namespace Corvane
