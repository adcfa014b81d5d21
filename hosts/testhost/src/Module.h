#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvane::TestHost {

// One loaded VST3 module: the bundle's library, entered with ModuleEntry, and its factory.
// Destruction releases the factory, calls ModuleExit and unloads the library; objects created
// from the factory must be gone by then (plug-in instances hold the module for that).
class Module
{
public:
    // The class records of one class as the factory answers them in its three versions.
    struct ClassRecord
    {
        Steinberg::PClassInfo mInfo;
        bool mHasInfo2 = false;
        Steinberg::PClassInfo2 mInfo2;
        bool mHasInfoW = false;
        Steinberg::PClassInfoW mInfoW;
    };

    // Loads "<bundle>/Contents/x86_64-linux/<name>.so", <name> being the bundle folder's name
    // without ".vst3"; calls ModuleEntry with the library's handle, then GetPluginFactory. Null,
    // with the reason in outError, when the bundle has no such library, the library does not load,
    // lacks an entry point, ModuleEntry answers false or there is no factory.
    static std::shared_ptr<Module> Load(const std::string& inBundlePath, std::string& outError);
    // The library path inside a bundle, as Load looks it up (no check that it exists).
    static std::string GetLibraryPathOfBundle(const std::string& inBundlePath);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& GetLibraryPath() const { return mLibraryPath; }
    // A symbol of the library (null when it has none).
    void* GetSymbol(const char* inName) const;

    Steinberg::IPluginFactory* GetFactory() const { return mFactory; }
    bool GetFactoryInfo(Steinberg::PFactoryInfo& outInfo) const;
    std::vector<ClassRecord> GetClasses() const;
    // The identifier of the first class of the category; false when there is none.
    bool FindClass(const char* inCategory, Steinberg::TUID outCid) const;

    // The factory's createInstance for an interface I; null when it fails (outResult tells why).
    template <typename I>
    Steinberg::IPtr<I> CreateInstance(const Steinberg::TUID inCid, Steinberg::tresult* outResult = nullptr) const
    {
        void* object = nullptr;
        const Steinberg::tresult result = mFactory->createInstance(inCid, I::iid, &object);
        if (outResult)
            *outResult = result;
        if (result != Steinberg::kResultOk || !object)
            return nullptr;
        return Steinberg::owned(static_cast<I*>(object));
    }

private:
    Module() = default;

    std::string mLibraryPath;
    void* mHandle = nullptr;
    bool (*mModuleExit)() = nullptr;
    Steinberg::IPtr<Steinberg::IPluginFactory> mFactory;
};

} // namespace Norvane::TestHost
