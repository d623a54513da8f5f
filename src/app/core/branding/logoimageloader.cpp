#include "logoimageloader.h"

#include "core/async/boundedwait.h"
#include "core/platform/appconfig.h"
#include "logoerror.h"
#include "core/network/limitedreplybody.h"
#include "core/network/replyowner.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

namespace Corvane {

LogoImageLoader::LogoImageLoader(const QString &cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_cache(new QNetworkDiskCache(m_network))
{
    m_cache->setCacheDirectory(cacheDirectory);
    m_cache->setMaximumCacheSize(maximumCacheSize);
    m_network->setCache(m_cache);
}

QCoro::Task<LogoImage> LogoImageLoader::load(QString url, std::chrono::milliseconds limit)
{
    if (url == m_decodedUrl && !m_decoded.image.isNull())
        co_return LogoImage(m_decoded); // a copy: QCoro moves from a returned lvalue
    // Every view and measurement of a logo that is on its way waits for the same load.
    // Named, not built inside co_await: GCC 12 destroys such a temporary twice.
    SingleFlight<LogoImage> loading = m_loading[url];
    const SingleFlight<LogoImage>::Start start = [this, url, limit] { return fetchAndDecode(url, limit); };
    QCoro::Task<LogoImage> pending = loading.run(start);
    co_return co_await pending;
}

QCoro::Task<LogoImage> LogoImageLoader::fetchAndDecode(QString url, std::chrono::milliseconds limit)
{
    QPointer<LogoImageLoader> self(this);
    const auto done = [this, self, url](const LogoImage &logo) {
        if (!self)
            return;
        m_decodedUrl = url;
        m_decoded = logo;
    };
    // The load ends here, however it ends: the next caller starts afresh.
    struct Forget
    {
        QPointer<LogoImageLoader> self;
        QString url;
        ~Forget()
        {
            if (self)
                self->m_loading.remove(url);
        }
    } forget{self, url};

    // The logo address comes from the backend: only https, or http to this machine.
    const QUrl address(url, QUrl::StrictMode);
    if (const std::optional<QString> refusal = AppConfig::serviceUrlRefusal(address))
        throw LogoError(QStringLiteral("The logo address is not usable: ") + *refusal);

    // A logo is downloaded once: a stored copy is used whatever the server
    // said about its freshness (a new logo comes with a new URL).
    QByteArray stored;
    if (const std::unique_ptr<QIODevice> entry{m_cache->data(address)})
        stored = entry->readAll();
    if (!stored.isEmpty()) {
        const LogoImage logo = (co_await decodeElsewhere(stored)).logo;
        if (!self)
            throw LogoError(QStringLiteral("The logo loader has gone."));
        if (!logo.image.isNull()) {
            done(logo);
            co_return logo;
        }
        m_cache->remove(address);
    }

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    const ReplyOwner owner(m_network->get(request));
    LimitedReplyBody body(owner.get(), AnswerLimits::logo);
    const BoundedWait::Ending ending = co_await BoundedWait::reply(owner.get(), limit);
    if (ending == BoundedWait::Ending::timedOut)
        throw LogoError(QStringLiteral("The logo did not load in time."), true);
    QNetworkReply *reply = owner.get();
    if (ending == BoundedWait::Ending::gone || !reply || !self)
        throw LogoError(QStringLiteral("The logo download was dropped."));
    if (body.exceeded())
        throw LogoError(QStringLiteral("The logo is larger than %1 bytes.").arg(body.maxBytes()));
    if (reply->error() != QNetworkReply::NoError)
        throw LogoError(QStringLiteral("The logo could not be downloaded: ") + reply->errorString());

    const QByteArray bytes = body.take();
    const LogoDecoding decoded = co_await decodeElsewhere(bytes);
    if (!self)
        throw LogoError(QStringLiteral("The logo loader has gone."));
    const LogoImage &logo = decoded.logo;
    if (logo.image.isNull()) {
        m_cache->remove(address);
        throw LogoError(QStringLiteral("The logo could not be decoded: ") + decoded.error);
    }
    // The network layer keeps only what HTTP calls cacheable; keep the logo anyway.
    if (!m_cache->metaData(address).isValid()) {
        QNetworkCacheMetaData metaData;
        metaData.setUrl(address);
        metaData.setSaveToDisk(true);
        if (QIODevice *entry = m_cache->prepare(metaData)) {
            entry->write(bytes);
            m_cache->insert(entry);
        }
    }
    done(logo);
    co_return logo;
}

QCoro::Task<LogoDecoding> LogoImageLoader::decodeElsewhere(QByteArray bytes)
{
    // Held by name: GCC 12 destroys this frame wrongly when a temporary future is awaited in co_return.
    QFuture<LogoDecoding> work = QtConcurrent::run([bytes] { return decode(bytes); });
    LogoDecoding decoded = co_await work;
    co_return decoded;
}

LogoDecoding LogoImageLoader::decode(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    const QSize source = reader.size();
    if (!source.isValid() || source.isEmpty())
        return {{}, reader.errorString()};
    if (qint64(source.width()) * source.height() > maxSourcePixels)
        return {{},
                QStringLiteral("%1 x %2 pixels is more than a logo may have").arg(source.width()).arg(source.height())};
    const double scale = std::min(1.0, double(shownSide) / std::max(source.width(), source.height()));
    if (scale < 1.0) {
        reader.setScaledSize(QSize(std::max(1, int(std::lround(source.width() * scale))),
                                   std::max(1, int(std::lround(source.height() * scale)))));
    }
    QImage image = reader.read();
    QString error = image.isNull() ? reader.errorString() : QString();
    return {LogoImage{std::move(image), source}, std::move(error)};
}

} // namespace Corvane
