#pragma once

#include "corvaneappexport.h"
#include "core/platform/appversion.h"
#include "core/update/updateinfo.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace Corvane {

class BrowserUpdateOpener;
class UpdateDialogModel;
class UpdateService;

// Offers an update in the dialog, one at a time: `dialog` is the dialog the
// window shows (none while nothing is offered). A required update that was
// not started is offered again after a short pause.
class CORVANE_APP_TESTS_EXPORT UpdatePrompt : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_MOC_INCLUDE("core/update/updatedialogmodel.h")
    Q_PROPERTY(Corvane::UpdateDialogModel *dialog READ dialog NOTIFY dialogChanged)

public:
    static constexpr std::chrono::milliseconds reofferDelay{400};

    UpdatePrompt(UpdateService *service, BrowserUpdateOpener *opener, QObject *parent = nullptr);
    ~UpdatePrompt() override;

    bool isShowing() const { return m_showing; }
    UpdateDialogModel *dialog() const;

    // Returns at once when a prompt is showing already.
    QCoro::Task<> show(AppVersion installed, UpdateInfo info);

Q_SIGNALS:
    void dialogChanged();

private:
    QCoro::Task<bool> showOnce(const AppVersion &installed, const UpdateInfo &info);

    UpdateService *m_service;
    BrowserUpdateOpener *m_opener;
    bool m_showing = false;
    QPointer<UpdateDialogModel> m_dialog;
};

} // namespace Corvane
