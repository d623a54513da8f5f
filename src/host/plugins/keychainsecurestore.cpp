#include "keychainsecurestore.h"

#include "core/async/firstanswer.h"

#include <QCoroFuture>
#include <QFuture>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds jobLimit)
    : m_service(std::move(service))
    , m_jobLimit(jobLimit)
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const Outcome outcome = co_await run(job, QStringLiteral("read"));
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    co_return outcome.text;
}

QCoro::Task<> KeychainSecureStore::write(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await run(job, QStringLiteral("write"));
}

QCoro::Task<> KeychainSecureStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_await run(job, QStringLiteral("delete"));
}

QCoro::Task<KeychainSecureStore::Outcome> KeychainSecureStore::run(QKeychain::Job *job, QString what)
{
    struct Result
    {
        bool timedOut = false;
        int error = 0;
        QString errorString;
        QString text;
    };
    // Whichever comes first, the job's answer or our time limit, settles the
    // result. The job may answer from inside start(), so we listen before it.
    const FirstAnswer<Result> answer;

    // A job that never answers stays alive and deletes itself if it ever
    // does; freeing it under a running backend call would be worse.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job *done) {
        Result result;
        result.error = done->error();
        result.errorString = done->errorString();
        if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
            result.text = read->textData();
        answer.settle(std::move(result));
    });
    answer.settleAfter(m_jobLimit, Result{true, 0, QString(), QString()});
    job->start();

    const Result result = co_await answer.future();
    if (result.timedOut)
        throw SecureStoreException(QStringLiteral("keychain %1 timed out").arg(what));
    if (result.error != QKeychain::NoError && result.error != QKeychain::EntryNotFound) {
        // Locked, denied, no backend or anything else: the caller falls back.
        throw SecureStoreException(
            QStringLiteral("keychain %1 failed (%2): %3").arg(what).arg(result.error).arg(result.errorString));
    }
    co_return Outcome{result.error, result.text};
}
