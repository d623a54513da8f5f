// The status card and the server tiles in every status, theme and form.

#include "statuscardscene.h"

using namespace Corvane;

namespace {

// Longer than the card's entrance (500 ms) and its size and colour changes (600 ms).
constexpr int kCardSettled = 700;

VpnServer server(const QString &city, const QString &countryCode, int latency, bool online)
{
    VpnServer value;
    value.id = city.toLower();
    value.name = city + QStringLiteral(" 01");
    value.city = city;
    value.countryCode = countryCode;
    value.country = countryCode == QLatin1String("DE") ? QStringLiteral("Germany") : QString();
    value.ip = QStringLiteral("127.0.0.2");
    value.latency = latency;
    value.online = online;
    return value;
}

QString statusName(VpnConnectionStatus status)
{
    return vpnConnectionStatusName(status);
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The contrast of a text as drawn: its fill is the commonest colour in its
// box, its ink the pixel that stands out most from that fill.
double renderedContrast(const QImage &shot, const QRectF &box)
{
    const QRect area = box.toAlignedRect() & shot.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xFF000000];
    }
    QRgb fill = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, Contrast::contrastRatio(it.key(), fill));
    return best;
}

} // namespace

class TestStatusCardScene : public QObject
{
    Q_OBJECT

    BackendProcess m_backend;

    QQuickItem *showCard(Scene &s, bool tv)
    {
        s.show(tv ? QStringLiteral("tvcard") : QStringLiteral("card"));
        QQuickItem *card = s.item(QStringLiteral("vpn_status_card"));
        return card;
    }

    static void setStatus(QQuickItem *card, VpnConnectionStatus status, bool offerCancel = false)
    {
        card->setProperty("status", int(status));
        card->setProperty("offerCancel", offerCancel);
    }

    static void connectTo(QQuickItem *card, const VpnServer &server)
    {
        card->setProperty("server", QVariant::fromValue(server));
        card->setProperty("status", int(VpnConnectionStatus::connected));
    }

