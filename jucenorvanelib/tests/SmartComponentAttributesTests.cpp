/*
 * Turns small XML fragments into components through SmartComponent::GetSmartComponentAttribute and
 * checks the bounds, flags, colours, drawables or error text that come out. The fragments of a
 * test mostly go through one fixture helper, which hangs each new child on a shared 300 x 100
 * parent, so a fragment can be placed relative to its parent or to the child read before it.
 * Switches and constants in the shared context must be set before the read they are meant to
 * affect. A refused fragment shows up as an exception, whose message a second helper trims for
 * comparison.
 */
#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// GoogleTest builds a new fixture for each test, so registered children, constants and context
// flags don't carry over from one test to the next.
class SmartComponentAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        uitest::FixtureFolder();
        // Expected values below depend on this size: PW/2 is 150, FILL gives 300, and the bounds
        // errors quote w:300 and h:100.
        mParent.setBounds(0, 0, 300, 100);
    }

    // Reads a fragment into a new child of the parent and registers it.
    SmartComponent* Read(const std::string& inXml, const std::string& inName = "comp")
    {
        uitest::XmlFragment fragment(inXml);
        auto child = std::make_unique<SmartComponent>(inName);
        // The child joins the parent before its attributes are read, since PW, FILL and the bounds
        // check need the parent's size. addChildComponent doesn't make it visible, so visibility
        // seen later comes from the read. If the read throws, the unique_ptr destroys the child
        // and JUCE's destructor takes it out of the parent.
        mParent.addChildComponent(child.get());
        SmartComponent::GetSmartComponentAttribute(fragment.Node(), child.get(), mContext);
        // Registered only after a successful read, so a refused fragment never becomes the
        // previous component that the next one is placed after.
        mParent.RegisterChild(child.get());
        return child.release();
    }

    // Returns the message thrown for a fragment, without its last parenthesised part. Earlier
    // parentheses stay, as in "(x=-1.000000)"; a message with no parenthesis is kept whole,
    // because substr then gets npos as its length.
    std::string Error(const std::string& inXml, const std::string& inName = "comp")
    {
        try
        {
            Read(inXml, inName);
        }
        catch (const std::exception& e)
        {
            const std::string text = e.what();
            return text.substr(0, text.rfind('('));
        }
        // Reached when nothing was thrown; the text matches no expected message, so the comparison
        // fails.
        return "no error";
    }

    SmartComponent mParent{"parent"};
    UIBuilderContext mContext;
};

} // namespace

TEST_F(SmartComponentAttributesTest, GeometryFromTheFragment)
{
    // Natural size from the image; "scale" keeps its proportions.
    SmartComponent* image = Read(R"(<c bg-image="bg.png" x="0" y="0"/>)", "image");
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 200, 50), image->getBounds());
    // With no hover image given, the hover path is the same as the normal one.
    EXPECT_EQ(image->GetImagePath("bg-image"), image->GetImagePath("bg-image-hover"));
    SmartComponent* scaled = Read(R"(<c bg-image="bg.png" x="0" y="0" w="scale" h="100"/>)", "scaled");
    // The image is 200 x 50, so a height of 100 gives 100 * 200 / 50 = 400. That is wider than the
    // parent, which passes because this test doesn't turn on mCheckBounds.
    EXPECT_EQ(400, scaled->getWidth());

    // Placed after the previous component, with its size.
    SmartComponent* next = Read(R"(<c offset-x="10"/>)", "next");
    // The previous component ends at 0 + 400, and offset-x adds 10, hence 410.
    EXPECT_EQ(juce::Rectangle<int>(410, 0, 400, 100), next->getBounds());

    // Centred and as wide as the parent allows.
    SmartComponent* centred = Read(R"(<c center-x="PW/2" y="0" w="FILL" h="10"/>)", "centred");
    // A width of 300 centred on 150 starts at 0.
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 300, 10), centred->getBounds());

    // The excluded region in fractions, centred with "c".
    SmartComponent* region = Read(R"(<c x="0" y="0" w="100" h="50" excluded-region="c,c,20,10"/>)", "region");
    // Centring gives x = (100 - 20) / 2 = 40 and y = (50 - 10) / 2 = 20. Divided by the
    // component's 100 x 50, the region is 0.4, 0.4, 0.2, 0.2.
    EXPECT_FLOAT_EQ(0.4f, region->mExcludedRegion[0]);
    EXPECT_FLOAT_EQ(0.4f, region->mExcludedRegion[1]);
    EXPECT_FLOAT_EQ(0.2f, region->mExcludedRegion[2]);
    EXPECT_FLOAT_EQ(0.2f, region->mExcludedRegion[3]);
}

