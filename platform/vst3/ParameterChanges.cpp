/*
 * Collects a block's parameter changes in storage allocated at set-up. ParameterChanges allocates
 * one array of points and gives each queue an equal slice of it; addParameterData finds or opens
 * the queue of a parameter, and addPoint on that queue inserts the point in offset order. Readers
 * then go by index through getParameterData and getPoint.
 */
#include "vst3/ParameterChanges.h"

#include <algorithm>

using namespace Steinberg;

namespace Norvane::Vst3 {

ParamValueQueue::ParamValueQueue(int32_t inMaxPoints)
{
    SetCapacity(inMaxPoints);
}

void ParamValueQueue::SetCapacity(int32_t inMaxPoints)
{
    mCapacity = std::max(inMaxPoints, 0);
    // Default-initialised: the points are written before they are read.
    mOwnPoints.reset(new Point[static_cast<size_t>(mCapacity)]);
    mPoints = mOwnPoints.get();
    mCount = 0;
}

void ParamValueQueue::UseStorage(Point* inPoints, int32_t inCapacity)
{
    // Frees any array of its own, since from here on the points belong to the caller, whose
    // storage must outlive the queue's use of it.
    mOwnPoints.reset();
    mPoints = inPoints;
    mCapacity = inCapacity;
    mCount = 0;
}

void ParamValueQueue::SetParameterId(Vst::ParamID inParamId)
{
    mParamId = inParamId;
    mCount = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 inIndex, int32& outSampleOffset, Vst::ParamValue& outValue)
{
    if (inIndex < 0 || inIndex >= mCount)
        return kInvalidArgument;
    outSampleOffset = mPoints[static_cast<size_t>(inIndex)].mSampleOffset;
    outValue = mPoints[static_cast<size_t>(inIndex)].mValue;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 inSampleOffset, Vst::ParamValue inValue, int32& outIndex)
{
    // First point at or after the offset.
    int32_t position = mCount;
    // Searching from the end makes points that arrive in ascending order stop after one
    // comparison. With offsets 0, 64, 128, adding 64 steps back to position 1 and replaces that
    // value; adding 100 stops at position 2 and moves 128 to position 3.
    while (position > 0 && mPoints[static_cast<size_t>(position - 1)].mSampleOffset >= inSampleOffset)
        --position;
    if (position < mCount && mPoints[static_cast<size_t>(position)].mSampleOffset == inSampleOffset)
    {
        mPoints[static_cast<size_t>(position)].mValue = inValue;
        outIndex = position;
        return kResultTrue;
    }
    // Tested only after the replacement above, so a full queue still takes a new value for an
    // offset it holds.
    if (mCount >= GetCapacity())
    {
        outIndex = -1;
        return kResultFalse;
    }
    // Runs from the end down, so each point is copied before its slot is overwritten.
    for (int32_t i = mCount; i > position; --i)
        mPoints[static_cast<size_t>(i)] = mPoints[static_cast<size_t>(i - 1)];
    mPoints[static_cast<size_t>(position)] = Point{inSampleOffset, inValue};
    ++mCount;
    outIndex = position;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID inIid, void** outObject)
{
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IParamValueQueue)
    QUERY_INTERFACE(inIid, outObject, Vst::IParamValueQueue::iid, Vst::IParamValueQueue)
    *outObject = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges(int32_t inMaxParameters, int32_t inMaxPointsPerParameter)
{
    mCapacity = std::max(inMaxParameters, 0);
    const int32_t points = std::max(inMaxPointsPerParameter, 0);
    // Default-initialised, like the queues' own storage: untouched until points are added.
    mPoints.reset(new ParamValueQueue::Point[static_cast<size_t>(mCapacity) * static_cast<size_t>(points)]);
    mQueues.reset(new ParamValueQueue[static_cast<size_t>(mCapacity)]);
    // Queue i starts at i times points: with 64 points each, queue 2 covers points 128 to 191.
    // Both factors are widened to size_t before multiplying, so the product is not formed in 32
    // bits.
    for (int32_t i = 0; i < mCapacity; ++i)
        mQueues[static_cast<size_t>(i)].UseStorage(mPoints.get() + static_cast<size_t>(i) * static_cast<size_t>(points),
                                                    points);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 inIndex)
{
    if (inIndex < 0 || inIndex >= mCount)
        return nullptr;
    return &mQueues[static_cast<size_t>(inIndex)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& inParamId, int32& outIndex)
{
    for (int32_t i = 0; i < mCount; ++i)
    {
        if (mQueues[static_cast<size_t>(i)].getParameterId() == inParamId)
        {
            outIndex = i;
            return &mQueues[static_cast<size_t>(i)];
        }
    }
    if (mCount >= GetCapacity())
    {
        outIndex = -1;
        return nullptr;
    }
    ParamValueQueue& queue = mQueues[static_cast<size_t>(mCount)];
    // Clear() on the list resets only its count, so a reused queue still holds the points of an
    // earlier block until this call drops them.
    queue.SetParameterId(inParamId);
    outIndex = mCount++;
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID inIid, void** outObject)
{
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IParameterChanges)
    QUERY_INTERFACE(inIid, outObject, Vst::IParameterChanges::iid, Vst::IParameterChanges)
    *outObject = nullptr;
    return kNoInterface;
}

} // namespace Norvane::Vst3
