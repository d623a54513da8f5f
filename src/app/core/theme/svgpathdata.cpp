#include "svgpathdata.h"

#include <QTransform>
#include <QtMath>

#include <cmath>

namespace Corvane {

namespace {

class Reader
{
public:
    explicit Reader(QStringView data)
        : m_data(data)
    {}

    void skipSeparators()
    {
        while (m_at < m_data.size() && (m_data[m_at].isSpace() || m_data[m_at] == QLatin1Char(',')))
            ++m_at;
    }

    bool atEnd()
    {
        skipSeparators();
        return m_at >= m_data.size();
    }

    // A command letter, or nothing when a number comes next.
    std::optional<QChar> command()
    {
        skipSeparators();
        if (m_at < m_data.size() && m_data[m_at].isLetter())
            return m_data[m_at++];
        return std::nullopt;
    }

    std::optional<qreal> number()
    {
        skipSeparators();
        qsizetype end = m_at;
        const auto isSign = [&](qsizetype i) {
            return i < m_data.size() && (m_data[i] == QLatin1Char('-') || m_data[i] == QLatin1Char('+'));
        };
        const auto skipDigits = [&] {
            while (end < m_data.size() && m_data[end].isDigit())
                ++end;
        };
        if (isSign(end))
            ++end;
        skipDigits();
        if (end < m_data.size() && m_data[end] == QLatin1Char('.')) {
            ++end;
            skipDigits();
        }
        if (end < m_data.size() && (m_data[end] == QLatin1Char('e') || m_data[end] == QLatin1Char('E'))) {
            ++end;
            if (isSign(end))
                ++end;
            skipDigits();
        }
        bool ok = false;
        const qreal value = m_data.sliced(m_at, end - m_at).toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        m_at = end;
        return value;
    }

    // An arc's flag: a lone 0 or 1, which SVG allows to run into what follows.
    std::optional<bool> flag()
    {
        skipSeparators();
        if (m_at < m_data.size() && (m_data[m_at] == QLatin1Char('0') || m_data[m_at] == QLatin1Char('1')))
            return m_data[m_at++] == QLatin1Char('1');
        return std::nullopt;
    }

private:
    QStringView m_data;
    qsizetype m_at = 0;
};

qreal angleBetween(QPointF u, QPointF v)
{
    return std::atan2(u.x() * v.y() - u.y() * v.x(), u.x() * v.x() + u.y() * v.y());
}

// An elliptical arc in SVG's endpoint form, converted to its centre form.
void arcTo(QPainterPath &path, QPointF to, qreal rx, qreal ry, qreal rotationDegrees, bool largeArc, bool sweep)
{
    const QPointF from = path.currentPosition();
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (from == to)
        return;
    if (qFuzzyIsNull(rx) || qFuzzyIsNull(ry)) {
        path.lineTo(to);
        return;
    }
    const qreal phi = qDegreesToRadians(rotationDegrees);
    const qreal cosPhi = std::cos(phi);
    const qreal sinPhi = std::sin(phi);
    const QPointF half = (from - to) / 2;
    const QPointF p(cosPhi * half.x() + sinPhi * half.y(), -sinPhi * half.x() + cosPhi * half.y());

    // Radii too small to reach the end point grow until they do.
    const qreal lambda = (p.x() * p.x()) / (rx * rx) + (p.y() * p.y()) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const qreal numerator = rx * rx * ry * ry - rx * rx * p.y() * p.y() - ry * ry * p.x() * p.x();
    const qreal denominator = rx * rx * p.y() * p.y() + ry * ry * p.x() * p.x();
    qreal factor = std::sqrt(std::max<qreal>(0, numerator / denominator));
    if (largeArc == sweep)
        factor = -factor;
    const QPointF centreRotated(factor * rx * p.y() / ry, -factor * ry * p.x() / rx);

    const QPointF startVector((p.x() - centreRotated.x()) / rx, (p.y() - centreRotated.y()) / ry);
    const QPointF endVector((-p.x() - centreRotated.x()) / rx, (-p.y() - centreRotated.y()) / ry);
    const qreal start = angleBetween(QPointF(1, 0), startVector);
    qreal extent = angleBetween(startVector, endVector);
    if (!sweep && extent > 0)
        extent -= 2 * M_PI;
    else if (sweep && extent < 0)
        extent += 2 * M_PI;

    // Drawn around the origin unrotated, then turned and moved into place.
    // Angles grow clockwise in SVG (y points down) and anticlockwise in Qt.
    QPainterPath arc;
    arc.arcMoveTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), -qRadiansToDegrees(start));
    arc.arcTo(QRectF(-rx, -ry, 2 * rx, 2 * ry), -qRadiansToDegrees(start), -qRadiansToDegrees(extent));
    QTransform place;
    place.translate(cosPhi * centreRotated.x() - sinPhi * centreRotated.y() + (from.x() + to.x()) / 2,
                    sinPhi * centreRotated.x() + cosPhi * centreRotated.y() + (from.y() + to.y()) / 2);
    place.rotate(rotationDegrees);
    path.connectPath(place.map(arc));
    // End exactly where the data says, whatever the rounding on the way.
    if (path.currentPosition() != to)
        path.lineTo(to);
}

} // namespace

