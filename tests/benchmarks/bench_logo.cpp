// The longest stall of the UI thread while a large logo (5,000 x 5,000
// pixels, a PNG of about 100 KB) is loaded, measured for its tone and made
// ready to show at the logo's size, next to the same work done the way a
// plain decode does it: the picture decoded at full size on the UI thread,
// measured from there and decoded again to be shown. The stall is the
// largest gap between the ticks of a 1 ms timer on the UI thread.
// Prints "name: value" lines (medians). Not a test: bin/bench-logo.

#include "core/branding/logoimageloader.h"
#include "core/branding/measurelogo.h"
#include "loopbackhttpserver.h"

#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Corvane;

using namespace std::chrono_literals;

namespace {

constexpr int logoSide = 5000;
constexpr int runs = 5;
// What the logo view asks the image provider for: twice its 34 px height.
constexpr int shownHeight = 68;

QByteArray largeLogo()
{
    QImage image(logoSide, logoSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(37, 99, 235));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(500, 500, 4000, 4000));
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(1500, 2200, 2000, 600));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Runs `work` while a 1 ms timer ticks on this thread; the longest gap between ticks.
double longestStallMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start();
    work();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return longest / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray png = largeLogo();
    LoopbackHttpServer server;
    server.setHandler([&](const HttpRequest &) { return HttpAnswer::raw(200, png, "image/png"); });
    if (!server.listen())
        return 1;

    std::vector<double> loader;
    std::vector<double> plain;
    for (int run = 0; run < runs; ++run) {
        const QString url = server.url(QStringLiteral("/logo-%1.png").arg(run));
        QTemporaryDir cache;
        LogoImageLoader images(cache.path());
        loader.push_back(longestStallMs([&] {
            QCoro::waitFor(measureLogo(&images, url, 20s));
            const LogoImage shown = QCoro::waitFor(images.load(url, 20s));
            (void)shown.image.scaledToHeight(shownHeight, Qt::SmoothTransformation);
        }));

        // The measurement and the view each decode in an event of their own.
        plain.push_back(longestStallMs([&] {
            (void)measureLogo(QImage::fromData(png));
            QEventLoop between;
            QTimer::singleShot(5, &between, &QEventLoop::quit);
            between.exec();
            (void)QImage::fromData(png).scaledToHeight(shownHeight, Qt::SmoothTransformation);
        }));
    }

    QTextStream out(stdout);
    out << "logo: " << logoSide << " x " << logoSide << " PNG of " << png.size() / 1024 << " KB\n";
    out << "logo-ui-stall-ms: " << QString::number(median(loader), 'f', 1) << " (goal: under 16)\n";
    out << "logo-ui-stall-full-decode-reference-ms: " << QString::number(median(plain), 'f', 1) << "\n";
    return 0;
}
