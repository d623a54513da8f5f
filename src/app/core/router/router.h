#pragma once

#include "corvaneappexport.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>

namespace Corvane {

// The application's router: a root navigation stack of pages and, for the
// tab shell, one stack per branch ("/vpn" and "/account"). Every navigation
// passes the sign-in guard first. QML stack views follow `pages` and
// `branchStacks`; screens navigate with go(), push() and pop().
class CORVANE_APP_TESTS_EXPORT Router : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by AppContext")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QStringList pages READ pages NOTIFY pagesChanged)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged)
    Q_PROPERTY(QStringList vpnBranch READ vpnBranch NOTIFY branchesChanged)
    Q_PROPERTY(QStringList accountBranch READ accountBranch NOTIFY branchesChanged)

public:
    // The page that hosts the two branches in the root stack.
    static inline const QString shellPage = QStringLiteral("shell");
    static inline const QString initialLocation = QStringLiteral("/splash");
    static const QStringList &knownPaths();

    explicit Router(std::function<bool()> isSignedIn, QObject *parent = nullptr);

    QString location() const;
    QStringList pages() const { return m_pages; }
    int currentBranch() const { return m_currentBranch; }
    QStringList vpnBranch() const { return m_branches[0]; }
    QStringList accountBranch() const { return m_branches[1]; }

    // Replaces the stack with the (guarded) path's page.
    Q_INVOKABLE void go(const QString &path);
    // Puts the (guarded) path's page on top of the stack.
    Q_INVOKABLE void push(const QString &path);
    // Removes the top page; the last page stays.
    Q_INVOKABLE void pop();
    Q_INVOKABLE bool canPop() const;
    // Switches the tab shell to a branch, keeping each branch's stack.
    Q_INVOKABLE void goBranch(int index);

Q_SIGNALS:
    void locationChanged();
    void pagesChanged();
    void currentBranchChanged();
    void branchesChanged();

private:
    QString resolve(const QString &path) const;
    static int branchOf(const QString &path);
    void update(const std::function<void()> &change);

    std::function<bool()> m_isSignedIn;
    QStringList m_pages;
    std::array<QStringList, 2> m_branches;
    int m_currentBranch = 0;
};

} // namespace Corvane
