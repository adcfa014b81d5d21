#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Steinberg {

// The module's class factory: the factory information and a list of classes, each with its
// class record and a creation function. Records may be registered in any of the three versions;
// the factory answers every version from what it holds.
//
// Reference counting is atomic; the object deletes itself with its last reference and then stops
// being the module's factory (gPluginFactory).
class CPluginFactory : public IPluginFactory3
{
public:
    // Creates an object of a class and returns one of its interfaces holding one reference (or
    // null). The context is the one given at registration.
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    // Adds a reference unless the last one is already gone (the factory is being destroyed): what
    // the module's factory entry uses, under ModuleFactoryMutex(), to hand out the factory again.
    bool TryAddRef();

    CPluginFactory(const CPluginFactory&) = delete;
    CPluginFactory& operator=(const CPluginFactory&) = delete;

    // A null record is refused (false). A null creation function registers the class's record;
    // creating it then answers kNotImplemented.
    bool registerClass(const PClassInfo* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, CreateFunction createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction createFunc, void* context = nullptr);

    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses();

    FUnknown* getHostContext() const { return hostContext; }

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    // kInvalidArgument for a null record or an index out of range.
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    // Finds the class by its identifier and asks the new object for the interface. Answers
    // kInvalidArgument for null arguments, kNoInterface for an unknown class or interface,
    // kNotImplemented for a class without creation function and kResultFalse when creation
    // failed; *obj is then null. Exceptions of the creation function never leave.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;

    // IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;

    // IPluginFactory3
    // 8-bit texts are widened byte by byte, each within its own field.
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown* context) override;

protected:
    struct ClassEntry
    {
        PClassInfo2 info8;
        PClassInfoW info16;
        CreateFunction createFunc = nullptr;
        void* context = nullptr;
        bool isUnicode = false; // registered with a unicode record: info16 holds the texts
    };

    const ClassEntry* findClass(const void* cid) const;

    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    IPtr<FUnknown> hostContext;
    std::atomic<uint32> refCount{1};
};

// The module's factory while one exists (set by the module's factory entry, cleared by the
// factory's destructor). Read and written under ModuleFactoryMutex().
extern IPluginFactory* gPluginFactory;
std::mutex& ModuleFactoryMutex();

} // namespace Steinberg
