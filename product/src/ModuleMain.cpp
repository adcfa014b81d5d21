// The module's factory entry and its VST2 entries. The module's other exports (ModuleEntry,
// ModuleExit, InitDll, ExitDll) come with the platform's module entry.
#include "GUI/LibraryWarmup.h"
#include "ProductIdentity.h"
#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

#include "juce/ModuleMessageThread.h"
#include "vst2/Vst2Adapter.h"
#include "vst3/ModuleEntry.h"

#include "pluginterfaces/base/fplatform.h"
#include "pluginterfaces/base/smartpointer.h"

namespace {

// The creation functions of the audio component and the edit controller.
constexpr Norvane::WrapperLib::ModuleClassCreators kClassCreators{&Norvane::WrapperLib::BaseProcessor::createInstance,
                                                                  &Norvane::WrapperLib::BaseController::createInstance};

// From the host's ModuleEntry to its ModuleExit, JUCE and the module's message thread stay up
// between instances: a scanner or a project that makes instances one after the other does not
// start and stop them each time; the editor's libraries opened ahead stay open as long.
const bool kModuleActionsSet = [] {
    Norvane::Vst3::SetModuleActions([] { Norvane::Platform::ModuleMessageThread::KeepAlive(true); },
                                    [] {
                                        Norvane::Platform::ModuleMessageThread::KeepAlive(false);
                                        Norvane::WrapperLib::ReleaseEditorLibraryWarmup();
                                    });
    return true;
}();

} // namespace

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Norvane::WrapperLib::GetModuleFactory(Norvane::Product::kIdentity, kClassCreators);
}

// The VST2 entry: null when the host reports no VST version or the adapter cannot be made.
extern "C" SMTG_EXPORT_SYMBOL AEffect* VSTPluginMain(audioMasterCallback inHostCallback)
{
    try
    {
        if (!inHostCallback || inHostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        Steinberg::IPtr<Steinberg::IPluginFactory> factory = Steinberg::owned(GetPluginFactory());
        if (!factory)
            return nullptr;
        using namespace Norvane::Product;
        Norvane::Vst2::AdapterSettings settings;
        settings.mUniqueId = MakeVst2UniqueId(kVst2UniqueId);
        settings.mEffectName = kVst2EffectName;
        settings.mVendor = kVendor;
        settings.mProduct = kVst2ProductString;
        settings.mVendorVersion = kVst2VendorVersion;
        settings.mControllerCreated = [](Steinberg::Vst::IEditController* inController, Norvane::NKSHostNotifier* inNotifier) {
            Norvane::WrapperLib::BaseController::AttachNKSHostNotifier(inController, inNotifier);
        };
        return Norvane::Vst2::CreateEffect(inHostCallback, factory, reinterpret_cast<const char*>(kProcessorClassId),
                                           settings);
    }
    catch (...)
    {
        return nullptr;
    }
}

// The older name of the VST2 entry.
extern "C" SMTG_EXPORT_SYMBOL AEffect* MAIN(audioMasterCallback inHostCallback)
{
    return VSTPluginMain(inHostCallback);
}
