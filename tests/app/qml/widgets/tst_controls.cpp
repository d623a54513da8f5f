// The shared widgets drawn in every theme and form: colours, contrast, logos,
// theme blends, popups and clipping.

#include "controlsscene.h"

using namespace Corvane;

namespace {

// A logo: a white rounded block on a transparent canvas.
QByteArray logoPng(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the canvas is cleared before anything is painted
    // on it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::white);
    painter.setPen(Qt::NoPen);
    // The inset of 2 leaves a transparent rim: a 200 × 100 canvas gets a block of 196 × 96 that
    // starts at (2, 2).
    painter.drawRoundedRect(QRectF(0, 0, width, height).adjusted(2, 2, -2, -2), 8, 8);
    // Painting has to end before the image is read for saving.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Multiplies the opacities up the parent chain, because opacity() gives an item's own value alone:
// a text at 1 inside a parent at 0.5 is drawn at 0.5. A null item gives 1.
qreal effectiveOpacity(const QQuickItem *item)
{
    qreal opacity = 1;
    for (; item; item = item->parentItem())
        opacity *= item->opacity();
    return opacity;
}

// Walks the tree depth first and appends to the caller's list without clearing it. isVisible()
// already takes the ancestors into account, so a hidden item ends the walk for its whole subtree.
// The item must not be null.
void collectTexts(QQuickItem *item, QList<QQuickItem *> *texts)
{
    if (!item->isVisible())
        return;
    const bool isText =
        item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    // An empty text draws no glyphs, so measuring it would find the background alone and fail the
    // contrast check for no reason.
    if (isText && !item->property("text").toString().isEmpty())
        texts->append(item);
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// What measureText() found. A ratio of 1 is that of two equal colours, so the defaults mean that
// no ink stood out.
struct TextInk
{
    double ratio = 1;
    QRgb background = 0;
    QRgb ink = 0;
};

// The strongest contrast between any pixel of the text's area and the colour
// that fills most of it (the background behind the glyphs).
TextInk measureText(const QImage &shot, QQuickItem *text)
{
    // An item without these padding properties returns an invalid QVariant, which toReal() turns
    // into 0; the whole item is then measured.
    const qreal left = text->property("leftPadding").toReal();
    const qreal top = text->property("topPadding").toReal();
    const qreal right = text->property("rightPadding").toReal();
    const qreal bottom = text->property("bottomPadding").toReal();
    // Scene coordinates serve directly as pixel positions, so the shot needs one pixel per scene
    // unit. The intersection keeps pixel() within the image; a text entirely outside it leaves
    // nothing to count and the ratio at 1.
    const QRect area =
        text->mapRectToScene(QRectF(left, top, text->width() - left - right, text->height() - top - bottom))
            .toAlignedRect()
            .intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y)];
    }
    TextInk result;
    int most = 0;
    // The most frequent colour is taken as the background, which holds as long as no glyph colour
    // covers more pixels than it. With 900 white and 100 black pixels, white becomes the
    // background and black the ink.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            result.background = it.key();
        }
    }
    // Antialiased glyph edges are mixtures of ink and background. Taking the maximum passes over
    // them and finds the full ink colour, whether it is lighter or darker than the background.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = Contrast::contrastRatio(it.key(), result.background);
        if (ratio > result.ratio) {
            result.ratio = ratio;
            result.ink = it.key();
        }
    }
    return result;
}

} // namespace