TEST_F(SmartComponentAttributesTest, FlagsColoursAndVisibility)
{
    // Lets the disable="ONE" attribute further down resolve to 1.
    mContext.mNumericConstants["ONE"] = 1;
    SmartComponent* intercepting = Read(R"(<c x="0" y="0" w="10" h="10" intercept-mouse="1"/>)", "a");
    bool self = false;
    bool children = false;
    bool defaultSelf = false;
    bool defaultChildren = false;
    SmartComponent("fresh").getInterceptsMouseClicks(defaultSelf, defaultChildren);
    intercepting->getInterceptsMouseClicks(self, children);
    EXPECT_EQ(defaultSelf, self); // "1" leaves JUCE's defaults
    EXPECT_EQ(defaultChildren, children);
    SmartComponent* passing =
        Read(R"(<c x="0" y="0" w="10" h="10" intercept-mouse="0" allow-click-on-children="1"/>)", "b");
    SmartComponent expected("expected");
    expected.setInterceptsMouseClicks(false, true);
    // Both start opposite to the values expected back, so a getter that wrote nothing would be
    // noticed.
    bool expectedSelf = true;
    bool expectedChildren = false;
    expected.getInterceptsMouseClicks(expectedSelf, expectedChildren);
    passing->getInterceptsMouseClicks(self, children);
    EXPECT_EQ(expectedSelf, self);
    EXPECT_EQ(expectedChildren, children);

    // The value is evaluated as an expression: 1-1 is 0 and leaves the component shown, while any
    // non-zero result such as 2 hides it.
    EXPECT_TRUE(Read(R"(<c x="0" y="0" w="10" h="10" hide="1-1"/>)", "c")->isVisible());
    EXPECT_FALSE(Read(R"(<c x="0" y="0" w="10" h="10" hide="2"/>)", "d")->isVisible());

    SmartComponent* look = Read(R"(<c x="0" y="0" w="10" h="10" hover-color="FF00FF00" bg-disable-color="FF0000FF"
        text-color="FFFF0000" disable="ONE" using-scale="1" is-resizing="1" popup-position="3,-4"/>)",
                                "e");
    EXPECT_EQ(juce::Colour(0xff00ff00), look->GetHoverColour());
    EXPECT_EQ(juce::Colour(0xff0000ff), look->mBackgroundDisableColour);
    EXPECT_FALSE(look->isEnabled());
    EXPECT_EQ(juce::Colour(0xffff0000), look->mTextColour); // the disabled text colour follows
    EXPECT_EQ(2, look->mRelativeBoundsMode);
    EXPECT_EQ(3, look->mPopupPosition[0]);
    EXPECT_EQ(-4, look->mPopupPosition[1]);
}

TEST_F(SmartComponentAttributesTest, ErrorsNameTheComponent)
{
    // Without this switch a child may overrun its parent, as the geometry test relies on.
    mContext.mCheckBounds = true;
    // 250 + 100 = 350 passes the parent's right edge at 300; in the next case 50 + 60 = 110 passes
    // its bottom at 100.
    EXPECT_EQ("Horizontal Bounds Failure: wide (x:250.000000,w:100.000000,right:350.000000) Parent : parent (w:300)\n",
              Error(R"(<c x="250" y="0" w="100" h="10"/>)", "wide"));
    EXPECT_EQ("Vertical Bounds Failure: tall (y:50.000000,h:60.000000,bot:110.000000) Parent : parent (h:100)\n",
              Error(R"(<c x="0" y="50" w="10" h="60"/>)", "tall"));
    EXPECT_EQ("Position X is negative for component left (x=-1.000000)", Error(R"(<c x="-1" y="0" w="1" h="1"/>)", "left"));
    // Zero is refused here rather than read as "off", and the message names the XML node, not the
    // component.
    EXPECT_EQ("Attribute empty for node c", Error(R"(<c x="0" y="0" w="1" h="1" using-scale="0"/>)"));
    EXPECT_EQ("comp: Attribute (x) required not defined", Error(R"(<c y="0" w="1" h="1"/>)"));
    EXPECT_EQ("Height is negative or null for component comp (h=0.000000)", Error(R"(<c x="0" y="0" w="1" h="0"/>)"));
    EXPECT_EQ("comp: can't use 'scale' for both w and h.", Error(R"(<c bg-image="bg.png" x="0" y="0" w="scale" h="scale"/>)"));
    EXPECT_EQ("comp: 'scale' is available only when using an image to deduce the size.",
              Error(R"(<c x="0" y="0" w="scale" h="5"/>)"));
    EXPECT_EQ("Can't find background image none.png for component comp", Error(R"(<c bg-image="none.png" x="0" y="0"/>)"));
    EXPECT_EQ("comp: Can't use both 'using-scale' and 'using-desktop-scale'",
              Error(R"(<c x="0" y="0" w="1" h="1" using-scale="1" using-desktop-scale="1"/>)"));
    EXPECT_EQ("Excluded region must explicit x, y, w & h coordinates for component comp",
              Error(R"(<c x="0" y="0" w="1" h="1" excluded-region="1,2,3"/>)"));
    EXPECT_EQ("comp: fit-height-to-text and fit-width-to-text are incompatible",
              Error(R"(<c x="0" y="0" w="1" h="1" fit-height-to-text="1" fit-width-to-text="1"/>)"));
    EXPECT_EQ("Poupup position must be defined as a string \"x,y\" for component comp",
              Error(R"(<c x="0" y="0" w="1" h="1" popup-position="1"/>)"));
    EXPECT_EQ("x and y position for popup must be integers for component comp",
              Error(R"(<c x="0" y="0" w="1" h="1" popup-position="1,a"/>)"));
    EXPECT_EQ("Attribute (title) required not defined",
              Error(R"(<c x="0" y="0" w="10" h="10"><graphics><drawable/></graphics></c>)"));
    // The element's tag selects the drawable type, and its title is what the message quotes.
    EXPECT_EQ("Unknown drawable type : circle for drawable round",
              Error(R"(<c x="0" y="0" w="10" h="10"><graphics><circle title="round"/></graphics></c>)"));
}

