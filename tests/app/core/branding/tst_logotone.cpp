#include "logoerror.h"
#include "logoimageloader.h"
#include "logotone.h"
#include "measurelogo.h"
#include "faultproxy.h"
#include "loopbackhttpserver.h"

#include <QBuffer>
#include <QCoroTask>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <variant>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

// The tone, or the failure the measurement threw.
QCoro::Task<std::variant<LogoTone, LogoError>> measured(LogoImageLoader *loader, QString url,
                                                        std::chrono::milliseconds limit)
{
    try {
        co_return co_await measureLogo(loader, url, limit);
    } catch (const LogoError &error) {
        co_return error;
    }
}

LogoTone toneWith(std::initializer_list<std::pair<int, double>> shares, double aspect = 1.0)
{
    LogoTone::Histogram histogram{};
    for (const auto &[bin, share] : shares)
        histogram[bin] = share;
    return LogoTone(aspect, histogram);
}

QString bandText(std::optional<QRgb> band)
{
    return band ? QStringLiteral("#%1").arg(*band, 8, 16, QLatin1Char('0')).toUpper() : QStringLiteral("none");
}

// The start of a PNG whose header announces width x height; its pixels are
// missing, so it only reads as far as its size.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const QByteArray &typeAndData) {
        return bigEndian(quint32(typeAndData.size() - 4)) + typeAndData + bigEndian(crc32(typeAndData));
    };
    const QByteArray ihdr = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk(ihdr) + chunk("IDAT") + chunk("IEND");
}

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

} // namespace

