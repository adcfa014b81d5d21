// Pop-ups over their parent ("toplevel") and titled windows ("window"): the covering panel, what
// closes them, the aspect ratio kept on a resize, the title bar and its close button.
#include "FactoryTestSupport.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include "widgets/Button.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/NWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

constexpr juce::uint32 kParentColour = 0xffffffffu;

// An editor of 600 x 400 painted white, and the pop-up made from an element and attached to it.
class PopupFixture : public ::testing::Test
{
protected:
    PopupFixture() { mEditor.setBounds(0, 0, 600, 400); mEditor.mBgColour = juce::Colour(kParentColour); }

    template <typename Popup>
    Popup& Attach(const std::string& inXml, juce::Rectangle<int> inBounds)
    {
        std::unique_ptr<DUI::SmartComponent> made = mFactory.Make(inXml, mBuildChildren, "Popup");
        auto* popup = dynamic_cast<Popup*>(made.get());
        EXPECT_NE(popup, nullptr) << inXml;
        made.release();
        popup->setBounds(inBounds);
        popup->setVisible(false);
        mEditor.RegisterChild(popup);
        popup->UpdateAfterChildrenLoading();
        return *popup;
    }

    factorytest::Factory mFactory;
    DUI::SmartComponent mEditor{(uitest::EnsureJuceGui(), "editor")};
    bool mBuildChildren = true;
};

bool TitleInkIn(const juce::Image& inImage, juce::Rectangle<int> inArea, juce::Colour inInk)
{
    for (int y = inArea.getY(); y < inArea.getBottom(); ++y)
        for (int x = inArea.getX(); x < inArea.getRight(); ++x)
            if (uitest::Near(inImage.getPixelAt(x, y), inInk, 40))
                return true;
    return false;
}

} // namespace

// What a pop-up's attributes decide: darkening (alpha 0x7F, not 0x80, and none once closed),
// centring on each opening, and which of Escape (never with a modifier) and a click on the panel
// close it.
TEST_F(PopupFixture, TheAttributesDecideDarkeningCentringAndWhatCloses)
{
    const struct
    {
        const char* mXml;
        bool mDarkens;
        bool mCentred;
        bool mClosesOnEscape;
        bool mClosesOnClick;
    } cases[] = {
        {"<toplevel/>", false, true, false, false},
        {"<toplevel darkening-parent=\"1\" close-on-escape=\"1\" close-on-click=\"1\" center-on-opening=\"0\"/>", true,
         false, true, true},
        {"<toplevel close-on-click=\"1\"/>", false, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mXml);
        NTopLevelComponent& popup = Attach<NTopLevelComponent>(c.mXml, {10, 20, 200, 100});
        popup.Open("");
        EXPECT_TRUE(popup.isVisible());
        EXPECT_EQ(popup.GetTransparentPanel().getBounds(), mEditor.getLocalBounds());
        EXPECT_EQ(c.mDarkens ? 0x7f000000u : 0x00ffffffu, popup.GetBackdropColour().getARGB());
        // Outside the pop-up: the parent, under the panel.
        EXPECT_EQ(c.mDarkens ? 0xff808080u : kParentColour, uitest::Probe(mEditor, 590, 390).getARGB());
        EXPECT_EQ(c.mCentred ? juce::Point<int>(200, 150) : juce::Point<int>(10, 20), popup.getPosition());

        for (const auto modifier : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                                    juce::ModifierKeys::altModifier})
            EXPECT_TRUE(popup.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, modifier, 0)));
        EXPECT_TRUE(popup.keyPressed(juce::KeyPress('a'))) << "no key reaches what it covers";
        EXPECT_TRUE(popup.isVisible());
        EXPECT_TRUE(popup.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_EQ(!c.mClosesOnEscape, popup.isVisible());

        popup.Open("");
        LogCapture log("gui info\n");
        popup.GetTransparentPanel().mouseDown(uitest::EventAt(popup.GetTransparentPanel(), 300.0f, 300.0f));
        EXPECT_TRUE(HasMessage(log, "Click on transparent panel Popup_TransparentPanel"));
        EXPECT_EQ(!c.mClosesOnClick, popup.isVisible());

        popup.Close("");
        EXPECT_FALSE(popup.GetTransparentPanel().isVisible());
        EXPECT_EQ(kParentColour, uitest::Probe(mEditor, 590, 390).getARGB()) << "no darkening once closed";
        delete mEditor.UnregisterChild("Popup");
    }
}

