#include "measurelogo.h"

#include "logoerror.h"
#include "logoimageloader.h"

#include <algorithm>
#include <cmath>

namespace Corvane {

QSize logoMeasureSize(QSize source)
{
    const double scale = std::min(1.0, double(logoMeasureSide) / std::max({source.width(), source.height(), 1}));
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

LogoTone measureLogo(const QImage &image, QSize sourceSize)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1)
        throw LogoError(QStringLiteral("The logo image is empty."));

    const QSize target = logoMeasureSize(image.size());
    // Scale in premultiplied form so transparent pixels do not bleed colour.
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.size() != target)
        pixels = pixels.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixels = pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.isNull() || pixels.size() != target)
        throw LogoError(QStringLiteral("The logo image could not be read."));

    // Rows may be padded; hand over the pixels without the padding.
    QByteArray rgba;
    const qsizetype rowBytes = qsizetype(target.width()) * 4;
    rgba.reserve(rowBytes * target.height());
    for (int y = 0; y < target.height(); ++y)
        rgba.append(reinterpret_cast<const char *>(pixels.constScanLine(y)), rowBytes);
    const QSize source = sourceSize.isValid() && !sourceSize.isEmpty() ? sourceSize : image.size();
    return LogoTone::fromPixels(rgba, target.width(), target.height(), double(source.width()) / source.height());
}

QCoro::Task<LogoTone> measureLogo(LogoImageLoader *loader, QString url, std::chrono::milliseconds limit)
{
    if (!loader)
        throw LogoError(QStringLiteral("No logo loader."));
    const LogoImage logo = co_await loader->load(std::move(url), limit);
    co_return measureLogo(logo.image, logo.sourceSize);
}

} // namespace Corvane
