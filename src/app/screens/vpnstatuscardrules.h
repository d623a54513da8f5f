#pragma once

#include "corvaneappexport.h"
#include "models/vpnenums.h"

#include <QColor>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace Corvane {

// What the connection status card shows for a status: its texts, whether it
// reacts to a tap, and the colours of its gradient. The card itself only
// draws; it asks these rules (QML singleton `VpnStatusCardRules`).
class CORVANE_APP_TESTS_EXPORT VpnStatusCardRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The neutral greys of the states that are not the brand's.
    static constexpr QRgb disconnectedFrom = 0xFF3A3A3A;
    static constexpr QRgb disconnectedTo = 0xFF2A2A2A;
    static constexpr QRgb disconnectingFrom = 0xFF5A5A5A;
    static constexpr QRgb disconnectingTo = 0xFF3A3A3A;

    // The two colours of the card, from top-start to bottom-end.
    struct Gradient
    {
        QRgb from = 0;
        QRgb to = 0;
        bool operator==(const Gradient &) const = default;
    };

    explicit VpnStatusCardRules(QObject *parent = nullptr)
        : QObject(parent)
    {}

    // "hh:mm:ss", every field at least two digits; hours keep counting past a day.
    static QString formatDuration(std::chrono::seconds duration);
    Q_INVOKABLE static QString formatDuration(qint64 seconds) { return formatDuration(std::chrono::seconds(seconds)); }

    // Connecting or disconnecting: the card waits for the tunnel.
    Q_INVOKABLE static bool isBusy(Corvane::VpnEnums::VpnConnectionStatus status);
    // The text key of the status line (a given connecting message replaces "connecting").
    Q_INVOKABLE static QString statusTextKey(Corvane::VpnEnums::VpnConnectionStatus status);
    // The television form's state line: "notConnected" when disconnected.
    Q_INVOKABLE static QString tvStateKey(Corvane::VpnEnums::VpnConnectionStatus status);
    Q_INVOKABLE static QString tvButtonKey(Corvane::VpnEnums::VpnConnectionStatus status, bool offerCancel);
    Q_INVOKABLE static bool tvButtonEnabled(Corvane::VpnEnums::VpnConnectionStatus status, bool offerCancel);
    // Whether a tap on the standard card reaches the screen: not while busy,
    // unless cancelling is offered.
    Q_INVOKABLE static bool acceptsActivation(Corvane::VpnEnums::VpnConnectionStatus status, bool offerCancel);
    // Only a card on the brand's colours gets the brand outline.
    Q_INVOKABLE static bool hasBorder(Corvane::VpnEnums::VpnConnectionStatus status);

    // `primaryColor` is the branding's primary colour; its alpha is ignored.
    static Gradient gradient(VpnEnums::VpnConnectionStatus status, QRgb primaryColor);
    // The ink of every text and icon on the card: readable on both gradient colours.
    static QRgb foreground(VpnEnums::VpnConnectionStatus status, QRgb primaryColor);

    Q_INVOKABLE static QColor gradientFrom(Corvane::VpnEnums::VpnConnectionStatus status, const QColor &primaryColor);
    Q_INVOKABLE static QColor gradientTo(Corvane::VpnEnums::VpnConnectionStatus status, const QColor &primaryColor);
    Q_INVOKABLE static QColor foregroundColor(Corvane::VpnEnums::VpnConnectionStatus status,
                                              const QColor &primaryColor);

    // The fill of the television form's button once it is not idle: the
    // card's ink at 18% over the gradient. Where its label would then read
    // below 4.5:1 on either gradient colour (a white tint washes out a
    // mid-light brand: 2.64:1 on the demo brand), the other ink's tint at the
    // same strength, which deepens the fill under the label instead.
    static QRgb tvButtonFill(VpnEnums::VpnConnectionStatus status, QRgb primaryColor);
    Q_INVOKABLE static QColor tvButtonFillColor(Corvane::VpnEnums::VpnConnectionStatus status,
                                                const QColor &primaryColor);
    // The label's worst contrast on that fill over the two gradient colours.
    static double tvButtonContrast(VpnEnums::VpnConnectionStatus status, QRgb primaryColor, QRgb fill);
};

} // namespace Corvane
