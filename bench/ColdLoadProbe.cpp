// The cold-load probe: one cold load of a VST3 bundle in a process that has nothing loaded but the
// C library, so that the dynamic loader brings in the C++ runtime and every other library the
// module needs, as it does in a host that is not itself written in C++.
//
//   cold-load-probe <bundle.vst3>
//       dlopen (RTLD_NOW | RTLD_LOCAL, as JUCE's hosting does) -> ModuleEntry and the factory ->
//       audio component and edit controller created and initialised -> connected, the component's
//       state handed to the controller -> processing set up -> one block of 512 samples with a
//       note-on processed. Prints "name value" lines: "total_ms" from before dlopen to after the
//       block, and the steps ("load_ms", "factory_ms", "component_ms", "controller_ms",
//       "connect_ms", "setup_ms", "block_ms").
//
// Written from the SDK's interface headers alone and built without the C++ runtime (no
// exceptions, no run-time type information, no allocation through operator new): the host
// objects below are what the two halves need of a host and no more. Exit code 0 on success, 1
// when the bundle or an instance fails, 2 for a bad command line.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <dlfcn.h>
#include <limits.h>
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

using namespace Steinberg;

// Called only if a pure virtual function were: never in this program.
extern "C" void __cxa_pure_virtual()
{
    // The vtables of the abstract SDK interfaces can refer to this symbol, which the C++ runtime
    // would normally supply, so the program defines it for itself.
    abort();
}

