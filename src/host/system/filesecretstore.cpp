#include "filesecretstore.h"

#include "privatefile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

const char logPrefix[] = "[Keychain]";

struct Item
{
    QString service;
    QString account;
    QByteArray data;
};

// The items of the file; none when it cannot be read now, which is not the
// same as an empty store (a write then would drop every other item).
std::optional<QList<Item>> load(const QString &path, QString *error)
{
    const PrivateFile::Contents file = PrivateFile::read(path, logPrefix);
    if (file.outcome == PrivateFile::Contents::Outcome::Missing)
        return QList<Item>();
    if (file.outcome == PrivateFile::Contents::Outcome::Unreadable) {
        *error = file.error;
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
    if (!document.isObject() || !document.object().value(QLatin1String("items")).isArray()) {
        PrivateFile::moveAside(path, QStringLiteral("not a secrets document"), logPrefix);
        return QList<Item>();
    }
    QList<Item> items;
    for (const QJsonValue &value : document.object().value(QLatin1String("items")).toArray()) {
        const QJsonObject object = value.toObject();
        items.append({object.value(QLatin1String("service")).toString(),
                      object.value(QLatin1String("account")).toString(),
                      QByteArray::fromBase64(object.value(QLatin1String("data")).toString().toLatin1())});
    }
    return items;
}

SecretStore::Result save(const QString &path, const QList<Item> &items)
{
    QJsonArray array;
    for (const Item &item : items) {
        array.append(QJsonObject{{QStringLiteral("service"), item.service},
                                 {QStringLiteral("account"), item.account},
                                 {QStringLiteral("data"), QString::fromLatin1(item.data.toBase64())}});
    }
    const auto written =
        PrivateFile::write(path, QJsonDocument(QJsonObject{{QStringLiteral("items"), array}}).toJson());
    if (!written)
        return {SecretStore::Status::Failed, {}, written.error(), QFileInfo(path).absolutePath()};
    return {};
}

qsizetype find(const QList<Item> &items, const QString &service, const QString &account)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).service == service && items.at(i).account == account)
            return i;
    }
    return -1;
}

} // namespace

FileSecretStore::FileSecretStore(QString filePath)
    : m_filePath(std::move(filePath))
{}

QCoro::Task<SecretStore::Result> FileSecretStore::read(const QString &service, const QString &account)
{
    co_return readNow(service, account);
}

QCoro::Task<SecretStore::Result> FileSecretStore::write(const QString &service, const QString &account,
                                                        const QByteArray &data)
{
    co_return writeNow(service, account, data);
}

QCoro::Task<SecretStore::Result> FileSecretStore::remove(const QString &service, const QString &account)
{
    co_return removeNow(service, account);
}

SecretStore::Result FileSecretStore::readNow(const QString &service, const QString &account) const
{
    QString error;
    const std::optional<QList<Item>> items = load(m_filePath, &error);
    if (!items)
        return {Status::Failed, {}, error};
    const qsizetype index = find(*items, service, account);
    if (index < 0)
        return {Status::ItemNotFound, {}, {}};
    return {Status::Success, items->at(index).data, {}};
}

SecretStore::Result FileSecretStore::writeNow(const QString &service, const QString &account, const QByteArray &data)
{
    QString error;
    std::optional<QList<Item>> items = load(m_filePath, &error);
    if (!items)
        return {Status::Failed, {}, error};
    const qsizetype index = find(*items, service, account);
    if (index >= 0)
        (*items)[index].data = data;
    else
        items->append({service, account, data});
    return save(m_filePath, *items);
}

SecretStore::Result FileSecretStore::removeNow(const QString &service, const QString &account)
{
    QString error;
    std::optional<QList<Item>> items = load(m_filePath, &error);
    if (!items)
        return {Status::Failed, {}, error};
    const qsizetype index = find(*items, service, account);
    if (index < 0)
        return {};
    items->removeAt(index);
    return save(m_filePath, *items);
}
