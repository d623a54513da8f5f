#pragma once

#include "corvaneappexport.h"
#include "core/platform/appversion.h"
#include "core/update/updateinfo.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Corvane {

class BrowserUpdateOpener;
class UpdateService;

// What the update dialog shows and does: its stage (the offer, the page
// opened, opening failed) and the user's answers. A required update's dialog
// never closes itself; an optional one closes after "Later" or once the
// download page has opened.
class CORVANE_APP_TESTS_EXPORT UpdateDialogModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by UpdatePrompt")
    Q_PROPERTY(QString stage READ stageName NOTIFY stageChanged)
    Q_PROPERTY(bool required READ required CONSTANT)
    Q_PROPERTY(QString newVersion READ newVersion CONSTANT)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(QString url READ url CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum class Stage { prompt, launched, failed };

    UpdateDialogModel(UpdateInfo info, AppVersion installed, UpdateService *service, BrowserUpdateOpener *opener,
                      QObject *parent = nullptr);

    Stage stage() const { return m_stage; }
    QString stageName() const;
    bool required() const { return m_info.required; }
    QString newVersion() const { return m_info.versionText(); }
    QString currentVersion() const { return m_installed.version; }
    QString notes() const { return m_info.notes; }
    QString url() const { return m_info.url ? m_info.url->toString() : QString(); }
    bool busy() const { return m_busy; }
    bool isClosed() const { return m_closed; }

    // The primary button of every stage.
    Q_INVOKABLE void updateNow();
    // Only offered for an optional update.
    Q_INVOKABLE void later();
    // Escape or the system's back gesture: "Later" for an optional update,
    // nothing for a required one.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void stageChanged();
    void busyChanged();
    // Once; `started` is true when the dialog closed itself (Later, or the
    // download page of an optional update opened).
    void closed(bool started);

private:
    QCoro::Task<> runUpdateNow();
    void close(bool started);
    void setStage(Stage stage);

    UpdateInfo m_info;
    AppVersion m_installed;
    UpdateService *m_service;
    BrowserUpdateOpener *m_opener;
    Stage m_stage = Stage::prompt;
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace Corvane