namespace {

// These two values go both into the processing setup and into the block itself, so what the module
// is told to expect is what it gets.
constexpr double kSampleRate = 48000.0;
constexpr int32 kBlockSize = 512;

// The monotonic clock does not jump when the system time is set, so differences between two
// readings are true durations. For example 12 s and 345600000 ns give 12345.6 ms; only differences
// mean anything.
double NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A TUID is a plain array of bytes and decays to a pointer as a parameter, so it is compared with
// memcmp over the full sizeof(TUID).
bool SameId(const TUID inA, const TUID inB)
{
    return memcmp(inA, inB, sizeof(TUID)) == 0;
}

// Answers the interface inInterfaceIid (or FUnknown) with inSelf.
template <typename I, typename T>
tresult Answer(T* inSelf, const TUID inIid, const TUID inInterfaceIid, void** outObject)
{
    // FUnknown gets the same pointer as the interface itself, so an object has one identity
    // whichever of the two ids it is asked for.
    if (SameId(inIid, inInterfaceIid) || SameId(inIid, FUnknown_iid))
    {
        *outObject = static_cast<I*>(inSelf);
        // The caller receives a reference of its own and has to release it. This matters for the
        // malloc-made objects, whose count decides when they are freed.
        inSelf->addRef();
        return kResultOk;
    }
    *outObject = nullptr;
    // The out pointer was cleared first, so a caller that looks only at the pointer also sees the
    // refusal.
    return kNoInterface;
}

// FUnknown of an object answering Interface: one that lives as long as the program (its count is
// not kept), or one made with malloc and freed at its last release.
#define PROBE_QUERY_INTERFACE(Interface)                                                   \
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override         \
    {                                                                                      \
        return Answer<Interface>(this, inIid, Interface##_iid, outObject);                 \
    }
// The constant 1 means that extra or missing releases by the module cannot destroy a global or a
// member of one.
#define PROBE_STATIC_UNKNOWN(Interface)                                                    \
    PROBE_QUERY_INTERFACE(Interface)                                                       \
    uint32 PLUGIN_API addRef() override { return 1; }                                      \
    uint32 PLUGIN_API release() override { return 1; }

// The count starts at 1, which is the creator's own reference, so a new object needs no addRef
// before it is handed out. The remaining count is copied to a local because the members are gone
// once the object is freed. The destructor is called by name because memory from malloc cannot go
// through delete.
#define PROBE_HEAP_UNKNOWN(Class, Interface)                   \
    PROBE_QUERY_INTERFACE(Interface)                           \
    uint32 PLUGIN_API addRef() override { return ++mReferences; } \
    uint32 PLUGIN_API release() override                       \
    {                                                          \
        const uint32 left = --mReferences;                     \
        if (left == 0)                                         \
        {                                                      \
            this->~Class();                                    \
            free(this);                                        \
        }                                                      \
        return left;                                           \
    }                                                          \
    uint32 mReferences = 1;

// Placement new runs the constructor in malloc's memory, so operator new is not needed. The result
// is null when memory runs out, and callers have to allow for that.
template <typename T>
T* MakeOnHeap()
{
    void* memory = malloc(sizeof(T));
    return memory ? new (memory) T : nullptr;
}

// A message's attributes: a few of each kind, by id.
class AttributeList : public Vst::IAttributeList
{
public:
    ~AttributeList()
    {
        // Number entries and unused slots have a null mBytes, which free accepts, so the loop need
        // not look at the kind or at mCount.
        for (Entry& entry : mEntries)
            free(entry.mBytes);
    }

    PROBE_HEAP_UNKNOWN(AttributeList, Vst::IAttributeList)

    tresult PLUGIN_API setInt(AttrID inId, int64 inValue) override { return SetNumber(inId, kInt, &Entry::mInt, inValue); }
    tresult PLUGIN_API getInt(AttrID inId, int64& outValue) override { return GetNumber(inId, kInt, &Entry::mInt, outValue); }
    tresult PLUGIN_API setFloat(AttrID inId, double inValue) override
    {
        return SetNumber(inId, kFloat, &Entry::mFloat, inValue);
    }
    tresult PLUGIN_API getFloat(AttrID inId, double& outValue) override
    {
        return GetNumber(inId, kFloat, &Entry::mFloat, outValue);
    }
    tresult PLUGIN_API setString(AttrID inId, const Vst::TChar* inString) override
    {
        size_t length = 0;
        // The length counts characters up to the terminator. The terminator is stored too, so
        // "abc" with 2-byte characters takes (3 + 1) * 2 = 8 bytes.
        while (inString && inString[length])
            ++length;
        return SetBytes(inId, kString, inString, (length + 1) * sizeof(Vst::TChar));
    }
    tresult PLUGIN_API getString(AttrID inId, Vst::TChar* outString, uint32 inSizeInBytes) override
    {
        const Entry* entry = Find(inId, kString);
        // A buffer without room for one character could not even hold the terminator, so it is
        // refused like an unknown id.
        if (!entry || !outString || inSizeInBytes < sizeof(Vst::TChar))
            return kResultFalse;
        // A text that does not fit is cut rather than refused. With "abc" stored in 8 bytes and a
        // buffer of 6, three characters are copied and the third is then overwritten by the
        // terminator, which leaves "ab".
        const uint32 size = entry->mSize < inSizeInBytes ? entry->mSize : inSizeInBytes;
        memcpy(outString, entry->mBytes, size);
        outString[size / sizeof(Vst::TChar) - 1] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setBinary(AttrID inId, const void* inData, uint32 inSizeInBytes) override
    {
        return SetBytes(inId, kBinary, inData, inSizeInBytes);
    }
    tresult PLUGIN_API getBinary(AttrID inId, const void*& outData, uint32& outSizeInBytes) override
    {
        const Entry* entry = Find(inId, kBinary);
        if (!entry)
            return kResultFalse;
        // The caller gets a pointer into the list's own storage, not a copy. It holds until the
        // same id is set again as binary or the list is destroyed.
        outData = entry->mBytes;
        outSizeInBytes = entry->mSize;
        return kResultOk;
    }

private:
    enum Kind { kInt, kFloat, kString, kBinary };
    // The kind tells which value counts: mInt, mFloat, or mBytes with its size in mSize for
    // strings and binaries. The entry owns mBytes.
    struct Entry
    {
        char mId[64];
        Kind mKind;
        int64 mInt;
        double mFloat;
        void* mBytes;
        uint32 mSize;
    };

    // Both id and kind must match, so an integer and a string under one id are separate entries. A
    // null id fails the loop condition at once and finds nothing.
    const Entry* Find(AttrID inId, Kind inKind) const
    {
        for (int i = 0; inId && i < mCount; ++i)
            if (mEntries[i].mKind == inKind && strcmp(mEntries[i].mId, inId) == 0)
                return &mEntries[i];
        return nullptr;
    }
    // Finds the entry for an id and kind or appends a new one. It answers null for a null id, for
    // one of 64 characters or more (63 plus the terminator fit), and for a new id once the list is
    // full.
    Entry* Set(AttrID inId, Kind inKind)
    {
        if (!inId || strlen(inId) >= sizeof(Entry::mId))
            return nullptr;
        // The cast only removes the const that Find adds; the entries belong to this object, which
        // is not const here.
        Entry* entry = const_cast<Entry*>(Find(inId, inKind));
        if (!entry)
        {
            if (mCount == kCapacity)
                return nullptr;
            entry = &mEntries[mCount++];
            strcpy(entry->mId, inId);
            entry->mKind = inKind;
        }
        return entry;
    }
    // The member pointer selects the field to store into, so one body serves both integers and
    // floats. The comma expression stores the value and then yields the success code.
    template <typename V>
    tresult SetNumber(AttrID inId, Kind inKind, V Entry::*inMember, V inValue)
    {
        Entry* entry = Set(inId, inKind);
        return entry ? (entry->*inMember = inValue, kResultOk) : kOutOfMemory;
    }
    // The caller's variable is left untouched when the id is not there.
    template <typename V>
    tresult GetNumber(AttrID inId, Kind inKind, V Entry::*inMember, V& outValue) const
    {
        const Entry* entry = Find(inId, inKind);
        return entry ? (outValue = entry->*inMember, kResultOk) : kResultFalse;
    }
    tresult SetBytes(AttrID inId, Kind inKind, const void* inData, size_t inSize)
    {
        Entry* entry = Set(inId, inKind);
        // At least one byte is asked for, because malloc(0) may return null and an empty value
        // would then look like a lack of memory.
        void* bytes = entry ? malloc(inSize ? inSize : 1) : nullptr;
        if (!bytes)
            return kOutOfMemory;
        if (inSize)
            memcpy(bytes, inData, inSize);
        // The old bytes are freed only after the new ones are copied. Data that came from
        // getBinary on this same entry can therefore be set again, and a failed allocation leaves
        // the previous value in place.
        free(entry->mBytes);
        entry->mBytes = bytes;
        entry->mSize = static_cast<uint32>(inSize);
        return kResultOk;
    }

    // The limit is shared by the four kinds together. Entries are not removed one by one, so
    // mCount only grows.
    static constexpr int kCapacity = 32;
    Entry mEntries[kCapacity]{};
    int mCount = 0;
};

// A message owns one reference to its attribute list and gives it up in its destructor. A module
// that keeps the list beyond the message has to take a reference of its own.
class Message : public Vst::IMessage
{
public:
    ~Message()
    {
        if (mAttributes)
            mAttributes->release();
    }
    PROBE_HEAP_UNKNOWN(Message, Vst::IMessage)

    FIDString PLUGIN_API getMessageID() override { return mId; }
    void PLUGIN_API setMessageID(FIDString inId) override
    {
        // An id longer than 127 characters is cut, and a null id becomes an empty one, so mId
        // stays terminated.
        snprintf(mId, sizeof mId, "%s", inId ? inId : "");
    }
    // The pointer is lent without addRef, and it is null if the list could not be allocated when
    // the message was made.
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return mAttributes; }

    AttributeList* mAttributes = MakeOnHeap<AttributeList>();
    char mId[128] = "";
};

class HostApplication : public Vst::IHostApplication
{
public:
    PROBE_STATIC_UNKNOWN(Vst::IHostApplication)

    tresult PLUGIN_API getName(Vst::String128 outName) override
    {
        const char name[] = "Cold Load Probe";
        // sizeof counts the terminator, so 16 characters are copied for the 15 visible ones and
        // the name arrives terminated.
        for (size_t i = 0; i < sizeof name; ++i)
            outName[i] = static_cast<Vst::TChar>(name[i]);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID inCid, TUID inIid, void** outObject) override
    {
        *outObject = nullptr;
        // Class id and interface id must name the same interface. The new object's initial count
        // of 1 becomes the caller's reference. The casts to the interface come before the
        // conversion to void*, since the caller will use the pointer as that interface.
        if (SameId(inCid, Vst::IMessage_iid) && SameId(inIid, Vst::IMessage_iid))
            *outObject = static_cast<Vst::IMessage*>(MakeOnHeap<Message>());
        else if (SameId(inCid, Vst::IAttributeList_iid) && SameId(inIid, Vst::IAttributeList_iid))
            *outObject = static_cast<Vst::IAttributeList*>(MakeOnHeap<AttributeList>());
        return *outObject ? kResultOk : kResultFalse;
    }
};

// Edits and restart requests are accepted and dropped: the probe has no parameter display or
// automation to update, and success lets the controller carry on.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    PROBE_STATIC_UNKNOWN(Vst::IComponentHandler)
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }
};