TEST_F(SmartComponentAttributesTest, NoParentSkipsTheBoundsCheck)
{
    mContext.mCheckBounds = true;
    // Under a parent, x = -5 would be refused; with none, the position and the width of 1000 are
    // accepted.
    uitest::XmlFragment fragment(R"(<c x="-5" y="0" w="1000" h="10"/>)");
    SmartComponent alone("alone");
    EXPECT_NO_THROW(SmartComponent::GetSmartComponentAttribute(fragment.Node(), &alone, mContext));
    EXPECT_EQ(1000, alone.getWidth());
}

TEST_F(SmartComponentAttributesTest, GraphicsDrawablesArePaintedAfterTheText)
{
    SmartComponent* face = Read(R"(<c x="0" y="0" w="40" h="40" bg-color="FFFFFFFF">
        <graphics><drawable title="square" x="10" y="10" w="20" h="20" bg-color="FF0000FF"/></graphics></c>)",
                                "face");
    ASSERT_EQ(1u, face->mExtraDrawables.size());
    // The drawable covers 10 to 30 on both axes, so (20, 20) lands on it and (5, 5) on the white
    // background.
    EXPECT_TRUE(uitest::Near(juce::Colours::blue, uitest::Probe(*face, 20, 20)));
    EXPECT_TRUE(uitest::Near(juce::Colours::white, uitest::Probe(*face, 5, 5)));
    auto copy = SmartComponent::CopyDrawable(face->mExtraDrawables[0].get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("square", copy->GetName());
}

TEST_F(SmartComponentAttributesTest, HostedFlagsUrlTooltipShadowAndTheAttributeUseCallback)
{
    std::vector<std::string> used;
    // The lambda holds a reference to the local list, so no fragment may be read with this context
    // once the list is gone.
    mContext.mAttributeUseCallback.mFunction = [&used](const std::string& inName) { used.push_back(inName); };
    mContext.mHosted = true;
    mContext.mStringConstants["SITE"] = "https://example.invalid";
    SmartComponent* hosted = Read(R"(<c x="0" y="0" w="10" h="10" hide-if-hosted="1" disable-if-hosted="1"
        url="SITE" tooltip="Tip" dropshadow="1" bg-gradient="1"/>)");
    EXPECT_FALSE(hosted->isVisible());
    EXPECT_FALSE(hosted->isEnabled());
    EXPECT_EQ("https://example.invalid", hosted->mURL);
    EXPECT_EQ("Tip", hosted->mTooltip);
    EXPECT_NE(nullptr, hosted->getComponentEffect());
    EXPECT_TRUE(hosted->mBackgroundGradient);
    // The callback also reports fg-gradient, which the fragment doesn't contain, and stays silent
    // about the other attributes used.
    EXPECT_EQ((std::vector<std::string>{"bg-gradient", "fg-gradient"}), used);

    mContext.mHosted = false;
    SmartComponent* standalone = Read(R"(<c x="0" y="0" w="10" h="10" hide-if-hosted="1"/>)", "standalone");
    EXPECT_TRUE(standalone->isVisible());
    // Switching off a shadow that was never requested is accepted and leaves no effect set.
    standalone->SetDropShadow(false);
    EXPECT_EQ(nullptr, standalone->getComponentEffect());
}

TEST_F(SmartComponentAttributesTest, SvgBackgroundGivesItsOwnSize)
{
    SmartComponent* icon = Read(R"(<c bg-image="icon.svg" x="0" y="0"/>)", "icon");
    // With no w or h given, the 40 x 40 comes from the SVG itself.
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 40, 40), icon->getBounds());
}
