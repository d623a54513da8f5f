#include "updatedialogmodel.h"

#include "core/update/browserupdateopener.h"
#include "core/update/updateexception.h"
#include "core/update/updateservice.h"

#include <QPointer>

namespace Corvane {

UpdateDialogModel::UpdateDialogModel(UpdateInfo info, AppVersion installed, UpdateService *service,
                                     BrowserUpdateOpener *opener, QObject *parent)
    : QObject(parent)
    , m_info(std::move(info))
    , m_installed(std::move(installed))
    , m_service(service)
    , m_opener(opener)
{}

QString UpdateDialogModel::stageName() const
{
    switch (m_stage) {
    case Stage::prompt:
        return QStringLiteral("prompt");
    case Stage::launched:
        return QStringLiteral("launched");
    case Stage::failed:
        return QStringLiteral("failed");
    }
    return {};
}

void UpdateDialogModel::updateNow()
{
    if (m_busy || m_closed)
        return;
    runUpdateNow();
}

QCoro::Task<> UpdateDialogModel::runUpdateNow()
{
    QPointer<UpdateDialogModel> self(this);
    m_busy = true;
    Q_EMIT busyChanged();
    // The next check is not throttled, whatever happens now.
    if (m_service)
        m_service->markUpdateStarted();
    bool opened = false;
    try {
        co_await m_opener->open(m_info);
        opened = true;
    } catch (const UpdateException &) {
        opened = false;
    }
    if (!self || m_closed)
        co_return;
    m_busy = false;
    Q_EMIT busyChanged();
    if (!opened)
        setStage(Stage::failed);
    else if (m_info.required)
        setStage(Stage::launched);
    else
        close(true);
}

void UpdateDialogModel::later()
{
    if (m_info.required || m_closed)
        return;
    if (m_service)
        m_service->markPostponed();
    close(true);
}

void UpdateDialogModel::back()
{
    later();
}

void UpdateDialogModel::close(bool started)
{
    if (m_closed)
        return;
    m_closed = true;
    Q_EMIT closed(started);
}

void UpdateDialogModel::setStage(Stage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged();
}

} // namespace Corvane
