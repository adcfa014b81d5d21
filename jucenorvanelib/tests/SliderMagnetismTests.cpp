// Magnetic zones: how they are read, how a drag maps through them, the drag-start skip, the wrap
// of the travel, and the zone tooltips.
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace slidertest;

namespace {

using Zone = UI::MagnetismBase::Zone;

// A ramp to 0.5, a magnet at 0.5, a ramp to 1.
UI::MagnetismBase ThreeZones()
{
    UI::MagnetismBase zones;
    zones.mZones = {{0.0f, 0.45f, 0.0f, 0.5f, false, "Low {zval:2}"},
                    {0.45f, 0.55f, 0.5f, 0.5f, false, "Middle"},
                    {0.55f, 1.0f, 0.5f, 1.0f, false, ""}};
    return zones;
}

UI::WithMagnetism& MagnetismOf(Rig& inRig)
{
    return *dynamic_cast<UI::SliderComposition&>(*inRig.mSlider).FindFeature<UI::WithMagnetism>();
}

std::vector<UI::ParamTooltipEntry> Tooltip(Rig& inRig)
{
    std::vector<UI::ParamTooltipEntry> entries;
    inRig.mSlider->FillTooltip(entries);
    return entries;
}

} // namespace

TEST(SliderMagnetism, DragsMapThroughTheZones)
{
    struct Case
    {
        float mAnchor;
        float mChange;
        bool mAtStart;
        bool mSkip;
        float mValue;
    };
    const Case cases[] = {
        {0.25f, 0.1f, false, false, 0.3611f},  // through the first ramp
        {0.5f, 0.04f, false, false, 0.5f},     // held by the magnet from its middle
        {0.5f, 0.06f, false, false, 0.5111f},  // out into the second ramp
        {0.5f, 0.001f, true, true, 0.5011f},   // a skip starts on the magnet's edge
        {0.5f, -0.001f, true, true, 0.4989f},
        {0.5f, 0.001f, true, false, 0.5f},     // without the skip the magnet holds
        {0.9f, 0.2f, false, false, 1.11f},     // past every zone: the position itself
    };
    for (const Case& c : cases)
    {
        UI::MagnetismBase zones = ThreeZones();
        zones.mZones[1].mSkipAtDragStart = c.mSkip;
        zones.mDragAtStart = c.mAtStart;
        const UI::DraggedValue result = zones.MapThroughZones(c.mAnchor, c.mChange, false);
        EXPECT_NEAR(result.mValue, c.mValue, 1e-4) << c.mAnchor << " + " << c.mChange;
        EXPECT_FALSE(result.mLimitReached);
    }
    // The step that leaves the start re-anchors the drag.
    UI::MagnetismBase zones = ThreeZones();
    zones.mZones[1].mSkipAtDragStart = true;
    zones.mDragLeavingStart = true;
    EXPECT_TRUE(zones.MapThroughZones(0.5f, 0.01f, false).mLimitReached);
}

TEST(SliderMagnetism, NearestZoneOfAValueInAGap)
{
    UI::MagnetismBase zones;
    zones.mZones = {{0.0f, 0.2f, 0.0f, 0.2f, false, ""}, {0.6f, 1.0f, 0.6f, 1.0f, false, ""}};
    EXPECT_EQ(zones.FindZone(0.3f), &zones.mZones[0]);
    EXPECT_EQ(zones.FindZone(0.5f), &zones.mZones[1]);
    EXPECT_EQ(zones.FindZone(0.4f), &zones.mZones[0]); // a tie goes to the zone before
    EXPECT_EQ(zones.FindZone(-1.0f), &zones.mZones[0]);
    EXPECT_EQ(UI::MagnetismBase().FindZone(0.5f), nullptr);
}

// The travel wraps at the end of the last zone; a last zone that ends at 0 leaves nothing to wrap
// in, and the value stays a number.
TEST(SliderMagnetism, ValueWrap)
{
    UI::MagnetismBase zones;
    zones.mZones = {{0.0f, 0.8f, 0.0f, 1.0f, false, ""}};
    EXPECT_NEAR(zones.MapThroughZones(0.5f, 0.5f, true).mValue, 0.125f, 1e-5);  // 0.9 -> 0.1
    EXPECT_NEAR(zones.MapThroughZones(0.5f, -0.5f, true).mValue, 0.875f, 1e-5); // -0.1 -> 0.7

    UI::MagnetismBase atZero;
    atZero.mZones = {{0.0f, 0.0f, 0.5f, 0.5f, false, ""}};
    for (float change : {0.0f, 0.3f, -0.3f})
        EXPECT_TRUE(std::isfinite(atZero.MapThroughZones(0.5f, change, true).mValue)) << change;
}

