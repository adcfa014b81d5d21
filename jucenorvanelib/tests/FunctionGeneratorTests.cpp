// The function generator: its element's checks, the waveforms it writes tick by tick, the rate
// parameter, and writes that are never user edits.
#include "BindingTestSupport.h"
#include "CException.h"
#include "DeclarativeUI/INonUserEditWriter.h"
#include "GUIActions/FunctionGenerator.h"
#include "JucedGuiParamController.h"
#include "Params/ParamChangeOrigin.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using Norvane::JuceNorvaneLib::FunctionGenerator;
namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Records how the generator writes: user-edit writes and gestures are counted apart.
struct RecordingController : bindingtest::StubController, ui::INonUserEditWriter
{
    using StubController::StubController;
    // Counts begins, so a single opened gesture is enough to make the zero check of a test fail.
    bool BeginEdit() override
    {
        ++mGestures;
        return true;
    }
    void SetValue(float inValue, bool inNotify) override
    {
        ++mUserEdits;
        StubController::SetValue(inValue, inNotify);
    }
    // Sets the value directly instead of going through SetValue, which would count the write as a
    // user edit.
    void SetValueNotUserEdit(float inValue) override
    {
        mWritten.push_back(inValue);
        mValue = inValue;
    }
    std::vector<float> mWritten;
    int mUserEdits = 0;
    int mGestures = 0;
};

// Hands each controller to its caller and keeps a plain pointer to it, in creation order. The
// pointers are valid as long as the caller keeps the controllers alive.
struct Generators : DUI::IParameterControllerGenerator
{
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController> CreateParameterController(
        int32_t inParamId, DUI::SmartComponent*, DUI::IViewControlled*) override
    {
        auto controller = std::make_unique<RecordingController>(inParamId);
        // Id 2 starts at mRate and other ids at 0, so a test that wants a rate parameter passes
        // the ids {1, 2}.
        controller->mValue = inParamId == 2 ? mRate : 0.0f;
        mMade.push_back(controller.get());
        return controller;
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}
    std::vector<RecordingController*> mMade;
    // Copied into a controller when it is created; a later change does not reach controllers
    // already made.
    float mRate = 0.0f;
};

// Parses the element and returns its attributes by value, so they outlive the XML fragment. A
// rejected attribute leaves as a CException, which ReadError turns into text.
FunctionGenerator::Attributes Read(const std::string& inXml)
{
    uitest::XmlFragment xml(inXml);
    DUI::UIBuilderContext context;
    return FunctionGenerator::GetFunctionGeneratorAttribute(xml.Node(), context);
}

std::string ReadError(const std::string& inXml)
{
    try
    {
        Read(inXml);
    }
    catch (const Norvane::CException& inError)
    {
        const std::string text = inError.what();
        // Cuts the text that follows the message, so the cases can compare whole messages. If the
        // marker is absent, find returns npos and substr keeps the full text.
        return text.substr(0, text.find("(jucenorvanelib"));
    }
    return "no error";
}

// A generator with its recording controllers, stepped by hand. mGenerators is declared before
// mGenerator because the generator is given its address: members are destroyed in reverse order,
// so the controllers' source goes last.
struct Running
{
    explicit Running(const std::string& inXml, std::vector<int32_t> inIds = {1}, float inRate = 0.0f)
    {
        uitest::EnsureJuceGui();
        // Must come before the generator is built, since the controllers take their starting value
        // from mRate as they are created.
        mGenerators.mRate = inRate;
        mGenerator = std::make_unique<FunctionGenerator>("gen", Read(inXml), &mGenerators, inIds);
    }
    // The first controller made is taken to be the driven one, so this relies on the generator
    // creating it before the rate's controller. It needs at least one controller to exist.
    RecordingController& Driven() { return *mGenerators.mMade.front(); }
    // Steps the generator directly, so the values do not depend on real time. The result is the
    // whole history since construction: a second call returns the earlier values as well.
    std::vector<float> Ticks(int inCount)
    {
        for (int tick = 0; tick < inCount; ++tick)
            mGenerator->Tick();
        return Driven().mWritten;
    }
    Generators mGenerators;
    std::unique_ptr<FunctionGenerator> mGenerator;
};

} // namespace

