#include "brandlogoimageprovider.h"

#include "brandingnotifier.h"
#include "logoerror.h"
#include "logoimageloader.h"

#include <QCoroTask>
#include <QImage>
#include <QThread>

namespace Corvane {

namespace {

// Downloads and shows a logo; no longer than a measurement may take.
constexpr std::chrono::milliseconds kLoadLimit = BrandingNotifier::logoTimeout;

class LogoImageResponse : public QQuickImageResponse
{
public:
    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    // Runs on the loader's thread; finished() may be emitted from any thread.
    QCoro::Task<> run(QPointer<LogoImageLoader> loader, QString url, QSize requestedSize)
    {
        QPointer<LogoImageResponse> self(this);
        QImage image;
        QString error;
        try {
            if (!loader)
                throw LogoError(QStringLiteral("No logo loader."));
            image = (co_await loader->load(url, kLoadLimit)).image;
        } catch (const LogoError &failure) {
            error = failure.message();
        }
        if (!self)
            co_return;
        if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_image = image;
        m_error = error;
        Q_EMIT finished();
    }

private:
    QImage m_image;
    QString m_error;
};

} // namespace

BrandLogoImageProvider::BrandLogoImageProvider(LogoImageLoader *loader)
    : m_loader(loader)
    , m_loaderThread(loader ? loader->thread() : nullptr)
{}

QQuickImageResponse *BrandLogoImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    auto *response = new LogoImageResponse;
    const QString url = BrandingNotifier::logoUrlFromImageId(id);
    const QPointer<LogoImageLoader> loader = m_loader;
    if (!m_loaderThread) {
        // No loader any more: answer at once with an empty image.
        QMetaObject::invokeMethod(
            response, [response] { Q_EMIT response->finished(); }, Qt::QueuedConnection);
        return response;
    }
    // The loader's network objects belong to its thread: run the load there.
    response->moveToThread(m_loaderThread);
    QMetaObject::invokeMethod(
        response, [response, loader, url, requestedSize] { response->run(loader, url, requestedSize); },
        Qt::QueuedConnection);
    return response;
}

} // namespace Corvane
