// The knob with a moving thumb: where the thumb sits for each position rule, what it paints, and
// the element texts it refuses.
#include "CException.h"
#include "KnobTestSupport.h"
#include "widgets/sliders/SliderViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using knobtest::KnobGenerator;

namespace {

const juce::Colour kRing(0xff303840u);
const juce::Colour kThumb(0xffff8800u);

struct SlidingRig
{
    explicit SlidingRig(const std::string& inXml, float inValue = 0.5f)
    {
        uitest::EnsureJuceGui();
        mGenerator.mSetUp = [inValue](KnobController& k) { k.mValue = inValue; };
        mKnob = std::make_unique<ui::SlidingKnob>("k", ui::ISliderAttribute(), &mGenerator, std::vector<int32_t>{1});
        mKnob->setSize(80, 80);
        uitest::XmlFragment xml(inXml);
        mKnob->InitFromXml(xml.Node(), mContext);
        mKnob->mBgColour = kRing;
        mKnob->mForegroundColour = kThumb;
        mKnob->UpdateAfterChildrenLoading();
    }
    // The painted pixel in the middle of the ring at a value.
    juce::Colour RingAt(float inValue)
    {
        const float angle = (2.0f * inValue - 1.0f) * mKnob->mAngle;
        const float r = mKnob->GetKnobRadius() * (1.0f - mKnob->mRingThickness * 0.5f);
        const juce::Point<float> c = mKnob->GetKnobCentre();
        return uitest::Probe(*mKnob, juce::roundToInt(c.x + r * std::sin(angle)), juce::roundToInt(c.y - r * std::cos(angle)));
    }

    ui::DeclarativeUI::UIBuilderContext mContext;
    KnobGenerator mGenerator;
    std::unique_ptr<ui::SlidingKnob> mKnob;
};

} // namespace

TEST(SlidingKnob, TheThumbSitsByItsPositionRule)
{
    // The default ring spans 2 x 2.6703539 rad, so the default thumb is 0.0294 of the range wide.
    const float t = 0.5f / 2.6703539f * 0.15707964f;
    struct Case
    {
        const char* mXml;
        float mValue;
        float mStart;
    };
    const Case cases[] = {
        {"<slidingknob/>", 0.0f, 0.0f},
        {"<slidingknob/>", 1.0f, 1.0f - t},
        {"<slidingknob thumb-position=\"centered\"/>", 0.0f, -t / 2.0f},
        {"<slidingknob thumb-position=\"left\"/>", 0.5f, 0.5f - t},
        {"<slidingknob thumb-position=\"right\"/>", 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SlidingRig rig(c.mXml);
        const auto [start, width] = rig.mKnob->GetThumbSpan(c.mValue);
        EXPECT_NEAR(start, c.mStart, 1e-6f) << c.mXml << " at " << c.mValue;
        EXPECT_NEAR(width, t, 1e-6f) << c.mXml;
    }
}

TEST(SlidingKnob, PaintsTheThumbOnTheRingOnly)
{
    SlidingRig rig("<slidingknob thumb-angle=\"0.5\"/>", 1.0f);
    EXPECT_TRUE(uitest::Near(rig.RingAt(0.97f), kThumb, 8));
    EXPECT_TRUE(uitest::Near(rig.RingAt(0.5f), kRing, 8));
    EXPECT_TRUE(uitest::Near(rig.RingAt(0.02f), kRing, 8));
    // Centred at 0: only the upper half of the thumb shows, clamped at the start of the ring.
    SlidingRig centred("<slidingknob thumb-angle=\"0.5\" thumb-position=\"centered\"/>", 0.0f);
    EXPECT_TRUE(uitest::Near(centred.RingAt(0.02f), kThumb, 8));
    EXPECT_TRUE(uitest::Near(centred.RingAt(0.5f), kRing, 8));
    // A ring of no angle has a thumb of no width, not an infinite one.
    SlidingRig flat("<slidingknob angle=\"0\"/>");
    EXPECT_EQ(flat.mKnob->GetThumbSpan(0.5f).second, 0.0f);
    (void)flat.RingAt(0.5f);
}

TEST(SlidingKnob, RefusesUnknownPositionsAndBipolar)
{
    struct Case
    {
        const char* mXml;
        const char* mMessage;
    };
    for (const Case& c : {Case{"<slidingknob thumb-position=\"Left\"/>", "k: thumb-position unknown: 'Left'."},
                          Case{"<slidingknob bipolar=\"1\"/>", "k: SlidingKnob can't be bipolar."}})
    {
        try
        {
            SlidingRig rig(c.mXml);
            ADD_FAILURE() << c.mXml;
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
}