// A growing memory stream for the component's state.
class MemoryStream : public IBStream
{
public:
    ~MemoryStream() { free(mData); }
    PROBE_STATIC_UNKNOWN(IBStream)

    tresult PLUGIN_API read(void* outBuffer, int32 inBytes, int32* outRead) override
    {
        // A negative request counts as zero, and a request beyond the end is shortened to what is
        // left. With 100 bytes stored and the position at 90, asking for 64 yields 10. The short
        // count is the only sign of the end, as the result is still kResultOk.
        int64 count = inBytes < 0 ? 0 : inBytes;
        if (count > mSize - mPosition)
            count = mSize - mPosition;
        if (count > 0)
            memcpy(outBuffer, mData + mPosition, static_cast<size_t>(count));
        mPosition += count;
        if (outRead)
            *outRead = static_cast<int32>(count);
        return kResultOk;
    }
    tresult PLUGIN_API write(void* inBuffer, int32 inBytes, int32* outWritten) override
    {
        if (inBytes < 0)
            return kInvalidArgument;
        // Capacity starts at 4096 and doubles until the write fits, so a first write of 10000
        // bytes gives 4096, 8192, then 16384. Doubling keeps the number of reallocations low when
        // the state comes in many small writes.
        if (mPosition + inBytes > mCapacity)
        {
            int64 capacity = mCapacity ? mCapacity : 4096;
            while (capacity < mPosition + inBytes)
                capacity *= 2;
            // The result goes into a local first: realloc leaves the old block valid when it
            // fails, and mData still has to point to it.
            auto* data = static_cast<char*>(realloc(mData, static_cast<size_t>(capacity)));
            if (!data)
                return kOutOfMemory;
            mData = data;
            mCapacity = capacity;
        }
        memcpy(mData + mPosition, inBuffer, static_cast<size_t>(inBytes));
        mPosition += inBytes;
        // The size grows only when the write passes the old end; overwriting earlier bytes leaves
        // it as it is.
        if (mPosition > mSize)
            mSize = mPosition;
        if (outWritten)
            *outWritten = inBytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64 inPosition, int32 inMode, int64* outPosition) override
    {
        // A mode that is neither set nor current counts from the end.
        const int64 base = inMode == kIBSeekSet ? 0 : inMode == kIBSeekCur ? mPosition : mSize;
        // The position stays between 0 and mSize, the end included. read and write rely on this:
        // what is left is not negative, and a write cannot leave a gap of uninitialised bytes. A
        // refused seek does not move the position.
        if (base + inPosition < 0 || base + inPosition > mSize)
            return kInvalidArgument;
        mPosition = base + inPosition;
        if (outPosition)
            *outPosition = mPosition;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* outPosition) override
    {
        if (outPosition)
            *outPosition = mPosition;
        return kResultOk;
    }

private:
    char* mData = nullptr;
    int64 mSize = 0;
    int64 mCapacity = 0;
    int64 mPosition = 0;
};

