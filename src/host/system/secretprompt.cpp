#include "secretprompt.h"

#include "keyringbus.h"
#include "secretservicetypes.h"

#include <QCoroSignal>
#include <QDBusMessage>

#include <memory>

QCoro::Task<SecretPrompt::Answer> SecretPrompt::run(QDBusConnection bus, QDBusObjectPath prompt,
                                                    QDeadlineTimer deadline)
{
    const std::unique_ptr<SecretPrompt> waiter(new SecretPrompt);
    const QString path = prompt.path();
    // Listen before asking: the answer may come before the call's own reply.
    if (!bus.connect(SecretService::serviceName, path, SecretService::promptInterface, QStringLiteral("Completed"),
                     waiter.get(), SLOT(onCompleted(bool, QDBusVariant)))) {
        co_return Answer{Outcome::failed, {}, QStringLiteral("cannot listen to the keyring's prompt")};
    }
    const auto stopListening = [&bus, &path, &waiter] {
        bus.disconnect(SecretService::serviceName, path, SecretService::promptInterface, QStringLiteral("Completed"),
                       waiter.get(), SLOT(onCompleted(bool, QDBusVariant)));
    };

    waiter->m_limit.setSingleShot(true);
    QObject::connect(&waiter->m_limit, &QTimer::timeout, waiter.get(), [raw = waiter.get()] {
        raw->end({Outcome::timedOut, {}, QStringLiteral("keyring prompt not answered in time")});
    });
    const qint64 left = deadline.remainingTime();
    waiter->m_limit.start(left < 0 ? std::numeric_limits<int>::max() : int(qMin<qint64>(left, INT_MAX)));

    QDBusMessage show = QDBusMessage::createMethodCall(SecretService::serviceName, path, SecretService::promptInterface,
                                                       QStringLiteral("Prompt"));
    show << QString(); // no parent window id on our side
    const QDBusMessage shown = co_await KeyringBus::call(bus, show, deadline);
    if (shown.type() == QDBusMessage::ErrorMessage && !waiter->m_ended)
        waiter->end({Outcome::failed, {}, shown.errorName() + QLatin1Char(' ') + shown.errorMessage()});
    if (!waiter->m_ended)
        co_await qCoro(waiter.get(), &SecretPrompt::ended);
    stopListening();
    // A prompt not answered in time stays up: the user may still unlock the
    // keyring, and a later operation then finds it open.
    co_return waiter->m_answer;
}

void SecretPrompt::onCompleted(bool dismissed, const QDBusVariant &result)
{
    end({dismissed ? Outcome::dismissed : Outcome::completed, result, {}});
}

void SecretPrompt::end(Answer answer)
{
    if (m_ended)
        return;
    m_ended = true;
    m_limit.stop();
    m_answer = std::move(answer);
    Q_EMIT ended();
}