std::optional<QPainterPath> SvgPathData::parse(QStringView data)
{
    Reader reader(data);
    QPainterPath path;
    std::optional<QChar> current;
    while (!reader.atEnd()) {
        if (const auto letter = reader.command())
            current = letter;
        else if (!current || current->toUpper() == QLatin1Char('Z'))
            return std::nullopt; // numbers with no command to take them
        const bool relative = current->isLower();
        const QPointF origin = relative ? path.currentPosition() : QPointF();
        const auto point = [&]() -> std::optional<QPointF> {
            const auto x = reader.number();
            const auto y = x ? reader.number() : std::nullopt;
            if (!y)
                return std::nullopt;
            return origin + QPointF(*x, *y);
        };
        switch (current->toUpper().unicode()) {
        case 'M': {
            const auto to = point();
            if (!to)
                return std::nullopt;
            path.moveTo(*to);
            // Pairs after a move's first are lines.
            current = relative ? QLatin1Char('l') : QLatin1Char('L');
            break;
        }
        case 'L': {
            const auto to = point();
            if (!to)
                return std::nullopt;
            path.lineTo(*to);
            break;
        }
        case 'H':
        case 'V': {
            const auto value = reader.number();
            if (!value)
                return std::nullopt;
            QPointF to = path.currentPosition();
            qreal &coordinate = current->toUpper() == QLatin1Char('H') ? to.rx() : to.ry();
            coordinate = relative ? coordinate + *value : *value;
            path.lineTo(to);
            break;
        }
        case 'C': {
            const auto c1 = point();
            const auto c2 = c1 ? point() : std::nullopt;
            const auto to = c2 ? point() : std::nullopt;
            if (!to)
                return std::nullopt;
            path.cubicTo(*c1, *c2, *to);
            break;
        }
        case 'A': {
            const auto rx = reader.number();
            const auto ry = rx ? reader.number() : std::nullopt;
            const auto rotation = ry ? reader.number() : std::nullopt;
            const auto largeArc = rotation ? reader.flag() : std::nullopt;
            const auto sweep = largeArc ? reader.flag() : std::nullopt;
            const auto to = sweep ? point() : std::nullopt;
            if (!to)
                return std::nullopt;
            arcTo(path, *to, *rx, *ry, *rotation, *largeArc, *sweep);
            break;
        }
        case 'Z':
            // Leaves the current point at the subpath's start.
            path.closeSubpath();
            break;
        default:
            return std::nullopt;
        }
    }
    return path;
}

} // namespace Corvane