// At most N items kept in place.
template <typename T, int32 N>
struct FixedList
{
    // On a bad index the output is left unchanged.
    tresult Get(int32 inIndex, T& outItem) const
    {
        if (inIndex < 0 || inIndex >= mCount)
            return kResultFalse;
        outItem = mItems[inIndex];
        return kResultOk;
    }
    // A full list refuses the item and keeps what it has. The index is reported before the count
    // goes up, so the first item gets 0.
    tresult Add(const T& inItem, int32* outIndex = nullptr)
    {
        if (mCount == N)
            return kResultFalse;
        mItems[mCount] = inItem;
        if (outIndex)
            *outIndex = mCount;
        ++mCount;
        return kResultOk;
    }

    T mItems[N]{};
    int32 mCount = 0;
};

// No parameter changes in; the changes out kept in a few queues of a few points each.
class ValueQueue : public Vst::IParamValueQueue
{
public:
    PROBE_STATIC_UNKNOWN(Vst::IParamValueQueue)
    Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    int32 PLUGIN_API getPointCount() override { return mPoints.mCount; }
    tresult PLUGIN_API getPoint(int32 inIndex, int32& outOffset, Vst::ParamValue& outValue) override
    {
        // The point is read into a local first, so the caller's two outputs change only on
        // success.
        Point point;
        if (mPoints.Get(inIndex, point) != kResultOk)
            return kResultFalse;
        outOffset = point.mOffset;
        outValue = point.mValue;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 inOffset, Vst::ParamValue inValue, int32& outIndex) override
    {
        // Points are kept in the order they are added, not sorted by offset, and the 17th is
        // refused.
        return mPoints.Add(Point{inOffset, inValue}, &outIndex);
    }

