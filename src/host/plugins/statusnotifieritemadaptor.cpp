#include "statusnotifieritemadaptor.h"

#include "launcheractivation.h"

#include <utility>

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject *exported, const QString &id, const QString &menuPath,
                                                     std::function<void()> activated,
                                                     std::function<void()> menuRequested)
    : QDBusAbstractAdaptor(exported)
    , m_activated(std::move(activated))
    , m_menuRequested(std::move(menuRequested))
    , m_id(id)
    , m_title(id)
    , m_menu(menuPath)
{
    registerDBusTrayTypes();
}

void StatusNotifierItemAdaptor::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT NewTitle();
}

void StatusNotifierItemAdaptor::setIconPixmaps(const DBusTrayIconPixmaps &pixmaps)
{
    m_iconPixmaps = pixmaps;
    Q_EMIT NewIcon();
}

void StatusNotifierItemAdaptor::setToolTipText(const QString &text)
{
    if (text == m_toolTipText)
        return;
    m_toolTipText = text;
    Q_EMIT NewToolTip();
}

DBusTrayToolTip StatusNotifierItemAdaptor::toolTip() const
{
    // Panels show the title in bold and the text below it; ours is one line.
    return {QString(), {}, m_toolTipText, QString()};
}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString &token)
{
    m_activationToken = token;
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    // A token is good for one activation.
    LauncherActivation::activate(std::exchange(m_activationToken, QString()), m_activated);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    // The middle button means nothing here.
    Q_UNUSED(x);
    Q_UNUSED(y);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    m_menuRequested();
}

void StatusNotifierItemAdaptor::Scroll(int delta, const QString &orientation)
{
    // Scrolling over the icon means nothing here.
    Q_UNUSED(delta);
    Q_UNUSED(orientation);
}
