// The modulation display (amount drag with its dead zones, modifiers, the manager's interface,
// slots and signal) and the engine feedback it draws (samples, statistics, sizes and bounds).
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace slidertest;

namespace {

// A knob on p1 whose amount is p2; p3 is the feedback, p4 the "assigned" flag when asked.
constexpr const char* kAmount = R"(<multiple_params param="p2" title="mod-amount"/>)";

UI::WithModulationDisplay& ModulationOf(Rig& inRig)
{
    return *dynamic_cast<UI::SliderComposition&>(*inRig.mSlider).FindFeature<UI::WithModulationDisplay>();
}

std::string Knob(const std::string& inAttributes, const std::string& inChildren = "")
{
    return R"(<softknob param="p1" type="modulation" )" + inAttributes + ">" + kAmount + inChildren + "</softknob>";
}

std::vector<unsigned char> FloatBytes(std::initializer_list<float> inValues)
{
    std::vector<unsigned char> bytes(inValues.size() * 4);
    std::size_t at = 0;
    for (float value : inValues)
    {
        std::memcpy(bytes.data() + at, &value, 4);
        at += 4;
    }
    return bytes;
}

template <typename Signature, typename Argument>
void CallSlot(UI::ISlider& ioSlider, const std::string& inName, Argument inArgument)
{
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(ioSlider.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgument);
}

} // namespace

// The dead zones hold the amount at zero, and base plus amount at the range ends.
TEST(SliderModulation, DeadZones)
{
    struct Case
    {
        float mStart;
        float mDelta;
        float mBase;
        float mValue;
        bool mReanchor;
    };
    const Case cases[] = {
        {0.6f, -0.15f, 0.5f, 0.5f, false},   // held at zero
        {0.6f, -0.2f, 0.5f, 0.475f, true},   // through, re-anchored
        {0.4f, 0.15f, 0.5f, 0.5f, false},
        {0.5f, 0.005f, 0.5f, 0.505f, false}, // from zero: small moves stay
        {0.5f, 0.02f, 0.5f, 0.52f, true},
        {0.6f, -0.2f, 0.01f, 0.475f, true},  // base at an end: centre zone only
        {0.55f, 0.1f, 0.8f, 0.6f, false},    // base + amount held at 1
        {0.55f, 0.2f, 0.8f, 0.675f, true},
        {0.3f, 0.05f, 0.5f, 0.35f, false},   // nothing crossed
    };
    for (const Case& c : cases)
    {
        const UI::DraggedValue result = UI::ModulationDisplayBase::FilterAmountDrag(c.mStart, c.mDelta, c.mBase, 0.075f);
        EXPECT_NEAR(result.mValue, c.mValue, 1e-5) << c.mStart << " " << c.mDelta << " " << c.mBase;
        EXPECT_EQ(result.mLimitReached, c.mReanchor) << c.mStart << " " << c.mDelta << " " << c.mBase;
    }
    // Without a dead zone the amount drag is left to the next filter.
    Rig rig(Knob(R"(mod-dead-zone="0")"));
    ModulationOf(rig).SetModulationEditMode(true);
    EXPECT_FLOAT_EQ(rig.mSlider->ComputeDraggedValue(0.6f, -0.2f, 2).mValue, 0.4f);
}

// Which drags move the amount, and how fast.
TEST(SliderModulation, ModifiersAndSensitivity)
{
    using M = juce::ModifierKeys;
    struct Case
    {
        const char* mAttributes;
        int mMods;
        bool mEditMode;
        int mId;             // the event's parameter after the hook
        float mSensitivity;  // of a drag of that parameter
    };
    const Case cases[] = {
        {"", M::leftButtonModifier, false, 1, 1000.0f},
        {"", M::leftButtonModifier, true, 2, 1.0f / 375.0f},
        {R"(mod-reverse="1")", M::leftButtonModifier, true, 2, -1.0f / 375.0f},
        {"", M::leftButtonModifier | M::shiftModifier, true, 1, 1000.0f},
        {"", M::leftButtonModifier | M::ctrlModifier, true, 2, 1000.0f},
        {R"(mod-reverse="1")", M::leftButtonModifier | M::ctrlModifier, true, 2, -1000.0f},
        {R"(mod-amount-click="shift" mod-base-click="shift")", M::leftButtonModifier | M::shiftModifier, true, 1, 1000.0f},
        {R"(mod-amount-click="alt" mod-base-click="shift")", M::leftButtonModifier, true, 1, 1000.0f},
        {R"(mod-amount-click="alt" mod-base-click="shift")", M::leftButtonModifier | M::altModifier, true, 2,
         1.0f / 375.0f},
    };
    for (const Case& c : cases)
    {
        Rig rig(Knob(c.mAttributes));
        ModulationOf(rig).SetModulationEditMode(c.mEditMode);
        int id = 1;
        const juce::MouseEvent event = rig.Event(10.0f, 10.0f, M(c.mMods));
        ModulationOf(rig).HandleMouse(UI::ISlider::kMouseDragHook, event, id);
        EXPECT_EQ(id, c.mId) << c.mAttributes << " mods " << c.mMods;
        EXPECT_FLOAT_EQ(rig.mSlider->GetDragSensitivity(event, id), c.mSensitivity) << c.mAttributes << " " << c.mMods;
    }
}

