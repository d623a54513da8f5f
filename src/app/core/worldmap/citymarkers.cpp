#include "citymarkers.h"

#include "citymarker.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>

namespace Corvane {

namespace {

// The pictures of one look side by side in one texture of its own (Qt's
// shared atlas would be a window-sized texture the map alone asks for);
// the cities, its children, show parts of it.
class PulseFramesNode : public QSGNode
{
public:
    std::unique_ptr<QSGTexture> sheet;
    int columns = 1;
};

} // namespace

CityMarkers::CityMarkers(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void CityMarkers::setCities(const QList<QPointF> &centres, double pitch)
{
    if (pitch != m_pitch) {
        m_pitch = pitch;
        m_lookChanged = true;
    }
    // The picture's middle pixel on the city: within half a pixel of it.
    const int half = CityMarker::side(pitch) / 2;
    m_corners.clear();
    for (const QPointF &centre : centres)
        m_corners.append(QPoint(int(std::floor(centre.x())) - half, int(std::floor(centre.y())) - half));
    m_steps.resize(m_corners.size());
    update();
}

void CityMarkers::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    m_lookChanged = true;
    update();
}

void CityMarkers::setPulses(const QList<double> &pulses)
{
    bool changed = false;
    for (qsizetype i = 0; i < m_steps.size() && i < pulses.size(); ++i) {
        const int step = CityMarker::stepOf(pulses[i], m_pitch);
        changed = changed || step != m_steps[i];
        m_steps[i] = step;
    }
    if (changed)
        update();
}

void CityMarkers::itemChange(ItemChange change, const ItemChangeData &value)
{
    // Showing or hiding alone does not ask for a new paint node.
    if (change == ItemVisibleHasChanged)
        update();
    QQuickItem::itemChange(change, value);
}

QSGNode *CityMarkers::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *root = static_cast<PulseFramesNode *>(oldNode);
    // Nothing held while hidden (a page over the map), as no pixels show.
    if (m_corners.isEmpty() || m_pitch <= 0 || !isVisible()) {
        delete root;
        return nullptr;
    }
    const int side = CityMarker::side(m_pitch);
    const int steps = CityMarker::pulseSteps(m_pitch);
    // The old pictures go once no city shows them any more, at the end.
    std::unique_ptr<QSGTexture> oldSheet;
    if (m_lookChanged || !root) {
        const int columns = int(std::ceil(std::sqrt(double(steps))));
        const int rows = (steps + columns - 1) / columns;
        QImage sheet(columns * side, rows * side, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::transparent);
        QPainter painter(&sheet);
        for (int step = 0; step < steps; ++step)
            painter.drawImage(step % columns * side, step / columns * side,
                              CityMarker::picture(m_accent, m_pitch, step));
        painter.end();
        // None while the window's scene graph is not set up: the next
        // frame tries again.
        std::unique_ptr<QSGTexture> texture(window()->createTextureFromImage(sheet));
        if (!texture) {
            delete root;
            update();
            return nullptr;
        }
        if (!root)
            root = new PulseFramesNode;
        m_lookChanged = false;
        root->columns = columns;
        oldSheet = std::move(root->sheet);
        root->sheet = std::move(texture);
    }

    while (root->childCount() < m_corners.size()) {
        QSGImageNode *city = window()->createImageNode();
        city->setFiltering(QSGTexture::Nearest);
        // Before it joins the tree: the software renderer reads the texture
        // of every node it is told of.
        city->setTexture(root->sheet.get());
        root->appendChildNode(city);
    }
    while (root->childCount() > m_corners.size()) {
        QSGNode *city = root->lastChild();
        root->removeChildNode(city);
        delete city;
    }

    qsizetype i = 0;
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling(), ++i) {
        auto *city = static_cast<QSGImageNode *>(child);
        if (city->texture() != root->sheet.get())
            city->setTexture(root->sheet.get());
        const int step = m_steps[i];
        city->setSourceRect(QRectF(step % root->columns * side, step / root->columns * side, side, side));
        city->setRect(QRectF(m_corners[i], QSizeF(side, side)));
    }
    return root;
}

} // namespace Corvane
