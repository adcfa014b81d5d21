// The parameter binding of widgets over recording parameter controllers: notify flags, the
// current entry, lookups, the built-in slots and signals, item indexes, and the MIDI CC label.
#include "BindingTestSupport.h"
#include "CException.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <map>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace bindingtest {

// What a recording controller knows of its parameter.
struct ParamModel
{
    // Tests fill this by aggregate initialisation in member order: {0.0f, 0.25f, 5} is value 0,
    // default 0.25 and 5 items, with mAssignable left true.
    float mValue = 0.0f;
    float mDefault = 0.0f;
    int32_t mItems = 0;
    bool mAssignable = true;
};

// The writes of every controller, in order: (parameter id, value, notify).
struct Write
{
    int32_t mParamId;
    float mValue;
    bool mNotify;
    // Exact float comparison works here because the expected values, such as 0.25, 0.5 and 0.75,
    // have exact binary forms.
    bool operator==(const Write& inOther) const
    {
        return mParamId == inOther.mParamId && mValue == inOther.mValue && mNotify == inOther.mNotify;
    }
};

class RecordingController : public StubController
{
public:
    // Models and writes stay owned by the generator, which must therefore outlive its controllers.
    // The fixture holds the generator as a member while the widgets are locals of the test bodies,
    // so the widgets go first.
    RecordingController(int32_t inId, std::map<int32_t, ParamModel>& ioModels, std::vector<Write>& ioWrites)
        : StubController(inId)
        , mModels(ioModels)
        , mWrites(ioWrites)
    {
    }
    // Looked up on each call instead of cached, so a retargeted controller reads the model of its
    // new id. An id without a model gets a default one inserted: value 0, no items, assignable.
    ParamModel& Model() { return mModels[mParamId]; }
    float GetValue() override { return Model().mValue; }
    int32_t GetNbDiscreteValues() override { return Model().mItems; }
    float GetDefaultValue() override { return Model().mDefault; }
    std::string GetName() override { return "p" + std::to_string(mParamId); }
    std::string GetValueString() override { return std::to_string(Model().mValue); }
    bool IsMidiAssignable() override { return Model().mAssignable; }
    bool SelectForAssignment(bool inUnselect, bool) override
    {
        // Selections go into the same list as value writes to keep their relative order; -1 marks
        // a select and -2 an unselect.
        mWrites.push_back({mParamId, inUnselect ? -2.0f : -1.0f, true});
        return true;
    }
    void SetValue(float inValue, bool inNotify) override
    {
        Model().mValue = inValue;
        mWrites.push_back({mParamId, inValue, inNotify});
    }

private:
    std::map<int32_t, ParamModel>& mModels;
    std::vector<Write>& mWrites;
};

class RecordingGenerator : public IParameterControllerGenerator
{
public:
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, SmartComponent*,
                                                                    IViewControlled*) override
    {
        // Counts creations, so that a test can tell retargeting a controller from replacing it.
        ++mCreated;
        return std::make_unique<RecordingController>(inId, mModels, mWrites);
    }
    void SetControllerParamId(IParameterController* inController, int32_t inId) override
    {
        // The existing controller is moved to the new id; no new one is made and mCreated stays as
        // it is.
        if (auto* controller = dynamic_cast<RecordingController*>(inController))
            controller->Retarget(inId);
    }
    std::map<int32_t, ParamModel> mModels;
    std::vector<Write> mWrites;
    int mCreated = 0;
};

// A widget that records the redraws it is asked for.
struct Knob : SmartComponent, IViewControlled
{
    Knob(IParameterControllerGenerator* inGenerator, std::vector<int32_t> inIds, const std::string& inName = "knob")
        : SmartComponent(inName)
        , IViewControlled(inGenerator, inIds, this)
    {
    }
    // Called in the body of the derived destructor, which runs while both base classes are still
    // intact.
    ~Knob() override { ExpireSlotConnections(); }
    void UpdateViewFromModel(int32_t inParamId) override { mUpdates.push_back(inParamId); }
    template <typename Signature>
    std::function<Signature> Slot(const std::string& inName)
    {
        // The requested signature must match the stored one exactly, since any_cast by value
        // throws bad_any_cast otherwise. A missing slot is first reported by name.
        SignalSlotEntry entry;
        EXPECT_TRUE(GetSlot(inName, entry)) << inName;
        return boost::any_cast<std::function<Signature>>(entry.mValue);
    }
    // Gives the notify flags in entry order, so a test can compare the whole pattern at once.
    std::vector<bool> Notified() const
    {
        std::vector<bool> flags;
        for (const ParamControllerEntry& entry : GetEntries())
            flags.push_back(entry.mNotify);
        return flags;
    }
    std::vector<int32_t> mUpdates;
};

