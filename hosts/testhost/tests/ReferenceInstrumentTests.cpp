// The cold-load references, the minimal instrument on the platform layer and the plain one from the
// SDK's headers: each is an instrument a host can play (one parameter, "Volume"; a note sounds,
// and the volume scales it), loaded and driven through the test host.
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace Steinberg;
using namespace Norvane::TestHost;

namespace {

// The loudest sample of the first output channel over one block.
float BlockPeak(PluginInstance& ioInstance)
{
    constexpr int32 kBlock = 256;
    EXPECT_EQ(ioInstance.Process(kBlock), kResultOk);
    const float* samples = ioInstance.GetOutputChannel(0, 0);
    float peak = 0.0f;
    for (int32 i = 0; samples && i < kBlock; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

} // namespace

TEST(ReferenceInstruments, PlayANoteWithOneVolumeParameter)
{
    for (const std::string bundle : {BRISQUEL_MINIMAL_INSTRUMENT_BUNDLE, BRISQUEL_PLAIN_INSTRUMENT_BUNDLE})
    {
        SCOPED_TRACE(bundle);
        std::string error;
        std::shared_ptr<Module> module = Module::Load(bundle, error);
        ASSERT_TRUE(module) << error;
        IPtr<HostApplication> context = owned(new HostApplication("Norvane Test Host"));
        IPtr<ComponentHandler> handler = owned(new ComponentHandler);
        std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, context, handler, error);
        ASSERT_TRUE(instance) << error;

        Vst::IEditController* controller = instance->GetController();
        ASSERT_EQ(controller->getParameterCount(), 1);
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), u"Volume");

        ASSERT_TRUE(instance->StartProcessing(48000.0, 256));
        EXPECT_EQ(BlockPeak(*instance), 0.0f); // nothing played yet
        instance->AddNoteOn(0, 69, 1.0f);
        const float loud = BlockPeak(*instance);
        EXPECT_GT(loud, 0.5f);
        instance->AddParameterChange(info.id, 0, 0.1);
        const float quiet = BlockPeak(*instance);
        EXPECT_GT(quiet, 0.0f);
        EXPECT_LT(quiet, loud / 4);
    }
}