TEST(FunctionGenerator, TheElementIsCheckedAttributeByAttribute)
{
    // A null mError means that some error is expected but its text is left open, and "no error"
    // means the element is accepted. The two increments 500 and 499 pin the limit for a function
    // time of 1000: half the function time is already refused, one below it is accepted.
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {R"(<g function-time="1000" function-type="sine"/>)", "Attribute (increment-time) required not defined"},
        {R"(<g increment-time="10" function-type="sine"/>)", "Attribute (function-time) required not defined"},
        {R"(<g increment-time="10" function-time="1000" function-type="saw"/>)", "Invalid function type : saw"},
        {R"(<g increment-time="500" function-time="1000" function-type="sine"/>)", "Invalid increment time for this action"},
        {R"(<g increment-time="0" function-time="1000" function-type="sine"/>)", "Invalid increment time for this action"},
        {R"(<g increment-time="-5" function-time="1000" function-type="sine"/>)", "Invalid increment time for this action"},
        {R"(<g increment-time="10" function-time="1000" function-type="sine" min-val="0.2"/>)",
         "Attribute (max-val) required not defined"},
        {R"(<g increment-time="10" function-time="1000" function-type="sine" min-val="0.6" max-val="0.5"/>)",
         "Invalid range : min is higher than max"},
        {R"(<g increment-time="10" function-time="1000" function-type="sine" reverse="yes"/>)", nullptr},
        {R"(<g increment-time="499" function-time="1000" function-type="sine"/>)", "no error"},
    };
    for (const auto& entry : cases)
    {
        const std::string error = ReadError(entry.mXml);
        // The null check comes first because comparing a std::string with a null pointer is
        // undefined.
        if (entry.mError)
            EXPECT_EQ(error, entry.mError) << entry.mXml;
        else
            EXPECT_NE(error, "no error") << entry.mXml;
    }
    // Bounds outside 0..1 are clamped, not refused: -0.5 becomes 0 and 1.5 becomes 1.
    const FunctionGenerator::Attributes clamped =
        Read(R"(<g increment-time="10" function-time="100" function-type="sine" min-val="-0.5" max-val="1.5"/>)");
    EXPECT_EQ(clamped.mMin, 0.0f);
    EXPECT_EQ(clamped.mMax, 1.0f);
    // The two bounds are not symmetrical: min-val without max-val is an error, as the table shows,
    // while max-val without min-val is ignored and the maximum stays 1.
    const FunctionGenerator::Attributes ignored =
        Read(R"(<g increment-time="10" function-time="100" function-type="sine" max-val="0.5"/>)");
    EXPECT_EQ(ignored.mMax, 1.0f);
}

TEST(FunctionGenerator, ThreeParametersAreRefused)
{
    uitest::EnsureJuceGui();
    Generators generators;
    // One id is the driven parameter and a second one the rate, as the other tests use them; a
    // third has no role. The attributes are valid, so the exception comes from the number of ids.
    EXPECT_THROW(FunctionGenerator("gen", Read(R"(<g increment-time="10" function-time="100" function-type="sine"/>)"),
                                   &generators, {1, 2, 3}),
                 Norvane::CException);
}