// A value that is not a number never reaches the parameter, whatever produced it.
TEST(SliderMagnetism, NoNaNIsWritten)
{
    Rig rig(R"(<slider param="p1" type="magnetic" value-wrap="1"><zone from="0" to="0" val="0.5"/></slider>)");
    rig.Model().mValue = 0.3f;
    rig.mSlider->SetValueNormalized(std::numeric_limits<float>::quiet_NaN());
    rig.mSlider->SetValueNormalized(std::numeric_limits<float>::infinity());
    EXPECT_TRUE(rig.mParams.mWrites.empty());
    EXPECT_EQ(rig.Value(), 0.3f);
    // A wrapping drag over a zone that ends at 0 writes numbers only.
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 90.0f);
    rig.Drag(25.0f, 120.0f);
    rig.Up(25.0f, 120.0f);
    for (float written : rig.mParams.mWrites)
        EXPECT_TRUE(std::isfinite(written));
}

TEST(SliderMagnetism, ZonesAreReadAndChecked)
{
    struct Case
    {
        const char* mZones;
        const char* mError; // prefix of the message, or "accepted"
    };
    const Case cases[] = {
        {R"(<zone from="0.5" to="1"/>)", "zone (s): "},
        {R"(<zone from="0.5" to="0.5" val-from="0" val-to="1"/>)",
         "(s) WithMagnetism: punctual zone can't have a val-from and a val-to"},
        {R"(<zone from="0.6" to="0.5" val="0.5"/>)",
         "(s) WithMagnetism: zone attribute 'to' must be greater than attribute 'from'."},
        {R"(<zone from="0" to="1" val-from="0" val-to="1" skip-at-drag-start="1"/>)",
         "(s) WithMagnetism: skip-at-drag-start is only for zones with a single 'val'."},
        {R"(<zone from="0" to="1" val="0.5" skip-at-drag-start="2"/>)", "Invalid argument"},
        {R"(<zone from="0.5" to="0.5" val="0.5" skip-at-drag-start="1"/>)", "accepted"},
        {R"(<zone from="0" to="1" val="-100" val-from="0" val-to="1"/>)", "accepted"},
        {R"(<other/>)", "(s) WithMagnetism: need at least one <zone>."},
    };
    for (const Case& c : cases)
    {
        const std::string error = BuildError(std::string(R"(<slider param="p1" type="magnetic">)") + c.mZones + "</slider>");
        EXPECT_EQ(error.rfind(c.mError, 0), 0u) << c.mZones << " gave " << error;
        if (std::string(c.mZones) == "<zone from=\"0.5\" to=\"1\"/>")
            EXPECT_NE(error.find("val-from"), std::string::npos) << error;
    }

    Rig rig(R"(<slider param="p1" type="magnetic" show-standard-tooltip="1"><zone from="0.5" to="1" val="1"/><zone from="0" to="0.5" val="0"/></slider>)");
    const auto& zones = MagnetismOf(rig).mZones;
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].mFrom, 0.0f);
    EXPECT_EQ(zones[1].mFrom, 0.5f);
    EXPECT_FALSE(dynamic_cast<UI::SliderComposition&>(*rig.mSlider).mShowStandardTooltip);
}

// A drag that starts on a magnet with the skip leaves it at once, then re-anchors.
TEST(SliderMagnetism, SkipAtDragStartWithTheMouse)
{
    Rig rig(R"(<slider param="p1" type="magnetic"><zone from="0" to="0.45" val-from="0" val-to="0.5"/>)"
            R"(<zone from="0.45" to="0.55" val="0.5" skip-at-drag-start="1"/><zone from="0.55" to="1" val-from="0.5" val-to="1"/></slider>)");
    rig.Model().mValue = 0.5f;
    rig.Down(25.0f, 100.0f);
    EXPECT_TRUE(MagnetismOf(rig).mDragAtStart);
    rig.Drag(25.0f, 99.0f); // one pixel up
    EXPECT_GT(rig.Value(), 0.5f);
    EXPECT_LT(rig.Value(), 0.52f);
    rig.Drag(25.0f, 98.0f);
    EXPECT_FALSE(MagnetismOf(rig).mDragAtStart);
    EXPECT_FALSE(rig.mParams.mGestureLog.empty());
    rig.Up(25.0f, 98.0f);
    EXPECT_EQ(rig.mParams.mBegins, rig.mParams.mEnds);
}

