#include "logotone.h"

#include "core/color/contrast.h"

#include <QHashFunctions>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {

const QString kAspectKey = QStringLiteral("aspect");
const QString kHistogramKey = QStringLiteral("histogram");

// A share at or above this reads well enough without a plate.
constexpr double kReadableShare = 0.75;
// A plate has to improve the visible share by more than this to be worth it.
constexpr double kBandGain = 0.01;
// Tones closer than this ratio to the background blend into it.
constexpr double kVisibleContrast = 2.0;

constexpr QRgb kMidGrey = 0xFF767676;

} // namespace

LogoTone::LogoTone(double aspect, const Histogram &histogram)
    : m_aspect(aspect)
    , m_histogram(histogram)
{}

bool LogoTone::isEmpty() const
{
    return std::all_of(m_histogram.begin(), m_histogram.end(), [](double share) { return share <= 0; });
}

LogoTone LogoTone::fromPixels(QByteArrayView rgba, int width, int height, double aspect)
{
    Histogram shares{};
    double total = 0;
    const qint64 pixels = std::min<qint64>(qint64(std::max(width, 0)) * std::max(height, 0), rgba.size() / 4);
    for (qint64 i = 0; i < pixels; ++i) {
        const auto *pixel = reinterpret_cast<const uchar *>(rgba.data()) + i * 4;
        const int alpha = pixel[3];
        if (alpha == 0)
            continue;
        const double l = std::clamp(Contrast::relativeLuminance(qRgb(pixel[0], pixel[1], pixel[2])), 0.0, 1.0);
        const int bin = std::clamp(int(std::floor(std::sqrt(l) * binCount)), 0, binCount - 1);
        const double weight = alpha / 255.0;
        shares[bin] += weight;
        total += weight;
    }
    if (total > 0) {
        for (double &share : shares)
            share /= total;
    }
    return LogoTone(aspect, shares);
}

std::optional<LogoTone> LogoTone::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue aspect = object.value(kAspectKey);
    const QJsonValue histogram = object.value(kHistogramKey);
    if (!aspect.isDouble() || !(aspect.toDouble() > 0) || !histogram.isArray())
        return std::nullopt;
    const QJsonArray values = histogram.toArray();
    if (values.size() != binCount)
        return std::nullopt;
    Histogram shares{};
    for (int i = 0; i < binCount; ++i) {
        if (!values.at(i).isDouble())
            return std::nullopt;
        shares[i] = values.at(i).toDouble();
    }
    return LogoTone(aspect.toDouble(), shares);
}

QJsonObject LogoTone::toJson() const
{
    QJsonArray shares;
    for (double share : m_histogram)
        shares.append(share);
    return {{kAspectKey, m_aspect}, {kHistogramKey, shares}};
}

double LogoTone::binLuminance(int bin)
{
    const double root = (bin + 0.5) / binCount;
    return root * root;
}

double LogoTone::visibleShare(QRgb color) const
{
    const double background = Contrast::relativeLuminance(color);
    double share = 0;
    for (int i = 0; i < binCount; ++i) {
        if (m_histogram[i] > 0 && Contrast::luminanceContrast(background, binLuminance(i)) >= kVisibleContrast)
            share += m_histogram[i];
    }
    return std::clamp(share, 0.0, 1.0);
}

size_t qHash(const LogoTone &tone, size_t seed) noexcept
{
    return qHashMulti(seed, tone.aspect(), qHashRange(tone.histogram().begin(), tone.histogram().end()));
}

std::optional<QRgb> logoBandFor(const LogoTone &tone, QRgb background)
{
    if (tone.isEmpty())
        return std::nullopt;
    double share = tone.visibleShare(background);
    if (share >= kReadableShare)
        return std::nullopt;

    // Try the plate that reads like the background's own ink first.
    const std::array<QRgb, 3> candidates = Contrast::onColor(background) == Contrast::white
        ? std::array<QRgb, 3>{Contrast::white, kMidGrey, Contrast::nearBlack}
        : std::array<QRgb, 3>{Contrast::nearBlack, kMidGrey, Contrast::white};
    std::optional<QRgb> best;
    for (const QRgb candidate : candidates) {
        const double candidateShare = tone.visibleShare(candidate);
        if (candidateShare >= kReadableShare)
            return candidate;
        if (candidateShare > share + kBandGain) {
            best = candidate;
            share = candidateShare;
        }
    }
    return best;
}

} // namespace Corvane