TEST(FunctionGenerator, ALinearRampGivesElevenValuesPerCycleAndRepeats)
{
    Running run(R"(<g increment-time="100" function-time="1000" function-type="linear" min-val="0.2" max-val="0.7"/>)");
    // 1000 / 100 = 10 ticks per period, yet a cycle writes 11 values because both ends are
    // included: tick 0 writes 0.2, tick 10 writes 0.2 + 0.05 * 10 = 0.7, and tick 11 is back at
    // 0.2.
    EXPECT_EQ(run.mGenerator->GetTicksPerPeriod(), 10);
    const std::vector<float> values = run.Ticks(23);
    ASSERT_EQ(values.size(), 23u);
    for (int tick = 0; tick < 11; ++tick)
        EXPECT_NEAR(values[tick], 0.2f + 0.05f * tick, 1e-6f) << tick;
    // Compares values 11..21 with values 0..10, so a cycle that was one tick too short or too long
    // would show as a shift.
    for (int tick = 0; tick < 11; ++tick)
        EXPECT_NEAR(values[11 + tick], values[tick], 1e-6f) << "the ramp repeats: " << tick;
    // Both counters stay at zero only if the ramp was written through SetValueNotUserEdit and no
    // gesture was opened around it.
    EXPECT_EQ(run.Driven().mUserEdits, 0);
    EXPECT_EQ(run.Driven().mGestures, 0);
}

TEST(FunctionGenerator, TheWavesStayWithinTheNormalisedRange)
{
    for (const char* type : {"sine", "cosine", "pure-sine", "pure-cosine", "exponential", "random", "square"})
    {
        // 200 / 10 = 20 ticks per period, so 100 ticks also cover the passage from one period to
        // the next several times.
        Running run(std::string(R"(<g increment-time="10" function-time="200" function-type=")") + type + "\"/>");
        for (float value : run.Ticks(100))
        {
            EXPECT_GE(value, 0.0f) << type;
            EXPECT_LE(value, 1.0f) << type;
            EXPECT_FALSE(std::isnan(value)) << type;
        }
    }
    Running cosine(R"(<g increment-time="10" function-time="100" function-type="cosine"/>)");
    // With 10 ticks per period, index 5 is the half period and index 10 its end, where the cosine
    // is back at its maximum.
    const std::vector<float> values = cosine.Ticks(11);
    EXPECT_NEAR(values[0], 1.0f, 1e-6f);
    EXPECT_NEAR(values[5], 0.0f, 1e-6f) << "the minimum at half period";
    EXPECT_NEAR(values[10], 1.0f, 1e-5f);
}

TEST(FunctionGenerator, ARandomPeriodStartsAtItsLowerBoundOrItsUpperOneReversed)
{
    for (const bool reverse : {false, true})
    {
        Running run(std::string(R"(<g increment-time="10" function-time="40" function-type="random" min-val="0.3" max-val="0.6" reverse=")") +
                    (reverse ? "1" : "0") + "\"/>");
        // 40 / 10 = 4 ticks per period, so positions 0..4 take five values and index 5 is the
        // first value of the second period.
        const std::vector<float> values = run.Ticks(6); // t = 0..4, then a period start
        for (float value : values)
        {
            EXPECT_GE(value, 0.3f);
            EXPECT_LE(value, 0.6f);
        }
        // Compared exactly, not within a tolerance: the period start must be the bound itself, not
        // a random value close to it.
        EXPECT_EQ(values[5], reverse ? 0.6f : 0.3f);
    }
}

TEST(FunctionGenerator, ARateAtItsMaximumTogglesAtEveryTickWhateverTheType)
{
    // The rate works inversely: 1 gives the shortest period, a single tick, and 0 gives max-time.
    // One tick cannot hold a sine, so the active kind becomes square although the element asks for
    // sine, and the output alternates from 1.
    Running fastest(R"(<g increment-time="10" function-time="100" function-type="sine" max-time="1000"/>)", {1, 2}, 1.0f);
    EXPECT_EQ(fastest.mGenerator->GetTicksPerPeriod(), 1);
    EXPECT_EQ(fastest.mGenerator->GetActiveKind(), FunctionGenerator::kSquare);
    EXPECT_EQ(fastest.Ticks(4), (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));

    // At rate 0 the period is the 1000 of max-time, not the 100 of function-time, and the
    // requested sine stays active.
    Running slowest(R"(<g increment-time="10" function-time="100" function-type="sine" max-time="1000"/>)", {1, 2}, 0.0f);
    slowest.mGenerator->Tick();
    EXPECT_EQ(slowest.mGenerator->GetPeriod(), 1000);
    EXPECT_EQ(slowest.mGenerator->GetActiveKind(), FunctionGenerator::kSine);

    // A maximum time below one tick still gives a period of one tick, never a division by zero.
    Running shortMax(R"(<g increment-time="10" function-time="100" function-type="linear" max-time="0"/>)", {1, 2}, 0.0f);
    for (float value : shortMax.Ticks(5))
        EXPECT_FALSE(std::isnan(value));
    EXPECT_EQ(shortMax.mGenerator->GetTicksPerPeriod(), 1);
}

