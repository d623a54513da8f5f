#include "router.h"

#include "signinguard.h"

#include <QDebug>

namespace Corvane {

namespace {
const QStringList kBranchRoots = {QStringLiteral("/vpn"), QStringLiteral("/account")};
} // namespace

const QStringList &Router::knownPaths()
{
    static const QStringList paths = {QStringLiteral("/splash"),  QStringLiteral("/login"),    QStringLiteral("/vpn"),
                                      QStringLiteral("/account"), QStringLiteral("/settings"), QStringLiteral("/help")};
    return paths;
}

Router::Router(std::function<bool()> isSignedIn, QObject *parent)
    : QObject(parent)
    , m_isSignedIn(std::move(isSignedIn))
    , m_pages{initialLocation}
    , m_branches{QStringList{kBranchRoots[0]}, QStringList{kBranchRoots[1]}}
{}

QString Router::location() const
{
    if (m_pages.isEmpty())
        return initialLocation;
    if (m_pages.last() == shellPage)
        return m_branches[m_currentBranch].last();
    return m_pages.last();
}

int Router::branchOf(const QString &path)
{
    for (int i = 0; i < kBranchRoots.size(); ++i) {
        if (path == kBranchRoots[i] || path.startsWith(kBranchRoots[i] + QLatin1Char('/')))
            return i;
    }
    return -1;
}

QString Router::resolve(const QString &path) const
{
    // The platform reports "/" as its initial route.
    QString target = (path.isEmpty() || path == QLatin1String("/")) ? initialLocation : path;
    if (!knownPaths().contains(target)) {
        qDebug().noquote() << "[Router] unknown path" << target;
        return {};
    }
    if (const auto redirect = SignInGuard::redirect(target, m_isSignedIn()))
        target = *redirect;
    return target;
}

void Router::update(const std::function<void()> &change)
{
    const QString oldLocation = location();
    const QStringList oldPages = m_pages;
    const auto oldBranches = m_branches;
    const int oldBranch = m_currentBranch;
    change();
    if (m_pages != oldPages)
        Q_EMIT pagesChanged();
    if (m_branches != oldBranches)
        Q_EMIT branchesChanged();
    if (m_currentBranch != oldBranch)
        Q_EMIT currentBranchChanged();
    if (location() != oldLocation)
        Q_EMIT locationChanged();
}

void Router::go(const QString &path)
{
    const QString target = resolve(path);
    if (target.isEmpty())
        return;
    update([&] {
        const int branch = branchOf(target);
        if (branch < 0) {
            m_pages = {target};
            return;
        }
        m_pages = {shellPage};
        m_currentBranch = branch;
        m_branches[branch] = {target};
    });
}

void Router::push(const QString &path)
{
    const QString target = resolve(path);
    if (target.isEmpty())
        return;
    update([&] {
        const int branch = branchOf(target);
        if (branch < 0) {
            // A redirect may land on the page already shown.
            if (m_pages.last() != target)
                m_pages.append(target);
            return;
        }
        if (m_pages.last() != shellPage)
            m_pages.append(shellPage);
        m_currentBranch = branch;
        if (m_branches[branch].last() != target)
            m_branches[branch].append(target);
    });
}

bool Router::canPop() const
{
    if (!m_pages.isEmpty() && m_pages.last() == shellPage && m_branches[m_currentBranch].size() > 1)
        return true;
    return m_pages.size() > 1;
}

void Router::pop()
{
    update([&] {
        if (m_pages.last() == shellPage && m_branches[m_currentBranch].size() > 1)
            m_branches[m_currentBranch].removeLast();
        else if (m_pages.size() > 1)
            m_pages.removeLast();
    });
}

void Router::goBranch(int index)
{
    if (index < 0 || index >= int(m_branches.size()))
        return;
    // Switching tabs is a navigation too: the guard still applies.
    const QString target = resolve(m_branches[index].last());
    if (target.isEmpty())
        return;
    if (branchOf(target) != index) {
        go(target);
        return;
    }
    update([&] {
        m_currentBranch = index;
        if (m_pages.last() != shellPage)
            m_pages = {shellPage};
    });
}

} // namespace Corvane
