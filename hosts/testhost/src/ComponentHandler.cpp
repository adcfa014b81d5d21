/*
 * Keeps a log of the edit and restart calls a controller makes on its host. The four callbacks go
 * through Record, which appends one entry under the mutex and notes the calling thread. Readers
 * take the same mutex, so calls from several threads settle into one order and a read sees no
 * half-written entry.
 */
#include "ComponentHandler.h"

using namespace Steinberg;

namespace Norvane::TestHost {

std::vector<ComponentHandler::Edit> ComponentHandler::GetEdits() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The copy is finished before the lock is released, so the caller can walk it while new calls
    // are recorded.
    return mEdits;
}

size_t ComponentHandler::GetEditCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEdits.size();
}

void ComponentHandler::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEdits.clear();
}

void ComponentHandler::Record(Kind inKind, Vst::ParamID inId, Vst::ParamValue inValue, int32 inFlags)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mEdits.push_back({inKind, inId, inValue, inFlags, std::this_thread::get_id()});
}

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID inId)
{
    Record(Kind::BeginEdit, inId, 0.0, 0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID inId, Vst::ParamValue inValueNormalized)
{
    Record(Kind::PerformEdit, inId, inValueNormalized, 0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID inId)
{
    Record(Kind::EndEdit, inId, 0.0, 0);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 inFlags)
{
    Record(Kind::RestartComponent, 0, 0.0, inFlags);
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID inIid, void** outObject)
{
    if (!outObject)
        return kInvalidArgument;
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IComponentHandler)
    QUERY_INTERFACE(inIid, outObject, Vst::IComponentHandler::iid, Vst::IComponentHandler)
    *outObject = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API ComponentHandler::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API ComponentHandler::release()
{
    // The count is kept in a local because mRefCount no longer exists once the object has deleted
    // itself.
    const uint32 count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace Norvane::TestHost
