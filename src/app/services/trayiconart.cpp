/*
 * Makes the tray pictures by reading a state's SVG from the resources, swapping the tone it was
 * drawn in for the wanted colour and rasterising the result at each offered size. The swap is a
 * plain text replacement in the SVG source, so drawingFor() and drawnTone() have to agree on each
 * state's file and tone. Nothing is cached: each render() reads and parses the drawing again.
 */
#include "trayiconart.h"

#include "core/branding/branding.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace Corvane {

namespace {

QString hex(QColor color)
{
    // HexRgb leaves out alpha and writes lower case: 0xFFF59E0B gives "#f59e0b". The replacement
    // in render() is case-sensitive, so the drawings must spell their tones the same way.
    return color.name(QColor::HexRgb);
}

// The tone the drawing of `status` is made in.
QColor drawnTone(VpnConnectionStatus status)
{
    switch (status) {
    case VpnConnectionStatus::connected:
        return QColor::fromRgba(Branding::defaultPrimaryColor);
    case VpnConnectionStatus::connecting:
    case VpnConnectionStatus::disconnecting:
        return QColor::fromRgba(TrayIconArt::busyTone);
    case VpnConnectionStatus::disconnected:
        break;
    }
    return QColor::fromRgba(TrayIconArt::disconnectedTone);
}

} // namespace

QString TrayIconArt::drawingFor(VpnConnectionStatus status)
{
    switch (status) {
    case VpnConnectionStatus::connected:
        return QStringLiteral(":/assets/icons/tray-connected.svg");
    case VpnConnectionStatus::connecting:
    case VpnConnectionStatus::disconnecting:
        return QStringLiteral(":/assets/icons/tray-connecting.svg");
    case VpnConnectionStatus::disconnected:
        break;
    }
    return QStringLiteral(":/assets/icons/tray-disconnected.svg");
}

TrayIcon TrayIconArt::render(VpnConnectionStatus status, Form form, QColor brandColor)
{
    const QString path = drawingFor(status);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TrayHostException(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    QColor tone = drawnTone(status);
    // The symbolic form ignores the brand colour even while connected. An invalid brand colour
    // leaves the drawing's own tone, which the replacement then swaps for itself.
    if (form == Form::symbolic)
        tone = QColor::fromRgba(symbolicTone);
    else if (status == VpnConnectionStatus::connected && brandColor.isValid())
        tone = brandColor;
    tone.setAlpha(255); // a see-through brand colour would hide the state
    QByteArray svg = file.readAll();
    svg.replace(hex(drawnTone(status)).toLatin1(), hex(tone).toLatin1());

    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        throw TrayHostException(QStringLiteral("cannot draw %1").arg(path).toStdString());
    TrayIcon icon;
    for (int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // The painter has to let go of the image before the list takes a copy of it.
        painter.end();
        icon.images.append(image);
    }
    return icon;
}

} // namespace Corvane
