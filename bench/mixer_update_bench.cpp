// The mixer channel's consistency writes on the message thread: how long one update keeps the
// message thread busy. A parameter change plans every write of the update and makes the first;
// the timer makes each of the others on its own tick, 50 ms apart. Both steps are timed, for the
// largest update (the stereo view switched on) of a 16-channel mixer over parameter controllers
// that answer at once; "writes" is the number of writes of one update, each of which the message
// thread once followed with a 50 ms pause.
#include "BenchReference.h"
#include "DeclarativeUI/IViewControlled.h"
#include "GUIActions/wiring/MixerChannel.h"
#include "NeutralParameterController.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

BENCH_REFERENCE("the 50 ms the message thread was once held per write of an update");

namespace UI = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

constexpr int kChannels = 16;

class Controller : public testsupport::NeutralParameterController
{
public:
    Controller(int32_t inId, std::map<int32_t, float>& ioValues, DUI::IViewControlled* inOwner)
        : NeutralParameterController(inId), mValues(ioValues), mOwner(inOwner)
    {
    }
    float GetValue() override { return mValues[mParamId]; }
    float GetDefaultValue() override { return 0.7f; }
    int32_t GetEngineParamId() override { return mParamId; }
    void SetValue(float inValue, bool inNotify) override
    {
        mValues[mParamId] = inValue;
        if (inNotify && mOwner)
            mOwner->UpdateViewFromModel(mParamId);
    }

private:
    std::map<int32_t, float>& mValues;
    DUI::IViewControlled* mOwner;
};

struct Generator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<UI::IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled* inOwner) override
    {
        return std::make_unique<Controller>(inId, mValues, inOwner);
    }
    void SetControllerParamId(UI::IParameterController*, int32_t) override {}
    std::map<int32_t, float> mValues;
};

// IsInit 0, ShowStereo 1, then per role 16 channels from 100 × (role + 1).
struct Mixer
{
    Mixer()
    {
        std::vector<int32_t> ids{0, 1};
        std::vector<std::string> titles{"IsInit", "ShowStereo"};
        const char* roles[] = {"Show", "Level", "Pan", "Mute", "Solo"};
        for (int role = 0; role < 5; ++role)
            for (int channel = 0; channel < kChannels; ++channel)
            {
                ids.push_back(100 * (role + 1) + channel);
                titles.emplace_back(roles[role]);
            }
        mMixer = std::make_unique<UI::MixerChannel>("mixer", &mGenerator, ids, titles);
        Change(0, 1.0f);
    }
    // A change from outside, as the edit controller reports it.
    void Change(int32_t inId, float inValue)
    {
        mGenerator.mValues[inId] = inValue;
        mMixer->UpdateViewFromModel(inId);
    }
    // The stereo view switched on from scratch: the update's first step.
    void SwitchStereoOn()
    {
        Change(0, 0.0f); // drops what still waits
        Change(0, 1.0f);
        mGenerator.mValues[1] = 0.0f;
        Change(1, 1.0f);
    }

    juce::ScopedJuceInitialiser_GUI mJuce;
    Generator mGenerator;
    std::unique_ptr<UI::MixerChannel> mMixer;
};

// The parameter change: every write planned, the first made.
void BM_MixerUpdateFirstStep(benchmark::State& ioState)
{
    Mixer mixer;
    std::size_t writes = 0;
    for (auto _ : ioState)
    {
        mixer.SwitchStereoOn();
        writes = mixer.mMixer->GetWaitingWrites() + 1;
    }
    ioState.counters["writes"] = static_cast<double>(writes);
}
BENCHMARK(BM_MixerUpdateFirstStep)->Unit(benchmark::kMicrosecond);

// One timer tick: the next waiting write.
void BM_MixerUpdateTimerStep(benchmark::State& ioState)
{
    Mixer mixer;
    for (auto _ : ioState)
    {
        if (mixer.mMixer->GetWaitingWrites() == 0)
        {
            ioState.PauseTiming();
            mixer.SwitchStereoOn();
            ioState.ResumeTiming();
        }
        mixer.mMixer->WriteNext();
    }
}
BENCHMARK(BM_MixerUpdateTimerStep)->Unit(benchmark::kMicrosecond);

} // namespace
