#include "AllocationHooks.h"
#include "ComponentTestTools.h"

#include <gtest/gtest.h>

using namespace ComponentTests;

// After its first block the component's process call allocates nothing on the audio thread:
// automation of several parameters and a macro, notes on and off, a block of silence while a preset loads,
// and blocks shorter than the set-up's maximum. (The module's message thread may allocate
// meanwhile: only the calling thread is counted.)
TEST(BaseProcessorAllocations, TheAudioThreadAllocatesNothingAfterTheFirstBlock)
{
    ComponentFolder folder;
    folder.Write();
    Component component;
    ASSERT_EQ(component.Initialize(), Steinberg::kResultOk);
    ASSERT_EQ(component.SetUp(48000.0, 512), Steinberg::kResultOk);
    const uint32_t automated[] = {component.Id("Volume"), component.Id("Brightness"), component.Id("Decay"),
                                  component.Id("Reverb Amount"), component.Id("Macro1")};
    const uint32_t presetLoading = component.Id("PresetLoading");
    const uint32_t vstPresetLoading = component.Id("VST_PresetLoading");

    HostBlock block(512);
    auto fill = [&](int inRound) {
        block.Clear();
        for (int point = 0; point < 16; ++point)
            block.AddPoint(automated[point % 5], point * 32 + point % 5, 0.2 + 0.04 * ((point + inRound) % 10));
        for (int note = 0; note < 4; ++note)
        {
            block.AddNoteOn(note * 100, static_cast<int16_t>(48 + (inRound * 7 + note * 5) % 36));
            block.AddNoteOff(note * 100 + 50, static_cast<int16_t>(48 + ((inRound + 3) * 7 + note * 5) % 36));
        }
    };

    fill(0);
    ASSERT_EQ(component.Process(block), Steinberg::kResultOk);

    uint64_t allocations = 0;
    for (int round = 1; round < 40; ++round)
    {
        fill(round);
        if (round == 20)
            component.SendFloat(presetLoading, 1.0f);
        if (round == 22)
        {
            component.SendFloat(presetLoading, 0.0f);
            component.SendFloat(vstPresetLoading, 0.0f);
        }
        block.mData.numSamples = round % 5 == 0 ? 100 : 512;
        TestAllocations::ThreadProbe probe;
        EXPECT_EQ(component.Process(block), Steinberg::kResultOk);
        allocations += probe.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_FALSE(block.IsSilent());
}
