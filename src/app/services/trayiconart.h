#pragma once

#include "core/platform/trayhost.h"
#include "models/vpnenums.h"

#include <QColor>
#include <QList>
#include <QString>

namespace Corvane {

// The tray's picture for each connection state, from the shield drawings in
// assets/icons: an empty shield while disconnected, dots while the tunnel is
// on its way (connecting or disconnecting), a full shield with a check while
// connected. The coloured form paints the connected shield in the brand's
// colour; the symbolic form paints every state in one light tone, for panels
// that want monochrome icons, so the states differ by shape alone.
class TrayIconArt
{
public:
    enum class Form { coloured, symbolic };

    // The sizes offered to panels.
    static inline const QList<int> sizes{16, 22, 24, 32, 48, 64};
    // The tone of the symbolic form (panels that want it are dark).
    static constexpr QRgb symbolicTone = 0xFFF2F2F2;
    // The tones the drawings are made in; each is replaced by the wanted one.
    static constexpr QRgb disconnectedTone = 0xFF8A8F98;
    static constexpr QRgb busyTone = 0xFFF59E0B;

    // The drawing (a resource path) of the state.
    static QString drawingFor(VpnConnectionStatus status);
    // The state's icon at every size; `brandColor` paints the connected shield.
    // Throws TrayHostException when the drawing cannot be read.
    static TrayIcon render(VpnConnectionStatus status, Form form, QColor brandColor);
};

} // namespace Corvane
