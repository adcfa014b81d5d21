/*
 * Keeps the module's class records and creates objects from them for a host. Each registerClass
 * stores a record in both an 8-bit and a 16-bit form, so the getClassInfo calls only copy out the
 * form asked for. createInstance looks the class up by identifier, runs its creation function and
 * trades the new object for the interface requested. The factory's lifetime is its reference
 * count, and its destructor and TryAddRef work with ModuleFactoryMutex() so that a dying factory
 * is not handed out again.
 */
#include "vst3/PluginFactory.h"

#include <cstring>

namespace Steinberg {

IPluginFactory* gPluginFactory = nullptr;

// The mutex is created on first use, so code that runs during static initialisation can lock it
// whatever the order of the source files.
std::mutex& ModuleFactoryMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

namespace {

// Widens an 8-bit text field into a 16-bit field of the same number of characters: stops at the
// first zero or at the field's end and pads with zeros, never writing past the field.
template <size_t N>
void Widen(char16 (&outField)[N], const char8 (&inField)[N])
{
    size_t i = 0;
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9. A field filled to its last character gets no terminating zero.
    for (; i < N && inField[i] != 0; ++i)
        outField[i] = static_cast<char16>(static_cast<unsigned char>(inField[i]));
    for (; i < N; ++i)
        outField[i] = 0;
}

// The reverse for records registered in unicode: characters outside 7-bit ASCII become '?'.
template <size_t N>
void Narrow(char8 (&outField)[N], const char16 (&inField)[N])
{
    size_t i = 0;
    for (; i < N && inField[i] != 0; ++i)
        outField[i] = inField[i] < 0x80 ? static_cast<char8>(inField[i]) : '?';
    for (; i < N; ++i)
        outField[i] = 0;
}

PClassInfoW ToUnicode(const PClassInfo2& inInfo)
{
    PClassInfoW info;
    std::memcpy(info.cid, inInfo.cid, sizeof(TUID));
    info.cardinality = inInfo.cardinality;
    // The category and subcategory texts are 8-bit in both record versions, so they are copied as
    // bytes and not widened.
    std::memcpy(info.category, inInfo.category, sizeof(info.category));
    Widen(info.name, inInfo.name);
    info.classFlags = inInfo.classFlags;
    std::memcpy(info.subCategories, inInfo.subCategories, sizeof(info.subCategories));
    Widen(info.vendor, inInfo.vendor);
    Widen(info.version, inInfo.version);
    Widen(info.sdkVersion, inInfo.sdkVersion);
    return info;
}

PClassInfo2 ToAscii(const PClassInfoW& inInfo)
{
    PClassInfo2 info;
    std::memcpy(info.cid, inInfo.cid, sizeof(TUID));
    info.cardinality = inInfo.cardinality;
    std::memcpy(info.category, inInfo.category, sizeof(info.category));
    Narrow(info.name, inInfo.name);
    info.classFlags = inInfo.classFlags;
    std::memcpy(info.subCategories, inInfo.subCategories, sizeof(info.subCategories));
    Narrow(info.vendor, inInfo.vendor);
    Narrow(info.version, inInfo.version);
    Narrow(info.sdkVersion, inInfo.sdkVersion);
    return info;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info)
{
}

CPluginFactory::~CPluginFactory()
{
    // Under the entry's lock: a get on another thread either finds this factory still whole (and
    // sees its count gone) or finds none.
    std::lock_guard<std::mutex> lock(ModuleFactoryMutex());
    // Clears the pointer only if it still names this object, so destroying one factory does not
    // unregister another.
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

bool CPluginFactory::TryAddRef()
{
    // A plain increment could lift the count from 0 to 1 while the destructor is already running.
    // When the exchange fails it reloads count, so the loop tests for 0 again before each new try.
    uint32 count = refCount.load();
    while (count != 0)
        if (refCount.compare_exchange_weak(count, count + 1))
            return true;
    return false;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction createFunc, void* context)
{
    if (!info)
        return false;
    // The older record has no subcategories, vendor or versions; those fields keep what the
    // default constructor of PClassInfo2 gives them.
    PClassInfo2 info2;
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    std::memcpy(info2.category, info->category, sizeof(info2.category));
    std::memcpy(info2.name, info->name, sizeof(info2.name));
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context)
{
    if (!info)
        return false;
    ClassEntry entry;
    entry.info8 = *info;
    entry.info16 = ToUnicode(*info);
    entry.createFunc = createFunc;
    entry.context = context;
    classes.push_back(entry);
    return true;
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context)
{
    if (!info)
        return false;
    ClassEntry entry;
    // The caller's 16-bit texts are kept unchanged here, and only the 8-bit copy loses characters.
    // info8 must be filled too, because findClass compares the identifier there.
    entry.info16 = *info;
    entry.info8 = ToAscii(*info);
    entry.createFunc = createFunc;
    entry.context = context;
    entry.isUnicode = true;
    classes.push_back(entry);
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    TUID raw;
    cid.toTUID(raw);
    return findClass(raw) != nullptr;
}

void CPluginFactory::removeAllClasses()
{
    classes.clear();
}

// Returns the first match, so of two classes registered with the same identifier the earlier one
// is created. The pointer refers into the vector and is good only until the next registration or
// removeAllClasses.
const CPluginFactory::ClassEntry* CPluginFactory::findClass(const void* cid) const
{
    for (const ClassEntry& entry : classes)
    {
        if (std::memcmp(entry.info8.cid, cid, sizeof(TUID)) == 0)
            return &entry;
    }
    return nullptr;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // A matching line adds a reference, sets the pointer and returns at once, so the code after
    // the four lines runs only for an identifier that none of them knows.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(iid, obj, IPluginFactory3::iid, IPluginFactory3)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef()
{
    return ++refCount;
}

// The count is kept in a local because the member is gone after the delete. The destructor locks
// ModuleFactoryMutex(), which is not recursive, so a caller must not hold that mutex when this may
// be the last reference.
uint32 PLUGIN_API CPluginFactory::release()
{
    const uint32 count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    // Reads the 8-bit form, which exists for every entry; for a class registered in unicode the
    // name therefore shows '?' in place of characters outside ASCII.
    const PClassInfo2& source = classes[static_cast<size_t>(index)].info8;
    *info = PClassInfo();
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    std::memcpy(info->category, source.category, sizeof(info->category));
    std::memcpy(info->name, source.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info8, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info || index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info16, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;

    // Despite its string type, cid is the 16 raw bytes of an identifier, compared whole and not as
    // text, so zero bytes within it do not end it.
    const ClassEntry* entry = findClass(cid);
    if (!entry)
        return kNoInterface;
    if (!entry->createFunc)
        return kNotImplemented;

    // The creation function is the plug-in's own code; an exception from it is turned into a null
    // instance, and so into kResultFalse, instead of crossing the interface to the host.
    FUnknown* instance = nullptr;
    try
    {
        instance = entry->createFunc(entry->context);
    }
    catch (...)
    {
        instance = nullptr;
    }
    if (!instance)
        return kResultFalse;

    tresult result = kNoInterface;
    try
    {
        // Must come before the release below: a successful query adds the caller's reference,
        // which keeps the object alive when the creation's reference goes. If the query fails,
        // that release gives up the factory's only hold on the object.
        result = instance->queryInterface(iid, obj);
    }
    catch (...)
    {
        result = kResultFalse;
    }
    // The creation's own reference goes; the interface asked for holds the one the caller gets.
    instance->release();
    if (result != kResultOk)
    {
        *obj = nullptr;
        // Narrows the object's own error codes to two: an object that answers kNotImplemented, for
        // example, gives the caller kNoInterface, while kResultFalse, also used for a thrown
        // exception, passes through.
        return result == kResultFalse ? kResultFalse : kNoInterface;
    }
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context)
{
    // The smart pointer takes a reference to the new context and releases the one before it;
    // passing null just lets go of the old one.
    hostContext = context;
    return kResultOk;
}

} // namespace Steinberg
