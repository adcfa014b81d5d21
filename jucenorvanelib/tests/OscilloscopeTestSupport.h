/*
 * Runs an oscilloscope widget without an engine or a real clock. Parameter values live as raw
 * bytes in the generator, and the controllers made for the widget refer to those same bytes.
 * Changing a value therefore takes two steps, writing the bytes and then telling the widget to
 * update from them, which Attach and SetFrequencies do together. Samples take another path: the
 * stream's handle travels as a parameter value, and a tick reads what was written to the stream.
 * The generator must outlive the scopes that use it.
 */
#pragma once

#include "BindingTestSupport.h"
#include "DeclarativeUI/IViewControlled.h"
#include "NorvaneProcessor/FeedbackStream.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "widgets/meters/Oscilloscope.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace scopetest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::WrapperLib::FeedbackStream;
using Norvane::WrapperLib::InProcessHandles;

constexpr int32_t kStreamParam = 1;
constexpr int32_t kFrequencyParam = 2;

// Data parameters by id: the bytes every controller made for the id answers.
struct DataGenerator : DUI::IParameterControllerGenerator
{
    struct Controller : bindingtest::StubController
    {
        Controller(int32_t inId, std::vector<char>& inBytes) : StubController(inId), mBytes(inBytes) {}
        Norvane::JuceNorvaneLib::ParamDataView GetData() override
        {
            return {mBytes.data(), static_cast<uint32_t>(mBytes.size())};
        }
        bool IsData() override { return true; }
        // A reference, so a later Set shows through controllers that already exist. References
        // into a std::map stay valid when other ids are added, but a view from GetData goes stale
        // once Set resizes the bytes.
        std::vector<char>& mBytes;
    };

    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, DUI::SmartComponent*, DUI::IViewControlled*) override
    {
        return std::make_unique<Controller>(inParamId, mData[inParamId]);
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}

    // Copies the raw memory of the values, so T must be trivially copyable: one uint64_t handle
    // becomes 8 bytes, two floats also 8.
    template <typename T>
    void Set(int32_t inParamId, const std::vector<T>& inValues)
    {
        std::vector<char>& bytes = mData[inParamId];
        bytes.resize(inValues.size() * sizeof(T));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty())
            std::memcpy(bytes.data(), inValues.data(), bytes.size());
    }

    std::map<int32_t, std::vector<char>> mData;
};

// A real engine feedback stream, registered under a handle as the audio component does.
struct RegisteredStream
{
    explicit RegisteredStream(float inRate)
    {
        mStream.SetSampleRate(inRate);
        mHandle = InProcessHandles::Register(&mStream);
    }
    // Runs before mStream is destroyed, so the handle is withdrawn while the stream still exists.
    // After an earlier call by a test it unregisters the same handle again.
    ~RegisteredStream() { Unregister(); }
    void Unregister()
    {
        InProcessHandles::Unregister(mHandle);
    }
    FeedbackStream mStream;
    uint64_t mHandle = 0;
};

// A scope on the stream and frequency parameters, on a clock the test moves, shown on screen.
struct Scope
{
    explicit Scope(DataGenerator& ioGenerator, bool inOpenGL = false, int inWidth = 200)
        : mGenerator(ioGenerator)
    {
        // Gives a new generator a list of one entry. A generator used before keeps its last list,
        // so a later scope starts with that.
        if (mGenerator.mData[kFrequencyParam].empty())
            mGenerator.Set<float>(kFrequencyParam, {0.0f});
        const std::vector<int32_t> ids{kStreamParam, kFrequencyParam};
        if (inOpenGL)
            mWidget = std::make_unique<Norvane::JuceNorvaneLib::OpenGLOscilloscope>("Scope", &mGenerator, ids);
        else
            mWidget = std::make_unique<Norvane::JuceNorvaneLib::Oscilloscope>("Scope", &mGenerator, ids);
        // The clock is replaced before the layout and loading steps below. The lambda holds this,
        // so a Scope must stay where it was built.
        mWidget->mNow = [this] { return mNow; };
        mWidget->mIsDisplayed = [] { return true; };
        mWidget->setBounds(0, 0, inWidth, 100);
        mWidget->UpdateAfterChildrenLoading();
    }
    ~Scope() { mWidget.reset(); }

    void Attach(uint64_t inHandle)
    {
        mGenerator.Set<uint64_t>(kStreamParam, {inHandle});
        mWidget->UpdateViewFromModel(kStreamParam);
    }
    void SetFrequencies(const std::vector<float>& inFrequencies)
    {
        mGenerator.Set<float>(kFrequencyParam, inFrequencies);
        mWidget->UpdateViewFromModel(kFrequencyParam);
    }
    // Moves the clock by one tick and runs the tick.
    void Tick(int64_t inNanoseconds = 20'000'000)
    {
        // The clock moves first, so the tick sees the time as passed: 20 ms is 882 samples at
        // 44100 Hz.
        mNow += inNanoseconds;
        mWidget->Tick();
    }

    DataGenerator& mGenerator;
    int64_t mNow = 1'000'000'000;
    std::unique_ptr<Norvane::JuceNorvaneLib::Oscilloscope> mWidget;
};

} // namespace scopetest