// A pop-up that keeps its aspect ratio: built 400 x 300, made 800 wide, it becomes 800 x 600, or
// as high as its parent when that is less. One built without a size keeps none (no ratio of 0/0).
TEST_F(PopupFixture, KeepingTheAspectRatioFollowsTheWidthUpToTheParentsHeight)
{
    const struct
    {
        int mParentHeight;
        int mExpectedHeight;
    } cases[] = {{1000, 600}, {500, 500}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mParentHeight);
        mEditor.setBounds(0, 0, 1000, c.mParentHeight);
        NTopLevelComponent& popup = Attach<NTopLevelComponent>("<toplevel resize-on-new-res-only=\"1\"/>",
                                                               {0, 0, 400, 300});
        EXPECT_FLOAT_EQ(0.75f, popup.GetAspectRatio());
        popup.setSize(800, 300);
        EXPECT_EQ(juce::Rectangle<int>(0, 0, 800, c.mExpectedHeight), popup.getBounds());
        delete mEditor.UnregisterChild("Popup");
    }

    NTopLevelComponent& empty = Attach<NTopLevelComponent>("<toplevel resize-on-new-res-only=\"1\"/>", {});
    EXPECT_EQ(0.0f, empty.GetAspectRatio());
    empty.setSize(300, 120);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 300, 120), empty.getBounds());
}

// The default close button is a square inside its title bar, right-aligned with the same margin
// as from the top, its mark never taller than itself (the window's text is large here); a size
// asked for is kept.
TEST_F(PopupFixture, TheCloseButtonSitsInsideItsTitleBar)
{
    const struct
    {
        const char* mXml;
        int mTitleHeight;
        int mSide;
    } cases[] = {
        {"<window window-title=\"T\" fontsize=\"30\"/>", 26, 16},
        {"<window window-title=\"T\" fontsize=\"30\" title-height=\"60\"/>", 60, 40},
        {"<window window-title=\"T\" title-height=\"8\"/>", 8, 8},
        {"<window window-title=\"T\" title-height=\"0\"/>", 0, 0},
        {"<window window-title=\"T\" fontsize=\"30\" close-button-size=\"20\"/>", 26, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mXml);
        NWindow& window = Attach<NWindow>(c.mXml, {50, 50, 300, 200});
        Button* close = window.GetCloseButton();
        ASSERT_NE(close, nullptr);
        EXPECT_EQ("Popup_Close", close->getName().toStdString());
        const int margin = (c.mTitleHeight - c.mSide) / 2;
        EXPECT_EQ(juce::Rectangle<int>(300 - margin - c.mSide, margin, c.mSide, c.mSide), close->getBounds());
        EXPECT_GE(close->getY(), 0);
        EXPECT_LE(close->getBottom(), c.mTitleHeight);
        EXPECT_LE(close->getRight(), window.getWidth());
        if (c.mSide > 0)
            EXPECT_LE(close->GetEffectiveFont().getHeight(), static_cast<float>(c.mSide));
        delete mEditor.UnregisterChild("Popup");
    }
}

