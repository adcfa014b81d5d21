#pragma once

#include "CLog.h"

namespace Norvane::JuceNorvaneLib {

// The search of the multi-preset loader for the next group to edit, over the per-group list:
// position g holds the first voice of group g, other positions an entry of group -1.
//
// An entry provides `mGroup` (the group number, -1 for none) and `mSingleButton` (null when the
// voice has no Single button, else something with getToggleState()). An entry qualifies when it
// has a group, that group is not the start entry's, and it has no Single button or that button is on.
//
// [inFirst, inEnd) is the list in the direction of the search; inStart is the active group's entry,
// or inEnd when the active group has none. The entries after the start come first, then the search
// wraps around to inFirst. When nothing qualifies the start comes back; when there was no start
// either, a notice is logged and inEnd comes back.
template <typename Iterator>
Iterator FindFreeGroup(Iterator inStart, Iterator inFirst, Iterator inEnd)
{
    const bool hasStart = inStart != inEnd;
    const auto qualifies = [&](const Iterator& inEntry) {
        if (inEntry->mGroup == -1)
            return false;
        if (hasStart && inEntry->mGroup == inStart->mGroup)
            return false;
        return inEntry->mSingleButton == nullptr || inEntry->mSingleButton->getToggleState();
    };
    for (Iterator entry = inStart; entry != inEnd; ++entry)
        if (qualifies(entry))
            return entry;
    for (Iterator entry = inFirst; entry != inStart; ++entry)
        if (qualifies(entry))
            return entry;
    if (!hasStart)
        NLOG("gui", kLogNotice, "PresetMultiLoaderComponent : No free group - dont change the active one's");
    return inStart;
}

// Forward over the per-group list.
template <typename Iterator>
Iterator FindNextFreeGroup(Iterator inStart, Iterator inFirst, Iterator inEnd)
{
    return FindFreeGroup(inStart, inFirst, inEnd);
}

// The same search over reverse iterators: inFirst is the last entry, inEnd lies before the first.
template <typename ReverseIterator>
ReverseIterator FindPreviousFreeGroup(ReverseIterator inStart, ReverseIterator inFirst, ReverseIterator inEnd)
{
    return FindFreeGroup(inStart, inFirst, inEnd);
}

} // namespace Norvane::JuceNorvaneLib
