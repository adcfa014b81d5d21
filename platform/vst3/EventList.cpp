/*
 * Holds the events of one block in an array that the constructor allocates once. addEvent copies
 * each event in at the running count and getEvent copies it out again by index, so neither
 * allocates.
 */
#include "vst3/EventList.h"

#include <algorithm>

using namespace Steinberg;

namespace Norvane::Vst3 {

// A negative size is taken as 0, and the first addEvent then already answers kOutOfMemory.
EventList::EventList(int32_t inMaxEvents)
    : mEvents(new Vst::Event[static_cast<size_t>(std::max(inMaxEvents, 0))]), mCapacity(std::max(inMaxEvents, 0))
{
}

tresult PLUGIN_API EventList::getEvent(int32 inIndex, Vst::Event& outEvent)
{
    if (inIndex < 0 || inIndex >= mCount)
        return kInvalidArgument;
    outEvent = mEvents[static_cast<size_t>(inIndex)];
    return kResultTrue;
}

tresult PLUGIN_API EventList::addEvent(Vst::Event& inEvent)
{
    if (mCount >= GetCapacity())
        return kOutOfMemory;
    mEvents[static_cast<size_t>(mCount++)] = inEvent;
    return kResultTrue;
}

tresult PLUGIN_API EventList::queryInterface(const TUID inIid, void** outObject)
{
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IEventList)
    QUERY_INTERFACE(inIid, outObject, Vst::IEventList::iid, Vst::IEventList)
    *outObject = nullptr;
    return kNoInterface;
}

} // namespace Norvane::Vst3