TEST(SliderModulation, ManagerInterfaceAndSignal)
{
    Rig rig(Knob("", R"(<multiple_params param="p3" title="mod-activated"/>)"));
    UI::ModulationManagerDest* dest = UI::FindSliderFeature<UI::ModulationManagerDest>(rig.mSlider);
    ASSERT_NE(dest, nullptr);
    EXPECT_EQ(dest->GetModAmountParamIdx(), 1);
    EXPECT_EQ(dest->GetModActivatedParamIdx(), 2);
    EXPECT_EQ(dest->GetAssignedParamIdx(), -1);
    EXPECT_EQ(dest->GetNeutralAmount(), 0.5f);

    std::vector<int> emitted;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(rig.mSlider->GetSignal("HasModulation", entry));
    boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([&](int inOn) { emitted.push_back(inOn); });

    rig.Model(2).mValue = 0.75f;
    rig.Model(3).mValue = 0.25f;
    dest->SetModulationEditMode(true);
    dest->SetModulationEditMode(true);
    EXPECT_EQ(emitted, std::vector<int>{1}); // once; the activation is not asked here
    EXPECT_EQ(rig.mSlider->mValueDisplayMode, 2);
    rig.mSlider->UpdateViewFromModel(2);
    rig.mSlider->UpdateViewFromModel(1); // not the amount: nothing
    EXPECT_EQ(emitted, (std::vector<int>{1, 0}));
    dest->SetModulationEditMode(false);
    EXPECT_EQ(emitted, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(rig.mSlider->mValueDisplayMode, 0);
}

// A bad colour text is refused without an exception out of the slot.
TEST(SliderModulation, ColourSlots)
{
    Rig rig(Knob(""));
    auto& modulation = ModulationOf(rig);
    CallSlot<void(const std::string&)>(*rig.mSlider, "SetModColor", std::string("FF00FF00"));
    EXPECT_EQ(modulation.mModColour.getARGB(), 0xff00ff00u);
    for (const char* bad : {"green", "", "1FFFFFFFF", "-"})
    {
        EXPECT_NO_THROW(CallSlot<void(const std::string&)>(*rig.mSlider, "SetModColor", std::string(bad))) << bad;
        EXPECT_NO_THROW(CallSlot<void(const std::string&)>(*rig.mSlider, "SetModHoverColor", std::string(bad))) << bad;
        EXPECT_EQ(modulation.mModColour.getARGB(), 0xff00ff00u) << bad;
    }
    CallSlot<void(const std::string&)>(*rig.mSlider, "SetModHoverColor", std::string("00FF00"));
    EXPECT_EQ(modulation.mModHoverColour.getARGB(), 0x0000ff00u);
}

TEST(SliderModulation, AmountTooltipAndMissingAmount)
{
    Rig rig(Knob(R"(mod-reverse="1")"));
    rig.Model(2).mValue = 0.75f;
    std::vector<UI::ParamTooltipEntry> entries;
    rig.mSlider->FillTooltip(entries);
    EXPECT_EQ(entries.size(), 1u); // outside edit mode no amount line
    ModulationOf(rig).SetModulationEditMode(true);
    rig.mSlider->FillTooltip(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].mParamId, 2);
    EXPECT_EQ(entries[1].mValue, "-0.75");

    const std::string error = BuildError(R"(<softknob param="p1" type="modulation"/>)");
    EXPECT_EQ(error.rfind("(s) : WithModulationDisplay requires a multiple-param with title \"mod-amount\" ", 0), 0u)
        << error;
}

