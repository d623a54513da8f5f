#include "systemextensionactivator.h"

#include "urlopener.h"

#include <QDebug>

SystemExtensionActivator::SystemExtensionActivator(SystemExtensionManager &manager, UrlOpener &urls,
                                                   QString extensionIdentifier, QOperatingSystemVersion system,
                                                   QObject *parent)
    : SystemExtensionRequestDelegate(parent)
    , m_manager(manager)
    , m_urls(urls)
    , m_extensionIdentifier(std::move(extensionIdentifier))
    , m_system(system)
{}

void SystemExtensionActivator::ensureActivated(Completion completion)
{
    QMetaObject::invokeMethod(
        this, [this, completion = std::move(completion)] { activate(completion); }, Qt::QueuedConnection);
}

void SystemExtensionActivator::activate(Completion completion)
{
    if (m_activated) {
        completion(QStringLiteral("ok"), QString());
        return;
    }
    if (m_awaitingApproval) {
        openSettings();
        completion(QStringLiteral("approval"), QString());
        return;
    }
    m_waiting.append(std::move(completion));
    if (m_inFlight)
        return;
    m_inFlight = true;
    qDebug().noquote() << "[Extension] requesting activation of" << m_extensionIdentifier;
    m_manager.submitRequest(std::make_shared<SystemExtensionRequest>(SystemExtensionRequest::Kind::Activation,
                                                                     m_extensionIdentifier, this));
}

void SystemExtensionActivator::deactivate()
{
    qDebug().noquote() << "[Extension] requesting deactivation of" << m_extensionIdentifier;
    m_manager.submitRequest(std::make_shared<SystemExtensionRequest>(SystemExtensionRequest::Kind::Deactivation,
                                                                     m_extensionIdentifier, this));
    m_activated = false;
    m_inFlight = false;
    m_awaitingApproval = false;
}

SystemExtensionRequestDelegate::ReplacementAction SystemExtensionActivator::actionForReplacingExtension(
    const SystemExtensionRequest &, const QString &existingVersion, const QString &newVersion)
{
    qDebug().noquote() << "[Extension] replacing version" << existingVersion << "with" << newVersion;
    return ReplacementAction::Replace;
}

void SystemExtensionActivator::requestNeedsUserApproval(const SystemExtensionRequest &)
{
    qDebug() << "[Extension] the extension waits for the user's approval";
    m_awaitingApproval = true;
    openSettings();
    finish(QStringLiteral("approval"), QString(), true);
}

void SystemExtensionActivator::requestDidFinish(const SystemExtensionRequest &request, Result result)
{
    m_awaitingApproval = false;
    const bool deactivation = request.kind() == SystemExtensionRequest::Kind::Deactivation;
    if (result == Result::Completed) {
        if (!deactivation)
            m_activated = true;
        qDebug() << "[Extension] request completed";
        finish(QStringLiteral("ok"), QString(), false);
        return;
    }
    qDebug() << "[Extension] the request completes after a restart";
    m_activated = false;
    finish(QStringLiteral("approval"), QString(), false);
}

void SystemExtensionActivator::requestDidFail(const SystemExtensionRequest &, const SystemError &error)
{
    m_awaitingApproval = false;
    if (error.is(SystemError::systemExtensionDomain, SystemError::UnsupportedParentBundleLocation)) {
        qDebug() << "[Extension] the application is not in a location that may activate extensions";
        finish(QStringLiteral("location"), QString(), false);
        return;
    }
    const QString detail =
        QStringLiteral("%1 %2: %3").arg(error.domain).arg(error.code).arg(error.localizedDescription);
    qDebug().noquote() << "[Extension] request failed:" << detail;
    finish(QStringLiteral("failed"), detail, false);
}

void SystemExtensionActivator::finish(const QString &status, const QString &detail, bool keepWaitingRequest)
{
    if (!keepWaitingRequest)
        m_inFlight = false;
    const QList<Completion> waiting = std::exchange(m_waiting, {});
    for (const Completion &completion : waiting)
        completion(status, detail);
}

void SystemExtensionActivator::openSettings()
{
    const QUrl url = settingsUrl(m_system);
    if (url.isValid())
        m_urls.openUrl(url);
}

QUrl SystemExtensionActivator::settingsUrl(const QOperatingSystemVersion &system)
{
    static const QOperatingSystemVersion withExtensionItems(QOperatingSystemVersion::MacOS, 15);
    const bool extensionItems = system.type() == QOperatingSystemVersion::MacOS && system >= withExtensionItems;
    return QUrl(extensionItems
                    ? QStringLiteral("x-apple.systempreferences:com.apple.LoginItems-Settings.extension?ExtensionItems")
                    : QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Security"));
}
