#pragma once

#include "pluginterfaces/vst/ivstevents.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::Vst3 {

// The events of one block, in the order they were added. The capacity is fixed at construction,
// so adding never allocates; Clear() empties the list for the next block. The storage is left
// uninitialised until an event is written: a large capacity costs resident memory only for the
// events a host really adds.
//
// Owned by its creator (a member or a stack object): reference counting never deletes it.
class EventList : public Steinberg::Vst::IEventList
{
public:
    explicit EventList(int32_t inMaxEvents = 1024);
    virtual ~EventList() = default;

    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void Clear() { mCount = 0; }
    int32_t GetCapacity() const { return mCapacity; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return mCount; }
    // kInvalidArgument for an index out of range (the output is left alone).
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 inIndex, Steinberg::Vst::Event& outEvent) override;
    // kOutOfMemory when the list is full; the event is then not stored.
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& inEvent) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --mRefCount; }

private:
    std::unique_ptr<Steinberg::Vst::Event[]> mEvents; // sized once: the capacity
    int32_t mCapacity = 0;
    int32_t mCount = 0;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace Norvane::Vst3
