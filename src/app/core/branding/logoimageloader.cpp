#include "logoimageloader.h"

#include "core/platform/appconfig.h"
#include "logoerror.h"
#include "services/limitedreplybody.h"
#include "services/replyowner.h"

#include <QBuffer>
#include "core/async/boundedwait.h"
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

LogoImageLoader::LogoImageLoader(const QString &cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_cache(new QNetworkDiskCache(m_network))
{
    m_cache->setCacheDirectory(cacheDirectory);
    m_cache->setMaximumCacheSize(maximumCacheSize);
    m_network->setCache(m_cache);
}

QCoro::Task<QImage> LogoImageLoader::load(QString url, std::chrono::milliseconds limit)
{
    // The logo address comes from the backend: only https, or http to this machine.
    const QUrl address(url, QUrl::StrictMode);
    QString why;
    if (!AppConfig::isAcceptableServiceUrl(address, &why))
        throw LogoError(QStringLiteral("The logo address is not usable: ") + why);

    // A logo is downloaded once: a stored copy is used whatever the server
    // said about its freshness (a new logo comes with a new URL).
    if (const std::unique_ptr<QIODevice> stored{m_cache->data(address)}) {
        const QImage image = decode(stored->readAll(), nullptr);
        if (!image.isNull())
            co_return image;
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
    if (ending == BoundedWait::Ending::gone || !reply)
        throw LogoError(QStringLiteral("The logo download was dropped."));
    if (body.exceeded())
        throw LogoError(QStringLiteral("The logo is larger than %1 bytes.").arg(body.maxBytes()));
    if (reply->error() != QNetworkReply::NoError)
        throw LogoError(QStringLiteral("The logo could not be downloaded: ") + reply->errorString());

    const QByteArray bytes = body.take();
    QString error;
    const QImage image = decode(bytes, &error);
    if (image.isNull()) {
        m_cache->remove(address);
        throw LogoError(QStringLiteral("The logo could not be decoded: ") + error);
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
    co_return image;
}

QImage LogoImageLoader::decode(QByteArray bytes, QString *error)
{
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}
