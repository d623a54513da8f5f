#pragma once

#include "systemextensionmanager.h"

#include <QList>
#include <QOperatingSystemVersion>
#include <QUrl>

#include <functional>

class UrlOpener;

// Turns the system-extension request and its delegate callbacks into one
// question: is the packet-tunnel extension active? The answer is a status,
// "ok", "approval", "location" or "failed", with a detail text. Questions
// asked while a request is in flight join it; only one request runs.
class SystemExtensionActivator : public SystemExtensionRequestDelegate
{
    Q_OBJECT

public:
    using Completion = std::function<void(const QString &status, const QString &detail)>;

    SystemExtensionActivator(SystemExtensionManager &manager, UrlOpener &urls, QString extensionIdentifier,
                             QOperatingSystemVersion system = QOperatingSystemVersion::current(),
                             QObject *parent = nullptr);

    // Always answers later on this object's thread, exactly once.
    void ensureActivated(Completion completion);
    // Submits the deactivation of the extension and forgets that it was
    // active; does not wait for the outcome.
    void deactivate();

    bool isActivated() const { return m_activated; }
    bool isInFlight() const { return m_inFlight; }
    bool isAwaitingApproval() const { return m_awaitingApproval; }

    // Where the user approves system extensions on that system version.
    static QUrl settingsUrl(const QOperatingSystemVersion &system);

    ReplacementAction actionForReplacingExtension(const SystemExtensionRequest &request, const QString &existingVersion,
                                                  const QString &newVersion) override;
    void requestNeedsUserApproval(const SystemExtensionRequest &request) override;
    void requestDidFinish(const SystemExtensionRequest &request, Result result) override;
    void requestDidFail(const SystemExtensionRequest &request, const SystemError &error) override;

private:
    void activate(Completion completion);
    void finish(const QString &status, const QString &detail, bool keepWaitingRequest);
    void openSettings();

    SystemExtensionManager &m_manager;
    UrlOpener &m_urls;
    QString m_extensionIdentifier;
    QOperatingSystemVersion m_system;
    QList<Completion> m_waiting;
    bool m_activated = false;
    bool m_inFlight = false;
    bool m_awaitingApproval = false;
};
