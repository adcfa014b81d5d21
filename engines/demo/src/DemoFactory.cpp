#include "DemoProcessor.h"

#include <cstring>
#include <new>

namespace Norvane::DemoEngine {

namespace {

class DemoFactory final : public Processor::IProcessorFactory
{
public:
    DemoFactory()
    {
        std::strncpy(mVersion, "2.0.0", sizeof(mVersion) - 1);
        std::strncpy(mVendor, "Norvane", sizeof(mVendor) - 1);
        std::strncpy(mName, BRISQUEL_DEMO_ENGINE_NAME, sizeof(mName) - 1);
    }

    Processor::IProcessor* CreateProcessor() override
    {
        // Nothing may escape into the host.
        try
        {
            return new DemoProcessor();
        }
        catch (...)
        {
            return nullptr;
        }
    }
};

} // namespace

} // namespace Norvane::DemoEngine

// The library's only export: a new factory owned by the caller, null on failure.
extern "C" __attribute__((visibility("default"))) Norvane::Processor::IProcessorFactory* GetProcessorFactory()
{
    try
    {
        return new Norvane::DemoEngine::DemoFactory();
    }
    catch (...)
    {
        return nullptr;
    }
}
