#include "appviewlauncher.h"
#include "core/platform/windowmanager.h"
#include "core/router/router.h"
#include "generatedplugins.h"
#include "main/appmain.h"
#include "main/appview.h"
#include "main/uiautomation.h"
#include "services/systemtrayservice.h"
#include "faketrayhost.h"
#include "memorystores.h"
#include "providers/appcontext.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Corvane;

namespace {

const QByteArray hello = "{\"cmd\":\"hello\",\"token\":\"tok-3141\"}";

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One line out, one line back.
QJsonObject ask(QTcpSocket &socket, const QByteArray &line)
{
    socket.write(line + '\n');
    // The inspector lives on this thread: keep its event loop turning.
    if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, 5000))
        return {{QStringLiteral("timeout"), true}};
    return QJsonDocument::fromJson(socket.readLine()).object();
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private:
    QByteArray inspectorToken = "tok-3141";

    std::unique_ptr<AppView> startApp(quint16 inspectorPort = 0, std::shared_ptr<TrayHost> tray = nullptr)
    {
        AppConfig config;
        config.apiBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:9/api"));
        config.ipEchoUrl = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        config.dataDir = m_dataDir.path();
        config.inspectorPort = inspectorPort;
        config.inspectorToken = QString::fromLatin1(inspectorToken);
        return startAppView(config, {nullptr, nullptr, std::move(tray)});
    }

    QTemporaryDir m_dataDir;