// The title bar: its colour, the title centred or left-aligned, the close button's slot and click.
TEST_F(PopupFixture, TheTitleBarDrawsItsTitleAndTheCloseButtonCloses)
{
    const std::string colours = " title-bg-color=\"ff102030\" title-text-color=\"ffffff00\" fontsize=\"18\"";
    NWindow& centred = Attach<NWindow>("<window window-title=\"MMMM\"" + colours + "/>", {0, 0, 400, 200});
    const juce::Image centredImage = centred.createComponentSnapshot(centred.getLocalBounds(), true, 1.0f);
    EXPECT_EQ(0xff102030u, centredImage.getPixelAt(2, 2).getARGB());
    EXPECT_FALSE(TitleInkIn(centredImage, {0, 0, 60, 26}, juce::Colour(0xffffff00u)));
    EXPECT_TRUE(TitleInkIn(centredImage, {150, 0, 100, 26}, juce::Colour(0xffffff00u)));
    delete mEditor.UnregisterChild("Popup");

    NWindow& left = Attach<NWindow>("<window window-title=\"MMMM\" title-text-x=\"0\"" + colours + "/>", {0, 0, 400, 200});
    const juce::Image leftImage = left.createComponentSnapshot(left.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE(TitleInkIn(leftImage, {0, 0, 60, 26}, juce::Colour(0xffffff00u)));

    Button& close = *left.GetCloseButton();
    EXPECT_TRUE(close.isVisible());
    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(left.GetSlot("CloseOrOpenCloseButton", slot));
    const auto closeOrOpen = boost::any_cast<std::function<void(int)>>(slot.mValue);
    closeOrOpen(1);
    EXPECT_FALSE(close.isVisible());
    closeOrOpen(0);
    EXPECT_TRUE(close.isVisible());

    left.Open("");
    left.onSmartComponentClicked(&close, uitest::EventAt(close, 2.0f, 2.0f));
    EXPECT_FALSE(left.isVisible());
    EXPECT_FALSE(left.GetTransparentPanel().isVisible());
}

// A window built before it has a size gets its title bar once it has one (no ratio over a height
// of 0), and paints meanwhile without one.
TEST_F(PopupFixture, AWindowWithoutAHeightYetGetsItsTitleBarLater)
{
    NWindow& window = Attach<NWindow>("<window window-title=\"T\" title-bg-color=\"ff102030\"/>", {});
    EXPECT_EQ(0, window.GetTitleBarHeight());
    juce::Image image(juce::Image::ARGB, 10, 10, true);
    juce::Graphics g(image);
    window.PaintBackground(g);

    window.setBounds(0, 0, 300, 200);
    EXPECT_EQ(26, window.GetTitleBarHeight());
    window.setBounds(0, 0, 600, 400);
    EXPECT_EQ(52, window.GetTitleBarHeight()) << "the bar scales with the window";
}

// A listener of the close button that notes, when the button is destroyed, whether the window
// still listens to it (the window would then be told of it half destroyed).
struct CloseButtonDeletionProbe : DUI::SmartComponent
{
    struct Listener : DUI::ISmartComponentListener
    {
        void onSmartComponentClicked(DUI::SmartComponent*, const juce::MouseEvent&) override {}
        void onSmartComponentDeleted(DUI::SmartComponent* inComponent) override
        {
            const auto& listeners = inComponent->*(&CloseButtonDeletionProbe::mListeners);
            mWindowStillListened = listeners.count(mWindow) > 0;
            mTold = true;
        }
        DUI::ISmartComponentListener* mWindow = nullptr;
        bool mTold = false;
        bool mWindowStillListened = false;
    };
};

// A window stops listening to its close button before its parts are torn down, whether the button
// is already a child of the tree (laid out) or still its own (never laid out).
TEST_F(PopupFixture, AWindowIsNoLongerToldOfItsCloseButtonOnceItIsDestroyed)
{
    for (const bool laidOut : {true, false})
    {
        SCOPED_TRACE(laidOut ? "laid out" : "never laid out");
        CloseButtonDeletionProbe::Listener probe;
        {
            std::unique_ptr<DUI::SmartComponent> window;
            if (laidOut)
            {
                NWindow& attached = Attach<NWindow>("<window window-title=\"T\"/>", {50, 50, 300, 200});
                window.reset(mEditor.UnregisterChild("Popup"));
                ASSERT_EQ(window.get(), &attached);
            }
            else
                window = mFactory.Make("<window window-title=\"T\"/>", mBuildChildren, "Popup");
            auto& made = dynamic_cast<NWindow&>(*window);
            probe.mWindow = &made;
            made.GetCloseButton()->AddListener(&probe);
        }
        EXPECT_TRUE(probe.mTold);
        EXPECT_FALSE(probe.mWindowStillListened);
    }
}

// "window-title" is required.
TEST(WindowElement, RefusesAWindowWithoutTitle)
{
    factorytest::Factory factory;
    bool children = true;
    try
    {
        factory.Make("<window/>", children);
        ADD_FAILURE() << "built without a title";
    }
    catch (const std::exception& inError)
    {
        EXPECT_NE(std::string(inError.what()).find("window-title"), std::string::npos) << inError.what();
    }
}
