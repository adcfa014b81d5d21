// The copy icon: a disc badge that follows one partial's look through its "UpdateStatus" slot,
// hides with "show-on-copy" when its partial stops being active, and plays a colour animation of
// 20 ms ticks (driven here by calling the timer callback).
#include "FactoryTestSupport.h"
#include "widgets/CopyIcon.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

const std::string kColours = R"(default-color="ff101010" selected-color="ff202020" active-color="ff303030" )"
                             R"(default-circle-color="ff404040" active-circle-color="ffff0000" )";

struct Icon
{
    factorytest::Factory mFactory;
    std::unique_ptr<DeclarativeUI::SmartComponent> mWidget;
    CopyIcon* mIcon = nullptr;

    explicit Icon(const std::string& inAttributes)
    {
        mFactory.mBuilder.GetContext().mNumericConstants["TWO"] = 2.0;
        mWidget = mFactory.Make("<copyicon " + kColours + inAttributes + "/>");
        mIcon = dynamic_cast<CopyIcon*>(mWidget.get());
    }
    // Calls the icon's "UpdateStatus" slot as the GUI's wiring does.
    void SendStatus(int inItem, int inLook)
    {
        DeclarativeUI::SignalSlotEntry entry;
        ASSERT_TRUE(mIcon->GetSlot("UpdateStatus", entry));
        ASSERT_EQ(entry.mType, DeclarativeUI::e_void_int_int);
        boost::any_cast<std::function<void(int, int)>>(entry.mValue)(inItem, inLook);
    }
};

const juce::Colour kDarkRed(0xffc40000u);

} // namespace

TEST(CopyIcon, LooksOfItsOwnPartialSetTextAndDiscColours)
{
    struct Case
    {
        std::string mAttributes;
        int mItem;
        int mLook;
        juce::Colour mText;
        juce::Colour mDisc;
    };
    const juce::Colour normalDisc(0xff404040u);
    const std::vector<Case> cases = {
        {R"(index="1+TWO")", 2, 3, juce::Colour(0xff303030u), kDarkRed},
        {R"(index="1+TWO")", 2, 1, juce::Colour(0xff202020u), kDarkRed},
        {R"(index="1+TWO")", 2, 0, juce::Colour(0xff101010u), normalDisc},
        {R"(index="1+TWO")", 2, 2, juce::Colour(0xff101010u), normalDisc},
        {R"(index="1+TWO" hover="1")", 2, 2, juce::Colour(0xff101010u),
         juce::Colour(0xff00ff00u)},
        {R"(index="1+TWO")", 2, 7, juce::Colour(), juce::Colour()},
        // Another partial's look leaves the icon as it was (the first look of each run is 0).
        {R"(index="1+TWO")", 1, 3, juce::Colour(0xff101010u), normalDisc},
        {R"(index="1+TWO")", 3, 3, juce::Colour(0xff101010u), normalDisc},
        {"", 0, 3, juce::Colour(0xff303030u), kDarkRed},
    };
    for (const Case& c : cases)
    {
        Icon icon(c.mAttributes);
        ASSERT_NE(icon.mIcon, nullptr);
        icon.mIcon->mHoverColour = juce::Colour(0xff00ff00u); // the builder's "hover-color"
        icon.SendStatus(0, 0);
        icon.SendStatus(1, 0);
        icon.SendStatus(2, 0);
        icon.SendStatus(c.mItem, c.mLook);
        EXPECT_EQ(icon.mIcon->GetTextColour(), c.mText) << c.mAttributes << " item " << c.mItem << " look " << c.mLook;
        EXPECT_EQ(icon.mIcon->GetDiscColour(), c.mDisc) << c.mAttributes << " item " << c.mItem << " look " << c.mLook;
    }
    EXPECT_EQ(CopyIcon::DarkenActiveDisc(juce::Colour(0x80ff0000u)),
              juce::Colour(0x80c40000u));
}