private Q_SLOTS:
    void startsOnSplashWithWindowOptions()
    {
        auto view = startApp();
        QVERIFY(view);
        QQuickView *window = view->window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->size(), QSize(1100, 750));
        QCOMPARE(window->minimumSize(), QSize(800, 600));
        QCOMPARE(window->title(), QStringLiteral("Corvane"));
        QVERIFY(window->errors().isEmpty());
        QCOMPARE(view->app()->context()->router()->location(), QStringLiteral("/splash"));
        QTRY_VERIFY(window->rootObject()->findChild<QQuickItem *>(QStringLiteral("/splash")));
        // The first frame was the splash screen's page, in the colour the
        // splash then shows: no flash between the two.
        const auto *page = window->rootObject()->findChild<QQuickItem *>(QStringLiteral("splash_backdrop"));
        QVERIFY(page);
        QCOMPARE(window->color(), page->property("color").value<QColor>());
        // The backdrop is the window's clear colour, not a window-sized
        // rectangle drawn again on every frame.
        QCOMPARE(window->rootObject()->property("color").value<QColor>().alpha(), 0);
    }

    void closeHidesTheWindow()
    {
        const auto tray = std::make_shared<FakeTrayHost>();
        auto view = startApp(0, tray);
        QVERIFY(view);
        QQuickView *window = view->window();
        // Hidden only once the tray icon is up to bring it back.
        QTRY_VERIFY(view->app()->context() && view->app()->context()->tray()->isShown());
        QSignalSpy closeRequests(view->plugins().plugin<WindowManager>(), &WindowManager::closeRequested);
        QVERIFY(window->isVisible());
        window->close();
        QCOMPARE(closeRequests.count(), 1);
        QVERIFY(!window->isVisible());
        // The application keeps running and the window comes back on request.
        view->app()->openWindow();
        QVERIFY(window->isVisible());

        // A click on the tray icon hides the window, the next one brings it
        // back, also from the task bar.
        tray->clickIcon();
        QVERIFY(!window->isVisible());
        tray->clickIcon();
        QVERIFY(window->isVisible());
        window->showMinimized();
        tray->clickIcon();
        QVERIFY(window->isVisible());
        QVERIFY(!window->windowStates().testFlag(Qt::WindowMinimized));
    }

    void closeWithoutATrayQuits()
    {
        auto view = startApp();
        QVERIFY(view);
        QQuickView *window = view->window();
        WindowManager *windows = view->plugins().plugin<WindowManager>();
        QVERIFY(windows->isPreventClose());
        window->close();
        // No host answers the quit request here, so the application closes
        // the window for good itself.
        QTRY_VERIFY(!windows->isPreventClose());
        QVERIFY(!window->isVisible());
    }

    void routerDrivesTheScreens()
    {
        auto view = startApp();
        QVERIFY(view);
        Router *router = view->app()->context()->router();
        router->go(QStringLiteral("/vpn"));
        // Signed out: the guard keeps the user on the sign-in page.
        QCOMPARE(router->location(), QStringLiteral("/login"));
        QTRY_VERIFY(view->window()->rootObject()->findChild<QQuickItem *>(QStringLiteral("/login")));
    }

    void inspectorAnswersAScriptedSession()
    {
        const quint16 port = freePort();
        auto view = startApp(port);
        QVERIFY(view);
        QVERIFY(view->app()->inspector());
        QCOMPARE(view->app()->inspector()->port(), port);

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 5000);

        // Nothing is answered before the hello.
        const QJsonObject early = ask(socket, R"({"cmd":"route"})");
        QCOMPARE(early.value("ok").toBool(true), false);
        QVERIFY(!early.contains("route"));
        QVERIFY(ask(socket, hello).value("ok").toBool());

        QCOMPARE(ask(socket, R"({"cmd":"route"})").value("route").toString(), QStringLiteral("/splash"));
        QTRY_VERIFY(ask(socket, R"({"cmd":"find","id":"splash_tagline"})").value("visible").toBool());
        const QJsonObject title = ask(socket, R"({"cmd":"find","id":"splash_tagline"})");
        QCOMPARE(title.value("ok").toBool(), true);
        QCOMPARE(title.value("found").toBool(), true);
        QCOMPARE(title.value("enabled").toBool(), true);
        QCOMPARE(title.value("text").toString(), QStringLiteral("Secure VPN"));
        // Its rectangle in window coordinates: the tagline is centred.
        QVERIFY(title.value("width").toDouble() > 0 && title.value("height").toDouble() > 0);
        QCOMPARE(qRound(title.value("x").toDouble() + title.value("width").toDouble() / 2),
                 view->window()->width() / 2);
        QVERIFY(title.value("y").toDouble() > 0 && title.value("y").toDouble() < view->window()->height());
        QCOMPARE(ask(socket, R"({"cmd":"find","id":"nothing_here"})").value("found").toBool(), false);
        QCOMPARE(ask(socket, R"({"cmd":"property","id":"splash_tagline","name":"text"})").value("value").toString(),
                 QStringLiteral("Secure VPN"));
        QVERIFY(ask(socket, R"({"cmd":"click","id":"splash_tagline"})").value("ok").toBool());
        QVERIFY(ask(socket, R"({"cmd":"key","key":"Return"})").value("ok").toBool());
        // The splash has been drawn, and a forced repaint is one more frame.
        const qint64 framesSoFar = ask(socket, R"({"cmd":"frames"})").value("frames").toInteger(-1);
        QVERIFY(framesSoFar > 0);
        view->window()->update();
        QTRY_VERIFY(ask(socket, R"({"cmd":"frames"})").value("frames").toInteger() > framesSoFar);

        // Screenshots land in the data directory's screenshot folder only.
        const QJsonObject shot = ask(socket, R"({"cmd":"screenshot","name":"shot.png"})");
        QVERIFY(shot.value("ok").toBool());
        QCOMPARE(shot.value("path").toString(), m_dataDir.filePath(QStringLiteral("screenshots/shot.png")));
        QImage image(shot.value("path").toString());
        QCOMPARE(image.size(), QSize(1100, 750));

        // Garbage gets an error line, never a crash or silence.
        const QList<QByteArray> garbage{"not json",
                                        "[1,2]",
                                        R"({"cmd":42})",
                                        R"({"cmd":"fly"})",
                                        R"({"cmd":"click","id":"nothing_here"})",
                                        R"({"cmd":"type","id":"splash_tagline","text":7})",
                                        R"({"cmd":"property","id":"splash_tagline"})",
                                        R"({"cmd":"key","key":"NoSuchKey"})",
                                        R"({"cmd":"screenshot","path":"/tmp/x.png"})",
                                        R"({"cmd":"screenshot","name":"../x.png"})",
                                        R"({"cmd":"screenshot","name":"/tmp/x.png"})",
                                        R"({"cmd":"screenshot","name":"x.sh"})",
                                        "\x01\x02\xff"};
        for (const QByteArray &line : garbage) {
            const QJsonObject reply = ask(socket, line);
            QVERIFY2(!reply.value("ok").toBool(true), line.constData());
            QVERIFY2(!reply.value("error").toString().isEmpty(), line.constData());
        }

        // A line that never ends is cut off; the inspector goes on serving others.
        socket.write(QByteArray(UiAutomation::maxLineLength + 10, 'x'));
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QAbstractSocket::ConnectedState, 5000);
        QVERIFY(ask(second, hello).value("ok").toBool());
        QCOMPARE(ask(second, R"({"cmd":"route"})").value("route").toString(), QStringLiteral("/splash"));

        // A too-long line that does end is not cut into two requests: the
        // connection closes and its tail is never run.
        second.write(QByteArray(UiAutomation::maxLineLength, ' ') + R"({"cmd":"route"})" + '\n');
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QAbstractSocket::UnconnectedState, 5000);
        QVERIFY(!second.canReadLine());
    }

    void inspectorDemandsItsToken()
    {
        const quint16 port = freePort();
        auto view = startApp(port);
        QVERIFY(view);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::ConnectedState, 5000);
        const QJsonObject wrong = ask(socket, R"({"cmd":"hello","token":"guess"})");
        QCOMPARE(wrong.value("ok").toBool(true), false);
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);

        // Without a token there is no inspector at all.
        view.reset();
        inspectorToken.clear();
        auto silent = startApp(freePort());
        QVERIFY(silent);
        QVERIFY(!silent->app()->inspector());
    }

    void inspectorNeverReadsAPassword()
    {
        auto view = startApp();
        QVERIFY(view);
        QQmlComponent component(view->window()->engine());
        component.setData("import QtQuick.Controls\n"
                          "TextField { objectName: \"secret\"; text: \"sparrow-7421\"; echoMode: TextInput.Password;"
                          " inputMethodHints: Qt.ImhSensitiveData }",
                          QUrl());
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(field);
        field->setParentItem(view->window()->contentItem());
        UiAutomation inspector(view->window(), view->app()->context()->router());
        // Hidden, and still hidden once the user reveals it.
        for (int echo : {2 /* Password */, 0 /* Normal */}) {
            field->setProperty("echoMode", echo);
            const QJsonObject found = inspector.handle(R"({"cmd":"find","id":"secret"})");
            QVERIFY(found.value("found").toBool());
            QCOMPARE(found.value("text").toString(), QString());
            for (const char *name : {"text", "displayText", "preeditText"}) {
                const QJsonObject read = inspector.handle(
                    QJsonDocument(QJsonObject{{"cmd", "property"}, {"id", "secret"}, {"name", name}}).toJson());
                QVERIFY2(!read.value("ok").toBool(true), name);
                QVERIFY(!QJsonDocument(read).toJson().contains("sparrow"));
            }
        }
    }

    void inspectorTypesIntoFields()
    {
        auto view = startApp();
        QVERIFY(view);
        QQmlComponent component(view->window()->engine());
        component.setData("import QtQuick.Controls\nTextField { objectName: \"field\" }", QUrl());
        auto *field = qobject_cast<QQuickItem *>(component.create());
        QVERIFY(field);
        field->setParentItem(view->window()->contentItem());
        UiAutomation inspector(view->window(), view->app()->context()->router());
        QVERIFY(inspector.handle(R"({"cmd":"type","id":"field","text":"demo user 42"})").value("ok").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("demo user 42"));
        QVERIFY(inspector.handle(R"({"cmd":"key","key":"Backspace"})").value("ok").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("demo user 4"));
        delete field;
    }

    void inspectorClickPressesARealButton()
    {
        auto view = startApp();
        QVERIFY(view);
        QQmlComponent component(view->window()->engine());
        component.setData("import QtQuick.Controls\n"
                          "Button { objectName: \"button\"; property int clicks: 0; onClicked: clicks++ }",
                          QUrl());
        std::unique_ptr<QQuickItem> button(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(button);
        button->setParentItem(view->window()->contentItem());
        button->setZ(1000);
        UiAutomation inspector(view->window(), view->app()->context()->router());
        QVERIFY(inspector.handle(R"({"cmd":"click","id":"button"})").value("ok").toBool());
        QCOMPARE(button->property("clicks").toInt(), 1);
        QVERIFY(inspector.handle(R"({"cmd":"click","id":"button"})").value("ok").toBool());
        QCOMPARE(button->property("clicks").toInt(), 2);
    }
};

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