TEST(SliderMagnetism, ZoneTooltips)
{
    struct Case
    {
        const char* mZones;
        float mValue;
        const char* mText;
    };
    const char* three = R"(<zone from="0" to="0.45" val-from="0" val-to="0.5" tooltip="Low {zval:2}"/>)"
                        R"(<zone from="0.45" to="0.55" val="0.5" tooltip="Middle"/>)";
    const Case cases[] = {
        {three, 0.25f, "Low 0.50"},
        {three, 0.5f, "Middle"},
        {three, 0.6f, "Middle"},
        {R"(<zone from="0" to="1" val-from="0" val-to="0.5" tooltip="{zval:2}"/>)", 0.6f, "1.20"},
        {R"(<zone from="0" to="1" val-from="0" val-to="1" tooltip="{nval*100:0} %"/>)", 0.256f, "26 %"},
        {R"(<zone from="0" to="1" val-from="0" val-to="1" tooltip="{nval}/{zval:1}"/>)", 0.5f, "0.500/0.5"},
        {R"(<zone from="0" to="1" val-from="0" val-to="1" tooltip="{nval"/>)", 0.5f, "{nval"},
    };
    for (const Case& c : cases)
    {
        Rig rig(std::string(R"(<slider param="p1" type="magnetic">)") + c.mZones + "</slider>");
        rig.Model().mValue = c.mValue;
        const auto entries = Tooltip(rig);
        ASSERT_EQ(entries.size(), 1u) << c.mText;
        EXPECT_EQ(entries[0].mValue, c.mText);
        EXPECT_EQ(entries[0].mParamId, 1);
    }
}

// A failed expression, a precision that is not a number among them, leaves the tooltip out.
TEST(SliderMagnetism, TooltipFailuresAndFallback)
{
    for (const char* text : {"{foo}", "{nval:x}", "{nval:}", "{nval:99999999999}", "{(nval}"})
    {
        Rig rig(std::string(R"(<slider param="p1" type="magnetic"><zone from="0" to="1" val="0.5" tooltip=")") + text +
                R"("/></slider>)");
        EXPECT_TRUE(Tooltip(rig).empty()) << text;
        EXPECT_TRUE(Tooltip(rig).empty()) << text;
    }
}

// A zone without text gives the standard line once, in every magnetic kind, whether the
// composition starts from that line ("show-standard-tooltip" switched on through the attribute
// table) or from an empty list; a line an earlier feature added (the secondary parameter's) goes.
// With a text, a switched-on standard line comes first and the zone's line after it.
TEST(SliderMagnetism, AZoneWithoutTextGivesTheStandardLineOnce)
{
    const std::string needs = R"(<multiple_params param="p2" title="secondary"/><multiple_params param="p4" title="mod-amount"/>)"
                              R"(<multiple_params param="p5" title="Switch"/><multiple_params param="p6" title="highlighted-region"/>)";
    ParamModel region;
    region.mIsData = true;
    region.mData.assign(8, 0);
    for (const char* type : {"magnetic", "doublemagnetic", "magneticswitch", "magneticfaderswitch",
                             "magneticmodulationhighlight"})
        for (const bool standard : {false, true})
        {
            SCOPED_TRACE(std::string(type) + (standard ? ", standard line on" : ", standard line off"));
            Rig rig(std::string(R"(<slider param="p1" fader-size="10" type=")") + type + "\">" + needs +
                        R"(<zone from="0" to="0.5" val="0.25"/><zone from="0.5" to="1" val="0.75" tooltip="High"/></slider>)",
                    50, 200, {}, {{6, region}});
            ASSERT_NE(rig.mSlider, nullptr);
            UI::GetAttributeEntry(rig.mSlider->GetAttributes(), "show-standard-tooltip")
                .mSetter(*rig.mSlider, UI::AttributeValue(standard));
            rig.Model().mValue = 0.25f;
            auto entries = Tooltip(rig);
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].mParamId, 1);
            EXPECT_EQ(entries[0].mValue, "0.25");
            rig.Model().mValue = 0.75f;
            entries = Tooltip(rig);
            ASSERT_FALSE(entries.empty());
            EXPECT_EQ(entries.back().mValue, "High");
            EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                    [](const UI::ParamTooltipEntry& e) { return e.mParamId == 1 && e.mValue == "0.75"; }),
                      standard ? 1 : 0);
        }
}