TEST(CopyIcon, ShowOnCopyHidesWhenItsPartialStopsBeingActiveUnlessACopyWaits)
{
    struct Case
    {
        int mCopyState;
        bool mVisibleAfter;
    };
    for (const Case c : {Case{0, false}, Case{1, true}})
    {
        Icon icon(R"(index="3" show-on-copy="1")");
        icon.mIcon->setVisible(false);
        icon.SendStatus(2, 3);
        EXPECT_TRUE(icon.mIcon->isVisible());
        icon.mIcon->SetCopyState(c.mCopyState);
        icon.SendStatus(2, 1);
        EXPECT_EQ(icon.mIcon->isVisible(), c.mVisibleAfter) << "copy state " << c.mCopyState;
    }
    // Without "show-on-copy" the icon's visibility is its own.
    Icon plain(R"(index="3")");
    plain.SendStatus(2, 3);
    plain.SendStatus(2, 1);
    EXPECT_TRUE(plain.mIcon->isVisible());
}

TEST(CopyIcon, AnimationRunsThreeCyclesThenPutsTheLookBack)
{
    Icon icon(R"(index="1" show-on-copy="1")");
    icon.SendStatus(0, 3);
    icon.SendStatus(0, 0);
    icon.mIcon->setVisible(true);
    icon.mIcon->StartAnimation();
    EXPECT_TRUE(icon.mIcon->isTimerRunning());
    EXPECT_EQ(icon.mIcon->getTimerInterval(), CopyIcon::kAnimationTickMs);

    // Tick 13: halfway from the look's colours towards the active text colour and disc B.
    for (int tick = 0; tick < 13; ++tick)
        icon.mIcon->timerCallback();
    EXPECT_EQ(icon.mIcon->GetTextColour(), juce::Colour(0xff101010u).interpolatedWith(juce::Colour(0xff303030u), 0.48f));
    EXPECT_EQ(icon.mIcon->GetDiscColour(), juce::Colour(0xff404040u).interpolatedWith(kDarkRed, 0.48f));

    for (int tick = 13; tick < 77; ++tick)
        icon.mIcon->timerCallback();
    EXPECT_TRUE(icon.mIcon->IsAnimating());
    EXPECT_TRUE(icon.mIcon->isTimerRunning());
    icon.mIcon->timerCallback(); // tick 78 ends the third cycle
    EXPECT_FALSE(icon.mIcon->IsAnimating());
    EXPECT_FALSE(icon.mIcon->isTimerRunning());
    EXPECT_EQ(icon.mIcon->GetTextColour(), juce::Colour(0xff101010u));
    EXPECT_EQ(icon.mIcon->GetDiscColour(), juce::Colour(0xff404040u));
    // Its partial is not active and no copy waits: the shown-on-copy icon hides.
    EXPECT_FALSE(icon.mIcon->isVisible());

    // A tick without an animation only stops the timer.
    icon.mIcon->startTimer(CopyIcon::kAnimationTickMs);
    icon.mIcon->timerCallback();
    EXPECT_FALSE(icon.mIcon->isTimerRunning());
    EXPECT_EQ(icon.mIcon->GetDiscColour(), juce::Colour(0xff404040u));
}

TEST(CopyIcon, PaintsADiscInsetByAnEighthUnderItsText)
{
    Icon icon(R"(index="1")");
    icon.mIcon->setBounds(0, 0, 80, 80);
    icon.SendStatus(0, 3);
    juce::Image image(juce::Image::ARGB, 80, 80, true);
    {
        juce::Graphics g(image);
        icon.mIcon->PaintBackground(g);
    }
    EXPECT_EQ(image.getPixelAt(40, 40), kDarkRed);
    EXPECT_EQ(image.getPixelAt(40, 5).getAlpha(), 0); // above the disc (it starts at 10)
    EXPECT_EQ(image.getPixelAt(12, 12).getAlpha(), 0); // outside the ellipse, inside its box

    // A component not laid out yet paints nothing and does not fail.
    icon.mIcon->setBounds(0, 0, 0, 0);
    juce::Graphics g(image);
    icon.mIcon->PaintBackground(g);
}
