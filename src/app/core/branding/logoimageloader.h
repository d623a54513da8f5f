#pragma once

#include "corvaneappexport.h"
#include "core/async/singleflight.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>

class QNetworkAccessManager;
class QNetworkDiskCache;

namespace Corvane {

// A logo as decoded for showing: at most `LogoImageLoader::shownSide`
// pixels on its longer side, with the size of the picture it came from.
struct LogoImage
{
    QImage image;
    QSize sourceSize;
};

// A decoded logo, or a null image and why it could not be decoded.
struct LogoDecoding
{
    LogoImage logo;
    QString error;
};

// Loads the reseller's logo over the network once and keeps it in an on-disk
// cache, so later loads (also after a restart) come from the cache, whatever
// the server says about freshness. The picture is decoded once per URL, on a
// worker thread and straight at the size it is shown at: a large logo never
// holds up the window, and everything that shows or measures it shares that
// one decoded image.
class CORVANE_APP_TESTS_EXPORT LogoImageLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maximumCacheSize = 20 * 1024 * 1024;
    // The longest side a logo is decoded at: the largest it is shown, at
    // twice the size for dense screens.
    static constexpr int shownSide = 512;
    // Pictures with more pixels are refused before they are decoded.
    static constexpr qint64 maxSourcePixels = 36'000'000;

    explicit LogoImageLoader(const QString &cacheDirectory, QObject *parent = nullptr);

    // The decoded logo at `url`. Throws LogoError: timedOut when `limit`
    // passed first (the download is then aborted).
    QCoro::Task<LogoImage> load(QString url, std::chrono::milliseconds limit);

    // Decodes `bytes` at most `shownSide` on the longer side, never enlarged;
    // a null image (and the reason) when it cannot be decoded or has more
    // than `maxSourcePixels`. Safe on any thread.
    static LogoDecoding decode(const QByteArray &bytes);

private:
    QCoro::Task<LogoImage> fetchAndDecode(QString url, std::chrono::milliseconds limit);
    static QCoro::Task<LogoDecoding> decodeElsewhere(QByteArray bytes);

    QNetworkAccessManager *m_network;
    QNetworkDiskCache *m_cache;
    // The logo decoded last; a new logo comes with a new URL.
    QString m_decodedUrl;
    LogoImage m_decoded;
    QHash<QString, SingleFlight<LogoImage>> m_loading;
};

} // namespace Corvane
