#include "citymarkers.h"

#include "citymarker.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The pictures of one look; the cities, its children, show them.
class PulseFramesNode : public QSGNode
{
public:
    std::vector<std::unique_ptr<QSGTexture>> frames;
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

QSGNode *CityMarkers::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *root = static_cast<PulseFramesNode *>(oldNode);
    if (m_corners.isEmpty() || m_pitch <= 0) {
        delete root;
        return nullptr;
    }
    if (!root) {
        root = new PulseFramesNode;
        m_lookChanged = true;
    }
    // The old pictures go once no city shows them any more, at the end.
    std::vector<std::unique_ptr<QSGTexture>> oldFrames;
    if (m_lookChanged) {
        m_lookChanged = false;
        oldFrames = std::move(root->frames);
        root->frames.clear();
        const int steps = CityMarker::pulseSteps(m_pitch);
        for (int step = 0; step < steps; ++step) {
            root->frames.emplace_back(window()->createTextureFromImage(CityMarker::picture(m_accent, m_pitch, step),
                                                                       QQuickWindow::TextureCanUseAtlas));
        }
    }

    while (root->childCount() < m_corners.size()) {
        QSGImageNode *city = window()->createImageNode();
        city->setFiltering(QSGTexture::Nearest);
        root->appendChildNode(city);
    }
    while (root->childCount() > m_corners.size()) {
        QSGNode *city = root->lastChild();
        root->removeChildNode(city);
        delete city;
    }

    const int side = CityMarker::side(m_pitch);
    qsizetype i = 0;
    for (QSGNode *child = root->firstChild(); child; child = child->nextSibling(), ++i) {
        auto *city = static_cast<QSGImageNode *>(child);
        QSGTexture *frame = root->frames[size_t(m_steps[i])].get();
        if (city->texture() != frame)
            city->setTexture(frame);
        city->setRect(QRectF(m_corners[i], QSizeF(side, side)));
    }
    return root;
}