// ---- Feedback ----

namespace {

// A knob whose p3 is a data parameter of the engine's feedback.
struct FeedbackRig : Rig
{
    explicit FeedbackRig(const std::string& inAttributes, std::vector<unsigned char> inBlock)
        : Rig(PrepareXml(inAttributes), 50, 200, {}, {{3, DataModel(std::move(inBlock))}})
    {
    }
    static ParamModel DataModel(std::vector<unsigned char> inBlock)
    {
        ParamModel model;
        model.mIsData = true;
        model.mData = std::move(inBlock);
        return model;
    }
    static std::string PrepareXml(const std::string& inAttributes)
    {
        return Knob(inAttributes, R"(<multiple_params param="p3" title="feedback"/><multiple_params param="p4" title="assigned"/>)");
    }
    void Send(std::vector<unsigned char> inBlock)
    {
        Model(3).mData = std::move(inBlock);
        mSlider->UpdateViewFromModel(3);
    }
    UI::FeedbackStats Stats() { return ModulationOf(*this).mFeedbackStats; }
};

} // namespace

// Byte samples, history 4: every kept sample counts, the oldest too, and the newest of equal
// extremes gives the position.
TEST(SliderFeedback, HistoryStatistics)
{
    FeedbackRig rig(R"(feedback-data-type="byte" feedback-history-size="4" feedback-data-size="1")", {0});
    EXPECT_EQ(rig.Stats().mMean, -1.0f);
    rig.Send({0});
    EXPECT_EQ(rig.Stats().mMin, 0.0f); // one sample: min = max
    EXPECT_EQ(rig.Stats().mMax, 0.0f);
    for (unsigned char sample : {255, 128, 64})
        rig.Send({sample});
    const UI::FeedbackStats stats = rig.Stats();
    EXPECT_EQ(stats.mMin, 0.0f);
    EXPECT_FLOAT_EQ(stats.mMinPosition, 0.25f);
    EXPECT_FLOAT_EQ(stats.mMax, 1.0f);
    EXPECT_FLOAT_EQ(stats.mMaxPosition, 0.5f);
    EXPECT_NEAR(stats.mMean, (0.0f + 1.0f + 128.0f / 255.0f + 64.0f / 255.0f) / 4.0f, 1e-5);
    rig.Send({255}); // drops the 0
    EXPECT_FLOAT_EQ(rig.Stats().mMax, 1.0f);
    EXPECT_FLOAT_EQ(rig.Stats().mMaxPosition, 1.0f);
    EXPECT_NEAR(rig.Stats().mMin, 64.0f / 255.0f, 1e-6);

    // Smoothing over the two newest; reverse mirrors the values, not the positions.
    FeedbackRig smooth(R"(feedback-history-size="8" feedback-data-size="4" feedback-smooth-window="2" feedback-reverse="1")",
                       FloatBytes({0.0f}));
    for (float sample : {0.2f, 0.6f, 0.4f})
        smooth.Send(FloatBytes({sample}));
    EXPECT_NEAR(smooth.Stats().mMean, 1.0f - 0.5f, 1e-6);
    EXPECT_NEAR(smooth.Stats().mMin, 1.0f - 0.2f, 1e-6);
    EXPECT_NEAR(smooth.Stats().mMax, 1.0f - 0.6f, 1e-6);
}

// Samples that are not numbers never reach the statistics.
TEST(SliderFeedback, NonFiniteSamplesAreSkipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    FeedbackRig rig(R"(feedback-history-size="8" feedback-data-size="16" use-dest-index-as-feedback-offset="1")",
                    FloatBytes({0, 0, 0, 0}));
    rig.Send(FloatBytes({0.25f, nan, inf, 0.75f}));
    EXPECT_EQ(ModulationOf(rig).mHistory.size(), 2u);
    EXPECT_FLOAT_EQ(rig.Stats().mMean, 0.5f);
    EXPECT_FLOAT_EQ(rig.Stats().mMin, 0.25f);
    // Drawing falls back to the block's last sample, which may be missing.
    ModulationOf(rig).SetDestIndex(0);
    juce::Image image(juce::Image::ARGB, 50, 200, true);
    juce::Graphics g(image);
    for (auto block : {FloatBytes({}), FloatBytes({0.5f, nan}), FloatBytes({0.5f, 0.1f, 0.2f, nan})})
    {
        rig.Model(3).mData = block;
        EXPECT_NO_THROW(ModulationOf(rig).Paint(g));
    }
}