// Each test builds its own Scene, so settings, branding and request counts start afresh. Most
// checks compare pixels of a grabbed window with the palette of the running theme, not with fixed
// colours.
class TestControls : public QObject
{
    Q_OBJECT

private:
    // Every text under the named items reads against what is behind it.
    void verifyTextContrast(Scene &scene, const QImage &shot, const QHash<QString, double> &minimumByItem)
    {
        // A failed QVERIFY2 returns from this helper alone: the test is marked as failed, but its
        // caller goes on with the next check.
        for (auto it = minimumByItem.cbegin(); it != minimumByItem.cend(); ++it) {
            QQuickItem *item = scene.named(it.key());
            QVERIFY2(item, qPrintable(it.key()));
            QList<QQuickItem *> texts;
            collectTexts(item, &texts);
            // Without this check an item that is hidden or has no text would pass with nothing
            // measured.
            QVERIFY2(!texts.isEmpty(), qPrintable(it.key()));
            for (QQuickItem *text : texts) {
                // A faded text blends with what is behind it, so its pixels don't show its real
                // ink. The limit of 0.99 instead of 1 leaves room for rounding in the product.
                if (effectiveOpacity(text) < 0.99)
                    continue;
                const TextInk ink = measureText(shot, text);
                // The arg() call with four strings fills %1 to %4 in one pass; the two calls after
                // it fill the lowest places left, %5 and %6.
                QVERIFY2(ink.ratio >= it.value(),
                         qPrintable(QStringLiteral("%1 \"%2\": %3 on %4 is %5, needs %6")
                                        .arg(it.key(), text->property("text").toString(), Branding::colorToHex(ink.ink),
                                             Branding::colorToHex(ink.background))
                                        .arg(ink.ratio, 0, 'f', 2)
                                        .arg(it.value())));
            }
        }
    }

    // Saving under a name used before replaces the earlier picture, which the dialog scene relies
    // on.
    void save(const QImage &shot, const QString &name)
    {
        const QString path = QDir(screenshotDirectory()).filePath(name + QStringLiteral(".png"));
        QVERIFY2(shot.save(path), qPrintable(path));
    }

