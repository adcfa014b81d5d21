#pragma once

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::Vst3 {

// The value changes of one parameter in one block. Points are kept in ascending sample offset; a
// point at an offset the queue already holds replaces that point's value. The capacity is fixed
// at construction, so adding points never allocates. The points' memory is left uninitialised
// until a point is written: a list sized for many parameters costs resident memory only for the
// points a host really adds, as a host that makes queues on demand would.
//
// Owned by its creator (usually a ParameterChanges list): reference counting never deletes it.
class ParamValueQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ParamValueQueue(int32_t inMaxPoints);
    virtual ~ParamValueQueue() = default;

    ParamValueQueue(const ParamValueQueue&) = delete;
    ParamValueQueue& operator=(const ParamValueQueue&) = delete;

    // Set-up only (allocates): the number of points the queue holds; forgets its points.
    void SetCapacity(int32_t inMaxPoints);

    // Gives the queue to a parameter and forgets its points.
    void SetParameterId(Steinberg::Vst::ParamID inParamId);
    void Clear() { mCount = 0; }
    int32_t GetCapacity() const { return mCapacity; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mParamId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return mCount; }
    // kInvalidArgument for an index out of range (the outputs are left alone).
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 inIndex, Steinberg::int32& outSampleOffset,
                                           Steinberg::Vst::ParamValue& outValue) override;
    // kResultTrue with the point's index; kResultFalse with index -1 when the queue is full and
    // the offset is new.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 inSampleOffset, Steinberg::Vst::ParamValue inValue,
                                           Steinberg::int32& outIndex) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --mRefCount; }

private:
    friend class ParameterChanges;

    // No initialisers: the storage is not written before a point is added.
    struct Point
    {
        int32_t mSampleOffset;
        double mValue;
    };

    // A queue of a ParameterChanges list: its points are a part of the list's storage.
    ParamValueQueue() = default;
    void UseStorage(Point* inPoints, int32_t inCapacity);

    Steinberg::Vst::ParamID mParamId = 0;
    std::unique_ptr<Point[]> mOwnPoints; // null when the points belong to a list
    Point* mPoints = nullptr;             // the capacity's points
    int32_t mCapacity = 0;
    int32_t mCount = 0;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

// The parameter changes of one block: one queue per changed parameter. The number of queues and
// of points per queue are fixed at construction; adding never allocates, so a host can fill the
// list on its audio thread. Clear() empties it for the next block. All queues' points are one
// block of storage, touched only where points are written.
//
// Owned by its creator (a member or a stack object): reference counting never deletes it.
class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    explicit ParameterChanges(int32_t inMaxParameters = 256, int32_t inMaxPointsPerParameter = 64);
    virtual ~ParameterChanges() = default;

    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    void Clear() { mCount = 0; }
    int32_t GetCapacity() const { return mCapacity; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return mCount; }
    // Null for an index out of range.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 inIndex) override;
    // The parameter's queue, the existing one when the list already holds the parameter; null with
    // index -1 when the list is full.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& inParamId,
                                                                  Steinberg::int32& outIndex) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    Steinberg::uint32 PLUGIN_API release() override { return --mRefCount; }

private:
    std::unique_ptr<ParamValueQueue::Point[]> mPoints; // every queue's points, one after another
    std::unique_ptr<ParamValueQueue[]> mQueues;         // sized once: the capacity
    int32_t mCapacity = 0;
    int32_t mCount = 0;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

} // namespace Norvane::Vst3
