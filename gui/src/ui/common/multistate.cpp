/*
 * Combines condition flags and enabled child states into one answer. Each change is stored first
 * and then reported, and a child's signal passes through its parent's report(), so news from a
 * nested section climbs level by level, with each level checking its own conditions again before
 * it says true.
 */
#include "ui/common/multistate.h"

#include <algorithm>

MultiState::MultiState(int conditionCount, QObject* parent)
    : QObject(parent)
    , mStates(static_cast<size_t>(std::max(conditionCount, 0)), false)
{
}

void MultiState::setState(int index, bool value)
{
    if (index < 0 || static_cast<size_t>(index) >= mStates.size())
        return;
    mStates[static_cast<size_t>(index)] = value;
    report(value);
}

void MultiState::addChild(MultiState* child)
{
    mChildren.push_back(child);
}

void MultiState::setChildEnabled(int index, bool enabled)
{
    if (index < 0 || static_cast<size_t>(index) >= mChildren.size())
        return;
    // The enabled mark is kept in the child itself, where the parent's isAccepted() reads it.
    MultiState* child = mChildren[static_cast<size_t>(index)];
    child->mEnabled = enabled;
    // Unique, so that enabling an enabled child does not make its reports arrive twice.
    if (enabled)
        connect(child, &MultiState::accepted, this, &MultiState::onChildAccepted, Qt::UniqueConnection);
    else
        disconnect(child, &MultiState::accepted, this, &MultiState::onChildAccepted);
}

bool MultiState::isAccepted() const
{
    // With no conditions this is true, so such a state depends on its enabled children alone.
    const bool conditionsMet = std::all_of(mStates.begin(), mStates.end(), [](bool state) { return state; });
    return conditionsMet && std::all_of(mChildren.begin(), mChildren.end(), [](const MultiState* child) {
               return !child->mEnabled || child->isAccepted();
           });
}

void MultiState::onChildAccepted(bool value)
{
    report(value);
}

// A condition that just failed makes the form incomplete without asking the others.
void MultiState::report(bool value)
{
    emit accepted(value && isAccepted());
}
