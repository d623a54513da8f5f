#include "channelcodec.h"
#include "channelexception.h"
#include "hostmessenger.h"
#include "methodchannel.h"

#include <QCoroTask>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <optional>
#include <thread>

using namespace Corvane;

namespace {

// Runs a channel call to completion and says how it ended.
struct Outcome
{
    std::optional<QVariant> value;
    std::optional<QString> platformCode;
    bool notImplemented = false;
    bool missingHandler = false;
};

Outcome call(const MethodChannel &channel, const QString &method, const QVariant &arguments = {})
{
    Outcome outcome;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            outcome.value = co_await channel.invokeMethod(method, arguments);
        } catch (const NotImplementedException &) {
            outcome.notImplemented = true;
        } catch (const PlatformException &error) {
            outcome.platformCode = error.code();
        } catch (const MissingHandlerException &) {
            outcome.missingHandler = true;
        }
    }());
    return outcome;
}

} // namespace

class TestHostMessenger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void successErrorAndNotImplemented()
    {
        HostMessenger messenger;
        const MethodChannel channel(QStringLiteral("app.corvane.client/vpn"), &messenger);
        channel.setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
            if (call.method == QLatin1String("echo"))
                result.success(call.arguments);
            else if (call.method == QLatin1String("fail"))
                result.error(QStringLiteral("vpn_configuration"), QStringLiteral("could not load"));
            else
                result.notImplemented();
        });

        const QVariantMap arguments{{QStringLiteral("enabled"), true}};
        const Outcome echoed = call(channel, QStringLiteral("echo"), arguments);
        QVERIFY(echoed.value);
        QCOMPARE(*echoed.value, QVariant(arguments));

        const Outcome failed = call(channel, QStringLiteral("fail"));
        QCOMPARE(failed.platformCode, QStringLiteral("vpn_configuration"));

        // Names are compared exactly.
        const Outcome unknown = call(channel, QStringLiteral("Echo"));
        QVERIFY(unknown.notImplemented);
    }

    void missingHandlerIsDistinct()
    {
        HostMessenger messenger;
        const MethodChannel other(QStringLiteral("app.corvane.client/vpn"), &messenger);
        other.setMethodCallHandler([](const MethodCall &, const MethodResult &result) { result.success(); });
        const MethodChannel unhandled(QStringLiteral("app.corvane.client/wireguard"), &messenger);

        const Outcome outcome = call(unhandled, QStringLiteral("isSupported"));
        QVERIFY(outcome.missingHandler);
        QVERIFY(!outcome.platformCode);

        // Removing the handler makes the channel unhandled again.
        other.setMethodCallHandler({});
        QVERIFY(call(other, QStringLiteral("anything")).missingHandler);
    }

    void replyIsAsynchronousAndExactlyOnce()
    {
        HostMessenger messenger;
        const MethodChannel channel(QStringLiteral("c"), &messenger);
        bool handlerRan = false;
        channel.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
            handlerRan = true;
            result.success(1);
            result.success(2);
            result.error(QStringLiteral("late"));
        });

        int replies = 0;
        QVariant value;
        messenger.send(QStringLiteral("c"), QStringLiteral("m"), {}, [&](const MethodReply &reply) {
            ++replies;
            value = reply.value;
        });
        // Nothing runs inside send() itself.
        QVERIFY(!handlerRan);
        QCOMPARE(replies, 0);
        QTRY_COMPARE(replies, 1);
        QTest::qWait(50);
        QCOMPARE(replies, 1);
        QCOMPARE(value, QVariant(qint64(1)));
    }

    void droppedCallStillGetsOneReply()
    {
        HostMessenger messenger;
        const MethodChannel channel(QStringLiteral("c"), &messenger);
        channel.setMethodCallHandler([](const MethodCall &, const MethodResult &) {});
        QCOMPARE(call(channel, QStringLiteral("m")).platformCode, QStringLiteral("no_reply"));

        channel.setMethodCallHandler(
            [](const MethodCall &, const MethodResult &) { throw std::runtime_error("boom"); });
        QCOMPARE(call(channel, QStringLiteral("m")).platformCode, QStringLiteral("error"));
    }

    // A messenger that goes away with a call on its way ends that call as a
    // missing handler instead of leaving its caller waiting for good.
    void messengerGoneEndsItsCalls()
    {
        auto messenger = std::make_unique<HostMessenger>();
        const MethodChannel channel(QStringLiteral("c"), messenger.get());
        std::vector<MethodResult> held; // the host has the call and has not answered yet
        channel.setMethodCallHandler(
            [&held](const MethodCall &, const MethodResult &result) { held.push_back(result); });
        QTimer::singleShot(50, [&] {
            messenger.reset();
            held.clear();
        });
        QVERIFY(call(channel, QStringLiteral("m")).missingHandler);
    }

    // The call ends with its messenger even while its result is still held
    // (by a queued call only the application object's end would drop): the
    // caller's wait must never end inside that teardown.
    void callEndsWithTheMessengerWhileItsResultIsHeld()
    {
        auto messenger = std::make_unique<HostMessenger>();
        std::vector<MethodResult> held;
        messenger->setMethodCallHandler(
            QStringLiteral("c"), [&held](const MethodCall &, const MethodResult &result) { held.push_back(result); });
        std::optional<MethodReply> reply;
        messenger->send(QStringLiteral("c"), QStringLiteral("m"), {}, [&reply](const MethodReply &r) { reply = r; });
        QTRY_COMPARE(held.size(), size_t(1));
        messenger.reset();
        QVERIFY(reply);
        QCOMPARE(reply->kind, MethodReply::Kind::MissingHandler);
        // A late answer reaches nobody.
        held.front().success(1);
        held.clear();
        QTest::qWait(20);
        QCOMPARE(reply->kind, MethodReply::Kind::MissingHandler);
    }

    void replyFromAnotherThreadArrivesOnMainThread()
    {
        HostMessenger messenger;
        const MethodChannel channel(QStringLiteral("c"), &messenger);
        std::thread worker;
        std::thread::id completedOn;
        channel.setMethodCallHandler([&](const MethodCall &, const MethodResult &result) {
            // Stand-in for a system service completing on its own queue.
            worker = std::thread([result, &completedOn] {
                completedOn = std::this_thread::get_id();
                result.success(QStringLiteral("from worker"));
            });
        });

        QThread *replyThread = nullptr;
        messenger.send(QStringLiteral("c"), QStringLiteral("m"), {},
                       [&](const MethodReply &) { replyThread = QThread::currentThread(); });
        QTRY_VERIFY(replyThread);
        worker.join();
        QVERIFY(completedOn != std::this_thread::get_id());
        QCOMPARE(replyThread, QThread::currentThread());
    }

    void eachSideOwnsItsCopy()
    {
        HostMessenger messenger;
        const MethodChannel channel(QStringLiteral("c"), &messenger);
        QVariantMap seenByHost;
        channel.setMethodCallHandler([&](const MethodCall &call, const MethodResult &result) {
            seenByHost = call.argumentMap();
            result.success(call.arguments);
        });
        QVariantMap arguments{{QStringLiteral("label"), QStringLiteral("Corvane")}};
        const Outcome outcome = call(channel, QStringLiteral("m"), arguments);
        QVERIFY(outcome.value);
        QCOMPARE(seenByHost, arguments);
        QCOMPARE(outcome.value->toMap(), arguments);
    }

    void unsupportedArgumentIsRefusedBeforeSending()
    {
        HostMessenger messenger;
        int calls = 0;
        messenger.setMethodCallHandler(QStringLiteral("c"), [&](const MethodCall &, const MethodResult &r) {
            ++calls;
            r.success();
        });
        QVERIFY_THROWS_EXCEPTION(ChannelCodec::ChannelCodecError,
                                 messenger.send(QStringLiteral("c"), QStringLiteral("m"), QVariant(QByteArray("x")),
                                                [](const MethodReply &) {}));
        QTest::qWait(20);
        QCOMPARE(calls, 0);
    }

    void unsupportedReplyBecomesAnError()
    {
        HostMessenger messenger;
        const MethodChannel channel(QStringLiteral("c"), &messenger);
        channel.setMethodCallHandler([](const MethodCall &, const MethodResult &result) {
            result.success(QVariant(QByteArray("not a channel value")));
        });
        QCOMPARE(call(channel, QStringLiteral("m")).platformCode, QStringLiteral("codec_error"));
    }
};

QTEST_GUILESS_MAIN(TestHostMessenger)
#include "tst_hostmessenger.moc"