    struct Point
    {
        int32 mOffset = 0;
        Vst::ParamValue mValue = 0.0;
    };
    Vst::ParamID mId = 0;
    FixedList<Point, 16> mPoints;
};

class ParameterChanges : public Vst::IParameterChanges
{
public:
    PROBE_STATIC_UNKNOWN(Vst::IParameterChanges)
    int32 PLUGIN_API getParameterCount() override { return mCount; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 inIndex) override
    {
        return inIndex >= 0 && inIndex < mCount ? &mQueues[inIndex] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& inId, int32& outIndex) override
    {
        // A parameter has one queue per list: asking again for its id returns the queue it already
        // has, so its points collect in one place.
        for (int32 i = 0; i < mCount; ++i)
            if (mQueues[i].mId == inId)
                return outIndex = i, &mQueues[i];
        if (mCount == kQueues)
            return nullptr;
        // A new queue gets its id before it is handed out, since the module can read that id back
        // through getParameterId.
        mQueues[mCount].mId = inId;
        mQueues[mCount].mPoints.mCount = 0;
        outIndex = mCount;
        return &mQueues[mCount++];
    }

private:
    // With 64 queues of 16 points, the storage lies inside the object, and recording changes
    // during the block allocates nothing.
    static constexpr int32 kQueues = 64;
    ValueQueue mQueues[kQueues];
    int32 mCount = 0;
};

// The same class serves both ways: the input list is filled by the probe before the block, and the
// output list takes what the module sends, up to 64 events.
class EventList : public Vst::IEventList
{
public:
    PROBE_STATIC_UNKNOWN(Vst::IEventList)
    int32 PLUGIN_API getEventCount() override { return mEvents.mCount; }
    tresult PLUGIN_API getEvent(int32 inIndex, Vst::Event& outEvent) override { return mEvents.Get(inIndex, outEvent); }
    tresult PLUGIN_API addEvent(Vst::Event& inEvent) override { return mEvents.Add(inEvent); }

private:
    FixedList<Vst::Event, 64> mEvents;
};