class WidgetBinding : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }
    RecordingGenerator mGenerator;
};

TEST_F(WidgetBinding, InitNeedsAGeneratorAndAtLeastOneParameter)
{
    Knob knob(&mGenerator, {7});
    // Turns the outcome into text, so that a call that does not throw fails the comparison instead
    // of passing unnoticed.
    const auto message = [](const std::function<void()>& inCall) {
        try
        {
            inCall();
        }
        catch (const Norvane::CException& e)
        {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    // A find result of 0 means that the message starts with this text, leaving the rest of it
    // open.
    EXPECT_EQ(0u, message([&] { knob.Init({}); }).find("Init failed, no param id defined for componentknob("));
    // The refused Init left the entry for parameter 7 in place.
    EXPECT_EQ(1u, knob.GetEntries().size());
    EXPECT_EQ(0u, message([] { Knob(nullptr, {1}, "lone"); })
                      .find("Init failed, ParameterController Generator is null for component lone("));
    // Init appends to the entries: 7 came from the constructor, 8 and 9 from here. Each call flags
    // its own first entry, hence true, true, false.
    knob.Init({8, 9});
    EXPECT_EQ((std::vector<bool>{true, true, false}), knob.Notified()) << "the first of each call is notified";
}

TEST_F(WidgetBinding, LookupsAddressTheDefaultEntryUntilTheWidgetIsSwitched)
{
    Knob single(&mGenerator, {7});
    IParameterController* own = single.GetParameterController(7);
    // Both -1 and an id that is not bound fall back to the widget's entry instead of giving null.
    EXPECT_EQ(own, single.GetParameterController(-1));
    EXPECT_EQ(own, single.GetParameterController(99));

    Knob knob(&mGenerator, {10, 11, 12});
    knob.Slot<void(int)>("SwitchParam")(2);
    // After the switch to index 2 the current entry wins even over a bound id: asking for 10 gives
    // the controller of 12.
    EXPECT_EQ(12, knob.GetParameterController(10)->GetParamId());
    EXPECT_EQ((std::vector<bool>{false, false, true}), knob.Notified());
    EXPECT_EQ(12, knob.mUpdates.back());

    // Notify flags move the current entry to the first flagged one; with none flagged it stays.
    knob.Slot<void()>("Parameter_NotifyAll")();
    // Clears the flag of entry 0 after all three were set, so entry 1 is the first one still
    // flagged; it becomes current and parameter 11 is redrawn.
    knob.Slot<void(int, int)>("Parameter_NotifyIdx")(0, 0);
    EXPECT_EQ(1, knob.GetCurrentIndex());
    EXPECT_EQ(11, knob.mUpdates.back());
    knob.Slot<void()>("Parameter_NotifyFirst")();
    EXPECT_EQ((std::vector<bool>{true, false, false}), knob.Notified());
    EXPECT_EQ(1, knob.GetCurrentIndex()) << "notify-first moves no current entry";
    // Clears the last remaining flag. With no flagged entry to move to, the current index stays 1
    // and no redraw is asked for.
    knob.SetParamNotified(0, 0);
    const std::size_t updates = knob.mUpdates.size();
    EXPECT_EQ(1, knob.GetCurrentIndex());
    EXPECT_EQ(updates, knob.mUpdates.size());

    {
        LogCapture log("gui 4\n");
        // One past the last valid index. It is stored as given, and the later lookup logs the
        // problem and falls back to entry 0.
        knob.SwitchParam(3);
        EXPECT_EQ(3, knob.GetCurrentIndex());
        EXPECT_EQ(10, knob.GetParameterController(12)->GetParamId()) << "past the end: the first entry";
        EXPECT_TRUE(HasMessage(log, "Cannot find index 3 on the parameter controller list (size:3)"));
    }
    // A negative index is brought up to 0, unlike one past the end, which is kept.
    knob.SwitchParam(-5);
    EXPECT_EQ(0, knob.GetCurrentIndex());
    EXPECT_EQ(-1, knob.GetParamIdFromIdx(-1));
    EXPECT_EQ(1, knob.GetParamIdxFromId(11));
}

TEST_F(WidgetBinding, EditsWriteTheNotifiedParameters)
{
    // The models are set up before the widget is bound; the third number is the item count, which
    // the discrete index is scaled by.
    mGenerator.mModels[20] = {0.0f, 0.25f, 5};
    mGenerator.mModels[21] = {0.0f, 0.75f, 1};
    Knob knob(&mGenerator, {20, 21});
    // The id -1 means the default entry, parameter 20. Item 3 of 5 lies at 3 / (5 - 1) = 0.75.
    knob.SetParamDiscreteIndex(-1, 3, false);
    // Parameter 21 has a single item, where the same formula would divide by zero; the value
    // written is 0.
    knob.SetParamDiscreteIndex(21, 3, true);
    EXPECT_EQ((std::vector<Write>{{20, 0.75f, false}, {21, 0.0f, true}}), mGenerator.mWrites);

    mGenerator.mWrites.clear();
    // Construction flagged only the first entry, so both must be flagged here for the slots below
    // to reach parameter 21 too.
    knob.Slot<void()>("Parameter_NotifyAll")();
    // Writes the default of the first parameter, 0.25, to both entries; 21 does not get its own
    // 0.75.
    knob.Slot<void(const std::string&)>("ResetParam")("ignored");
    knob.Slot<void(double)>("SetParamValue")(0.5);
    // Here each parameter returns to its own default, 0.25 and 0.75, and the false argument
    // arrives as the notify flag of the writes.
    knob.ResetAllParams(false);
    knob.Slot<void()>("SelectControllerForAssignment")();
    EXPECT_EQ((std::vector<Write>{{20, 0.25f, true},
                                  {21, 0.25f, true},
                                  {20, 0.5f, true},
                                  {21, 0.5f, true},
                                  {20, 0.25f, false},
                                  {21, 0.75f, false},
                                  {20, -1.0f, true},
                                  {21, -1.0f, true}}),
              mGenerator.mWrites);
    // Still the values of the last reset, since selecting for assignment records a marker without
    // touching the model.
    EXPECT_EQ((std::vector<float>{0.25f, 0.75f}), knob.GetNotifiedParamValues());
}

TEST_F(WidgetBinding, RetargetingAndOffsetsMoveTheControllers)
{
    // The second id has its top bit set and is negative as an int32_t, which is what makes the
    // redraw order below worth checking.
    Knob knob(&mGenerator, {5, static_cast<int32_t>(0x80000002u), 3});
    // Valid indexes are 0 to 2, so -1 and 3 lie just outside on either side and both calls are
    // ignored.
    knob.SetParamIdForIndex(-1, 50);
    knob.SetParamIdForIndex(3, 50);
    EXPECT_EQ(5, knob.GetEntries()[0].mParamId);
    knob.Slot<void(int, int)>("SetParamIdForIndex")(0, 50);
    EXPECT_EQ(50, knob.GetEntries()[0].mController->GetParamId());
    EXPECT_EQ(50, knob.mUpdates.back());

    knob.mUpdates.clear();
    // The callback receives the entry index, not the id. Index 2 goes from 3 to 3 + 60000 = 60003,
    // and the other two are offset by 0 but still redrawn.
    knob.OffsetParamIds([](int32_t inIndex) { return inIndex == 2 ? 60000 : 0; });
    EXPECT_EQ(60003, knob.GetEntries()[2].mController->GetParamId());
    // As unsigned numbers the ids run 50, 60003, 2147483650; a signed sort would put the last one
    // first.
    EXPECT_EQ((std::vector<int32_t>{50, 60003, static_cast<int32_t>(0x80000002)}), knob.mUpdates)
        << "redrawn in unsigned order";
    // One controller per entry from construction; retargeting and offsetting reused them.
    EXPECT_EQ(3, mGenerator.mCreated);
}

TEST_F(WidgetBinding, SignalsAndSlotsAreMadeOnDemandOnlyWithAComponent)
{
    Knob knob(&mGenerator, {1});
    SignalSlotEntry entry;
    EXPECT_TRUE(knob.GetSignal("ParameterValueChanged", entry));
    EXPECT_EQ(e_void_double, entry.mType);
    // Opened after the first request, so messages from registering the signal cannot reach it and
    // what it holds comes from the second request.
    LogCapture log("internal 4\n");
    EXPECT_TRUE(knob.GetSignal("ParameterValueChanged", entry));
    EXPECT_TRUE(log.mMessages.empty()) << "found, not registered twice";
    EXPECT_TRUE(knob.GetSignal("ParameterValueChangedWithParamId", entry));
    EXPECT_EQ(e_void_int_float, entry.mType);
    EXPECT_FALSE(knob.GetSlot("NoSuchSlot", entry));

    // Bound to a parameter but given no component, which is the case in which the built-in signals
    // and slots are refused.
    struct Action : IViewControlled
    {
        using IViewControlled::IViewControlled;
        void UpdateViewFromModel(int32_t) override {}
    } action(&mGenerator, 1, nullptr);
    EXPECT_FALSE(action.RegisterSignal(nullptr, "ParameterValueChanged"));
    EXPECT_FALSE(action.RegisterSlot(nullptr, "SwitchParam"));
}

TEST_F(WidgetBinding, DiscreteChecksNameTheParameterAndTheComponent)
{
    mGenerator.mModels[4] = {0.0f, 0.0f, 3};
    Knob knob(&mGenerator, {4, 6});
    EXPECT_EQ(3, knob.CheckDiscrete(4));
    EXPECT_NO_THROW(knob.CheckNbValues(4, 3));
    try
    {
        knob.CheckNbValues(4, 2);
        // Reached when no exception was thrown, in which case the test must not pass silently.
        FAIL();
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("The parameter p4(attached to knob) have 3 discrete values but this not "
                                             "match to the component nb values (2)"));
    }
    // Parameter 6 has no model of its own, so it reports 0 items and does not count as discrete.
    EXPECT_THROW(knob.CheckDiscrete(6), Norvane::CException);
}

TEST_F(WidgetBinding, TheCcLabelShowsTheControllerOfAnAssignableParameter)
{
    mGenerator.mModels[2].mAssignable = false;
    Knob knob(&mGenerator, {1, 2});
    knob.setBounds(0, 0, 80, 60);
    // The second argument is the parent for the labels and must not be null; it is checked before
    // any entry is touched. A null first argument is accepted, as the next call shows.
    EXPECT_THROW(knob.InitMidiAssignables(nullptr, nullptr), Norvane::CException);
    EXPECT_EQ(nullptr, knob.GetEntries()[0].mMidi.mParent) << "nothing changed";
    knob.InitMidiAssignables(nullptr, &knob);

    // This reference is used until the end of the test, across the retargeting, so the entries
    // must not be rebuilt in between.
    MidiAssignable& assignable = knob.GetEntries()[0].mMidi;
    ASSERT_NE(nullptr, assignable.mLabel);
    EXPECT_EQ(&knob, assignable.mLabel->getParentComponent());
    EXPECT_FALSE(assignable.mLabel->isVisible());
    // The label takes the full width and the bottom 15 pixels of the 80 by 60 widget: 60 - 15 =
    // 45.
    EXPECT_EQ(juce::Rectangle<int>(0, 45, 80, 15), assignable.mLabel->getBounds());
    EXPECT_EQ(nullptr, knob.GetEntries()[1].mMidi.mLabel) << "not assignable: no label";

    // The second argument counts from 0 but is shown from 1, so (7, 0) reads "7[1]".
    SetMidiCCLabelText(assignable, 7, 0);
    EXPECT_EQ("7[1]", assignable.mLabel->GetText());
    // From here on the widget's own text follows as well, in a different form: "CC74" without the
    // bracketed part, and "---" for -1 where the label is empty.
    assignable.mShowOnWidget = true;
    SetMidiCCLabelText(assignable, -1, -1);
    EXPECT_EQ("", assignable.mLabel->GetText());
    EXPECT_EQ("---", knob.GetText());
    SetMidiCCLabelText(assignable, 74, 2);
    EXPECT_EQ("CC74", knob.GetText());

    // Re-targeted onto a parameter that is not assignable, the label hides and stays.
    assignable.mLabel->setVisible(true);
    // The label was made visible by hand just before, as it starts hidden and the check below
    // would otherwise prove nothing. Parameter 2 is the one marked not assignable.
    knob.SetParamIdForIndex(0, 2);
    EXPECT_FALSE(assignable.mLabel->isVisible());
    SetMidiCCLearnState(assignable, true);
    EXPECT_FALSE(assignable.mLearnHighlight) << "neither assignable nor mappable";
}

} // namespace bindingtest
