/*
 * Answers what a plug-in asks of its host: a name, new messages and attribute lists, and further
 * interfaces through queryInterface. The name is stored in UTF-8 and turned into UTF-16 at each
 * getName call. One mutex guards the name and the run loop, which can therefore be changed while
 * plug-ins are asking.
 */
#include "HostApplication.h"

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace Steinberg;

namespace Norvane::TestHost {

namespace {

std::u16string ToUtf16(const std::string& inText)
{
    try
    {
        std::string valid;
        // Bad byte sequences are swapped for a replacement character first, because utf8to16
        // throws on invalid input.
        utf8::replace_invalid(inText.begin(), inText.end(), std::back_inserter(valid));
        std::u16string text;
        utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(text));
        return text;
    }
    catch (...)
    {
        return std::u16string();
    }
}

} // namespace

HostApplication::HostApplication(const std::string& inName)
    : mName(inName), mInterfaceSupport(owned(new Vst::PlugInterfaceSupport))
{
}

void HostApplication::SetName(const std::string& inName)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mName = inName;
}

std::string HostApplication::GetName() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mName;
}

void HostApplication::SetRunLoop(RunLoop* inRunLoop)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRunLoop = inRunLoop;
}

RunLoop* HostApplication::GetRunLoop() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The caller gets no reference of its own, so the pointer is good only while something else
    // holds the run loop.
    return mRunLoop;
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 outName)
{
    if (!outName)
        return kInvalidArgument;
    const std::u16string name = ToUtf16(GetName());
    // 127 units leave room for the terminating zero. With 130 units and a high surrogate at index
    // 126, the length falls from 127 to 126.
    size_t length = std::min<size_t>(name.size(), 127);
    // A pair of surrogates is not split.
    if (length < name.size() && length > 0 && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF)
        --length;
    std::memcpy(outName, name.data(), length * sizeof(char16_t));
    outName[length] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID inCid, TUID inIid, void** outObject)
{
    if (!outObject)
        return kInvalidArgument;
    *outObject = nullptr;
    if (!inCid || !inIid)
        return kInvalidArgument;
    // Class and interface must both name the same type. The new object's first reference passes to
    // the caller, who has to release it.
    if (FUnknownPrivate::iidEqual(inCid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual(inIid, Vst::IMessage::iid))
    {
        *outObject = static_cast<Vst::IMessage*>(new Vst::HostMessage);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(inCid, Vst::IAttributeList::iid)
        && FUnknownPrivate::iidEqual(inIid, Vst::IAttributeList::iid))
    {
        *outObject = static_cast<Vst::IAttributeList*>(new Vst::HostAttributeList);
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID inIid, void** outObject)
{
    if (!outObject)
        return kInvalidArgument;
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IHostApplication)
    QUERY_INTERFACE(inIid, outObject, Vst::IHostApplication::iid, Vst::IHostApplication)
    if (FUnknownPrivate::iidEqual(inIid, Vst::IPlugInterfaceSupport::iid))
        return mInterfaceSupport->queryInterface(inIid, outObject);
    if (FUnknownPrivate::iidEqual(inIid, Linux::IRunLoop::iid))
    {
        // The lock stays held during the call, so SetRunLoop cannot drop the run loop between the
        // check and its use.
        std::lock_guard<std::mutex> lock(mMutex);
        if (mRunLoop)
            return mRunLoop->queryInterface(inIid, outObject);
    }
    *outObject = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API HostApplication::addRef()
{
    return ++mRefCount;
}

uint32 PLUGIN_API HostApplication::release()
{
    const uint32 count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

} // namespace Norvane::TestHost