template <typename I>
I* Query(FUnknown* inObject, const TUID inIid)
{
    void* result = nullptr;
    return inObject && inObject->queryInterface(inIid, &result) == kResultOk ? static_cast<I*>(result) : nullptr;
}

int Fail(const char* inWhat)
{
    fprintf(stderr, "%s\n", inWhat);
    return 1;
}

// The module's file in the bundle: <bundle>/Contents/x86_64-linux/<name>.so.
bool LibraryOfBundle(const char* inBundle, char* outPath, size_t inCapacity)
{
    // Trailing slashes are left out first, otherwise the bundle's name would come out empty.
    // "/tmp/Demo.vst3/" becomes "/tmp/Demo.vst3" with length 14, and the name starts at 5.
    size_t length = strlen(inBundle);
    while (length > 0 && inBundle[length - 1] == '/')
        --length;
    size_t start = length;
    while (start > 0 && inBundle[start - 1] != '/')
        --start;
    const char* const extension = ".vst3";
    const size_t nameLength = length - start;
    // The name needs at least one character before the extension, so ".vst3" alone is refused. For
    // "Demo.vst3" nameLength is 9, and 9 - 5 leaves the 4 characters of "Demo" for "Demo.so".
    if (nameLength <= strlen(extension) || strncmp(inBundle + length - strlen(extension), extension, strlen(extension)) != 0)
        return false;
    const int written = snprintf(outPath, inCapacity, "%.*s/Contents/x86_64-linux/%.*s.so", static_cast<int>(length),
                                 inBundle, static_cast<int>(nameLength - strlen(extension)), inBundle + start);
    // snprintf answers the length it would have needed, so a value at or above the capacity means
    // a cut path, which is refused.
    return written > 0 && static_cast<size_t>(written) < inCapacity;
}

// The module keeps pointers to these objects across calls, so they live at file scope and outlast
// it. Only gInputEvents is filled by the probe; gInputChanges stays empty.
HostApplication gHost;
ComponentHandler gHandler;
MemoryStream gState;
ParameterChanges gInputChanges;
ParameterChanges gOutputChanges;
EventList gInputEvents;
EventList gOutputEvents;

