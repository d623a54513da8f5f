#pragma once

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>

class QNetworkAccessManager;
class QNetworkDiskCache;

// Loads the reseller's logo over the network once and keeps it in an on-disk
// cache, so later loads (also after a restart) come from the cache, whatever
// the server says about freshness.
class LogoImageLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumCacheSize = 20 * 1024 * 1024;

    explicit LogoImageLoader(const QString &cacheDirectory, QObject *parent = nullptr);

    // The decoded image at `url`. Throws LogoError: timedOut when `limit`
    // passed first (the download is then aborted).
    QCoro::Task<QImage> load(QString url, std::chrono::milliseconds limit);

private:
    static QImage decode(QByteArray bytes, QString *error);

    QNetworkAccessManager *m_network;
    QNetworkDiskCache *m_cache;
};
