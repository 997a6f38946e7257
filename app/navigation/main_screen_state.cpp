#include "main_screen_state.h"

#include "user.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QVariantMap>

#include <optional>

namespace {
// Shared by all instances and empty until setRestoreSteps() fills it; restore() then falls back to
// the standard steps.
std::optional<SessionRestore> &restoreSteps()
{
    static std::optional<SessionRestore> steps;
    return steps;
}
} // namespace

MainScreenState::MainScreenState(QObject *parent)
    : QObject(parent)
{
    connect(User::instance(), &User::changed, this, &MainScreenState::rebuild);
    connect(VrcUser::instance(), &VrcUser::changed, this, &MainScreenState::rebuild);
    connect(VrcCodeState::instance(), &VrcCodeState::changed, this, &MainScreenState::rebuild);
    rebuild();
}

void MainScreenState::rebuild()
{
    applySignIns(VrcUser::instance()->signedIn(), User::instance()->signedIn());
}

void MainScreenState::applySignIns(bool vrchatSignedIn, bool creatorSignedIn)
{
    // Read before the list is replaced: with codes shown at index 3, a VRChat sign-in puts upload
    // there, so the key changes although the index does not.
    const QString shownBefore = selectedKey();
    const auto next = destinationsFor(vrchatSignedIn, creatorSignedIn);
    if (next != m_destinations) {
        m_destinations = next;
        emit destinationsChanged();
    }
    // The index is kept: a destination inserted before the shown one moves
    // the rail onto the page that now has this index.
    if (m_selectedIndex >= m_destinations.size()) {
        // With avatars shown at index 5, losing the creator sign-in leaves four entries and
        // selects 3, upload.
        m_selectedIndex = int(m_destinations.size()) - 1;
        emit selectedIndexChanged();
    }
    if (selectedKey() != shownBefore)
        emit selectedKeyChanged();
}

QVariantList MainScreenState::destinationsForQml() const
{
    QVariantList list;
    for (const Destination &d : m_destinations)
        list.append(QVariantMap{
            {QStringLiteral("key"), d.key}, {QStringLiteral("label"), d.label}, {QStringLiteral("icon"), d.icon}});
    return list;
}

void MainScreenState::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_destinations.size() || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
    emit selectedKeyChanged();
}

QString MainScreenState::selectedKey() const
{
    return m_selectedIndex < m_destinations.size() ? m_destinations.at(m_selectedIndex).key : QString();
}

void MainScreenState::restore()
{
    if (m_restored)
        return;
    // Set before the start, so a call made meanwhile does nothing. The steps object below is a
    // temporary; its coroutines work on their own copies.
    m_restored = true;
    (restoreSteps() ? *restoreSteps() : SessionRestore::standard()).start();
}

void MainScreenState::setRestoreSteps(SessionRestore steps)
{
    restoreSteps() = std::move(steps);
}