class TestLogoTone : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString fixture(const QString &name) const { return m_dir.filePath(name + QStringLiteral(".png")); }
    QByteArray fixtureBytes(const QString &name) const
    {
        QFile file(fixture(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Small PNG logos, written the way a reseller's designer would export them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const auto save = [this](const QString &name, const QImage &image) {
            QVERIFY(image.save(fixture(name), "PNG"));
        };
        QImage transparent(40, 40, QImage::Format_ARGB32);
        transparent.fill(Qt::transparent);
        save("transparent", transparent);

        QImage black(40, 40, QImage::Format_ARGB32);
        black.fill(Qt::black);
        save("black", black);

        QImage white(40, 40, QImage::Format_ARGB32);
        white.fill(Qt::white);
        save("white", white);

        // A wide logo: black word mark on the left three quarters, white on the right.
        QImage wide(200, 50, QImage::Format_ARGB32);
        wide.fill(Qt::white);
        QPainter(&wide).fillRect(0, 0, 150, 50, Qt::black);
        save("wide", wide);

        // White at half opacity: read premultiplied, it is a mid tone.
        QImage halfWhite(20, 20, QImage::Format_ARGB32);
        halfWhite.fill(QColor(255, 255, 255, 128));
        save("halfwhite", halfWhite);

        QFile text(fixture("notanimage"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no picture");
    }

    void measuresFixtures()
    {
        const LogoTone transparent = measureLogo(QImage(fixture("transparent")));
        QVERIFY(transparent.isEmpty());
        QCOMPARE(transparent.histogram(), LogoTone::Histogram{});
        QCOMPARE(transparent.aspect(), 1.0);
        QCOMPARE(logoBandFor(transparent, kWhite), std::nullopt);

        // Black on a white header reads without a plate.
        const LogoTone black = measureLogo(QImage(fixture("black")));
        QCOMPARE(black.histogram()[0], 1.0);
        QCOMPARE(black.visibleShare(kWhite), 1.0);
        QCOMPARE(bandText(logoBandFor(black, kWhite)), QStringLiteral("none"));
        // On a black header the plate is white, the black header's own ink.
        QCOMPARE(bandText(logoBandFor(black, kBlack)), QStringLiteral("#FFFFFFFF"));

        // White on white vanishes: a near-black plate brings it back.
        const LogoTone white = measureLogo(QImage(fixture("white")));
        QCOMPARE(white.histogram()[23], 1.0);
        QCOMPARE(white.visibleShare(kWhite), 0.0);
        QCOMPARE(bandText(logoBandFor(white, kWhite)), QStringLiteral("#FF111111"));

        const LogoTone wide = measureLogo(QImage(fixture("wide")));
        QCOMPARE(wide.aspect(), 4.0);
        // Resampling may blur the seam, nothing more.
        QVERIFY2(qAbs(wide.histogram()[0] - 0.75) < 0.02, qPrintable(QString::number(wide.histogram()[0])));
        QVERIFY2(qAbs(wide.histogram()[23] - 0.25) < 0.02, qPrintable(QString::number(wide.histogram()[23])));

        const LogoTone halfWhite = measureLogo(QImage(fixture("halfwhite")));
        QCOMPARE(halfWhite.histogram()[11], 1.0);
    }

    void measureSize_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("measured");
        QTest::newRow("wide") << QSize(200, 50) << QSize(96, 24);
        QTest::newRow("tall") << QSize(50, 400) << QSize(12, 96);
        QTest::newRow("small stays") << QSize(40, 40) << QSize(40, 40);
        QTest::newRow("thin line keeps a pixel") << QSize(1000, 1) << QSize(96, 1);
    }
    void measureSize()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, measured);
        QCOMPARE(logoMeasureSize(source), measured);
    }

    void emptyImageFails()
    {
        try {
            measureLogo(QImage());
            QFAIL("an empty image was measured");
        } catch (const LogoError &error) {
            QCOMPARE(error.message(), QStringLiteral("The logo image is empty."));
        }
    }

    void fromPixelsWeighsByAlpha()
    {
        // Opaque black and white at a third of full opacity (premultiplied).
        const QByteArray pixels("\x00\x00\x00\xff"
                                "\x55\x55\x55\x55",
                                8);
        const LogoTone tone = LogoTone::fromPixels(pixels, 2, 1, 2.0);
        QCOMPARE(tone.aspect(), 2.0);
        QCOMPARE(tone.histogram()[0], 0.75);
        QVERIFY(qAbs(tone.histogram()[7] - 0.25) < 1e-9); // L of 0x555555 is about 0.09

        // A buffer shorter than width x height is read as far as it goes.
        const LogoTone partial = LogoTone::fromPixels(pixels.left(4), 10, 10, 1.0);
        QCOMPARE(partial.histogram()[0], 1.0);
    }

    void bandChoice_data()
    {
        QTest::addColumn<LogoTone>("tone");
        QTest::addColumn<QString>("band");
        // Black half invisible on a near-black plate, white half invisible on
        // white: only the grey plate shows the whole logo.
        QTest::newRow("two-tone logo on white") << toneWith({{0, 0.5}, {23, 0.5}}) << "#FF767676";
        // Every plate hides a third of it: no plate improves anything.
        QTest::newRow("three tones, nothing helps") << toneWith({{0, 1.0 / 3}, {10, 1.0 / 3}, {23, 1.0 / 3}}) << "none";
    }
    void bandChoice()
    {
        QFETCH(LogoTone, tone);
        QFETCH(QString, band);
        QCOMPARE(bandText(logoBandFor(tone, kWhite)), band);
    }

    void jsonForm()
    {
        const LogoTone tone = measureLogo(QImage(fixture("wide")));
        const auto reread = LogoTone::fromJson(tone.toJson());
        QVERIFY(reread);
        QCOMPARE(*reread, tone);
        QCOMPARE(qHash(*reread), qHash(tone));

        QJsonArray full;
        for (int i = 0; i < 24; ++i)
            full.append(i == 0 ? 1.0 : 0.0);
        QJsonArray short23 = full;
        short23.removeLast();
        QJsonArray withText = full;
        withText[5] = "0";

        QVERIFY(LogoTone::fromJson(QJsonObject{{"aspect", 2.0}, {"histogram", full}}));
        QVERIFY(!LogoTone::fromJson(QJsonObject{{"aspect", 2.0}, {"histogram", short23}}));
        QVERIFY(!LogoTone::fromJson(QJsonObject{{"aspect", 2.0}, {"histogram", withText}}));
        QVERIFY(!LogoTone::fromJson(QJsonObject{{"aspect", 0.0}, {"histogram", full}}));
        QVERIFY(!LogoTone::fromJson(QJsonObject{{"aspect", -1.0}, {"histogram", full}}));
        QVERIFY(!LogoTone::fromJson(QJsonObject{{"aspect", "2"}, {"histogram", full}}));
        QVERIFY(!LogoTone::fromJson(QJsonObject{{"histogram", full}}));
        QVERIFY(!LogoTone::fromJson(QJsonValue(full)));
    }

    void downloadsOnceThroughTheDiskCache_data()
    {
        QTest::addColumn<QByteArray>("cacheHeaders");
        QTest::newRow("no cache headers") << QByteArray();
        QTest::newRow("no-store") << QByteArray("Cache-Control: no-store\r\n");
        QTest::newRow("always revalidate") << QByteArray("Cache-Control: max-age=0, must-revalidate\r\n");
    }
    void downloadsOnceThroughTheDiskCache()
    {
        QFETCH(QByteArray, cacheHeaders);
        QTemporaryDir cacheDir;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([&](const HttpRequest &request) {
            if (request.path != "/logo.png")
                return HttpAnswer::json(404, {});
            HttpAnswer answer = HttpAnswer::raw(200, fixtureBytes("wide"), "image/png");
            answer.extraHeaders = cacheHeaders;
            return answer;
        });
        const QString url = server.url("/logo.png");

        {
            LogoImageLoader loader(cacheDir.path());
            const auto result = QCoro::waitFor(measured(&loader, url, 5s));
            QVERIFY(std::holds_alternative<LogoTone>(result));
            QCOMPARE(std::get<LogoTone>(result).aspect(), 4.0);
        }
        QCOMPARE(server.count("/logo.png"), 1);

        // A later run finds the logo on disk and does not ask again.
        server.setHandler([](const HttpRequest &) { return HttpAnswer::json(500, {}); });
        LogoImageLoader loader(cacheDir.path());
        const auto again = QCoro::waitFor(measured(&loader, url, 5s));
        QVERIFY(std::holds_alternative<LogoTone>(again));
        QCOMPARE(std::get<LogoTone>(again).aspect(), 4.0);
        QCOMPARE(server.count("/logo.png"), 1);
    }

    // A large logo is decoded once, at the size it is shown; the measurement
    // and every view share that image. One with too many pixels is refused
    // before it is decoded.
    void largeLogoIsDecodedOnceAtItsShownSize()
    {
        QImage large(3000, 1000, QImage::Format_ARGB32);
        large.fill(QColor(20, 40, 200));
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && large.save(&buffer, "PNG"));
        QTemporaryDir cacheDir;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([&](const HttpRequest &request) {
            if (request.path == "/large.png")
                return HttpAnswer::raw(200, png, "image/png");
            return HttpAnswer::raw(200, pngHeaderOnly(7000, 6000), "image/png");
        });
        LogoImageLoader loader(cacheDir.path());

        const auto tone = QCoro::waitFor(measured(&loader, server.url("/large.png"), 5s));
        QVERIFY(std::holds_alternative<LogoTone>(tone));
        QCOMPARE(std::get<LogoTone>(tone).aspect(), 3.0);
        const LogoImage shown = QCoro::waitFor(loader.load(server.url("/large.png"), 5s));
        QCOMPARE(shown.image.size(), QSize(LogoImageLoader::shownSide, 171));
        QCOMPARE(shown.sourceSize, QSize(3000, 1000));
        // The same decoded image, not a second decode.
        QCOMPARE(QCoro::waitFor(loader.load(server.url("/large.png"), 5s)).image.cacheKey(), shown.image.cacheKey());
        QCOMPARE(server.count("/large.png"), 1);

        // A logo past its size limit is cut off while it downloads.
        FaultProxy proxy(QUrl(server.url(QStringLiteral("/"))));
        QVERIFY(proxy.listen());
        proxy.inject(QStringLiteral("/endless.png"), Fault::endless);
        const auto endless = QCoro::waitFor(
            measured(&loader, proxy.throughProxy(QUrl(server.url(QStringLiteral("/endless.png")))).toString(), 5s));
        QVERIFY(std::holds_alternative<LogoError>(endless));
        QVERIFY(std::get<LogoError>(endless).message().startsWith(QStringLiteral("The logo is larger than")));

        const auto refused = QCoro::waitFor(measured(&loader, server.url("/vast.png"), 5s));
        QVERIFY(std::holds_alternative<LogoError>(refused));
        QVERIFY2(std::get<LogoError>(refused).message().contains(QStringLiteral("7000 x 6000 pixels")),
                 qPrintable(std::get<LogoError>(refused).message()));
    }

    void loadFailures()
    {
        QTemporaryDir cacheDir;
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([this](const HttpRequest &request) {
            if (request.path == "/text.png")
                return HttpAnswer::raw(200, fixtureBytes("notanimage"), "image/png");
            if (request.path == "/slow.png")
                return HttpAnswer::hold();
            return HttpAnswer::json(404, {});
        });
        LogoImageLoader loader(cacheDir.path());

        const auto missing = QCoro::waitFor(measured(&loader, server.url("/missing.png"), 5s));
        QVERIFY(std::holds_alternative<LogoError>(missing));
        QVERIFY(!std::get<LogoError>(missing).timedOut());

        const auto garbage = QCoro::waitFor(measured(&loader, server.url("/text.png"), 5s));
        QVERIFY(std::holds_alternative<LogoError>(garbage));
        QVERIFY(std::get<LogoError>(garbage).message().startsWith(QStringLiteral("The logo could not be decoded")));

        // Out of time: reported as such, and the download is dropped.
        const auto slow = QCoro::waitFor(measured(&loader, server.url("/slow.png"), 200ms));
        QVERIFY(std::holds_alternative<LogoError>(slow));
        QVERIFY(std::get<LogoError>(slow).timedOut());
        QTRY_COMPARE(server.heldCount(), 0);

        // Addresses the backend may not point us to are refused without a request.
        const int before = server.requests().size();
        for (const QString &url : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/logo.png"),
                                   QStringLiteral("not a url")}) {
            const auto refused = QCoro::waitFor(measured(&loader, url, 5s));
            QVERIFY2(std::holds_alternative<LogoError>(refused), qPrintable(url));
        }
        QCOMPARE(server.requests().size(), before);
    }
};

QTEST_GUILESS_MAIN(TestLogoTone)
#include "tst_logotone.moc"