TEST(FunctionGenerator, ItRunsOnItsTimerUntilDestroyed)
{
    // No tick is made by hand: the timer must already be running after construction, and the
    // generator is then destroyed while it still runs.
    Running run(R"(<g increment-time="10" function-time="100" function-type="linear"/>)");
    EXPECT_TRUE(run.mGenerator->IsRunning());
    run.mGenerator.reset();
}

// ---- The write that is not a user edit, through the editor's parameter controller ----

namespace {

namespace WL = Norvane::WrapperLib;

// Records the origin of every change and the edit gestures; knows no parameter.
struct RecordingManager : WL::IParamManager
{
    ui::IMidiAssignmentManager* GetMidiAssignmentManager() override { return nullptr; }
    void SetLastSelectedParameterId(uint32_t, bool, bool, juce::Component*) override {}
    int32_t MIDICCAssignmentParamChanged() override { return -1; }
    // Begins and ends share one counter, so a complete gesture counts as 2; the test below relies
    // only on it being 0.
    void BeginEdit(uint32_t, uint32_t) override { ++mGestures; }
    void EndEdit(uint32_t, uint32_t) override { ++mGestures; }
    // Keeps the origin and drops the id and value. Returning true reports the change as accepted.
    bool SetParamFromX(uint32_t inOrigin, uint32_t, const WL::ParamValue&) override
    {
        mOrigins.push_back(inOrigin);
        return true;
    }
    // Any listener gets this same origin, which is the one the test later expects from SetValue.
    uint32_t RegisterParamListener(uint32_t, WL::IParamListener*) override { return WL::ParamChangeOrigin::kFirstListener; }
    void UnregisterParamListener(uint32_t, WL::IParamListener*) override {}
    void ChangeRegisteredController(WL::IParamListener*, uint32_t, uint32_t) override {}
    WL::ParamInterface* GetParamInterface(uint32_t) override { throw std::out_of_range("no parameter"); }
    WL::ParamInterface* GetReservedParam(uint32_t) override { return nullptr; }
    WL::ParamInterface* GetReservedControlParam(uint32_t, uint32_t) override { throw std::out_of_range("none"); }
    WL::ParamInterface* GetReservedStateParam(uint32_t, uint32_t) override { throw std::out_of_range("none"); }
    std::vector<uint32_t> mOrigins;
    int mGestures = 0;
};

} // namespace

TEST(FunctionGenerator, ItsWritesReachTheControllerAsTheProgramsOwnNotAsUserEdits)
{
    uitest::EnsureJuceGui();
    RecordingManager manager;
    WL::ParamDescriptor descriptor;
    ui::JucedGuiParamController controller(manager, 7, nullptr, nullptr, descriptor);
    // Writes 0 to 0.99 in steps of 0.01. The expected 100 origins mean that no write is swallowed,
    // not even the first one with value 0.
    for (int tick = 0; tick < 100; ++tick)
        controller.SetValueNotUserEdit(0.01f * tick);
    EXPECT_EQ(manager.mOrigins, std::vector<uint32_t>(100, WL::ParamChangeOrigin::kProgram))
        << "the program's origin: no undo record, no modified mark";
    EXPECT_EQ(manager.mGestures, 0);
    // An ordinary write through the same controller shows that the origin depends on the method
    // called and not on the controller.
    controller.SetValue(0.5f, false);
    EXPECT_EQ(manager.mOrigins.back(), WL::ParamChangeOrigin::kFirstListener) << "a widget's edit keeps its own origin";
}
