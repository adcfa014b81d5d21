// The module's factory entry. The module's other exports (ModuleEntry, ModuleExit, InitDll,
// ExitDll) come with the platform's module entry.
#include "ProductIdentity.h"
#include "VST3/BaseController.h"
#include "VST3/BaseProcessor.h"

#include "pluginterfaces/base/fplatform.h"

namespace {

// The creation functions of the audio component and the edit controller.
constexpr Norvane::WrapperLib::ModuleClassCreators kClassCreators{&Norvane::WrapperLib::BaseProcessor::createInstance,
                                                                  &Norvane::WrapperLib::BaseController::createInstance};

} // namespace

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Norvane::WrapperLib::GetModuleFactory(Norvane::Product::kIdentity, kClassCreators);
}
