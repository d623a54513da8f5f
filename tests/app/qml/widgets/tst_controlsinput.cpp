// The shared widgets under the keyboard and the remote: where focus rings
// show, when arrows leave a text field, how the television search is edited.

#include "controlsscene.h"

class TestControlsInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusRingOnlyInKeyboardNavigation()
    {
        Scene s;
        QVERIFY(s.ready());
        s.show(QStringLiteral("focus"));
        QQuickItem *area = s.named(QStringLiteral("activatable"));
        QQuickItem *ring = area->findChild<QQuickItem *>(QStringLiteral("focus_ring"));
        QVERIFY(ring);
        // The pointer moved last: focus, but no ring.
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, QPoint(400, 600));
        area->forceActiveFocus();
        QVERIFY(area->hasActiveFocus());
        QVERIFY(!ring->isVisible());
        // A key press switches to keyboard navigation.
        QTest::keyClick(s.view.get(), Qt::Key_Shift);
        QVERIFY(ring->isVisible());

        // Enter, Space and Select activate it.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Select})
            QTest::keyClick(s.view.get(), key);
        QCOMPARE(s.root()->property("activations").toInt(), 3);
        // The arrows reach the control beside it; its highlight shows.
        QTest::keyClick(s.view.get(), Qt::Key_Right);
        QCOMPARE(s.focused()->objectName(), QStringLiteral("highlighted_button"));
        QQuickItem *highlight = s.named(QStringLiteral("highlight"));
        QVERIFY(highlight->property("focused").toBool());
        QVERIFY(highlight->findChild<QQuickItem *>(QStringLiteral("focus_ring"))->isVisible());
        // Enter presses a focused button like Space, and toggles a switch.
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(s.root()->property("activations").toInt(), 4);
        QTest::keyClick(s.view.get(), Qt::Key_Down);
        QQuickItem *toggle = s.named(QStringLiteral("focus_switch"));
        QCOMPARE(s.focused(), toggle);
        QTest::keyClick(s.view.get(), Qt::Key_Enter);
        QVERIFY(toggle->property("checked").toBool());
        QTest::keyClick(s.view.get(), Qt::Key_Space);
        QVERIFY(!toggle->property("checked").toBool());
        QTest::keyClick(s.view.get(), Qt::Key_Up);
        QTest::keyClick(s.view.get(), Qt::Key_Left);
        QCOMPARE(s.focused(), area);

        // A click activates it too, and hides the ring.
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, area->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(s.root()->property("activations").toInt(), 5);
        QVERIFY(!ring->isVisible());
    }

    void arrowsLeaveATextFieldOnlyAtItsEdges()
    {
        Scene s;
        QVERIFY(s.ready());
        s.show(QStringLiteral("exit"));
        QQuickItem *field = s.named(QStringLiteral("exit_field"));
        field->forceActiveFocus();
        field->setProperty("cursorPosition", 2);

        // Right inside the text moves the caret.
        QTest::keyClick(s.view.get(), Qt::Key_Right);
        QCOMPARE(s.focused(), field);
        QCOMPARE(field->property("cursorPosition").toInt(), 3);
        // With a selection the field keeps the key.
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(s.view.get(), Qt::Key_Right);
        QCOMPARE(s.focused(), field);
        // At the end it moves the focus to the right.
        QTest::keyClick(s.view.get(), Qt::Key_End);
        QTest::keyClick(s.view.get(), Qt::Key_Right);
        QCOMPARE(s.focused()->objectName(), QStringLiteral("right_button"));

        // Down leaves from anywhere; Up has nowhere to go and stays.
        field->forceActiveFocus();
        field->setProperty("cursorPosition", 1);
        QTest::keyClick(s.view.get(), Qt::Key_Up);
        QCOMPARE(s.focused(), field);
        QTest::keyClick(s.view.get(), Qt::Key_Down);
        QCOMPARE(s.focused()->objectName(), QStringLiteral("below_button"));
        // Left is the field's own.
        field->forceActiveFocus();
        field->setProperty("cursorPosition", 0);
        QTest::keyClick(s.view.get(), Qt::Key_Left);
        QCOMPARE(s.focused(), field);
    }

    void tvSearchFieldIsEditedOnlyOnRequest()
    {
        Scene s;
        QVERIFY(s.ready());
        s.show(QStringLiteral("tvsearch"));
        QQuickItem *search = s.named(QStringLiteral("tv_field"));
        QQuickItem *frame = s.named(QStringLiteral("tv_search"));
        QQuickItem *input = s.named(QStringLiteral("tv_search_input"));
        QSignalSpy inputFocus(input, SIGNAL(activeFocusChanged(bool)));

        // Passing over it with the arrows never enters the field.
        s.named(QStringLiteral("above_button"))->forceActiveFocus();
        QTest::keyClick(s.view.get(), Qt::Key_Down);
        QCOMPARE(s.focused(), frame);
        QTest::keyClick(s.view.get(), Qt::Key_Down);
        QCOMPARE(s.focused()->objectName(), QStringLiteral("below_button"));
        QTest::keyClick(s.view.get(), Qt::Key_Up);
        QCOMPARE(s.focused(), frame);
        QTest::qWait(20);
        QCOMPARE(inputFocus.count(), 0);
        QVERIFY(!search->property("editing").toBool());

        // Select (here Enter) starts editing; typing goes to the field.
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QVERIFY(search->property("editing").toBool());
        QTRY_VERIFY(input->hasActiveFocus());
        for (const char letter : {'d', 'e'})
            QTest::keyClick(s.view.get(), letter);
        QCOMPARE(search->property("text").toString(), QStringLiteral("de"));
        QCOMPARE(s.root()->property("edits").toStringList(), QStringList({"d", "de"}));
        QVERIFY(s.named(QStringLiteral("tv_search_clear"))->isVisible());

        // Escape ends editing and keeps the text; a second one is not the field's.
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!search->property("editing").toBool());
        QCOMPARE(s.focused(), frame);
        QCOMPARE(search->property("text").toString(), QStringLiteral("de"));
        QCOMPARE(s.root()->property("escapesReached").toInt(), 0);
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QCOMPARE(s.root()->property("escapesReached").toInt(), 1);

        // While editing, an arrow moves on and ends editing.
        QTest::keyClick(s.view.get(), Qt::Key_Select);
        QTRY_VERIFY(input->hasActiveFocus());
        QTest::keyClick(s.view.get(), Qt::Key_Down);
        QCOMPARE(s.focused()->objectName(), QStringLiteral("below_button"));
        QTRY_VERIFY(!search->property("editing").toBool());

        // The clear button empties the field and returns the focus to the frame.
        QQuickItem *clear = s.named(QStringLiteral("tv_search_clear"));
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, clear->mapToScene(QPointF(24, 24)).toPoint());
        QCOMPARE(search->property("text").toString(), QString());
        QCOMPARE(s.root()->property("edits").toStringList().last(), QString());
        QCOMPARE(s.focused(), frame);
        QTRY_VERIFY(!clear->isVisible());

        // A click on the field starts editing.
        QTest::mouseClick(s.view.get(), Qt::LeftButton, {}, frame->mapToScene(QPointF(100, 20)).toPoint());
        QVERIFY(search->property("editing").toBool());
        QTRY_VERIFY(input->hasActiveFocus());
    }

    // A dialog in the window's overlay and a snack bar on the window's
    // content item live outside the root scope: they still mirror in Arabic
    // and take the theme's colours.
};

QTEST_MAIN(TestControlsInput)
#include "tst_controlsinput.moc"
