#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

// Where the main window goes on a screen, in logical pixels: its content
// area and its minimum size. Both fit the screen's available area less the
// window's frame (title bar, borders), so the title bar is never off screen
// and the minimum never larger than what fits under a panel. A remembered
// place keeps its size and position as far as the screen allows; otherwise
// the wanted size is centred.
struct WindowFit
{
    QRect geometry;
    QSize minimumSize;

    static WindowFit on(const QRect &available, const QMargins &frame, QSize wanted, QSize minimum,
                        const std::optional<QRect> &remembered);
};
