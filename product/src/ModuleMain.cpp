// The module's factory entry. The module's other exports (ModuleEntry, ModuleExit, InitDll,
// ExitDll) come with the platform's module entry.
#include "ProductIdentity.h"

#include "pluginterfaces/base/fplatform.h"

namespace {

// The creation functions of the audio component and the edit controller
// (BaseProcessor::createInstance, BaseController::createInstance) go here once those classes
// exist; until then the two classes are listed but not creatable.
constexpr Norvane::WrapperLib::ModuleClassCreators kClassCreators{nullptr, nullptr};

} // namespace

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    return Norvane::WrapperLib::GetModuleFactory(Norvane::Product::kIdentity, kClassCreators);
}