    static QVariantMap traffic()
    {
        return {{QStringLiteral("uploaded"), QStringLiteral("1.5 KB")},
                {QStringLiteral("downloaded"), QStringLiteral("3.0 MB")}};
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_backend.startDemo(), qPrintable(m_backend.standardError())); }

    void cardShowsEachStatus_data()
    {
        QTest::addColumn<VpnConnectionStatus>("status");
        QTest::addColumn<QString>("theme");
        for (const VpnConnectionStatus status : {VpnConnectionStatus::disconnected, VpnConnectionStatus::connecting,
                                                 VpnConnectionStatus::connected, VpnConnectionStatus::disconnecting}) {
            for (const char *theme : {"light", "dark"}) {
                QTest::addRow("%s-%s", qPrintable(statusName(status)), theme) << status << QString::fromLatin1(theme);
            }
        }
    }

    void cardShowsEachStatus()
    {
        QFETCH(VpnConnectionStatus, status);
        QFETCH(QString, theme);
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        s.setTheme(theme);
        QQuickItem *card = showCard(s, false);
        QVERIFY(card);
        card->setProperty("realIp", QStringLiteral("127.0.0.1"));
        card->setProperty("vpnIp", QStringLiteral("127.0.0.2"));
        card->setProperty("durationSeconds", 3723);
        card->setProperty("traffic", traffic());
        card->setProperty("server",
                          QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true)));
        setStatus(card, status);
        s.settle(kCardSettled);

        const QColor primary = s.context->branding()->primaryColor();
        const QColor ink = VpnStatusCardRules::foregroundColor(status, primary);
        QQuickItem *text = s.item(QStringLiteral("vpn_status_text"));
        QVERIFY(text);
        QCOMPARE(text->property("text").toString(), s.tr(VpnStatusCardRules::statusTextKey(status)));
        QCOMPARE(text->property("color").value<QColor>(), ink);
        QCOMPARE(s.shown(QStringLiteral("vpn_tap_to_connect")), status == VpnConnectionStatus::disconnected);
        QCOMPARE(s.shown(QStringLiteral("vpn_status_progress")), VpnStatusCardRules::isBusy(status));
        QCOMPARE(s.shown(QStringLiteral("vpn_status_glyph")), !VpnStatusCardRules::isBusy(status));
        QCOMPARE(s.shown(QStringLiteral("vpn_detail_duration")), status == VpnConnectionStatus::connected);
        QVERIFY(!s.shown(QStringLiteral("vpn_tap_to_cancel")));

        // The gradient starts at the top-start corner.
        const QImage shot = s.grab();
        const QPointF corner = card->mapToScene(QPointF(24, 24));
        QVERIFY2(near(shot.pixelColor(corner.toPoint()), VpnStatusCardRules::gradientFrom(status, primary), 8),
                 qPrintable(shot.pixelColor(corner.toPoint()).name()));
        // Its ink reads on the card (beside the centre icon, where only the gradient is).
        const QColor beside = shot.pixelColor(card->mapToScene(QPointF(card->width() / 4, 32)).toPoint());
        QVERIFY(Contrast::contrastRatio(ink.rgba(), beside.rgba()) >= Contrast::graphicMinimum);
        s.save(QStringLiteral("statuscard-%1-%2").arg(statusName(status), theme));

        // The television form of the same state.
        card = showCard(s, true);
        card->setProperty("realIp", QStringLiteral("127.0.0.1"));
        card->setProperty("vpnIp", QStringLiteral("127.0.0.2"));
        card->setProperty("durationSeconds", 3723);
        card->setProperty("server",
                          QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true)));
        setStatus(card, status);
        s.settle(kCardSettled);
        const QString state = status == VpnConnectionStatus::disconnected
            ? s.tr(QStringLiteral("notConnected"))
            : s.tr(VpnStatusCardRules::statusTextKey(status));
        QCOMPARE(s.text(QStringLiteral("vpn_tv_state")), state);
        QCOMPARE(s.text(QStringLiteral("vpn_tv_connect_label")), s.tr(VpnStatusCardRules::tvButtonKey(status, false)));
        QCOMPARE(s.shown(QStringLiteral("vpn_detail_duration")), status == VpnConnectionStatus::connected);
        s.save(QStringLiteral("statuscard-tv-%1-%2").arg(statusName(status), theme));
    }

    // The television card's texts as rendered, in both themes, with the demo
    // brand (a mid-light sky blue) and a pale one: the button's label reads
    // at 4.5:1 and more, the state above it at 3:1 (large bold text).
    void renderedTextsRead_data()
    {
        QTest::addColumn<QString>("primary");
        QTest::newRow("demo brand") << QString();
        QTest::newRow("pale brand") << QStringLiteral("#FFFFF59D");
    }

    void renderedTextsRead()
    {
        QFETCH(QString, primary);
        BackendProcess paleBackend;
        QTemporaryDir seedDir;
        BackendProcess *backend = &m_backend;
        if (!primary.isEmpty()) {
            const QString seed = BackendProcess::demoSeedWithPrimary(seedDir.path(), primary);
            QVERIFY(!seed.isEmpty());
            QVERIFY(paleBackend.startDemo({QStringLiteral("--seed"), seed}));
            backend = &paleBackend;
        }
        Scene s(backend->baseUrl());
        QVERIFY(s.ready());
        QVERIFY(signIn(s, *backend));
        QCoro::waitFor(s.context->branding()->refresh(s.api->accessToken(), false, {}));
        QCOMPARE(s.context->branding()->primaryColor(),
                 QColor(primary.isEmpty() ? QStringLiteral("#FF0EA5E9") : primary));
        QQuickItem *card = showCard(s, true);
        QVERIFY(card);
        card->setProperty("server",
                          QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true)));
        for (const char *theme : {"light", "dark"}) {
            s.setTheme(QString::fromLatin1(theme));
            for (const VpnConnectionStatus status :
                 {VpnConnectionStatus::disconnected, VpnConnectionStatus::connected}) {
                setStatus(card, status);
                s.settle(kCardSettled);
                const QImage shot = s.grab();
                const auto boxOf = [&s](const char *name) {
                    QQuickItem *item = s.item(QString::fromLatin1(name));
                    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
                };
                const double label = renderedContrast(shot, boxOf("vpn_tv_connect_label"));
                const double state = renderedContrast(shot, boxOf("vpn_tv_state"));
                qInfo().noquote() << QStringLiteral("contrast %1 %2 %3: button label %4:1, state %5:1")
                                         .arg(primary.isEmpty() ? QStringLiteral("demo") : primary,
                                              QString::fromLatin1(theme), statusName(status))
                                         .arg(label, 0, 'f', 2)
                                         .arg(state, 0, 'f', 2);
                QVERIFY2(label >= Contrast::textMinimum, qPrintable(QString::number(label)));
                QVERIFY2(state >= Contrast::graphicMinimum, qPrintable(QString::number(state)));
            }
        }
    }

    void cardActsOnlyWhenItMay()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        QQuickItem *card = showCard(s, false);
        QVERIFY(card);
        auto activations = [&s] { return s.root()->property("activations").toInt(); };

        // Connecting without the offer to cancel: neither a click nor Enter acts.
        QMetaObject::invokeMethod(card, "focusAction");
        setStatus(card, VpnConnectionStatus::connecting);
        s.settle(kCardSettled);
        s.click(card);
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(activations(), 0);
        // With it: "tapToCancel" shows and both act.
        setStatus(card, VpnConnectionStatus::connecting, true);
        QCOMPARE(s.text(QStringLiteral("vpn_tap_to_cancel")), s.tr(QStringLiteral("tapToCancel")));
        s.click(card);
        QCOMPARE(activations(), 1);
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(activations(), 2);
        // Disconnecting never acts; disconnected and connected do.
        setStatus(card, VpnConnectionStatus::disconnecting);
        s.click(card);
        QCOMPARE(activations(), 2);
        setStatus(card, VpnConnectionStatus::disconnected);
        s.click(card);
        QCOMPARE(activations(), 3);
        setStatus(card, VpnConnectionStatus::connected);
        s.click(card);
        QCOMPARE(activations(), 4);

        // The connecting message stands in for "connecting".
        card->setProperty("connectingMessage", QStringLiteral("Securing the tunnel…"));
        setStatus(card, VpnConnectionStatus::connecting);
        QCOMPARE(s.text(QStringLiteral("vpn_status_text")), QStringLiteral("Securing the tunnel…"));
        setStatus(card, VpnConnectionStatus::connected);
        QCOMPARE(s.text(QStringLiteral("vpn_status_text")), s.tr(QStringLiteral("connected")));

        // The television form: only its button acts, and only when enabled.
        card = showCard(s, true);
        setStatus(card, VpnConnectionStatus::connecting);
        s.settle(kCardSettled);
        QQuickItem *button = s.item(QStringLiteral("vpn_tv_connect_button"));
        QVERIFY(button);
        QCOMPARE(s.text(QStringLiteral("vpn_tv_connect_label")), s.tr(QStringLiteral("connecting")));
        s.click(button);
        QCOMPARE(activations(), 4);
        setStatus(card, VpnConnectionStatus::connecting, true);
        QCOMPARE(s.text(QStringLiteral("vpn_tv_connect_label")), s.tr(QStringLiteral("cancel")));
        s.click(button);
        QCOMPARE(activations(), 5);
        setStatus(card, VpnConnectionStatus::disconnecting);
        s.click(button);
        button->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(activations(), 5);
        setStatus(card, VpnConnectionStatus::disconnected);
        s.click(button);
        QCOMPARE(activations(), 6);
        // The television card itself is no button.
        s.click(card, QPointF(card->width() / 2, 30));
        QCOMPARE(activations(), 6);
    }

    void connectedDetails()
    {
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        QQuickItem *card = showCard(s, false);
        QVERIFY(card);
        const VpnServer frankfurt = server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 24, true);
        card->setProperty("durationSeconds", 25 * 3600);
        card->setProperty("realIp", QString());
        card->setProperty("vpnIp", QString());
        connectTo(card, frankfurt);
        s.settle(kCardSettled);

        QCOMPARE(s.text(QStringLiteral("vpn_detail_location")), frankfurt.placeShort());
        QCOMPARE(s.text(QStringLiteral("vpn_detail_duration")), QStringLiteral("25:00:00"));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_real_ip")), QString());
        QCOMPARE(s.text(QStringLiteral("vpn_detail_vpn_ip")), QStringLiteral("--"));
        // The protocol follows the shared value by itself (no tunnel yet: OpenVPN).
        QCOMPARE(s.text(QStringLiteral("vpn_detail_protocol")), QStringLiteral("OpenVPN"));
        card->setProperty("vpnProtocol", int(VpnProtocol::wireGuard));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_protocol")), QStringLiteral("WireGuard"));

        // Without traffic the rows end with the protocol.
        QVERIFY(!s.shown(QStringLiteral("vpn_detail_uploaded")));
        QVERIFY(!s.shown(QStringLiteral("vpn_detail_downloaded")));
        QQuickItem *protocolRow = s.item(QStringLiteral("vpn_detail_protocol_row"));
        QQuickItem *rows = protocolRow->parentItem();
        qreal lastBottom = 0;
        QQuickItem *last = nullptr;
        for (QQuickItem *child : rows->childItems()) {
            if (child->isVisible() && child->y() + child->height() >= lastBottom) {
                lastBottom = child->y() + child->height();
                last = child;
            }
        }
        QCOMPARE(last, protocolRow);

        // With traffic: both amounts after the protocol; the card grows to hold them.
        const qreal before = card->implicitHeight();
        card->setProperty("vpnIp", QStringLiteral("127.0.0.2"));
        card->setProperty("realIp", QStringLiteral("127.0.0.1"));
        card->setProperty("traffic", traffic());
        s.settle(kCardSettled);
        QCOMPARE(s.text(QStringLiteral("vpn_detail_uploaded")), QStringLiteral("1.5 KB"));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_downloaded")), QStringLiteral("3.0 MB"));
        QCOMPARE(s.text(QStringLiteral("vpn_detail_vpn_ip")), QStringLiteral("127.0.0.2"));
        QVERIFY(s.item(QStringLiteral("vpn_detail_downloaded_row"))->y() > protocolRow->y());
        QVERIFY(card->implicitHeight() > before);
        QVERIFY(card->height() >= card->implicitHeight() - 0.5);

        // A name from the backend is shown as written, never read as markup.
        QQuickItem *place = s.item(QStringLiteral("vpn_detail_location"));
        const qreal plainWidth = place->implicitWidth();
        connectTo(card, server(QStringLiteral("<b>Frankfurt</b>"), QStringLiteral("DE"), 24, true));
        s.settle(kCardSettled);
        QVERIFY2(place->implicitWidth() > plainWidth + 20, qPrintable(QString::number(place->implicitWidth())));

        // Connected without a server: no details.
        card->setProperty("server", QVariant());
        QVERIFY(!s.shown(QStringLiteral("vpn_detail_location")));
    }

    void serverTiles_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
        QTest::newRow("arabic") << QStringLiteral("arabic");
    }

    void serverTiles()
    {
        QFETCH(QString, theme);
        Scene s(m_backend.baseUrl());
        QVERIFY(s.ready());
        // Arabic: right to left, on the light page.
        if (theme == QLatin1String("arabic"))
            s.context->settings()->setLocale(QStringLiteral("ar"));
        s.setTheme(theme == QLatin1String("dark") ? theme : QStringLiteral("light"));
        const QVariantList servers{
            QVariant::fromValue(server(QStringLiteral("Frankfurt"), QStringLiteral("DE"), 42, true)),
            QVariant::fromValue(server(QStringLiteral("Nowhere"), QString(), 0, true)),
            QVariant::fromValue(server(QStringLiteral("Berlin"), QStringLiteral("DE"), 18, false)),
            QVariant::fromValue(server(QStringLiteral("Munich"), QStringLiteral("DE"), 30, true)),
        };
        s.root()->setProperty("servers", servers);
        s.root()->setProperty("selectedIndex", 2);
        s.show(QStringLiteral("tiles"));
        auto in = [&s](int tile, const QString &name) -> QQuickItem * {
            QQuickItem *row = s.item(QStringLiteral("tile_%1").arg(tile));
            if (!row)
                return nullptr;
            const QList<QQuickItem *> all = row->findChildren<QQuickItem *>(name);
            for (QQuickItem *item : all) {
                if (item->isVisible())
                    return item;
            }
            return nullptr;
        };
        const AppPalette palette = s.context->theme()->palette();

        // A flag, the place, the country and the latency; the way forward at the end.
        QVERIFY(in(0, QStringLiteral("vpn_server_flag")));
        QCOMPARE(in(0, QStringLiteral("vpn_server_place"))->property("text").toString(),
                 QStringLiteral("Frankfurt, Germany"));
        QCOMPARE(in(0, QStringLiteral("vpn_server_latency"))->property("text").toString(), QStringLiteral("42 ms"));
        QVERIFY(in(0, QStringLiteral("vpn_server_chevron")));
        // No country code: a tinted square, and no latency when none was measured.
        QQuickItem *square = in(1, QStringLiteral("vpn_server_flag_square"));
        QVERIFY(square);
        QCOMPARE(square->property("color").value<QColor>(), palette.tint(palette.accent()));
        QVERIFY(!in(1, QStringLiteral("vpn_server_flag")));
        QVERIFY(!in(1, QStringLiteral("vpn_server_latency")));
        // Offline and selected: "serverUnavailable" rather than the check, half see-through, inert.
        QCOMPARE(in(2, QStringLiteral("vpn_server_unavailable"))->property("text").toString(),
                 s.tr(QStringLiteral("serverUnavailable")));
        QVERIFY(!in(2, QStringLiteral("vpn_server_selected")));
        QQuickItem *offline = in(2, QStringLiteral("vpn_server_tile_card"));
        QCOMPARE(offline->opacity(), 0.5);
        s.click(offline);
        QCOMPARE(s.root()->property("taps").toInt(), 0);
        // Online and selected: the check on a tinted card.
        s.save(QStringLiteral("servertile-%1").arg(theme));
        s.root()->setProperty("selectedIndex", 3);
        s.settle();
        QVERIFY(in(3, QStringLiteral("vpn_server_selected")));
        QVERIFY(!in(3, QStringLiteral("vpn_server_chevron")));
        QQuickItem *selected = in(3, QStringLiteral("vpn_server_tile_card"));
        const QImage shot = s.grab();
        QCOMPARE(shot.pixelColor(selected->mapToScene(QPointF(selected->width() * 0.6, 4)).toPoint()),
                 palette.tint(palette.accent()));
        s.click(selected);
        QCOMPARE(s.root()->property("taps").toInt(), 1);
        // Keyboard: an online tile takes the focus and Enter activates it.
        in(0, QStringLiteral("vpn_server_tile_card"))->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(s.root()->property("taps").toInt(), 2);

        // The television form: one line, no chevron.
        s.show(QStringLiteral("tvtiles"));
        QVERIFY(!in(0, QStringLiteral("vpn_server_country")));
        QVERIFY(!in(0, QStringLiteral("vpn_server_chevron")));
        QVERIFY(in(3, QStringLiteral("vpn_server_selected")));
        s.save(QStringLiteral("servertile-tv-%1").arg(theme));
    }
};

QTEST_MAIN(TestStatusCardScene)
#include "tst_statuscardscene.moc"