// The slice of a block is read only when it lies inside; nothing wraps.
TEST(SliderFeedback, SliceBounds)
{
    const std::vector<unsigned char> block = FloatBytes({0.1f, 0.2f, 0.3f, 0.4f});
    std::vector<float> samples;
    struct Case
    {
        uint64_t mOffset;
        uint64_t mSize;
        std::size_t mCount;
    };
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {8, 8, 2}, {0, 16, 4}, {12, 8, 0}, {max - 7, 8, 0}, {8, max - 7, 0}, {16, 0, 0}, {max, max, 0},
    };
    for (const Case& c : cases)
    {
        UI::FeedbackBase::ReadSamples(block.data(), block.size(), c.mOffset, c.mSize, 0, samples);
        EXPECT_EQ(samples.size(), c.mCount) << c.mOffset << " " << c.mSize;
    }
    UI::FeedbackBase::ReadSamples(block.data(), block.size(), 8, 8, 0, samples);
    EXPECT_EQ(samples, (std::vector<float>{0.3f, 0.4f}));
    UI::FeedbackBase::ReadSamples(nullptr, 16, 0, 4, 1, samples);
    EXPECT_TRUE(samples.empty());

    // A destination whose slice lies beyond the block, or beyond 2^64, reads nothing.
    FeedbackRig rig(R"(feedback-history-size="8" feedback-data-size="8" use-dest-index-as-feedback-offset="1")", block);
    auto& modulation = ModulationOf(rig);
    modulation.SetDestIndex(1);
    EXPECT_EQ(modulation.mCurrentDataOffset, 8u);
    rig.Send(block);
    EXPECT_EQ(modulation.mHistory, (std::vector<float>{0.3f, 0.4f}));
    for (uint64_t index : {uint64_t{2}, max / 4})
    {
        modulation.SetDestIndex(index);
        rig.Send(block);
        EXPECT_TRUE(modulation.mHistory.empty()) << index;
    }
}

TEST(SliderFeedback, SizeChecksAtCreation)
{
    struct Case
    {
        const char* mAttributes;
        const char* mResult;
    };
    const Case cases[] = {
        {R"(feedback-data-size="6")", "s: feedback-data-size must be a multiple of 4 for float data-type. Got 6 bytes."},
        {R"(feedback-data-size="6" feedback-data-type="byte")", "accepted"},
        {R"(feedback-data-offset="8" feedback-data-size="12")",
         "s: bad data size. Param has size 16, feedback-data-offset is 8, feedback-data-size is 12(total: 20)."},
        {R"(feedback-data-type="short")", "s: feedback-data-type unknown: short"},
    };
    for (const Case& c : cases)
    {
        std::string result = "accepted";
        try
        {
            FeedbackRig rig(c.mAttributes, std::vector<unsigned char>(16));
        }
        catch (const std::exception& e)
        {
            result = e.what();
        }
        EXPECT_EQ(result.rfind(c.mResult, 0), 0u) << c.mAttributes << " gave " << result;
    }
    FeedbackRig rig(R"(feedback-data-offset="8")", std::vector<unsigned char>(16));
    EXPECT_EQ(ModulationOf(rig).mFeedbackHistorySize, 8u);
    EXPECT_EQ(ModulationOf(rig).mFeedbackDataSize, 8u);
}

// The "assigned" parameter switches the history display off and back.
TEST(SliderFeedback, AssignedFlag)
{
    FeedbackRig rig(R"(feedback-history-size="4" feedback-data-size="4" feedback-hide-main-param="1")",
                    FloatBytes({0.5f}));
    rig.Model(4).mValue = 1.0f;
    rig.mSlider->UpdateViewFromModel(4);
    rig.Send(FloatBytes({0.5f}));
    EXPECT_EQ(rig.Stats().mMean, 0.5f);
    rig.Model(4).mValue = 0.5f;
    rig.mSlider->UpdateViewFromModel(4);
    EXPECT_FALSE(ModulationOf(rig).mAssigned);
    EXPECT_EQ(rig.Stats().mMean, -1.0f);
    EXPECT_TRUE(ModulationOf(rig).mHistory.empty());
    rig.Send(FloatBytes({0.5f}));
    EXPECT_EQ(rig.Stats().mMean, -1.0f); // not shown: not kept
}
