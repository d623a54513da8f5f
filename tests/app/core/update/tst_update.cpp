/*
 * Runs the update feature from the server's answer to the dialog, against a loopback HTTP server
 * and with fake stores and launchers. An answer becomes an UpdateInfo; UpdateService compares it
 * with the installed build and applies the six-hour limit; the watcher starts checks and passes an
 * available update to the prompt, whose dialog opens the page through the opener. The preferences
 * tie the parts together: the last-check time and the pending mark decide whether an unforced
 * check goes out. The work is asynchronous, so the tests wait for a task or run the event loop.
 */
#include "faultproxy.h"
#include "core/platform/preferencekeys.h"
#include "core/router/router.h"
#include "core/update/browserupdateopener.h"
#include "core/update/updateexception.h"
#include "core/update/updatedialogmodel.h"
#include "core/update/updateinfo.h"
#include "core/update/updateprompt.h"
#include "core/update/updateservice.h"
#include "core/update/updatewatcher.h"
#include "fakeurllauncher.h"
#include "loopbackhttpserver.h"
#include "memorystores.h"
#include "taskresult.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace Corvane;

using namespace std::chrono_literals;

// Lets checkOutcomes carry the enum in a test-data column, which stores its values through
// QMetaType. The macro specialises a global Qt template, so it must stand outside the unnamed
// namespace.
Q_DECLARE_METATYPE(UpdateCheckStatus)

namespace {

constexpr qint64 kHour = 60 * 60 * 1000;
// Installed build 5 makes release(9) newer and release(5) the same build; the expected results
// below rest on this.
const AppVersion kInstalled{QStringLiteral("1.0.0"), 5};

// The version text follows from the build, so 9 gives 1.9.0. The spaces around the notes let a
// test see that they are trimmed.
QJsonObject release(int build, bool required = false, const QString &url = QStringLiteral("https://127.0.0.1/get"))
{
    return {{QStringLiteral("latest_build"), build},
            {QStringLiteral("latest_version"), QStringLiteral("1.%1.0").arg(build)},
            {QStringLiteral("url"), url},
            {QStringLiteral("notes"), QStringLiteral("  Better.  ")},
            {QStringLiteral("required"), required}};
}

UpdateInfo offer(bool required, const QString &url = QStringLiteral("https://127.0.0.1/get"))
{
    return UpdateInfo::fromJson(release(9, required, url));
}

// The version endpoint of a loopback backend, answering what `answer` holds.
struct VersionBackend
{
    VersionBackend()
    {
        // The handler reads answer on every request, so a test can change it between two checks.
        // It captures this, so the object must stay where it was built. Another path gets 404,
        // which makes a check with a wrong address fail instead of passing unnoticed.
        server.setHandler([this](const HttpRequest &request) {
            if (!request.path.startsWith(QLatin1String("/app/version?platform=")))
                return HttpAnswer::json(404, {});
            return answer;
        });
        server.listen();
    }

    int requests() const { return int(server.requests().size()); }

    LoopbackHttpServer server;
    HttpAnswer answer = HttpAnswer::json(200, release(9));
};

// An update service on a settable clock.
struct Checker
{
    // The clock callback reads now through this, so changing now moves the service's time without
    // waiting. service is declared last: it is built after the preferences and the clock value it
    // refers to, and destroyed before them.
    explicit Checker(const QUrl &baseUrl, std::chrono::milliseconds limit = UpdateService::requestLimit)
        : service(UpdateService::Config{baseUrl, QStringLiteral("linux"), [] { return kInstalled; },
                                        [this] { return now; }, limit},
                  &preferences)
    {}

    MemoryPreferencesStore preferences;
    qint64 now = 1'700'000'000'000;
    UpdateService service;
};

} // namespace

class TestUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Waits that end because their object went (a request, a dialog) resume
    // on the next pass of the event loop; let them, before the next test.
    void cleanup() { QTest::qWait(1); }

    void infoFromJson_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("hasUrl");
        QTest::addColumn<bool>("required");

        // Replaces one key of an otherwise valid release with build 7, so a row varies a single
        // field; rows about another field therefore expect 7.
        const auto with = [](const char *key, const QJsonValue &value) {
            QJsonObject json = release(7);
            json.insert(QLatin1String(key), value);
            return json;
        };
        QTest::newRow("build as text") << with("latest_build", QStringLiteral(" 42 ")) << 42 << true << false;
        QTest::newRow("build as 42.0") << with("latest_build", 42.0) << 42 << true << false;
        QTest::newRow("build 42.9 cut") << with("latest_build", 42.9) << 42 << true << false;
        // Numbers no int holds are no build (the conversion itself was undefined).
        QTest::newRow("build 1e300") << with("latest_build", 1e300) << 0 << true << false;
        // 3e9 is above the largest 32-bit int, 2147483647, yet a double holds it exactly, so a
        // test for whole numbers would not reject it.
        QTest::newRow("build 3e9") << with("latest_build", 3e9) << 0 << true << false;
        QTest::newRow("build -1e300") << with("latest_build", -1e300) << 0 << true << false;
        QTest::newRow("build not a number") << with("latest_build", QStringLiteral("x1")) << 0 << true << false;
        QTest::newRow("build absent") << QJsonObject{{QStringLiteral("url"), QStringLiteral("https://h/x")}} << 0
                                      << true << false;
        // An address that is not https or has no host is dropped, while the build is still read.
        QTest::newRow("plain http url") << with("url", QStringLiteral("http://127.0.0.1/get")) << 7 << false << false;
        QTest::newRow("url without host") << with("url", QStringLiteral("https:///get")) << 7 << false << false;
        QTest::newRow("required true") << with("required", true) << 7 << true << true;
        // true, 1 and the text "true" all make an update required. Another text, such as "yes"
        // below, leaves it optional.
        QTest::newRow("required 1") << with("required", 1) << 7 << true << true;
        QTest::newRow("required \"true\"") << with("required", QStringLiteral("true")) << 7 << true << true;
        QTest::newRow("required \"yes\"") << with("required", QStringLiteral("yes")) << 7 << true << false;
    }

    void infoFromJson()
    {
        QFETCH(QJsonObject, json);
        QFETCH(int, build);
        QFETCH(bool, hasUrl);
        QFETCH(bool, required);
        const UpdateInfo info = UpdateInfo::fromJson(json);
        QCOMPARE(info.latestBuild, build);
        QCOMPARE(info.url.has_value(), hasUrl);
        QCOMPARE(info.required, required);
    }

    void newerOnlyWithHttpsAndKnownBuilds()
    {
        const UpdateInfo info = UpdateInfo::fromJson(release(9));
        QCOMPARE(info.notes, QStringLiteral("Better."));
        // A higher build is newer and an equal one is not. An installed build of 0 means unknown,
        // so 9 > 0 must not lead to an offer.
        QVERIFY(info.isNewerThan(8));
        QVERIFY(!info.isNewerThan(9));
        QVERIFY(!info.isNewerThan(0)); // an installed build that is not a number
        // Build 9 is above 8, but without a usable address there is no page to open, so the
        // release is not offered.
        QVERIFY(!UpdateInfo::fromJson(release(9, false, QStringLiteral("http://127.0.0.1/get"))).isNewerThan(8));
        QCOMPARE(info.toString(),
                 QStringLiteral("UpdateInfo(build 9, 1.9.0, url: https://127.0.0.1/get, required: false)"));
        UpdateInfo unnamed = info;
        unnamed.latestVersion.clear();
        QCOMPARE(unnamed.versionText(), QStringLiteral("9"));
    }

    // remembered tells whether the check time is stored: it is after a readable answer, newer or
    // not, and is not after a failure.
    void checkOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<UpdateCheckStatus>("expected");
        QTest::addColumn<bool>("remembered");

        QTest::newRow("newer build") << 200 << QJsonDocument(release(9)).toJson() << UpdateCheckStatus::available
                                     << true;
        QTest::newRow("same build") << 200 << QJsonDocument(release(5)).toJson() << UpdateCheckStatus::upToDate << true;
        QTest::newRow("server error") << 500 << QByteArray("{}") << UpdateCheckStatus::failed << false;
        QTest::newRow("not an object") << 200 << QByteArray("[1]") << UpdateCheckStatus::failed << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << UpdateCheckStatus::failed << false;
    }

    void checkOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(UpdateCheckStatus, expected);
        QFETCH(bool, remembered);
        VersionBackend backend;
        backend.answer = HttpAnswer::raw(status, body);
        Checker checker(backend.server.baseUrl());
        const UpdateCheckResult result = QCoro::waitFor(checker.service.check(false));
        QCOMPARE(result.status, expected);
        QCOMPARE(result.info.has_value(), expected != UpdateCheckStatus::failed);
        QCOMPARE(checker.preferences.getInt(PreferenceKeys::updateLastCheck).has_value(), remembered);
        QCOMPARE(backend.server.requests().first().headers.value("accept"), QByteArray("application/json"));
        QVERIFY(backend.server.requests().first().path.endsWith(QLatin1String("platform=linux")));
    }

    void unansweredCheckFailsAtItsLimit()
    {
        VersionBackend backend;
        // The server holds the request without answering, so the 200 ms limit has to end the
        // check.
        backend.answer = HttpAnswer::hold();
        Checker checker(backend.server.baseUrl(), 200ms);
        // Must be set before the check, because the message is logged while it runs. Qt Test also
        // fails the test if the message does not come.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[Update\\] check failed: ")));
        QCOMPARE(QCoro::waitFor(checker.service.check(true)).status, UpdateCheckStatus::failed);
    }

    // An endless answer is cut off at its limit, long before the time limit.
    void endlessAnswerFailsAtItsSizeLimit()
    {
        VersionBackend backend;
        FaultProxy proxy(backend.server.baseUrl());
        QVERIFY(proxy.listen());
        proxy.inject(QStringLiteral("/app/version"), Fault::endless);
        Checker checker(proxy.url());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(QCoro::waitFor(checker.service.check(true)).status, UpdateCheckStatus::failed);
        // Both limits give the same failed status, so the elapsed time is what tells a cut by size
        // from a cut by time.
        QVERIFY(clock.elapsed() < 3000);
    }

    void sixHourThrottle()
    {
        VersionBackend backend;
        backend.answer = HttpAnswer::json(200, release(5));
        Checker checker(backend.server.baseUrl());
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::upToDate);

        // One millisecond short of six hours is still throttled, and the request count of 1 shows
        // that a throttled check does not reach the server.
        checker.now += 6 * kHour - 1;
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::throttled);
        QCOMPARE(backend.requests(), 1);
        // Forced: the limit does not apply.
        QCOMPARE(QCoro::waitFor(checker.service.check(true)).status, UpdateCheckStatus::upToDate);
        QCOMPARE(backend.requests(), 2);

        // A clock set back does not block checks.
        checker.now -= 10 * kHour;
        // The stored time now lies ahead of the clock. A plain difference would be negative, less
        // than six hours, and would keep blocking checks until the clock caught up.
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::upToDate);
        // Exactly six hours after the previous check is enough.
        checker.now += 6 * kHour;
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::upToDate);
    }

    void requiredUpdateLiftsTheThrottleUntilStartedOrGone()
    {
        VersionBackend backend;
        backend.answer = HttpAnswer::json(200, release(9, true));
        Checker checker(backend.server.baseUrl());
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::available);
        QCOMPARE(checker.preferences.getBool(PreferenceKeys::updatePending), std::optional<bool>(true));
        // One hour later the limit would still apply, but the pending mark of the required update
        // lets the check through.
        checker.now += kHour;
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::available);

        // The release was withdrawn: up to date, and the limit applies again.
        backend.answer = HttpAnswer::json(200, release(5));
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::upToDate);
        QVERIFY(!checker.preferences.contains(PreferenceKeys::updatePending));
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::throttled);

        // An optional update leaves no pending mark; a started one does.
        backend.answer = HttpAnswer::json(200, release(9, false));
        // Forced, because the limit is in force again and an unforced check would not ask the
        // server.
        QCOMPARE(QCoro::waitFor(checker.service.check(true)).status, UpdateCheckStatus::available);
        QVERIFY(!checker.preferences.contains(PreferenceKeys::updatePending));
        // Starting even an optional update lifts the limit, and postponing brings it back. The
        // clock stands still in between, so the difference comes from these two calls and not from
        // time.
        checker.service.markUpdateStarted();
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::available);
        checker.service.markPostponed();
        QCOMPARE(QCoro::waitFor(checker.service.check(false)).status, UpdateCheckStatus::throttled);
    }

    void concurrentCallersShareOneCheck()
    {
        VersionBackend backend;
        backend.answer = HttpAnswer::hold();
        Checker checker(backend.server.baseUrl());
        auto first = checker.service.check(true);
        auto second = checker.service.check(false);
        // Both calls are made before the server answers. One held request shows that the second
        // caller joined the running check, and both get its result although just one was forced.
        QTRY_COMPARE(backend.server.heldCount(), 1);
        backend.server.answerHeld(HttpAnswer::json(200, release(9)));
        QCOMPARE(QCoro::waitFor(std::move(first)).status, UpdateCheckStatus::available);
        QCOMPARE(QCoro::waitFor(std::move(second)).status, UpdateCheckStatus::available);
        QCOMPARE(backend.requests(), 1);
    }

    void forcedCallerDoesNotSettleForAThrottledRun()
    {
        VersionBackend backend;
        backend.answer = HttpAnswer::json(200, release(5));
        Checker checker(backend.server.baseUrl());
        QCoro::waitFor(checker.service.check(true));
        // A throttled run is in flight when the forced caller arrives.
        auto throttled = checker.service.check(false);
        // Joining the running check would hand this caller a throttled result, so it needs a
        // request of its own. With the one from the first check that makes 2.
        auto forced = checker.service.check(true);
        QCOMPARE(QCoro::waitFor(std::move(throttled)).status, UpdateCheckStatus::throttled);
        QCOMPARE(QCoro::waitFor(std::move(forced)).status, UpdateCheckStatus::upToDate);
        QCOMPARE(backend.requests(), 2);
    }

    // An empty failure means that open must finish without an exception; otherwise it is the
    // detail text of the UpdateException.
    void opener_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("failure");

        QTest::newRow("opened") << "https://127.0.0.1/get" << true << false << "";
        QTest::newRow("not https") << "http://127.0.0.1/get" << true << false << "no https url";
        QTest::newRow("system refuses") << "https://127.0.0.1/get" << false << false << "not opened";
        QTest::newRow("request throws") << "https://127.0.0.1/get" << true << true << "no browser";
    }

    void opener()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QFETCH(bool, throws);
        QFETCH(QString, failure);
        FakeUrlLauncher launcher;
        launcher.opens = opens;
        launcher.throws = throws;
        BrowserUpdateOpener opener(&launcher);
        UpdateInfo info = offer(false);
        // Set directly, past the filter in fromJson that drops such an address, so the opener's
        // own https check is reached.
        info.url = QUrl(url);
        QString detail;
        // capturedVoid hands back an exception from the task as a value. It is thrown again here
        // to read its type, kind and detail, and detail stays empty when nothing failed.
        if (const std::optional<Failure> failed = QCoro::waitFor(capturedVoid(opener.open(info)))) {
            try {
                std::rethrow_exception(failed->exception);
            } catch (const UpdateException &error) {
                QCOMPARE(error.kind(), UpdateFailure::launch);
                detail = error.detail();
            }
        }
        QCOMPARE(detail, failure);
        // The launcher records an address that the system refuses, but none when the opener stops
        // early or the launch throws.
        QCOMPARE(launcher.opened.size(), failure == QLatin1String("no https url") || throws ? 0 : 1);
    }

    void optionalDialogClosesAfterOpeningThePage()
    {
        MemoryPreferencesStore preferences;
        // An empty configuration is enough, as no check runs here; the service is needed for its
        // pending mark.
        UpdateService service({}, &preferences);
        FakeUrlLauncher launcher;
        BrowserUpdateOpener opener(&launcher);
        UpdateDialogModel dialog(offer(false), kInstalled, &service, &opener);
        QSignalSpy closed(&dialog, &UpdateDialogModel::closed);

        dialog.updateNow();
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toBool(), true);
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1/get"))});
        // The next check is not throttled.
        QCOMPARE(preferences.getBool(PreferenceKeys::updatePending), std::optional<bool>(true));
        // The dialog has already closed, so a late call must not emit closed a second time.
        dialog.later();
        QCOMPARE(closed.size(), 1);
    }

    void requiredDialogStaysAndRetries()
    {
        UpdateService service({}, nullptr);
        FakeUrlLauncher launcher;
        launcher.opens = false;
        BrowserUpdateOpener opener(&launcher);
        UpdateDialogModel dialog(offer(true), kInstalled, &service, &opener);
        QSignalSpy closed(&dialog, &UpdateDialogModel::closed);

        // A refused launch leaves the dialog open in the failed stage, from which the same call
        // tries again.
        dialog.updateNow();
        QTRY_COMPARE(dialog.stageName(), QStringLiteral("failed"));
        launcher.opens = true;
        dialog.updateNow(); // "Try again"
        QTRY_COMPARE(dialog.stageName(), QStringLiteral("launched"));
        dialog.updateNow(); // "Open again"
        // Three entries: the refused attempt, the one that opened, and the repeat from the
        // launched stage.
        QTRY_COMPARE(launcher.opened.size(), 3);
        QCOMPARE(dialog.stageName(), QStringLiteral("launched"));
        // No "Later", and Escape does nothing.
        dialog.later();
        dialog.back();
        QCOMPARE(closed.size(), 0);
    }

    void laterPostponesAnOptionalUpdate()
    {
        MemoryPreferencesStore preferences;
        // Set beforehand, so that its absence at the end proves that postponing removed it.
        preferences.setBool(PreferenceKeys::updatePending, true);
        UpdateService service({}, &preferences);
        BrowserUpdateOpener opener(nullptr);
        UpdateDialogModel dialog(offer(false), kInstalled, &service, &opener);
        QSignalSpy closed(&dialog, &UpdateDialogModel::closed);
        dialog.back(); // Escape acts as Later
        QCOMPARE(closed.size(), 1);
        QVERIFY(!preferences.contains(PreferenceKeys::updatePending));
    }

    void promptShowsOneDialogAtATime()
    {
        UpdateService service({}, nullptr);
        FakeUrlLauncher launcher;
        BrowserUpdateOpener opener(&launcher);
        UpdatePrompt prompt(&service, &opener);
        // The task lasts until the dialog closes, so it is kept here and waited for at the end.
        auto first = prompt.show(kInstalled, offer(false));
        QVERIFY(prompt.isShowing());
        // A QPointer clears itself when the dialog is deleted, so a dialog replaced by the second
        // show could not pass the comparison below.
        QPointer<UpdateDialogModel> shown = prompt.dialog();
        QVERIFY(shown);
        QCoro::waitFor(prompt.show(kInstalled, offer(false))); // returns at once
        QCOMPARE(prompt.dialog(), shown.data());

        shown->later();
        QCoro::waitFor(std::move(first));
        QVERIFY(!prompt.isShowing());
        QVERIFY(!prompt.dialog());
    }

    void watcherOffersOnceTheSplashIsLeft()
    {
        VersionBackend backend;
        backend.answer = HttpAnswer::json(200, release(9));
        Checker checker(backend.server.baseUrl());
        FakeUrlLauncher launcher;
        BrowserUpdateOpener opener(&launcher);
        UpdatePrompt prompt(&checker.service, &opener);
        Router router([] { return false; });
        // The predicate tells the watcher whether the splash screen has been left. The last
        // argument bounds the wait for that: {1000, 5ms} outlasts this test, while {3, 1ms} in the
        // next one runs out. The lambda refers to router, which is declared first and so outlives
        // the watcher.
        UpdateWatcher watcher(&checker.service, &prompt,
                              [&router] { return router.location() != Router::initialLocation; }, {1000, 5ms});

        watcher.start();
        QTRY_VERIFY(backend.requests() == 1 && watcher.isBusy());
        // The answer is in and the watcher is still busy, waiting for the screen. The pause gives
        // a dialog shown too early the time to appear.
        QTest::qWait(30);
        QVERIFY(!prompt.dialog()); // still on the splash screen
        router.go(QStringLiteral("/login"));
        QTRY_VERIFY(prompt.dialog());

        QSignalSpy finished(&watcher, &UpdateWatcher::checkFinished);
        // The check is reported as finished after the dialog closes. Later also leaves no pending
        // mark, so the resume below meets the throttle and sends no second request.
        prompt.dialog()->later();
        QTRY_COMPARE(finished.size(), 1);
        // The first check was forced; a resume within six hours is throttled.
        watcher.resume();
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(backend.requests(), 1);
    }

    void watcherWithoutAScreenOffersAtTheNextCheck()
    {
        VersionBackend backend;
        backend.answer = HttpAnswer::json(200, release(9));
        Checker checker(backend.server.baseUrl());
        BrowserUpdateOpener opener(nullptr);
        UpdatePrompt prompt(&checker.service, &opener);
        Router router([] { return false; });
        UpdateWatcher watcher(&checker.service, &prompt,
                              [&router] { return router.location() != Router::initialLocation; }, {3, 1ms});
        QSignalSpy finished(&watcher, &UpdateWatcher::checkFinished);

        watcher.start();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!prompt.dialog());
        // The release is optional, but an offer that could not be shown leaves the pending mark.
        // That is why the resume below asks the server again at the same clock time.
        QCOMPARE(checker.preferences.getBool(PreferenceKeys::updatePending), std::optional<bool>(true));
        router.go(QStringLiteral("/login"));
        watcher.resume();
        // The dialog is still open when the slot ends and its objects go; cleanup then gives the
        // interrupted wait a pass of the event loop.
        QTRY_VERIFY(prompt.dialog());
        QCOMPARE(backend.requests(), 2);
    }
};

// Services and dialog models need an event loop but no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestUpdate)
#include "tst_update.moc"
