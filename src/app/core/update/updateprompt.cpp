#include "updateprompt.h"

#include "core/async/boundedwait.h"
#include "core/update/updatedialogmodel.h"

#include <QCoroTimer>
#include <QScopeGuard>

namespace Corvane {

UpdatePrompt::UpdatePrompt(UpdateService *service, BrowserUpdateOpener *opener, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_opener(opener)
{}

UpdateDialogModel *UpdatePrompt::dialog() const
{
    return m_dialog;
}

UpdatePrompt::~UpdatePrompt()
{
    delete m_dialog;
}

QCoro::Task<> UpdatePrompt::show(AppVersion installed, UpdateInfo info)
{
    if (m_showing)
        co_return;
    QPointer<UpdatePrompt> self(this);
    m_showing = true;
    const auto done = qScopeGuard([self] {
        if (self)
            self->m_showing = false;
    });
    while (true) {
        const bool started = co_await showOnce(installed, info);
        if (!self || !info.required || started)
            break;
        co_await QCoro::sleepFor(reofferDelay);
        if (!self)
            break;
    }
}

QCoro::Task<bool> UpdatePrompt::showOnce(const AppVersion &installed, const UpdateInfo &info)
{
    QPointer<UpdatePrompt> self(this);
    QPointer<UpdateDialogModel> dialog = new UpdateDialogModel(info, installed, m_service, m_opener, this);
    m_dialog = dialog;
    Q_EMIT dialogChanged();
    // Connected before the wait, so the answer is kept before it resumes.
    auto started = std::make_shared<bool>(false);
    connect(dialog, &UpdateDialogModel::closed, dialog, [started](bool answer) { *started = answer; });
    co_await BoundedWait::EndOrDeletion(dialog.data(), &UpdateDialogModel::closed);
    if (!self)
        co_return false;
    if (dialog)
        dialog->deleteLater();
    m_dialog = nullptr;
    Q_EMIT dialogChanged();
    co_return *started;
}

} // namespace Corvane