// Takes one time stamp at the end of each step, and the next step begins at that same stamp, so
// checks and small preparations are counted in the step where they stand.
int Measure(const char* inBundle)
{
    char library[PATH_MAX];
    if (!LibraryOfBundle(inBundle, library, sizeof library))
        return Fail("not a bundle");

    // The path is worked out before the clock starts, so its cost is not part of the load.
    const double start = NowMs();
    // RTLD_NOW resolves the functions while loading, which puts that cost into load_ms instead of
    // spreading it over the first calls in later steps.
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Fail(dlerror());
    const double loaded = NowMs();

    using EntryFunction = bool (*)(void*);
    using FactoryFunction = IPluginFactory* (*)();
    // The entry function has to run, and succeed, before the factory is asked for. It receives the
    // library's handle.
    auto entry = reinterpret_cast<EntryFunction>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction>(dlsym(handle, "GetPluginFactory"));
    if (!entry || !getFactory || !entry(handle))
        return Fail("no module entry");
    IPluginFactory* factory = getFactory();
    if (!factory)
        return Fail("no factory");
    TUID componentClass{};
    bool found = false;
    // The first class in the audio effect category is taken, and the loop stops there. A bundle
    // with several plug-ins is therefore measured by its first one.
    for (int32 i = 0; !found && i < factory->countClasses(); ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) == kResultOk && strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            memcpy(componentClass, info.cid, sizeof(TUID));
            found = true;
        }
    }
    if (!found)
        return Fail("no audio component class");
    const double factoryDone = NowMs();

    void* object = nullptr;
    if (factory->createInstance(componentClass, Vst::IComponent_iid, &object) != kResultOk || !object)
        return Fail("no audio component");
    auto* component = static_cast<Vst::IComponent*>(object);
    if (component->initialize(&gHost) != kResultOk)
        return Fail("the audio component did not initialise");
    const double componentDone = NowMs();

    // The component names its controller's class, so it has to exist and be initialised before the
    // controller can be created.
    TUID controllerClass{};
    if (component->getControllerClassId(controllerClass) != kResultOk)
        return Fail("no edit controller class");
    object = nullptr;
    if (factory->createInstance(controllerClass, Vst::IEditController_iid, &object) != kResultOk || !object)
        return Fail("no edit controller");
    auto* controller = static_cast<Vst::IEditController*>(object);
    if (controller->initialize(&gHost) != kResultOk)
        return Fail("the edit controller did not initialise");
    // The handler is set before the two halves are connected and the state arrives, so an edit
    // reported from then on has somewhere to go.
    controller->setComponentHandler(&gHandler);
    const double controllerDone = NowMs();

    // Connection points are optional. The two are linked only when both exist, and each query that
    // succeeds takes a reference.
    auto* componentPoint = Query<Vst::IConnectionPoint>(component, Vst::IConnectionPoint_iid);
    auto* controllerPoint = Query<Vst::IConnectionPoint>(controller, Vst::IConnectionPoint_iid);
    if (componentPoint && controllerPoint)
    {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }
    if (component->getState(&gState) == kResultOk)
    {
        // Writing left the position at the end, where the controller would read zero bytes, so the
        // stream is rewound first.
        gState.seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(&gState);
    }
    const double connected = NowMs();

    auto* processor = Query<Vst::IAudioProcessor>(component, Vst::IAudioProcessor_iid);
    if (!processor)
        return Fail("no audio processor");
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, kBlockSize, kSampleRate};
    if (processor->setupProcessing(setup) != kResultOk)
        return Fail("processing was not set up");
    // The default-active buses as they are: up to 4 buses of up to 8 channels each way.
    static float channels[2][4][8][kBlockSize];
    // Static storage keeps the sample buffers off the stack, 2 * 4 * 8 * 512 floats or 128 KiB,
    // and starts them at zero, so the inputs are silent.
    static float* pointers[2][4][8];
    static Vst::AudioBusBuffers buses[2][4];
    int32 busCount[2] = {};
    for (int direction = 0; direction < 2; ++direction)
    {
        const int32 count = component->getBusCount(Vst::kAudio, direction == 0 ? Vst::kInput : Vst::kOutput);
        // The count is held between 0 and 4, the size of the arrays; a component with 6 output
        // buses is given buffers for the first 4.
        busCount[direction] = count < 0 ? 0 : count > 4 ? 4 : count;
        for (int32 bus = 0; bus < busCount[direction]; ++bus)
        {
            Vst::BusInfo info{};
            component->getBusInfo(Vst::kAudio, direction == 0 ? Vst::kInput : Vst::kOutput, bus, info);
            // The same limit applies to channels, 0 to 8. The info starts zeroed, so a bus whose
            // description was not filled in gets no channels.
            const int32 count = info.channelCount < 0 ? 0 : info.channelCount > 8 ? 8 : info.channelCount;
            for (int32 channel = 0; channel < count; ++channel)
                pointers[direction][bus][channel] = channels[direction][bus][channel];
            buses[direction][bus].numChannels = count;
            buses[direction][bus].channelBuffers32 = pointers[direction][bus];
        }
    }
    for (int direction = 0; direction < 2; ++direction)
    {
        const Vst::BusDirection busDirection = direction == 0 ? Vst::kInput : Vst::kOutput;
        for (int32 bus = 0; bus < component->getBusCount(Vst::kEvent, busDirection); ++bus)
        {
            Vst::BusInfo info{};
            // Event buses are switched on explicitly when they are marked active by default;
            // without an active event input the note might not reach the module.
            if (component->getBusInfo(Vst::kEvent, busDirection, bus, info) == kResultOk
                && (info.flags & Vst::BusInfo::kDefaultActive))
                component->activateBus(Vst::kEvent, busDirection, bus, true);
        }
    }
    // Activation comes after setupProcessing and the bus changes, which VST3 expects while the
    // component is inactive, and before processing starts.
    if (component->setActive(true) != kResultOk)
        return Fail("the audio component did not activate");
    const tresult processing = processor->setProcessing(true);
    // kNotImplemented is accepted because the SDK's own base class answers it when a plug-in does
    // not override setProcessing.
    if (processing != kResultOk && processing != kNotImplemented)
        return Fail("processing did not start");
    const double setUp = NowMs();

    // Zeroing the event puts the note on bus 0, channel 0, at the first sample of the block.
    Vst::Event note{};
    note.type = Vst::Event::kNoteOnEvent;
    note.noteOn.pitch = 60;
    note.noteOn.velocity = 0.8f;
    // An id of -1 is VST3's way of saying that the note has none.
    note.noteOn.noteId = -1;
    gInputEvents.addEvent(note);
    Vst::ProcessContext context{};
    // The flags tell the module which fields hold values. The playing flag is not set, so the
    // block runs with the transport stopped.
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
    context.sampleRate = kSampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = kBlockSize;
    data.numInputs = busCount[0];
    data.numOutputs = busCount[1];
    // A direction without buses passes a null array beside its count of 0.
    data.inputs = busCount[0] ? buses[0] : nullptr;
    data.outputs = busCount[1] ? buses[1] : nullptr;
    data.inputParameterChanges = &gInputChanges;
    data.outputParameterChanges = &gOutputChanges;
    data.inputEvents = &gInputEvents;
    data.outputEvents = &gOutputEvents;
    data.processContext = &context;
    if (processor->process(data) != kResultOk)
        return Fail("the first block failed");
    const double total = NowMs();

    // Printing comes after the last stamp and is not measured. The seven steps follow each other
    // without a gap, so apart from rounding they add up to total_ms.
    printf("total_ms %.3f\nload_ms %.3f\nfactory_ms %.3f\ncomponent_ms %.3f\ncontroller_ms %.3f\nconnect_ms %.3f\n"
           "setup_ms %.3f\nblock_ms %.3f\n",
           total - start, loaded - start, factoryDone - loaded, componentDone - factoryDone,
           controllerDone - componentDone, connected - controllerDone, setUp - connected, total - setUp);
    // The figures are flushed before the teardown, so they are out even if the module crashes
    // while shutting down.
    fflush(stdout);

    // Taken down as a host does, so that the module's threads end before the process.
    processor->setProcessing(false);
    // The teardown runs against the order of the setup: processing off, then inactive, then
    // disconnected, then terminated, then released.
    component->setActive(false);
    if (componentPoint && controllerPoint)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
        componentPoint->release();
        controllerPoint->release();
    }
    // The controller lets go of the handler before it is terminated, so it has no host object left
    // to call.
    controller->setComponentHandler(nullptr);
    controller->terminate();
    component->terminate();
    // The processor is a second reference to the component, taken by the query, and is given back
    // apart from the component's own.
    processor->release();
    controller->release();
    component->release();
    factory->release();
    using ExitFunction = bool (*)();
    // The exit function runs only after the objects are released, and a module without one is
    // accepted.
    if (auto exitModule = reinterpret_cast<ExitFunction>(dlsym(handle, "ModuleExit")))
        exitModule();
    // Unloading comes last because the releases and the exit function run code inside the library.
    dlclose(handle);
    return 0;
}

} // namespace

// Exactly one argument is accepted, so one process measures one bundle; a second load in the same
// process would find libraries already in memory.
int main(int inArgc, char** inArgv)
{
    if (inArgc != 2)
    {
        fprintf(stderr, "usage: cold-load-probe <bundle.vst3>\n");
        return 2;
    }
    return Measure(inArgv[1]);
}
