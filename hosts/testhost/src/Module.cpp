/*
 * Finds the library inside a VST3 bundle, loads it and gives access to its factory and classes.
 * Load fills a Module step by step: resolved path, library handle, entry call, exit function,
 * factory. The destructor undoes only the steps that were reached, so a failed Load cleans up by
 * dropping its pointer.
 */
#include "Module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstring>

using namespace Steinberg;

namespace Norvane::TestHost {

namespace {

std::string WithoutTrailingSeparators(std::string inPath)
{
    // A lone "/" is kept, so the root path does not become empty.
    while (inPath.size() > 1 && inPath.back() == '/')
        inPath.pop_back();
    return inPath;
}

std::string DlError()
{
    // dlerror clears the message as it returns it, so it is called just once.
    const char* error = dlerror();
    return error ? error : "unknown error";
}

} // namespace

std::string Module::GetLibraryPathOfBundle(const std::string& inBundlePath)
{
    const std::string bundle = WithoutTrailingSeparators(inBundlePath);
    const size_t slash = bundle.rfind('/');
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    const std::string extension = ".vst3";
    // A folder named just ".vst3" keeps its name. "/p/Gain.vst3/" gives
    // "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
    if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.resize(name.size() - extension.size());
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

std::shared_ptr<Module> Module::Load(const std::string& inBundlePath, std::string& outError)
{
    outError.clear();
    const std::string library = GetLibraryPathOfBundle(inBundlePath);
    // An absolute path: never a library found relative to the working directory by accident.
    char resolved[PATH_MAX];
    if (!realpath(library.c_str(), resolved))
    {
        outError = library + ": no such module library";
        return nullptr;
    }

    std::shared_ptr<Module> module(new Module);
    module->mLibraryPath = resolved;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // this library's symbols from resolving references in others.
    module->mHandle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!module->mHandle)
    {
        outError = DlError();
        return nullptr;
    }

    using EntryFunction = bool (*)(void*);
    using ExitFunction = bool (*)();
    using FactoryFunction = IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFunction>(module->GetSymbol("ModuleEntry"));
    auto exit = reinterpret_cast<ExitFunction>(module->GetSymbol("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction>(module->GetSymbol("GetPluginFactory"));
    if (!entry || !exit || !getFactory)
    {
        outError = module->mLibraryPath + ": missing ModuleEntry, ModuleExit or GetPluginFactory";
        return nullptr;
    }
    if (!entry(module->mHandle))
    {
        outError = module->mLibraryPath + ": ModuleEntry failed";
        return nullptr;
    }
    // Stored only after ModuleEntry succeeded, so the destructor never calls ModuleExit for a
    // module that was not entered.
    module->mModuleExit = exit;
    module->mFactory = owned(getFactory());
    if (!module->mFactory)
    {
        outError = module->mLibraryPath + ": GetPluginFactory gave no factory";
        return nullptr;
    }
    return module;
}

Module::~Module()
{
    // The factory's code lives in the library, so its reference has to go before ModuleExit and
    // dlclose.
    mFactory = nullptr;
    if (mModuleExit)
        mModuleExit();
    if (mHandle)
        dlclose(mHandle);
}

void* Module::GetSymbol(const char* inName) const
{
    return mHandle ? dlsym(mHandle, inName) : nullptr;
}

bool Module::GetFactoryInfo(PFactoryInfo& outInfo) const
{
    outInfo = PFactoryInfo();
    return mFactory->getFactoryInfo(&outInfo) == kResultOk;
}

std::vector<Module::ClassRecord> Module::GetClasses() const
{
    // Each is null when the factory lacks that version, and the matching flag in the record then
    // stays false.
    FUnknownPtr<IPluginFactory2> factory2(mFactory);
    FUnknownPtr<IPluginFactory3> factory3(mFactory);
    std::vector<ClassRecord> classes;
    const int32 count = mFactory->countClasses();
    for (int32 i = 0; i < count; ++i)
    {
        ClassRecord record;
        // A class whose basic info fails is left out, so a position in the result can differ from
        // the factory's index.
        if (mFactory->getClassInfo(i, &record.mInfo) != kResultOk)
            continue;
        record.mHasInfo2 = factory2 && factory2->getClassInfo2(i, &record.mInfo2) == kResultOk;
        record.mHasInfoW = factory3 && factory3->getClassInfoUnicode(i, &record.mInfoW) == kResultOk;
        classes.push_back(record);
    }
    return classes;
}

bool Module::FindClass(const char* inCategory, TUID outCid) const
{
    for (const ClassRecord& record : GetClasses())
    {
        // The length limit stops the comparison at the end of the fixed-size category field, even
        // when it holds no terminating zero.
        if (std::strncmp(record.mInfo.category, inCategory, sizeof record.mInfo.category) == 0)
        {
            std::memcpy(outCid, record.mInfo.cid, sizeof(TUID));
            return true;
        }
    }
    return false;
}

} // namespace Norvane::TestHost
