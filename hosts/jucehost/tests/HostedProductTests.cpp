// The product's bundle hosted in this process through JUCE's VST3 hosting, as a DAW hosts it:
// parameter values the host sets change what the plug-in plays, a state saved from one instance
// gives a fresh instance the same parameter values as soon as the restore returns, and a restore
// without the controller's half leaves the instrument playing.
#include "HostedPlaying.h"
#include "PluginLoader.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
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

// The host parameters that a user sets and a project keeps (automatable, writable and shown).
const char* const kUserParameterNames[] = {"Volume",       "Tone",           "Decay",         "Release",
                                           "Velocity Curve", "Reverb Amount", "Reverb Type",   "Tuning",
                                           "Transpose",    "Polyphony",      "EQ Bass Gain", "EQ Middle Gain",
                                           "EQ Treble Gain", "EQ Bass Freq",   "EQ Bass Q",      "EQ Middle Freq",
                                           "EQ Middle Q",  "EQ Treble Freq", "EQ Treble Q"};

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
// state is saved; a fresh instance B restores that state, and the host sees A's values on B as soon
// as the restore returns.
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
    for (const auto& [name, value] : settings)
        EXPECT_NEAR(Parameter(*b, name).getValue(), Parameter(*a, name).getValue(), kTolerance)
            << name << ": " << Parameter(*b, name).getCurrentValueAsText() << " restored, "
            << Parameter(*a, name).getCurrentValueAsText() << " saved";
}

// Values set, the state saved, other values set and the state restored, twenty times with different
// values: when setStateInformation returns, the host reads every saved value back.
TEST_F(HostedProductTest, RestoredValuesAreReadableWhenTheRestoreReturns)
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = LoadProduct();
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (const char* name : kUserParameterNames)
        parameters.push_back(&Parameter(*plugin, name));
    plugin->prepareToPlay(kSampleRate, kBlockSize);
    juce::AudioBuffer<float> buffer(std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                    kBlockSize);
    juce::MidiBuffer midi;
    // The values reach the component with a block, as in a playing host.
    auto setValues = [&](const std::vector<float>& inValues) {
        for (size_t i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost(inValues[i]);
        buffer.clear();
        plugin->processBlock(buffer, midi);
    };
    auto onStep = [](juce::AudioProcessorParameter* inParameter, float inValue) {
        const int steps = inParameter->getNumSteps();
        return steps > 1 && steps < 0x7fffffff ? std::round(inValue * (steps - 1)) / (steps - 1) : inValue;
    };

    juce::Random random(2024);
    for (int repetition = 0; repetition < 20; ++repetition)
    {
        SCOPED_TRACE("repetition " + std::to_string(repetition));
        std::vector<float> chosen;
        std::vector<float> others;
        for (juce::AudioProcessorParameter* parameter : parameters)
        {
            chosen.push_back(onStep(parameter, random.nextFloat()));
            others.push_back(onStep(parameter, std::fmod(chosen.back() + 0.5f, 1.0f)));
        }
        setValues(chosen);
        std::vector<float> saved;
        for (juce::AudioProcessorParameter* parameter : parameters)
            saved.push_back(parameter->getValue());
        juce::MemoryBlock state;
        plugin->getStateInformation(state);

        setValues(others);
        plugin->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        for (size_t i = 0; i < parameters.size(); ++i)
            EXPECT_NEAR(parameters[i]->getValue(), saved[i], 1e-6) << parameters[i]->getName(256);
        // JUCE hands the edits the plug-in made off the host's message thread (the restored
        // values) back to the controller at its next flush, from a timer or before a state call;
        // a state call flushes them now, before the next edits, as the timer soon would.
        juce::MemoryBlock flushed;
        plugin->getStateInformation(flushed);
    }
    plugin->releaseResources();
}

// A preset without the controller's chunk: JUCE gives the component its state and the controller
// the component's copy, never the controller a state of its own. A key struck right after sounds
// within 100 ms of playback (played in real time, the host's message loop running between blocks).
TEST_F(HostedProductTest, AComponentOnlyRestoreLeavesTheInstrumentPlaying)
{
    std::unique_ptr<juce::AudioPluginInstance> plugin = LoadProduct();
    Parameter(*plugin, "Volume").setValueNotifyingHost(0.8f);
    PlayChord(*plugin, 0.05, 0.1);
    juce::MemoryBlock state;
    plugin->getStateInformation(state);
    std::unique_ptr<juce::XmlElement> xml =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(xml, nullptr);
    juce::XmlElement* controllerChunk = xml->getChildByName("IEditController");
    ASSERT_NE(controllerChunk, nullptr);
    ASSERT_NE(xml->getChildByName("IComponent"), nullptr);
    xml->removeChildElement(controllerChunk, true);
    juce::MemoryBlock componentOnly;
    juce::AudioProcessor::copyXmlToBinary(*xml, componentOnly);

    plugin->setStateInformation(componentOnly.getData(), static_cast<int>(componentOnly.getSize()));

    plugin->prepareToPlay(kSampleRate, kBlockSize);
    juce::AudioBuffer<float> buffer(std::max(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                                    kBlockSize);
    juce::MidiBuffer midi;
    constexpr int64_t kWithin = 4800; // 100 ms
    int64_t firstSound = -1;
    for (int64_t start = 0; start < 4 * kWithin && firstSound < 0; start += kBlockSize)
    {
        buffer.clear();
        midi.clear();
        if (start == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
        plugin->processBlock(buffer, midi);
        for (int frame = 0; frame < kBlockSize && firstSound < 0; ++frame)
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                if (buffer.getSample(channel, frame) != 0.0f)
                    firstSound = start + frame;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(
            static_cast<int>(std::lround(1000.0 * kBlockSize / kSampleRate)));
    }
    plugin->releaseResources();
    EXPECT_GE(firstSound, 0) << "silent";
    EXPECT_LT(firstSound, kWithin);
}