    // A null item gives an invalid size of -1 × -1, so a comparison with the expected size fails
    // cleanly where a direct call would crash.
    QSizeF size(QQuickItem *item) { return item ? item->size() : QSizeF(); }

private Q_SLOTS:
    void rendersEachControl_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("variant");
        const QStringList scenes{QStringLiteral("buttons"),    QStringLiteral("inputs"),   QStringLiteral("selection"),
                                 QStringLiteral("navigation"), QStringLiteral("surfaces"), QStringLiteral("dialog"),
                                 QStringLiteral("brand"),      QStringLiteral("shield"),   QStringLiteral("skeleton"),
                                 QStringLiteral("error"),      QStringLiteral("focus"),    QStringLiteral("tvsearch")};
        // Twelve scenes in three variants make 36 rows, named like "buttons-dark". The same pair
        // names the screenshot.
        for (const QString &scene : scenes) {
            for (const char *variant : {"light", "dark", "arabic"})
                QTest::addRow("%s-%s", qPrintable(scene), variant) << scene << QString::fromLatin1(variant);
        }
    }

    void rendersEachControl()
    {
        QFETCH(QString, scene);
        QFETCH(QString, variant);
        Scene s;
        QVERIFY(s.ready());
        s.setVariant(variant);
        s.show(scene);
        QVERIFY(s.named(QStringLiteral("scene_") + scene));
        // Read after setVariant(), so that the expected colours below belong to the variant on
        // screen. In the Arabic row this is the light palette.
        const AppPalette palette = s.context->theme()->palette();
        QCOMPARE(palette.isDark(), variant == QStringLiteral("dark"));
        QCOMPARE(s.context->l10n()->rightToLeft(), variant == QStringLiteral("arabic"));
        const QImage shot = s.grab();
        save(shot, scene + QLatin1Char('-') + variant);
        if (scene != QStringLiteral("dialog"))
            QCOMPARE(shot.pixelColor(2, 2), palette.background());

        // Labels on a brand fill are held to the limit for graphics, all other texts to the limit
        // for text.
        const double body = Contrast::textMinimum;
        const double onBrand = Contrast::graphicMinimum;
        if (scene == QStringLiteral("buttons")) {
            verifyTextContrast(s, shot,
                               {{"filled", onBrand}, {"text_button", body}, {"outlined", body}, {"fab", onBrand}});
            QQuickItem *filled = s.named(QStringLiteral("filled"));
            // 28 × 15 around the label, at least 48 high.
            QCOMPARE(filled->property("leftPadding").toReal(), 28.0);
            QCOMPARE(filled->property("topPadding").toReal(), 15.0);
            QVERIFY(filled->height() >= 48);
            // The fill is the brand colour; its middle left edge shows it.
            const QPoint inside = filled->mapToScene(QPointF(6, filled->height() / 2)).toPoint();
            // The point lies 6 from the left edge, inside the padding of 28, so the label can't
            // cover it; at half height it is also away from the corners.
            QCOMPARE(shot.pixelColor(inside), palette.brand());
            QCOMPARE(size(s.named(QStringLiteral("fab"))), QSizeF(56, 56));
        } else if (scene == QStringLiteral("inputs")) {
            verifyTextContrast(s, shot,
                               {{"field_empty", body}, {"field_filled", body}, {"combo", body}, {"area", body}});
            QCOMPARE(s.named(QStringLiteral("field_empty"))->height(), 52.0);
            const QQuickItem *field = s.named(QStringLiteral("field_empty"));
            QCOMPARE(shot.pixelColor(field->mapToScene(QPointF(field->width() / 2, 4)).toPoint()),
                     palette.surfaceMuted());
        } else if (scene == QStringLiteral("selection")) {
            verifyTextContrast(s, shot,
                               {{"switch_on", body},
                                {"switch_off", body},
                                {"check_on", body},
                                {"radio_on", body},
                                {"switch_row", body}});
            QQuickItem *on = s.named(QStringLiteral("switch_on"));
            // If the property holds no item the cast gives null, and the size check stops the test
            // before track is used.
            QQuickItem *track = qvariant_cast<QQuickItem *>(on->property("indicator"));
            QCOMPARE(size(track), QSizeF(52, 32));
            // The checked track is the accent; the thumb sits at the end side.
            const qreal free = variant == QStringLiteral("arabic") ? track->width() - 6 : 6;
            // The track is 52 wide, so the point is at x = 6, or at 46 in Arabic, where the thumb
            // sits on the left. A height of 16 is the middle of 32.
            QCOMPARE(shot.pixelColor(track->mapToScene(QPointF(free, 16)).toPoint()), palette.accent());
        } else if (scene == QStringLiteral("navigation")) {
            verifyTextContrast(s, shot, {{"toolbar", body}, {"tile", body}, {"tile_selected", body}, {"tabs", body}});
            QCOMPARE(s.named(QStringLiteral("toolbar"))->height(), 56.0);
            QQuickItem *tabs = s.named(QStringLiteral("tabs"));
            QCOMPARE(shot.pixelColor(tabs->mapToScene(QPointF(4, tabs->height() - 4)).toPoint()), palette.surface());
        } else if (scene == QStringLiteral("surfaces")) {
            verifyTextContrast(
                s, shot, {{"headline", body}, {"title", body}, {"body", body}, {"body_small", body}, {"chip", body}});
            QCOMPARE(s.named(QStringLiteral("headline"))->property("font").value<QFont>().pixelSize(), 28);
            QQuickItem *progress = s.named(QStringLiteral("progress"));
            // Filled from the start side.
            const qreal start = variant == QStringLiteral("arabic") ? progress->width() - 10 : 10;
            // The point is 10 from the end where filling begins: on a bar 200 wide that is x = 10,
            // or 190 in Arabic. The bar's value has to cover at least that much.
            QCOMPARE(shot.pixelColor(progress->mapToScene(QPointF(start, progress->height() / 2)).toPoint()),
                     palette.accent());
        } else if (scene == QStringLiteral("dialog")) {
            // A dialog is a popup, which is a QObject but not a QQuickItem, so it is looked up by
            // that type.
            QObject *dialog = s.find<QObject>(QStringLiteral("dialog"));
            QVERIFY(dialog);
            // A popup reports opened once its enter transition is over. The shot taken above may
            // show it halfway, so a new one is grabbed here and saved over the first.
            QTRY_VERIFY(dialog->property("opened").toBool());
            const QImage opened = s.grab();
            save(opened, scene + QLatin1Char('-') + variant);
            verifyTextContrast(s, opened, {{"dialog_body", body}});
            auto *header = qvariant_cast<QQuickItem *>(dialog->property("header"));
            // The header is itself the text item and is reached through the dialog's property, so
            // it is measured directly instead of by object name.
            const TextInk title = measureText(opened, header);
            QVERIFY2(title.ratio >= body, qPrintable(QString::number(title.ratio)));
            QCOMPARE(header->property("font").value<QFont>().pixelSize(), 20);
        } else if (scene == QStringLiteral("brand")) {
            verifyTextContrast(s, shot, {{"app_bar", body}, {"header_row", body}, {"header_column", body}});
            QCOMPARE(s.named(QStringLiteral("app_bar"))->height(), 56.0);
            // No logo: the brand name and the shield emblem.
            QQuickItem *name = s.named(QStringLiteral("brand_title_name"));
            QVERIFY(name && name->isVisible());
            QCOMPARE(name->property("text").toString(), QStringLiteral("Corvane"));
            QVERIFY(s.named(QStringLiteral("shield_check_mark")));
        } else if (scene == QStringLiteral("shield")) {
            QCOMPARE(size(s.named(QStringLiteral("shield_large"))), QSizeF(96, 96));
            QQuickItem *large = s.named(QStringLiteral("shield_large"));
            // From here to the end of this branch, body is the shield's colour and hides the
            // contrast limit of the same name.
            const QColor body = shot.pixelColor(large->mapToScene(QPointF(48, 20)).toPoint());
            QVERIFY(Contrast::contrastRatio(body.rgba(), palette.background().rgba()) >= 3.0);
            // The check mark's corner at (0.45, 0.64) is in the shield's ink.
            const QColor check = shot.pixelColor(large->mapToScene(QPointF(0.45 * 96, 0.64 * 96)).toPoint());
            // The expected ink is derived from the shield colour just measured, so the check holds
            // for any brand colour. On a shield of 96 the sampled point is at about (43, 61).
            QCOMPARE(check, s.context->theme()->onBrandColor(body));
        } else if (scene == QStringLiteral("skeleton")) {
            // profile: 24 around an 80 circle, 20, 16, 12, 12, 8, 12.
            QCOMPARE(s.named(QStringLiteral("skeleton_profile"))->height(),
                     24 + 80 + 20 + 16 + 12 + 12 + 8 + 12 + 24.0);
            QCOMPARE(s.named(QStringLiteral("skeleton_card"))->height(), 8 + 140 + 8.0);
            // Two rows of 48 with 6 between them and 4 at either end make 110; the card above
            // comes to 156.
            QCOMPARE(s.named(QStringLiteral("skeleton_list"))->height(), 4 + 48 + 6 + 48 + 4.0);
        } else if (scene == QStringLiteral("error")) {
            verifyTextContrast(s, shot, {{"error_retry_message", body}, {"error_retry_button", onBrand}});
            QCOMPARE(s.named(QStringLiteral("error_retry_button"))->width(), 160.0);
        } else if (scene == QStringLiteral("focus")) {
            // A forced ring: onBackground outside, background inside.
            QQuickItem *ring = s.named(QStringLiteral("ring_square"));
            // The depth picks the band: 1 below the top edge is still the outer line, 4 below it
            // is already the inner one. Half the width keeps clear of the corners.
            QCOMPARE(shot.pixelColor(ring->mapToScene(QPointF(ring->width() / 2, 1)).toPoint()),
                     palette.onBackground());
            QCOMPARE(shot.pixelColor(ring->mapToScene(QPointF(ring->width() / 2, 4)).toPoint()), palette.background());
            verifyTextContrast(s, shot, {{"activatable", body}});
        } else if (scene == QStringLiteral("tvsearch")) {
            verifyTextContrast(s, shot, {{"tv_field", body}});
            QCOMPARE(s.named(QStringLiteral("tv_search"))->height(), 52.0);
            // The clear button exists from the start and stays hidden as long as the field has no
            // text, so it must be found here but not be visible.
            QVERIFY(!s.named(QStringLiteral("tv_search_clear"))->isVisible());
        }
    }

    void logoSizes_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSizeF>("drawn");
        // A logo is scaled to a height of 34, which makes 200 × 100 into 68 × 34. For 1000 × 100
        // that would be 340 wide, beyond the limit of 190, so the width decides and the height
        // shrinks to 19.
        QTest::newRow("twice as wide") << 200 << 100 << QSizeF(68, 34);
        QTest::newRow("ten times as wide") << 1000 << 100 << QSizeF(190, 19);
    }

    void logoSizes()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSizeF, drawn);
        Scene s;
        QVERIFY(s.ready());
        // The server reads both fields when a request comes in, so they must be filled before the
        // refresh. The logo's address is built at run time because it contains the server's own.
        s.logo = logoPng(width, height);
        s.branding = {{"brand_name", "Acme"}, {"logo_url", s.server.url(QStringLiteral("/logo.png"))}};
        // Applied without measuring: the logo views measure it themselves.
        QCoro::waitFor(s.context->branding()->refresh(QStringLiteral("token"), false, {}));
        QVERIFY(s.context->branding()->logoShown());
        QVERIFY(!s.context->branding()->logoToneKnown());
        s.setVariant(QStringLiteral("light"));
        s.root()->setProperty("scene", QStringLiteral("logo"));
        // Two views of one URL: one measurement, one download.
        QTRY_VERIFY(s.context->branding()->logoToneKnown());
        QQuickItem *image = s.named(QStringLiteral("brand_logo_image"));
        QVERIFY(image);
        // Status 1 is Image.Ready. The drawn size follows from the picture's proportions, so it
        // can be compared only after loading.
        QTRY_COMPARE(image->property("status").toInt(), 1);
        QCOMPARE(size(image), drawn);
        QCOMPARE(size(s.named(QStringLiteral("logo_again"))), drawn);
        QCOMPARE(s.server.count(QStringLiteral("/logo.png")), 1);
        s.settle();

        // A white logo on the white bar gets a near-black band, and the bar
        // takes its ink.
        QQuickItem *bar = s.named(QStringLiteral("app_bar"));
        QCOMPARE(bar->property("bandColor").value<QColor>(), QColor::fromRgba(Contrast::nearBlack));
        QCOMPARE(bar->property("ink").value<QColor>(), QColor(Qt::white));
        const QImage light = s.grab();
        QCOMPARE(light.pixelColor(bar->mapToScene(QPointF(4, 4)).toPoint()), QColor::fromRgba(Contrast::nearBlack));
        save(light, QStringLiteral("logo-%1x%2-light").arg(width).arg(height));

        // On the dark page the white logo needs no band.
        s.setVariant(QStringLiteral("dark"));
        QVERIFY(!bar->property("banded").toBool());
        const QImage dark = s.grab();
        // The corner shows the dark page's own colour, which proves that no band is painted there.
        // The bar is still the item found earlier, since a theme change keeps the scene.
        QCOMPARE(dark.pixelColor(bar->mapToScene(QPointF(4, 4)).toPoint()), QColor::fromRgba(0xFF0A0A0A));
        save(dark, QStringLiteral("logo-%1x%2-dark").arg(width).arg(height));
    }

    void logoWaitsInABoxAsHighAsTheLogo()
    {
        Scene s;
        QVERIFY(s.ready());
        // The logo never arrives: the box keeps its place.
        s.branding = {{"logo_url", s.server.url(QStringLiteral("/slow.png"))}};
        // Replaces the handler that Scene installed: the branding is still answered, while every
        // other request, the logo's included, is held open.
        s.server.setHandler([&s](const HttpRequest &request) {
            return request.path == QStringLiteral("/branding") ? HttpAnswer::json(200, s.branding) : HttpAnswer::hold();
        });
        QCoro::waitFor(s.context->branding()->refresh(QStringLiteral("token"), false, {}));
        s.show(QStringLiteral("logo"));
        QQuickItem *loading = s.named(QStringLiteral("brand_logo_loading"));
        QVERIFY(loading && loading->isVisible());
        // Without a picture the proportions are unknown, so the box is a square of 34. That is the
        // height of a normal logo, so the row keeps its height when one arrives.
        QCOMPARE(size(loading), QSizeF(34, 34));
        QCOMPARE(size(s.named(QStringLiteral("logo"))), QSizeF(34, 34));
    }

    void themeModeChangesBlendOnScreen()
    {
        Scene s;
        QVERIFY(s.ready());
        s.setVariant(QStringLiteral("light"));
        s.show(QStringLiteral("buttons"));
        QCOMPARE(s.grab().pixelColor(2, 2), QColor(Qt::white));
        QList<QColor> seen;
        // Connected once the light page is on screen, so the list holds the corner colours from
        // the theme switch onwards, one frame for each palette change.
        connect(s.context->theme(), &AppTheme::paletteChanged, this, [&] { seen.append(s.grab().pixelColor(2, 2)); });
        s.context->settings()->setThemeMode(QStringLiteral("dark"));
        QTRY_COMPARE_WITH_TIMEOUT(s.grab().pixelColor(2, 2), QColor::fromRgba(0xFF0A0A0A), 2000);
        // The two end colours don't count. A theme that jumped straight from white to dark would
        // leave only those in the list and fail; one grey in between is enough.
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](const QColor &c) {
            return c != QColor(Qt::white) && c != QColor::fromRgba(0xFF0A0A0A);
        }));
    }

    void popupsMirrorAndTakeTheTheme()
    {
        Scene s;
        QVERIFY(s.ready());
        // Set one by one because setVariant() has no variant that is both dark and Arabic.
        s.context->settings()->setThemeMode(QStringLiteral("dark"));
        s.context->settings()->setLocale(QStringLiteral("ar"));
        s.settle();
        s.show(QStringLiteral("popups"));
        const AppPalette palette = s.context->theme()->palette();
        QVERIFY(palette.isDark());

        QQuickItem *first = nullptr;
        // The assignment is part of the polled expression, so the lookup is repeated until the
        // dialog's button exists and is visible.
        QTRY_VERIFY((first = s.named(QStringLiteral("dialog_first"))) && first->isVisible());
        QQuickItem *second = s.named(QStringLiteral("dialog_second"));
        QVERIFY(first->mapToScene(QPointF()).x() > second->mapToScene(QPointF()).x());
        // The popup's own item holds the row's content item; the popup owns that item.
        QObject *dialog = first->parentItem()->parentItem()->parentItem()->parent();
        // The walk above depends on the exact depth of the button: three parent items up, then the
        // owner of the last one. Another item wrapped around the row would shift it, and the class
        // check reports that.
        QVERIFY(dialog && dialog->inherits("QQuickDialog"));
        QTRY_COMPARE(dialog->property("opened").toBool(), true);
        auto *background = dialog->property("background").value<QQuickItem *>();
        QCOMPARE(background->property("color").value<QColor>(), palette.surface());
        auto *header = dialog->property("header").value<QQuickItem *>();
        QCOMPARE(header->property("color").value<QColor>(), palette.textPrimary());

        QQuickItem *box = s.named(QStringLiteral("window_snack_box"));
        QVERIFY(box);
        // Two levels up is the window's content item, so the box lies outside the root item and
        // can't inherit mirroring from there. That is why mirroring is checked on the box itself.
        QCOMPARE(box->parentItem()->parentItem(), s.view->contentItem());
        QCOMPARE(box->property("color").value<QColor>(), palette.inverseSurface());
        QCOMPARE(box->property("radius").toReal(), 10.0);
        // LayoutMirroring is an attached property, which property() can't read by name; an
        // expression evaluated in the box's own context can.
        QCOMPARE(QQmlExpression(qmlContext(box), box, QStringLiteral("LayoutMirroring.enabled")).evaluate().toBool(),
                 true);
        QCOMPARE(s.named(QStringLiteral("window_snack_text"))->property("color").value<QColor>(), palette.inverseInk());
        save(s.grab(), QStringLiteral("popups-dark-arabic"));

        // Back to English and light: they follow.
        s.setVariant(QStringLiteral("light"));
        QVERIFY(first->mapToScene(QPointF()).x() < second->mapToScene(QPointF()).x());
        // The palette copied above is still the dark one, so the theme is asked again.
        QCOMPARE(background->property("color").value<QColor>(), s.context->theme()->palette().surface());
        QCOMPARE(box->property("color").value<QColor>(), s.context->theme()->palette().inverseSurface());
        QCOMPARE(QQmlExpression(qmlContext(box), box, QStringLiteral("LayoutMirroring.enabled")).evaluate().toBool(),
                 false);
    }

    // An icon scrolled past the end of a clipped list is cut off like the
    // rest of its row, not drawn over what lies below the list.

    void iconsStayInsideTheirClip()
    {
        Scene s;
        QVERIFY(s.ready());
        s.setVariant(QStringLiteral("light"));
        s.show(QStringLiteral("popups"));
        QQuickItem *box = nullptr;
        QTRY_VERIFY((box = s.named(QStringLiteral("clipped_box"))));
        const QImage shot = s.grab();
        // A square of 24 directly under the box's lower left corner, where an icon that escaped
        // the clip would be drawn. Cutting it to the shot keeps pixelColor() in range, and the
        // next check refuses an empty strip, which would pass unseen.
        const QRect below = box->mapRectToScene(QRectF(0, box->height(), 24, 24)).toAlignedRect() & shot.rect();
        QVERIFY(!below.isEmpty());
        for (int y = below.top(); y <= below.bottom(); ++y) {
            for (int x = below.left(); x <= below.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                // Strong red with little green counts as the icon: (220, 40, 40) fails the test,
                // while white passes because its green is 255.
                QVERIFY2(!(pixel.red() > 200 && pixel.green() < 80),
                         qPrintable(QStringLiteral("red at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // A brand colour almost equal to the page keeps the edge of the buttons
    // filled with it, also on a surface (the blocked-account banner's help).

    void nearWhiteBrandButtonsKeepTheirEdge()
    {
        Scene s;
        QVERIFY(s.ready());
        // The string has alpha first, like the number compared below. The colour is (248, 250,
        // 252), only a few steps from the white page, which is what makes the palette ask for an
        // outline.
        s.branding = {{"primary_color", "#FFF8FAFC"}};
        QCoro::waitFor(s.context->branding()->refresh(QStringLiteral("token"), false, {}));
        s.setVariant(QStringLiteral("light"));
        s.show(QStringLiteral("popups"));
        const AppPalette palette = s.context->theme()->palette();
        QCOMPARE(palette.brand(), QColor::fromRgba(0xFFF8FAFC));
        QVERIFY(palette.hasBrandOutline());
        QQuickItem *help = nullptr;
        QTRY_VERIFY((help = s.named(QStringLiteral("account_blocked_help"))));
        auto *fill = help->property("background").value<QQuickItem *>();
        // A rectangle's border is a grouped property with an object of its own; width and colour
        // are read from that object.
        auto *edge = fill->property("border").value<QObject *>();
        QCOMPARE(edge->property("width").toReal(), 1.0);
        QCOMPARE(edge->property("color").value<QColor>(), palette.border());
        save(s.grab(), QStringLiteral("popups-near-white-brand"));
    }
};

// Generates main(), which runs each private slot as a test, with a _data slot feeding the test of
// the same name. The .moc include is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
