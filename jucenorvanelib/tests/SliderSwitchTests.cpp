// The switch parked beyond an end of the travel, the highlighted region with its edge drags, the
// copy to a second parameter on release, and the balance of edit gestures across them.
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace slidertest;

namespace {

// Modifier sets for the simulated mouse. In the region tests the plain left button drags the upper
// edge and Shift the lower one.
const juce::ModifierKeys kLeft = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys kLeftShift(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

// Every other field of the model keeps its default. Tests that need a stepped parameter set mItems
// on the result.
ParamModel Continuous(float inValue, float inDefault = 0.0f)
{
    ParamModel model;
    model.mValue = inValue;
    model.mDefault = inDefault;
    return model;
}

// Packs the pair as raw floats, minimum first, into the 8 bytes that the highlighted-region
// parameter must hold. The values are not checked, so tests can also build NaN or out-of-range
// regions; -1 and -1 is the form for "no region".
ParamModel Region(float inMin, float inMax)
{
    ParamModel model;
    model.mIsData = true;
    model.mData.resize(8);
    const float bounds[2] = {inMin, inMax};
    std::memcpy(model.mData.data(), bounds, 8);
    return model;
}

// Reverses Region(): reads the two floats back out of the stored bytes, minimum first. The default
// id 3 is the parameter that the region rigs bind as "highlighted-region".
std::pair<float, float> RegionOf(Rig& inRig, int32_t inId = 3)
{
    float bounds[2] = {0.0f, 0.0f};
    EXPECT_EQ(inRig.Model(inId).mData.size(), 8u);
    std::memcpy(bounds, inRig.Model(inId).mData.data(), 8);
    return {bounds[0], bounds[1]};
}

// A vertical bar of height 200 on p1 with its switch on p2.
std::string SwitchBar(const std::string& inAttributes = "")
{
    // The raw string ends with a space after the type, so callers pass bare attributes without a
    // leading blank.
    return R"(<softbar param="p1" type="switch" )" + inAttributes +
           R"(><multiple_params param="p2" title="Switch"/></softbar>)";
}

// The pointer from FindFeature is dereferenced unchecked, so call this only for a rig whose slider
// type includes the switch.
UI::WithSwitch& SwitchOf(Rig& inRig)
{
    return *dynamic_cast<UI::SliderComposition&>(*inRig.mSlider).FindFeature<UI::WithSwitch>();
}

// Like SwitchOf, this needs a slider type that includes the feature, here "highlight" or
// "modulationhighlight".
UI::WithHighlightedRegion& RegionFeatureOf(Rig& inRig)
{
    return *dynamic_cast<UI::SliderComposition&>(*inRig.mSlider).FindFeature<UI::WithHighlightedRegion>();
}

} // namespace

TEST(SliderSwitch, CreationChecks)
{
    uitest::FixtureFolder();
    // Each error ends with its source location. The text is cut where this prefix starts, so the
    // expectations don't depend on a line number in the sources. If the prefix is absent, find
    // gives npos and the whole text is compared.
    const std::string line = "(jucenorvanelib/src/widgets/sliders/SliderFeatures::Line ";
    struct Case
    {
        const char* mXml;
        const char* mError;
    };
    // The first case gives both end attributes the value 0 and still fails, so their presence
    // conflicts, not their truth. The second also lacks the switch parameter but reports the
    // image, so the image is checked first.
    const Case cases[] = {
        {R"(<softbar param="p1" type="switch" switch-on-min="0" switch-on-max="0"><multiple_params param="p2" title="Switch"/></softbar>)",
         "Can't have both switch-on-min & switch-on-max in Switch Slider s"},
        {R"(<softbar param="p1" type="switch" switch-img="missing.png"/>)", "Can't find switch image missing.png for component s"},
        {R"(<softbar param="p1" type="switch"/>)", "Can't find switch parameter for component s"},
    };
    for (const Case& c : cases)
    {
        const std::string error = BuildError(c.mXml);
        EXPECT_EQ(error.substr(0, error.find(line)), c.mError) << c.mXml;
    }

    struct Settings
    {
        const char* mAttributes;
        bool mOnAtMin;
        float mOn;
        float mOff;
    };
    // switch-on-max="0" leaves the switch at the minimum, as with no attribute. The XML on value
    // is a number, and off is the end away from it: 1 pairs with 0, while 0.5 and 0 both pair with
    // 1.
    const Settings settings[] = {
        {"", true, 1.0f, 0.0f},
        {R"(switch-on-max="1")", false, 1.0f, 0.0f},
        {R"(switch-on-max="0")", true, 1.0f, 0.0f},
        {R"(switch-on-state="0.5")", true, 0.5f, 1.0f},
        {R"(switch-on-state="0")", true, 0.0f, 1.0f},
    };
    for (const Settings& s : settings)
    {
        Rig rig(SwitchBar(s.mAttributes));
        EXPECT_EQ(SwitchOf(rig).mOnAtMin, s.mOnAtMin) << s.mAttributes;
        EXPECT_EQ(SwitchOf(rig).mOnValue, s.mOn) << s.mAttributes;
        EXPECT_EQ(SwitchOf(rig).mOffValue, s.mOff) << s.mAttributes;
        // This is the length of the pull as a share of the travel: 0.15 at 0.004 per pixel is the
        // 37.5 px that the drag tests step across.
        EXPECT_FLOAT_EQ(SwitchOf(rig).mSensitivity, 0.15f);
    }
    // Through the attribute table the on value is a truth.
    Rig rig(SwitchBar());
    // The XML attribute keeps 0.5 as 0.5, but here the same number only counts as true, so on
    // becomes 1 and off 0.
    UI::GetAttributeEntry(rig.mSlider->GetAttributes(), "switch-on-state").mSetter(*rig.mSlider, UI::AttributeValue(0.5));
    EXPECT_EQ(SwitchOf(rig).mOnValue, 1.0f);
    EXPECT_EQ(SwitchOf(rig).mOffValue, 0.0f);
}

// The pull beyond the end engages the switch after 37.5 px at the normal rate (0.004 per pixel);
// a drag back, a click and a double-click release it.
TEST(SliderSwitch, PullEngagesAndReleases)
{
    // The target starts at the minimum end, so the pull counts from the first pixel. The default
    // of 0.3 matters only for the double-click at the end of the test.
    Rig rig(SwitchBar(), 50, 200, Continuous(0.0f, 0.3f));
    rig.Model(2) = Continuous(0.0f);
    rig.Down(10.0f, 100.0f);
    // Downward lowers the value: 37 px x 0.004 = 0.148, just short of 0.15, while the next step of
    // 38 px gives 0.152 and engages.
    rig.Drag(10.0f, 137.0f);
    EXPECT_FALSE(SwitchOf(rig).mIsOn) << "37 px is not enough";
    rig.Drag(10.0f, 138.0f);
    EXPECT_TRUE(SwitchOf(rig).mIsOn);
    EXPECT_EQ(rig.Value(2), 1.0f);
    EXPECT_EQ(rig.mSlider->mValueDisplayMode, 1);
    rig.Drag(10.0f, 190.0f); // further beyond the end: nothing
    EXPECT_TRUE(SwitchOf(rig).mIsOn);
    EXPECT_EQ(rig.Value(1), 0.0f);
    // The anchor is still 138, where the switch engaged, and the overshoot to 190 did not move it.
    // Back to 101 is 37 px, or 0.148, and holds; 100 is 38 px, or 0.152, and releases.
    rig.Drag(10.0f, 101.0f); // back by 37 px from the anchor where it engaged
    EXPECT_TRUE(SwitchOf(rig).mIsOn);
    rig.Drag(10.0f, 100.0f);
    EXPECT_FALSE(SwitchOf(rig).mIsOn);
    EXPECT_EQ(rig.Value(2), 0.0f);
    EXPECT_EQ(rig.Value(1), 0.0f) << "the target stays at the end";
    rig.Up(10.0f, 100.0f);

    // A drag that reaches the end writes it; only the pull after that counts.
    rig.Model(1).mValue = 0.1f;
    rig.Down(10.0f, 100.0f);
    rig.Drag(10.0f, 130.0f); // 0.1 - 0.12 clamps to 0: written, re-anchored at 130
    EXPECT_EQ(rig.Value(1), 0.0f);
    EXPECT_FALSE(SwitchOf(rig).mIsOn);
    // Measured from the new anchor at 130, 167 is 37 px and too little, while 169 is 39 px, or
    // 0.156. Counted from the press at 100, the switch would already have engaged here.
    rig.Drag(10.0f, 167.0f);
    EXPECT_FALSE(SwitchOf(rig).mIsOn);
    rig.Drag(10.0f, 169.0f);
    EXPECT_TRUE(SwitchOf(rig).mIsOn);
    rig.Up(10.0f, 169.0f);
    EXPECT_TRUE(SwitchOf(rig).mIsOn) << "a release after a drag is no click";

    // A click releases.
    rig.Down(10.0f, 50.0f);
    rig.Up(10.0f, 50.0f);
    EXPECT_FALSE(SwitchOf(rig).mIsOn);
    EXPECT_EQ(rig.Value(2), 0.0f);

    // A double-click releases and resets the target.
    rig.Model(2).mValue = 1.0f;
    // Writing the model alone does not tell the slider. This call plays the host's change
    // notification and must follow the write.
    rig.mSlider->UpdateViewFromModel(2);
    ASSERT_TRUE(SwitchOf(rig).mIsOn);
    rig.DoubleClick();
    EXPECT_FALSE(SwitchOf(rig).mIsOn);
    EXPECT_EQ(rig.Value(2), 0.0f);
    EXPECT_FLOAT_EQ(rig.Value(1), 0.3f);
    // The log covers the whole test, so the drags, the click and the double-click must each have
    // closed the gestures they opened.
    EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
}

// Another writer of the switch parameter engages it: the painted parameter moves to the end and
// the view is no longer drawn; another value shows it again.
TEST(SliderSwitch, HostSetsTheSwitch)
{
    for (const bool reverse : {false, true})
    {
        Rig rig(SwitchBar(reverse ? R"(reverse="1")" : ""), 50, 200, Continuous(0.4f));
        // With reverse the stored value is mirrored, so a stored 0 is the on value 1 as the slider
        // sees it.
        rig.Model(2).mValue = reverse ? 0.0f : 1.0f;
        rig.mSlider->UpdateViewFromModel(2);
        EXPECT_TRUE(SwitchOf(rig).mIsOn);
        // The painted value goes to the minimum end in both directions, because it is already in
        // the slider's own, mirrored terms.
        EXPECT_EQ(rig.mSlider->GetParamValueNormalized(1), 0.0f);
        EXPECT_EQ(rig.mSlider->mValueDisplayMode, 1);
        // 0.5 mirrors to itself, so one value serves both directions as "not the on value".
        rig.Model(2).mValue = 0.5f;
        rig.mSlider->UpdateViewFromModel(2);
        EXPECT_FALSE(SwitchOf(rig).mIsOn);
        EXPECT_EQ(rig.mSlider->mValueDisplayMode, 0);
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
}

// A switch parameter of four items holds 0.5 as 2/3: the engaged state compares that quantised
// form, so the switch stays on.
TEST(SliderSwitch, QuantisedOnValueStaysEngaged)
{
    // Four items hold 0, 1/3, 2/3 and 1, and 0.5 falls on index int(4 x 0.5) = 2, which is stored
    // as 2/3. Comparing the stored value with a plain 0.5 would release the switch as soon as it
    // engaged.
    ParamModel items = Continuous(0.0f);
    items.mItems = 4;
    Rig rig(SwitchBar(R"(switch-on-state="0.5")"), 50, 200, Continuous(0.0f), {{2, items}});
    rig.Down(10.0f, 100.0f);
    // 40 px is 0.16, past the 0.15 needed to engage.
    rig.Drag(10.0f, 140.0f);
    EXPECT_FLOAT_EQ(rig.Value(2), 2.0f / 3.0f);
    EXPECT_TRUE(SwitchOf(rig).mIsOn);
    EXPECT_EQ(rig.mSlider->mValueDisplayMode, 1);
    rig.Up(10.0f, 140.0f);
}

TEST(SliderSwitch, WheelAndTooltip)
{
    Rig rig(SwitchBar(R"(use-wheel="1" tooltip-on="On" tooltip-off="Off")"), 50, 200, Continuous(0.0f));
    // One wheel step is enough at the end of the travel; no distance has to build up as it does in
    // a drag.
    rig.Wheel(-1.0f); // downward at the minimum end
    EXPECT_TRUE(SwitchOf(rig).mIsOn);
    std::vector<UI::ParamTooltipEntry> entries;
    rig.mSlider->FillTooltip(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mValue, "On");
    // The main value is changed in the model without a view update, and the wheel step still finds
    // that the target has left the end.
    rig.Model(1).mValue = 0.3f;
    rig.Wheel(1.0f); // the target has left the end: releases
    EXPECT_FALSE(SwitchOf(rig).mIsOn);
    rig.mSlider->FillTooltip(entries);
    // The same vector is filled a second time, so a size of 1 also shows that FillTooltip replaces
    // old entries and does not append.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mValue, "Off");
    EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
}

// ---- Highlighted region ----

namespace {

// A vertical bar of height 250 on p1 with its region on p3 and its edit switch on p4.
std::string RegionBar(const std::string& inType = "highlight", const std::string& inMore = "")
{
    // The opaque green is what BadRegionDataIsNoRegion counts in the painted image; change both
    // together.
    return R"(<softbar param="p1" type=")" + inType + R"(" highlight-color="ff00ff00">)" + inMore +
           R"(<multiple_params param="p3" title="highlighted-region"/>)"
           R"(<multiple_params param="p4" title="highlight-edit"/></softbar>)";
}

// Parameter 4 is set to 1, which makes the region editable, so plain drags go to its edges and not
// to the main value. The constructor then announces the region as a host would, so each test
// starts with the view up to date.
struct RegionRig : Rig
{
    RegionRig(float inMin, float inMax, float inValue = 0.5f, const std::string& inXml = RegionBar())
        : Rig(inXml, 50, 250, Continuous(inValue), {{3, Region(inMin, inMax)}, {4, Continuous(1.0f)}})
    {
        mSlider->UpdateViewFromModel(3);
    }
};

} // namespace

TEST(SliderHighlightedRegion, CreationChecks)
{
    const std::string line = "(jucenorvanelib/src/widgets/sliders/SliderFeatures::Line ";
    // Builds a slider with the given models and turns the outcome into text: the error without its
    // source location, or "accepted" if nothing is thrown.
    const auto error = [&](const std::map<int32_t, ParamModel>& inModels) {
        try
        {
            Rig rig(RegionBar(), 50, 250, Continuous(0.5f), inModels);
        }
        catch (const std::exception& e)
        {
            const std::string text = e.what();
            return text.substr(0, text.find(line));
        }
        return std::string("accepted");
    };
    // Marked as data but only 4 bytes long. It must give the same error as the parameter that is
    // no data at all, so the kind and the size are both checked.
    ParamModel fourBytes = Region(0.1f, 0.2f);
    fourBytes.mData.resize(4);
    // The "s" at the end is the component's name, appended without a space.
    const std::string size =
        "WithHighlightedRegion: highlighted-region parameter must be a data of size 8. (min value & max value)s";
    EXPECT_EQ(error({{3, Continuous(0.0f)}}), size);
    EXPECT_EQ(error({{3, fourBytes}}), size);
    // The pair -1 and -1 means "no region" and is valid at creation, since only the kind and the
    // size of the data are checked there.
    EXPECT_EQ(error({{3, Region(-1.0f, -1.0f)}}), "accepted");
    const std::string missing = BuildError(R"(<softbar param="p1" type="highlight"/>)");
    EXPECT_EQ(missing.substr(0, missing.find(line)),
              "WithHighlightedRegion: Can't find highlighted-region parameter for component s");
}

// Edge drags at 0.004 per pixel keep a span of 0.05 inside the travel.
TEST(SliderHighlightedRegion, EdgeDrags)
{
    {
        RegionRig rig(0.2f, 0.6f);
        rig.Down(10.0f, 100.0f);
        // 120 px x 0.004 = 0.48, so the upper edge goes from 0.6 to 0.12. The lower edge at 0.2
        // would then lie above it and is pushed down to 0.12 - 0.05 = 0.07.
        rig.Drag(10.0f, 220.0f); // upper edge to 0.12
        auto region = RegionOf(rig);
        EXPECT_NEAR(region.first, 0.07f, 1e-4f);
        EXPECT_NEAR(region.second, 0.12f, 1e-4f);
        // 145 px from the press is 0.58, which would put the upper edge at 0.02. No span of 0.05
        // fits below that, so the region stops at 0 to 0.05.
        rig.Drag(10.0f, 245.0f); // to 0.02
        region = RegionOf(rig);
        EXPECT_EQ(region.first, 0.0f);
        EXPECT_EQ(region.second, 0.05f);
        rig.Up(10.0f, 245.0f);
        EXPECT_EQ(rig.Value(1), 0.5f) << "the main value never moves";
        // The log opens and closes with the region's own gesture, as the drag belongs to parameter
        // 3.
        EXPECT_EQ(rig.mParams.mGestureLog.front(), "begin 3");
        EXPECT_EQ(rig.mParams.mGestureLog.back(), "end 3");
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
    {
        RegionRig rig(0.9f, 0.99f);
        rig.Down(10.0f, 100.0f, kLeftShift); // lower edge
        // 20 px up adds 0.08 to 0.9. The upper edge would need 1.03 to keep the span, so the
        // region stops at 0.95 to 1.
        rig.Drag(10.0f, 80.0f, kLeftShift);  // to 0.98
        auto region = RegionOf(rig);
        EXPECT_EQ(region.first, 0.95f);
        EXPECT_EQ(region.second, 1.0f);
        // Shift let go: the upper edge moves from its own value, no jump.
        rig.Drag(10.0f, 80.0f, kLeft);
        region = RegionOf(rig);
        EXPECT_EQ(region.first, 0.95f);
        EXPECT_EQ(region.second, 1.0f);
        // 25 px down from the new anchor at 80 takes 0.1 off the upper edge, from 1.0 to 0.9. The
        // lower edge at 0.95 has to give way.
        rig.Drag(10.0f, 105.0f, kLeft);
        EXPECT_NEAR(RegionOf(rig).second, 0.9f, 1e-4f);
        rig.Up(10.0f, 105.0f);
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
}

TEST(SliderHighlightedRegion, DoubleClickAndAddDefault)
{
    {
        RegionRig rig(0.1f, 0.2f, 0.9f);
        rig.DoubleClick();
        // The double-click gives the top 0.05 of the travel whatever the main value: for 0.9,
        // AddDefaultHighlight gives 0.9 to 1 in the table below.
        EXPECT_EQ(RegionOf(rig), std::make_pair(0.95f, 1.0f));
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
    struct Case
    {
        float mValue;
        bool mReverse;
        std::pair<float, float> mBefore;
        std::pair<float, float> mAfter;
    };
    // A new region starts at the main value and spans 0.25, cut at 1: 0.8 gives 0.8 to 1. Where
    // less than 0.05 is left the start moves back, so 0.97 gives 0.95 to 1. With reverse the start
    // is mirrored: 0.3 becomes 0.7. An existing region is kept, as the last case shows.
    const Case cases[] = {
        {0.3f, false, {-1.0f, -1.0f}, {0.3f, 0.55f}},  {0.8f, false, {-1.0f, -1.0f}, {0.8f, 1.0f}},
        {0.97f, false, {-1.0f, -1.0f}, {0.95f, 1.0f}}, {1.0f, false, {-1.0f, -1.0f}, {0.95f, 1.0f}},
        {0.9f, false, {-1.0f, -1.0f}, {0.9f, 1.0f}},   {0.3f, true, {-1.0f, -1.0f}, {0.7f, 0.95f}},
        {0.5f, false, {0.1f, 0.2f}, {0.1f, 0.2f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mValue);
        // The reversed slider binds no "highlight-edit" parameter, so adding the default region
        // does not depend on one.
        RegionRig rig(c.mBefore.first, c.mBefore.second, c.mValue,
                      c.mReverse ? std::string(R"(<softbar param="p1" type="highlight" reverse="1">)"
                                               R"(<multiple_params param="p3" title="highlighted-region"/></softbar>)")
                                 : RegionBar());
        UI::Highlightable* highlightable = UI::FindSliderFeature<UI::Highlightable>(rig.mSlider);
        ASSERT_NE(highlightable, nullptr);
        EXPECT_EQ(highlightable->GetHighlightParamId(), 3);
        highlightable->AddDefaultHighlight();
        auto region = RegionOf(rig);
        EXPECT_NEAR(region.first, c.mAfter.first, 1e-6f);
        EXPECT_NEAR(region.second, c.mAfter.second, 1e-6f);
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
}

// Bytes from another writer that are no positions of the travel are no region: nothing drawn,
// nothing edited, no "HasHighlight".
TEST(SliderHighlightedRegion, BadRegionDataIsNoRegion)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Counts the pixels close to the highlight colour. The inner scope ends the Graphics before
    // the image is read, so the drawing is complete by then.
    const auto greenPixels = [](Rig& inRig) {
        inRig.mSlider->setEnabled(true);
        juce::Image image(juce::Image::ARGB, 50, 250, true);
        {
            juce::Graphics g(image);
            inRig.mSlider->paintEntireComponent(g, false);
        }
        int count = 0;
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 50; ++x)
                count += image.getPixelAt(x, y).getGreen() > 200 && image.getPixelAt(x, y).getRed() < 50;
        return count;
    };
    // The count without a region is the reference, so green that the bar draws by itself does not
    // matter.
    RegionRig none(-1.0f, -1.0f);
    const int background = greenPixels(none);
    RegionRig good(0.2f, 0.6f);
    EXPECT_GT(greenPixels(good), background) << "a valid region is drawn";
    EXPECT_TRUE(RegionFeatureOf(good).HasHighlight());
    // The pairs cover NaN on either side, a bound above 1, one below 0, infinity, and a region of
    // zero width, which lies inside the travel but still counts as none.
    const std::pair<float, float> bad[] = {{nan, 0.5f}, {0.2f, nan}, {0.2f, 3.0f}, {-0.5f, 0.5f},
                                           {std::numeric_limits<float>::infinity(), 1.0f},
                                           {0.0f, 0.0f}};
    for (const auto& [lo, hi] : bad)
    {
        SCOPED_TRACE(std::to_string(lo) + " " + std::to_string(hi));
        RegionRig rig(lo, hi);
        EXPECT_FALSE(RegionFeatureOf(rig).GetRegion().IsSet());
        EXPECT_EQ(greenPixels(rig), background);
        EXPECT_FALSE(RegionFeatureOf(rig).HasHighlight());
        rig.Down(10.0f, 100.0f);
        rig.Drag(10.0f, 120.0f);
        rig.Up(10.0f, 120.0f);
        // Editing is switched on in this rig, so a valid region would have taken the drag. Without
        // one it falls to the main value: 20 px down is 0.5 - 0.08.
        EXPECT_LT(rig.Value(1), 0.5f) << "the drag moves the main value";
    }
    // Creation refuses a 4-byte parameter, so the short block is given to the parser directly. It
    // holds only the minimum.
    ParamModel shortData = Region(0.2f, 0.6f);
    shortData.mData.resize(4);
    EXPECT_FALSE(UI::HighlightRegion::FromData(shortData.mData.data(), 4).IsSet());
}

TEST(SliderHighlightedRegion, SwitchesAndSignal)
{
    const std::string xml = R"(<softbar param="p1" type="highlight">)"
                            R"(<multiple_params param="p3" title="highlighted-region"/>)"
                            R"(<multiple_params param="p4" title="highlight-on"/>)"
                            R"(<multiple_params param="p5" title="highlight-edit"/>)"
                            R"(<multiple_params param="p6" title="highlight-hover"/></softbar>)";
    Rig rig(xml, 50, 250, Continuous(0.5f),
            {{3, Region(0.2f, 0.4f)}, {4, Continuous(0.5f)}, {5, Continuous(0.0f)}, {6, Continuous(0.0f)}});
    rig.mSlider->UpdateViewFromModel(3);
    std::vector<int> emitted;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(rig.mSlider->GetSignal("HasHighlight", entry));
    // Connected after the first view update, so anything emitted during setup is not in the list.
    boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([&](int inOn) { emitted.push_back(inOn); });
    UI::WithHighlightedRegion& feature = RegionFeatureOf(rig);
    EXPECT_FALSE(feature.IsHighlightOn()) << "0.5 counts as off";
    // On means strictly above one half: 0.5 was off, 0.51 is on.
    rig.Model(4).mValue = 0.51f;
    rig.mSlider->UpdateViewFromModel(4);
    EXPECT_TRUE(feature.IsHighlightOn());
    EXPECT_FALSE(feature.IsHighlightEditable());
    rig.Model(6).mValue = 0.3f;
    rig.mSlider->UpdateViewFromModel(6);
    rig.Model(6).mValue = 0.0f;
    rig.mSlider->UpdateViewFromModel(6);
    rig.Model(5).mValue = 1.0f;
    rig.mSlider->UpdateViewFromModel(5);
    // Four updates leave three values, so at least one of them emits nothing. The list is compared
    // only here and fixes the order, not which update sent which value.
    EXPECT_EQ(emitted, (std::vector<int>{1, 0, 1}));

    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(rig.mSlider->GetSlot("RemoveHighlight", slot));
    boost::any_cast<std::function<void()>>(slot.mValue)();
    EXPECT_EQ(RegionOf(rig), std::make_pair(-1.0f, -1.0f));
    EXPECT_EQ(emitted, (std::vector<int>{1, 0, 1, 0}));
    // The length of the gesture log stands in for the number of writes: if it does not grow, the
    // second call opened no gesture.
    const std::size_t writes = rig.mParams.mGestureLog.size();
    boost::any_cast<std::function<void()>>(slot.mValue)(); // already none: nothing written
    EXPECT_EQ(rig.mParams.mGestureLog.size(), writes);
    EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
}

// ---- Mouse-up notification ----

TEST(SliderMouseUpNotifier, CopiesOnReleaseAndEndsTheGesture)
{
    for (const bool reverse : {false, true})
    {
        SCOPED_TRACE(reverse);
        // The copy takes the stored value as it is: with reverse, too, the second parameter must
        // equal the first and not its mirror image.
        Rig rig(std::string(R"(<softbar param="p1" type="mouseupnotifier")") + (reverse ? R"( reverse="1")" : "") +
                    R"(><multiple_params param="p2" title="secondary"/></softbar>)",
                50, 200, Continuous(0.5f), {{2, Continuous(0.1f)}});
        rig.Down(10.0f, 100.0f);
        rig.Drag(10.0f, 75.0f);
        const float dragged = rig.Value(1);
        EXPECT_NE(dragged, 0.5f);
        EXPECT_EQ(rig.Value(2), 0.1f) << "only the release copies";
        rig.Up(10.0f, 75.0f);
        EXPECT_FLOAT_EQ(rig.Value(2), dragged);
        // A click without movement copies too.
        rig.Model(2).mValue = 0.0f;
        rig.Down(10.0f, 75.0f);
        rig.Up(10.0f, 75.0f);
        EXPECT_FLOAT_EQ(rig.Value(2), dragged);
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
    ParamModel items = Continuous(0.0f);
    items.mItems = 3;
    Rig rig(R"(<softbar param="p1" type="mouseupnotifier"><multiple_params param="p2" title="secondary"/></softbar>)",
            50, 200, Continuous(0.4f), {{2, items}});
    rig.Down(10.0f, 100.0f);
    rig.Up(10.0f, 100.0f);
    EXPECT_EQ(rig.Value(2), 0.5f) << "int(3 x 0.4) = 1 of 0..2";
}

// ---- Gesture balance ----

// With the modulation shown, the press chooses the amount or the main value; toggling Shift
// mid-drag never moves the drag to the other parameter.
TEST(SliderGestureBalance, ModulationHighlightShiftToggledMidDrag)
{
    // Both features want the drag here: the amount takes it without Shift in modulation edit mode,
    // the region with Shift, where Shift also selects the lower edge.
    const std::string xml = R"(<softbar param="p1" type="modulationhighlight">)"
                            R"(<multiple_params param="p2" title="mod-amount"/>)"
                            R"(<multiple_params param="p3" title="highlighted-region"/>)"
                            R"(<multiple_params param="p4" title="highlight-edit"/></softbar>)";
    for (const bool shiftAtPress : {false, true})
    {
        SCOPED_TRACE(shiftAtPress);
        Rig rig(xml, 50, 250, Continuous(0.5f),
                {{2, Continuous(0.5f)}, {3, Region(0.2f, 0.4f)}, {4, Continuous(1.0f)}});
        rig.mSlider->UpdateViewFromModel(3);
        UI::FindSliderFeature<UI::ModulationManagerDest>(rig.mSlider)->SetModulationEditMode(true);
        const juce::ModifierKeys press = shiftAtPress ? kLeftShift : kLeft;
        const juce::ModifierKeys other = shiftAtPress ? kLeft : kLeftShift;
        rig.Down(10.0f, 100.0f, press);
        rig.Drag(10.0f, 80.0f, press);
        // Shift changes here and again on the next drag, so every move after the first arrives
        // with a change of modifier.
        rig.Drag(10.0f, 60.0f, other);
        rig.Drag(10.0f, 20.0f, press);
        rig.Up(10.0f, 20.0f, other);
        if (shiftAtPress)
        {
            EXPECT_EQ(rig.Value(2), 0.5f) << "the amount never moves";
            // Only the first 20 px count for the lower edge: 0.2 + 0.08 = 0.28. A drag that
            // changes the edge sets a new anchor, so the later move from 60 to 20 with Shift back
            // adds nothing.
            EXPECT_NEAR(RegionOf(rig).first, 0.28f, 1e-4f) << "the region's edges take the drag";
        }
        else
        {
            EXPECT_GT(rig.Value(2), 0.5f);
            EXPECT_EQ(RegionOf(rig), std::make_pair(0.2f, 0.4f)) << "the region never moves";
        }
        EXPECT_EQ(rig.Value(1), 0.5f);
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
}

// A slider disabled mid-gesture still closes every gesture the press opened; so does one
// destroyed mid-gesture.
TEST(SliderGestureBalance, DisabledOrDestroyedMidGesture)
{
    {
        Rig rig(SwitchBar(), 50, 200, Continuous(0.5f));
        rig.Down(10.0f, 100.0f);
        rig.Drag(10.0f, 110.0f);
        // Disabled between the drag and the release, so the release reaches a slider that no
        // longer accepts input but still has gestures open.
        rig.mSlider->setEnabled(false);
        rig.Up(10.0f, 110.0f);
        EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
    }
    // Destroyed mid-drag: the switch's gesture and the slider's own both end.
    Params params;
    {
        Rig rig(SwitchBar(), 50, 200, Continuous(0.5f));
        rig.Down(10.0f, 100.0f);
        rig.Drag(10.0f, 110.0f);
        // Only the component goes; the parameters stay in the rig. The log is copied after the
        // reset, because the closing entries are written during destruction.
        rig.mComponent.reset();
        params = rig.mParams;
    }
    // A log in which the switch's gesture never began would also be balanced. Finding "end 2"
    // proves it was opened and then closed by the destruction.
    EXPECT_NE(std::find(params.mGestureLog.begin(), params.mGestureLog.end(), "end 2"), params.mGestureLog.end());
    EXPECT_EQ(GestureFaults(params.mGestureLog), "balanced");
}
