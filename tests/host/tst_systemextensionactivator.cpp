// The activation question over the system-extension request protocol, with
// the system's side played by a fake manager.

#include "hostfixture.h"

#include "localsystemextensionmanager.h"
#include "simulatedtunnelproviderfactory.h"

namespace {

struct Answer
{
    QString status;
    QString detail;
    int count = 0;
};

SystemExtensionActivator::Completion recordInto(std::shared_ptr<Answer> answer)
{
    return [answer](const QString &status, const QString &detail) {
        answer->status = status;
        answer->detail = detail;
        ++answer->count;
    };
}

} // namespace

class TestSystemExtensionActivator : public QObject
{
    Q_OBJECT

private:
    struct Activation
    {
        FakeSystemExtensionManager manager;
        RecordingUrlOpener urls;
        SystemExtensionActivator activator{manager, urls, TunnelConfigurations::providerBundleIdentifier,
                                           QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 15, 1)};

        std::shared_ptr<Answer> ask()
        {
            auto answer = std::make_shared<Answer>();
            activator.ensureActivated(recordInto(answer));
            return answer;
        }
    };

private Q_SLOTS:
    void concurrentCallersShareOneRequest()
    {
        Activation a;
        const auto first = a.ask();
        const auto second = a.ask();
        QCOMPARE(first->count, 0); // never answered inside the call
        QTRY_COMPARE(a.manager.requests.size(), 1);
        QTest::qWait(20);
        QCOMPARE(a.manager.requests.size(), 1);
        QCOMPARE(a.manager.last()->kind(), SystemExtensionRequest::Kind::Activation);
        QCOMPARE(a.manager.last()->identifier(), TunnelConfigurations::providerBundleIdentifier);
        a.manager.finish();
        QCOMPARE(first->status, QStringLiteral("ok"));
        QCOMPARE(second->status, QStringLiteral("ok"));
        QCOMPARE(first->count + second->count, 2);

        const auto later = a.ask();
        QTRY_COMPARE(later->status, QStringLiteral("ok"));
        QCOMPARE(a.manager.requests.size(), 1);
    }

    void approvalIsAnsweredAtOnceAndReopensTheSettings()
    {
        Activation a;
        const auto first = a.ask();
        QTRY_VERIFY(a.manager.last());
        a.manager.needsApproval();
        QCOMPARE(first->status, QStringLiteral("approval"));
        QCOMPARE(a.urls.opened,
                 QList<QUrl>{QUrl(QStringLiteral(
                     "x-apple.systempreferences:com.apple.LoginItems-Settings.extension?ExtensionItems"))});
        QVERIFY(a.activator.isInFlight());

        const auto whilePending = a.ask();
        QTRY_COMPARE(whilePending->status, QStringLiteral("approval"));
        QCOMPARE(a.urls.opened.size(), 2);
        QCOMPARE(a.manager.requests.size(), 1);

        // The user approves: the pending request finishes, no new one is needed.
        a.manager.finish();
        QVERIFY(a.activator.isActivated());
        QCOMPARE(whilePending->count, 1);
        const auto afterwards = a.ask();
        QTRY_COMPARE(afterwards->status, QStringLiteral("ok"));
        QCOMPARE(a.manager.requests.size(), 1);
    }

    void rebootNeededAsksAgainNextTime()
    {
        Activation a;
        const auto first = a.ask();
        QTRY_VERIFY(a.manager.last());
        a.manager.finish(SystemExtensionRequestDelegate::Result::WillCompleteAfterReboot);
        QCOMPARE(first->status, QStringLiteral("approval"));
        QVERIFY(!a.activator.isActivated() && !a.activator.isInFlight());
        a.ask();
        QTRY_COMPARE(a.manager.requests.size(), 2);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("detail");
        QTest::newRow("unsupported location") << SystemError::systemExtensionDomain << qint64(3) << "location"
                                              << "";
        QTest::newRow("code 3 of another domain") << "OtherDomain" << qint64(3) << "failed"
                                                  << "OtherDomain 3: broken";
        QTest::newRow("other code") << SystemError::systemExtensionDomain << qint64(8) << "failed"
                                    << "SystemExtensionErrorDomain 8: broken";
    }

    void failures()
    {
        QFETCH(QString, domain);
        QFETCH(qint64, code);
        QFETCH(QString, status);
        QFETCH(QString, detail);
        Activation a;
        const auto answer = a.ask();
        QTRY_VERIFY(a.manager.last());
        a.manager.fail({domain, code, QStringLiteral("broken")});
        QCOMPARE(answer->status, status);
        QCOMPARE(answer->detail, detail);
        QVERIFY(!a.activator.isInFlight());
        a.ask();
        QTRY_COMPARE(a.manager.requests.size(), 2); // the next question asks the system again
    }

    void replacementIsAlwaysAccepted()
    {
        Activation a;
        const SystemExtensionRequest request(SystemExtensionRequest::Kind::Activation, QStringLiteral("x"),
                                             &a.activator);
        QCOMPARE(a.activator.actionForReplacingExtension(request, QStringLiteral("1.0"), QStringLiteral("1.1")),
                 SystemExtensionRequestDelegate::ReplacementAction::Replace);
    }

    void deactivationForgetsTheActivation()
    {
        Activation a;
        a.ask();
        QTRY_VERIFY(a.manager.last());
        a.manager.finish();
        QVERIFY(a.activator.isActivated());
        a.activator.deactivate();
        QCOMPARE(a.manager.last()->kind(), SystemExtensionRequest::Kind::Deactivation);
        QVERIFY(!a.activator.isActivated() && !a.activator.isInFlight() && !a.activator.isAwaitingApproval());
        a.manager.finish();
        QVERIFY(!a.activator.isActivated());
    }

    void settingsLinkDependsOnTheSystemVersion()
    {
        QCOMPARE(SystemExtensionActivator::settingsUrl(QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 14, 6)),
                 QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Security")));
        QCOMPARE(
            SystemExtensionActivator::settingsUrl(QOperatingSystemVersion(QOperatingSystemVersion::MacOS, 15)),
            QUrl(QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension?ExtensionItems")));
    }

    void localManagerActivatesWhatCanRunHere()
    {
        SimulatedTunnelProviderFactory factory(TunnelConfigurations::providerBundleIdentifier, QString(), fastTunnel());
        LocalSystemExtensionManager manager(factory);
        RecordingUrlOpener urls;
        SystemExtensionActivator ours(manager, urls, TunnelConfigurations::providerBundleIdentifier);
        auto answer = std::make_shared<Answer>();
        ours.ensureActivated(recordInto(answer));
        QTRY_COMPARE(answer->status, QStringLiteral("ok"));

        SystemExtensionActivator unknown(manager, urls, QStringLiteral("app.corvane.client.other"));
        answer = std::make_shared<Answer>();
        unknown.ensureActivated(recordInto(answer));
        QTRY_COMPARE(answer->status, QStringLiteral("failed"));
        QVERIFY(answer->detail.startsWith(QLatin1String("SystemExtensionErrorDomain 4: ")));
        QVERIFY(urls.opened.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSystemExtensionActivator)
#include "tst_systemextensionactivator.moc"
