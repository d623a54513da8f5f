#include "landmask.h"

#include "mapframe.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace Corvane {

static_assert(LandMask::rows == MapFrame::rows && LandMask::columns == MapFrame::columns);

namespace {

const QString kResourcePath = QStringLiteral(":/corvane/worldmap/landmask.txt");

LandMask loadShipped()
{
    QFile file(kResourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "[WorldMap] land mask missing:" << file.errorString();
        return {};
    }
    QString error;
    if (auto mask = LandMask::parse(file.readAll(), &error))
        return *mask;
    qDebug() << "[WorldMap] land mask unusable:" << error;
    return {};
}

} // namespace

std::optional<LandMask> LandMask::parse(const QByteArray &text, QString *error)
{
    auto fail = [error](const QString &message) -> std::optional<LandMask> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    LandMask mask;
    int row = 0;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (row == rows)
            return fail(QStringLiteral("more than %1 rows").arg(rows));
        if (line.size() != columns)
            return fail(QStringLiteral("row %1 has %2 cells instead of %3").arg(row).arg(line.size()).arg(columns));
        for (int column = 0; column < columns; ++column) {
            const char cell = line.at(column);
            if (cell != '0' && cell != '1')
                return fail(QStringLiteral("row %1 has a cell that is neither 0 nor 1").arg(row));
            mask.m_cells[row * columns + column] = cell == '1';
        }
        ++row;
    }
    if (row != rows)
        return fail(QStringLiteral("%1 rows instead of %2").arg(row).arg(rows));
    return mask;
}

const LandMask &LandMask::shipped()
{
    static const LandMask mask = loadShipped();
    return mask;
}

bool LandMask::isLand(int row, int column) const
{
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return false;
    return m_cells[row * columns + column];
}

bool LandMask::isLandAt(double lat, double lon) const
{
    const int row = int(std::floor((MapFrame::north - lat) / (MapFrame::north - MapFrame::south) * rows));
    const int column = int(std::floor((lon + 180) / 360 * columns));
    return isLand(row, column);
}

} // namespace Corvane
