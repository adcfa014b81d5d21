#pragma once

// Helpers for the engine-hosting tests: a resources folder holding a parameter file and links to
// engine libraries, and a minimal audio component that answers the parameters' default values.

#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/IParametersModifier.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamValue.h"
#include "Resources.h"
#include "VST3/BaseProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace EngineHostingTest {

using namespace Norvane::WrapperLib;

inline std::string TestEnginePath(const std::string& inName)
{
    return std::string(BRISQUEL_TEST_ENGINES_DIR) + "/" + inName + ".so";
}

// The six internal parameters every parameter file starts its "internal" list with.
inline const char* MandatoryInternalParams()
{
    return R"(
		<param name="PluginEnabled" processor_paramname="DONT_TRANSMIT_TO_ENGINE" defaultvalnorm="1" />
		<param name="MIDI Assign" transmittedtoprocessor="0" />
		<param name="CurrentParamIdSelectedForMidiCCAssignment" datasize="4" transmittedtoprocessor="0" />
		<param name="MIDI Channel" processor_paramname="DONT_TRANSMIT_TO_ENGINE"><item text="All" /><item from="1" to="16" /></param>
		<param name="ParamIdMidiAssignmentChanged" datasize="24" processor_paramname="DONT_TRANSMIT_TO_ENGINE" />
		<param name="CPU" processor_paramname="cpu_load" />)";
}

// A parameter file for the test engine: "Level" (0.25) and "Mode" (3 items, the last chosen) in
// the VST list, "Blob" (4 data bytes) in the internal one, plus the caller's extra parameters.
inline std::string TestInstrumentXml(const std::string& inLibName, const std::string& inExtraVst = "")
{
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode version="1.0.0">
	<processor instance="Main" libname=")") +
           inLibName + R"(" libpath="Engines" libpath64="Engines" />
	<vst>
		<param name="Level" processor_paramname="level" defaultvalnorm="0.25" />
		<param name="Mode" processor_paramname="mode" default_item="2"><item text="A" /><item text="B" /><item text="C" /></param>)" +
           inExtraVst + R"(
	</vst>
	<internal>)" + MandatoryInternalParams() +
           R"(
		<param name="Blob" datasize="4" processor_paramname="blob" />
	</internal>
</rootnode>
)";
}

// A fresh resources folder per test: the parameter file and "Engines/" with links to libraries.
// The process-wide tables are emptied before and after.
class ResourcesFolder
{
public:
    ResourcesFolder()
    {
        static std::atomic<int> sCounter{0};
        mFolder = std::filesystem::temp_directory_path() /
                  ("engine_hosting_tests_" + std::to_string(::getpid()) + "_" + std::to_string(sCounter++));
        std::filesystem::create_directories(mFolder / "Engines");
        ResetTables();
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string());
    }
    ~ResourcesFolder()
    {
        Norvane::Resources::GetInstance()->SetResourcesFolder("");
        ResetTables();
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    ResourcesFolder(const ResourcesFolder&) = delete;
    ResourcesFolder& operator=(const ResourcesFolder&) = delete;

    static void ResetTables()
    {
        InstrumentParamDescArray::DestroyInstance();
        ProcessorDescriptors::DestroyInstance();
    }

    // Links Engines/<inName>.so to the library at inTarget.
    void LinkEngine(const std::string& inName, const std::string& inTarget)
    {
        std::filesystem::create_symlink(inTarget, mFolder / "Engines" / (inName + ".so"));
    }
    void WriteFile(const std::string& inRelativePath, const std::string& inText)
    {
        std::ofstream(mFolder / inRelativePath) << inText;
    }
    // Loads the parameter file (written or copied there before) for the own instrument.
    int LoadInstrument(const std::string& inFileName)
    {
        ContentLoader loader;
        return loader.Load(Path(inFileName), "Test Host");
    }

    std::string Path(const std::string& inRelativePath) const { return (mFolder / inRelativePath).string(); }

private:
    std::filesystem::path mFolder;
};

// The audio component as far as the engine manager and the mixer need it: values by identifier,
// the descriptors' defaults until something is written.
class TestComponent : public BaseProcessor
{
public:
    float GetVstParameterValue(uint32_t inParamId) override
    {
        auto found = mVstValues.find(inParamId);
        if (found != mVstValues.end())
            return found->second;
        return mDescProxy.GetDescriptorFromParamId(inParamId).mDefaultValue.GetFloat();
    }
    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t) override
    {
        mVstValues[inParamId] = inValue;
        return true;
    }
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override
    {
        auto found = mInternalValues.find(inParamId);
        const ParamValue& value = found != mInternalValues.end()
                                      ? found->second
                                      : mDescProxy.GetDescriptorFromParamId(inParamId).mDefaultValue;
        value.GetData(outData, outSize);
    }
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t) override
    {
        ParamValue value;
        value.SetData(inData, static_cast<int32_t>(inSize));
        mInternalValues[inParamId] = value;
        return true;
    }
    // The readers of the base class, over this store.
    bool GetInternalFloatValue(uint32_t inParamId, float& outValue) override
    {
        return IParametersModifier::GetInternalFloatValue(inParamId, outValue);
    }
    bool GetInternalStringValue(uint32_t inParamId, std::string& outValue) override
    {
        return IParametersModifier::GetInternalStringValue(inParamId, outValue);
    }

    std::map<uint32_t, float> mVstValues;
    std::map<uint32_t, ParamValue> mInternalValues;
};

} // namespace EngineHostingTest
