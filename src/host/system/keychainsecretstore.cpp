#include "keychainsecretstore.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

KeychainSecretStore::KeychainSecretStore(QString serviceSuffix, std::chrono::milliseconds jobLimit)
    : m_serviceSuffix(std::move(serviceSuffix))
    , m_jobLimit(jobLimit)
{
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::read(const QString &service, const QString &account)
{
    auto *job = new QKeychain::ReadPasswordJob(service + m_serviceSuffix);
    job->setKey(account);
    co_return co_await run(job, QStringLiteral("read"));
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::write(const QString &service, const QString &account,
                                                            const QByteArray &data)
{
    auto *job = new QKeychain::WritePasswordJob(service + m_serviceSuffix);
    job->setKey(account);
    job->setBinaryData(data);
    co_return co_await run(job, QStringLiteral("write"));
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(const QString &service, const QString &account)
{
    auto *job = new QKeychain::DeletePasswordJob(service + m_serviceSuffix);
    job->setKey(account);
    Result result = co_await run(job, QStringLiteral("delete"));
    if (result.status == Status::ItemNotFound)
        result = {};
    co_return result;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::run(QKeychain::Job *job, QString what)
{
    // Whichever comes first, the job's answer or our limit, settles it. The
    // job may answer from inside start(), so we listen before starting it.
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    const QFuture<Result> future = promise->future();
    const auto settle = [promise](Result result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(result));
        promise->finish();
    };

    // A job that never answers deletes itself if it ever does; freeing it
    // under a running backend call would be worse.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [settle, what](QKeychain::Job *done) {
        switch (done->error()) {
        case QKeychain::NoError: {
            Result result;
            if (const auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(done))
                result.data = read->binaryData();
            settle(result);
            return;
        }
        case QKeychain::EntryNotFound:
            settle({Status::ItemNotFound, {}, {}});
            return;
        case QKeychain::AccessDenied:
        case QKeychain::NoBackendAvailable:
        case QKeychain::OtherError:
            settle({Status::Unavailable, {}, QStringLiteral("keychain %1: %2").arg(what, done->errorString())});
            return;
        default:
            settle({Status::Failed, {}, QStringLiteral("keychain %1: %2").arg(what, done->errorString())});
            return;
        }
    });
    QTimer::singleShot(m_jobLimit, [settle, what] {
        settle({Status::TimedOut, {}, QStringLiteral("keychain %1 timed out").arg(what)});
    });
    job->start();
    co_return co_await future;
}
