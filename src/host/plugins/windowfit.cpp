#include "windowfit.h"

#include <algorithm>

WindowFit WindowFit::on(const QRect &available, const QMargins &frame, QSize wanted, QSize minimum,
                        const std::optional<QRect> &remembered)
{
    const QRect room = available.marginsRemoved(frame);
    const QSize space = room.size().expandedTo(QSize(1, 1));
    const QSize smallest = minimum.boundedTo(space);
    const QSize size = (remembered ? remembered->size() : wanted).expandedTo(smallest).boundedTo(space);

    QRect geometry(QPoint(), size);
    if (remembered)
        geometry.moveTopLeft(remembered->topLeft());
    else
        geometry.moveCenter(room.center());
    // The whole window on the screen (a remembered place on a screen since
    // made smaller, or partly beyond its edge, comes back onto it).
    geometry.moveLeft(std::clamp(geometry.left(), room.left(), room.left() + space.width() - size.width()));
    geometry.moveTop(std::clamp(geometry.top(), room.top(), room.top() + space.height() - size.height()));
    return {geometry, smallest};
}
