// The product's bundle hosted in this process through JUCE's VST3 hosting, as a DAW hosts it:
// parameter values the host sets change what the plug-in plays, and a state saved from one
// instance gives a fresh instance the same parameter values.
#include "HostedPlaying.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane::JuceHost;
using namespace Norvane::JuceHost::Testing;

namespace {

class HostedProductTest : public ::testing::Test
{
protected:
    // This thread is the host's message thread for the whole suite.
    static void SetUpTestSuite() { sJuce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { sJuce.reset(); }

    std::unique_ptr<juce::AudioPluginInstance> LoadProduct()
    {
        return mLoader.Load(BRISQUEL_PRODUCT_BUNDLE, kSampleRate, kBlockSize);
    }

    static juce::AudioProcessorParameter& Parameter(juce::AudioProcessor& inPlugin, const char* inName)
    {
        juce::AudioProcessorParameter* parameter = FindParameter(inPlugin, inName);
        if (parameter == nullptr)
            throw std::runtime_error(std::string("the plug-in has no parameter \"") + inName + "\"");
        return *parameter;
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> sJuce;
    PluginLoader mLoader;
};

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> HostedProductTest::sJuce;

} // namespace

// The same chord played by a fresh instance at the defaults and by one whose host set a parameter
// first, compared over a window where that parameter shows.
TEST_F(HostedProductTest, AParameterTheHostSetsChangesTheSound)
{
    constexpr double kHold = 2.0;
    std::unique_ptr<juce::AudioPluginInstance> reference = LoadProduct();
    const PlayedAudio atDefaults = PlayChord(*reference, kHold, kHold);
    reference.reset();

    struct Case
    {
        const char* mName;
        float mSetting; // normalised
        double mFrom;   // the window compared, in seconds
        double mTo;
        double mLeastQuieterDb;
        double mMostQuieterDb;
    };
    const Case cases[] = {
        // -60 + 66 * 0.6 = -20.4 dB instead of 0 dB: a gain on everything played.
        {"Volume", 0.6f, 0.1, kHold, 19.9, 20.9},
        // The shortest ring (0.5 s instead of 8 s): with the keys still held the strings have died.
        {"Decay", 0.0f, 1.5, kHold, 30.0, 1000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const double defaultLevel = atDefaults.LevelDb(c.mFrom, c.mTo);
        ASSERT_GT(defaultLevel, -60.0) << "the chord at the defaults is too quiet to compare with";

        std::unique_ptr<juce::AudioPluginInstance> plugin = LoadProduct();
        Parameter(*plugin, c.mName).setValueNotifyingHost(c.mSetting);
        const double quieter = defaultLevel - PlayChord(*plugin, kHold, kHold).LevelDb(c.mFrom, c.mTo);
        EXPECT_GE(quieter, c.mLeastQuieterDb);
        EXPECT_LE(quieter, c.mMostQuieterDb);
    }
}

// A project saved and reopened. Instance A takes non-default values from its host, plays, and its
// state is saved; a fresh instance B restores that state, and the host then sees A's values on B.
// The module's edit controller applies a restored state on the module's own message thread, so B
// is given a bounded time, with the host's message loop running, to show them.
TEST_F(HostedProductTest, AStateSavedFromOneInstanceGivesAFreshOneTheSameParameterValues)
{
    // Stepped parameters get values on their steps, so that no side has a reason to round them.
    const std::vector<std::pair<const char*, float>> settings = {
        {"Volume", 0.75f},         // -10.5 dB
        {"Tone", 0.8f},            // +60 %
        {"Decay", 0.25f},          // 2.23 s
        {"Velocity Curve", 1.0f},  // the last curve
        {"Reverb Type", 0.0f},     // Room
        {"Transpose", 17.0f / 24}, // +5 semitones
    };

    std::unique_ptr<juce::AudioPluginInstance> a = LoadProduct();
    for (const auto& [name, value] : settings)
    {
        juce::AudioProcessorParameter& parameter = Parameter(*a, name);
        ASSERT_NE(parameter.getDefaultValue(), value) << name << " would not show a restore";
        parameter.setValueNotifyingHost(value);
    }
    PlayChord(*a, 0.1, 0.2);
    juce::MemoryBlock state;
    a->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    std::unique_ptr<juce::AudioPluginInstance> b = LoadProduct();
    b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    constexpr float kTolerance = 1e-5f; // the state stores 8 significant digits
    auto sameAsA = [&] {
        for (const auto& [name, value] : settings)
            if (std::abs(Parameter(*b, name).getValue() - Parameter(*a, name).getValue()) > kTolerance)
                return false;
        return true;
    };
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 5000;
    while (!sameAsA() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    for (const auto& [name, value] : settings)
        EXPECT_NEAR(Parameter(*b, name).getValue(), Parameter(*a, name).getValue(), kTolerance)
            << name << ": " << Parameter(*b, name).getCurrentValueAsText() << " restored, "
            << Parameter(*a, name).getCurrentValueAsText() << " saved";
}
