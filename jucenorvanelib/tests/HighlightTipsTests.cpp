// The sound design tips: the container round a highlight knob (binding, edit button, shown state,
// pointer tracking), the overlay's cover and its registry, and the tips menu.
#include "SliderTestSupport.h"
#include "widgets/highlight/HighlightTips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace slidertest;

namespace {

// Controllers whose parameter follows a re-binding, as the editor's do.
struct RetargetingGenerator : Generator
{
    using Generator::Generator;
    // The cast is unchecked, so the controllers handed in must be StubControllers. Without this
    // override the container's p7 entry would not follow its re-binding to p3.
    void SetControllerParamId(UI::IParameterController* inController, int32_t inParamId) override
    {
        static_cast<bindingtest::StubController*>(inController)->Retarget(inParamId);
    }
};

// A tip is stored as eight bytes of data: two floats, the lower bound first. The pair (-1, -1)
// means that no region is set.
ParamModel RegionModel(float inMin, float inMax)
{
    ParamModel model;
    model.mIsData = true;
    model.mData.resize(8);
    const float bounds[2] = {inMin, inMax};
    std::memcpy(model.mData.data(), bounds, 8);
    return model;
}

// The inverse of RegionModel. It copies eight bytes without looking at the size, so the model must
// already hold a region.
std::pair<float, float> RegionIn(const ParamModel& inModel)
{
    float bounds[2] = {0.0f, 0.0f};
    std::memcpy(bounds, inModel.mData.data(), 8);
    return {bounds[0], bounds[1]};
}

// p1 the knob's value, p3 its tip, p4..p6 the tip switches; p7 the container's own tip entry, which
// the container re-binds to p3.
constexpr const char* kKnob = R"(<softknob param="p1" type="highlight">)"
                              R"(<multiple_params param="p3" title="highlighted-region"/>)"
                              R"(<multiple_params param="p4" title="highlight-on"/>)"
                              R"(<multiple_params param="p5" title="highlight-edit"/>)"
                              R"(<multiple_params param="p6" title="highlight-hover"/></softknob>)";

struct TipsRig
{
    // Both tip parameters start without a region. The body then follows the order of a real build:
    // values, generator and overlay first, then the container, then its child, and last the step
    // that needs the child in place.
    explicit TipsRig(const std::string& inContainerAttributes = "", const std::string& inKnob = kKnob)
        : mKnob(inKnob, 100, 100, ParamModel{}, {{3, RegionModel(-1.0f, -1.0f)}, {7, RegionModel(-1.0f, -1.0f)}})
        , mContext(MakeContext())
        , mGenerator(mKnob.mParams)
        , mOverlay(UI::HighlightOverlay::kName, {})
    {
        // The knob stands at 0.3, which later becomes the lower bound of its default tip. Tips are
        // switched on (p4) and so is editing (p5).
        mKnob.Model(1).mValue = 0.3f;
        mKnob.Model(4).mValue = 1.0f;
        mKnob.Model(5).mValue = 1.0f;
        mContext.mGenerator = &mGenerator;
        // The container looks the overlay up by this name while it is created, so the entry has to
        // exist before Create runs.
        mContext.mComponents[UI::HighlightOverlay::kName] = &mOverlay;
        uitest::XmlFragment xml(R"(<highlightcontainer )" + inContainerAttributes +
                                R"(><multiple_params param="p4" title="highlight-on"/>)"
                                R"(<multiple_params param="p5" title="highlight-edit"/>)"
                                R"(<multiple_params param="p6" title="highlight-hover"/>)"
                                R"(<multiple_params param="p7" title="highlighted-region"/></highlightcontainer>)");
        mContainer.reset(UI::HighlightContainer::Create(xml.Node(), "s bg", mContext));
        mContainer->setBounds(0, 0, 120, 120);
        mOverlay.setBounds(0, 0, 400, 400);
        mOverlay.addAndMakeVisible(mContainer.get());
        // Errors about the target quote this name, as in "comp 's' is not highlightable."
        mKnob.mComponent->setName("s");
        // release() empties mKnob.mComponent. From here on the knob is reached through
        // mKnob.mSlider, which is usable only while the container lives.
        mContainer->RegisterChild(mKnob.mComponent.release()); // the container owns its children
        mContainer->UpdateAfterChildrenLoading();
    }
    // What the editor's parameters do after a write: every widget bound to it redraws.
    void ShowRegion()
    {
        mKnob.mSlider->UpdateViewFromModel(3);
        // 3 and not 7, because the container's own entry has been re-bound to the knob's tip.
        mContainer->UpdateViewFromModel(3);
    }

    // The order matters: mGenerator is built on mKnob.mParams, so mKnob comes first. mContainer
    // comes last and is destroyed first, while the overlay and the generator still exist.
    Rig mKnob;
    DUI::UIBuilderContext mContext;
    RetargetingGenerator mGenerator;
    UI::HighlightOverlay mOverlay;
    std::unique_ptr<UI::HighlightContainer> mContainer;
};

} // namespace

TEST(HighlightContainer, CreationErrors)
{
    uitest::EnsureJuceGui();
    // Builds one container and returns "accepted" or the start of the error. The flags leave the
    // overlay out, or register a plain component under its name.
    const auto error = [](const std::string& inXml, bool inWithOverlay, bool inRightType = true) {
        DUI::UIBuilderContext context = MakeContext();
        Params params;
        Generator generator(params);
        context.mGenerator = &generator;
        UI::HighlightOverlay overlay(UI::HighlightOverlay::kName, {});
        DUI::SmartComponent plain("plain");
        if (inWithOverlay)
            context.mComponents[UI::HighlightOverlay::kName] =
                inRightType ? static_cast<DUI::SmartComponent*>(&overlay) : &plain;
        try
        {
            uitest::XmlFragment xml(inXml);
            // The unique_ptr ends with the try block, so an accepted container is gone before the
            // overlay declared above it.
            std::unique_ptr<UI::HighlightContainer> container(UI::HighlightContainer::Create(xml.Node(), "c", context));
        }
        catch (const std::exception& e)
        {
            const std::string text = e.what();
            // Compares just the text before the first parenthesis. Without one, find gives npos
            // and substr returns the whole message.
            return text.substr(0, text.find('('));
        }
        return std::string("accepted");
    };
    EXPECT_EQ(error(R"(<highlightcontainer/>)", true), "accepted");
    // The knob and the label attribute give the same message, so the text alone does not tell
    // which of them was wrong.
    EXPECT_EQ(error(R"(<highlightcontainer highlight-method="glow"/>)", true), "c: highlight-method unknown: glow");
    EXPECT_EQ(error(R"(<highlightcontainer label-highlight-method="blink"/>)", true),
              "c: highlight-method unknown: blink");
    EXPECT_EQ(error(R"(<highlightcontainer/>)", false),
              "highlightcontainer: can't find component \"Highlight Overlay\"");
    EXPECT_EQ(error(R"(<highlightcontainer/>)", true, false),
              "highlightcontainer: component \"Highlight Overlay\" doesn't have the right type.");

    // A knob target must be a highlight slider.
    const std::string plain = R"(<softknob param="p1"/>)";
    // The target is judged once it is a child of the container, which the lambda above never gives
    // it, so this case needs a full rig. The knob lacks type="highlight".
    try
    {
        TipsRig rig("", plain);
        FAIL() << "a plain knob was taken";
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::string(e.what()).substr(0, std::string(e.what()).find('(')),
                  "HighlightContainer: comp 's' is not highlightable.");
    }
}

// The container shares the knob's tip: its edit button asks the knob for a default tip and removes it.
TEST(HighlightContainer, SharesTheKnobsTipThroughItsEditButton)
{
    TipsRig rig;
    EXPECT_EQ(rig.mContainer->mTargetName, "s");
    // The description says p7. The 3 shows that the container took over the knob's tip parameter.
    EXPECT_EQ(rig.mContainer->GetRoleParamId(UI::kHighlightedRegion), 3);
    EXPECT_FALSE(rig.mContainer->IsLit());

    UI::Button* edit = rig.mContainer->GetEditButton();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getName(), "s bg Edit");
    // The handler is called directly, so the state a real click would have toggled is set by hand.
    // On asks for a tip, off removes it.
    edit->SetToggleState(true);
    rig.mContainer->onSmartComponentClicked(edit, rig.mKnob.Event(1, 1));
    // The default tip starts at the knob's value and is 0.25 wide: 0.3 to 0.55.
    EXPECT_EQ(RegionIn(rig.mKnob.Model(3)), std::make_pair(0.3f, 0.55f));
    // The click wrote the parameter. The widgets take the new region over when they are updated
    // from the model.
    rig.ShowRegion();
    EXPECT_TRUE(rig.mContainer->IsLit());
    EXPECT_TRUE(edit->isVisible());

    edit->SetToggleState(false);
    rig.mContainer->onSmartComponentClicked(edit, rig.mKnob.Event(1, 1));
    // Removing a tip keeps the data and writes the unset pair into it.
    EXPECT_EQ(RegionIn(rig.mKnob.Model(3)), std::make_pair(-1.0f, -1.0f));
    rig.ShowRegion();
    EXPECT_FALSE(rig.mContainer->IsLit());
    // The knob has dropped the region too, not just the container.
    EXPECT_FALSE(UI::FindSliderFeature<UI::WithHighlightedRegion>(rig.mKnob.mSlider)->GetRegion().IsSet());
}

// "border": a target without a border gets one of 2 pixels whatever its size, drawn in the
// highlight colour only while the tip is lit; "none" leaves the target alone.
TEST(HighlightContainer, TheBorderAndNoneMethods)
{
    for (const char* method : {"border", "none"})
    {
        SCOPED_TRACE(method);
        // The target is a bar without a highlight type, which these two methods accept. The colour
        // is ARGB in hexadecimal, here opaque red.
        TipsRig rig(std::string(R"(highlight-method=")") + method + R"(" highlight-color="ffff0000")",
                    R"(<softbar param="p1"/>)");
        UI::ISlider& target = *rig.mKnob.mSlider;
        const bool border = std::string(method) == "border";
        // Creating the container is enough to switch the border on; a lit tip only changes its
        // colour.
        EXPECT_EQ(target.mBorder, border);
        // p7 this time: the bar has no tip parameter to share, so the container keeps its own
        // entry. The region 0 to 1 is the whole range.
        rig.mKnob.Model(7) = RegionModel(0.0f, 1.0f);
        rig.mContainer->UpdateViewFromModel(7);
        ASSERT_TRUE(rig.mContainer->IsLit());
        const juce::Image lit = target.createComponentSnapshot(target.getLocalBounds());
        // Pixels 0 and 1 at half height are the two border columns on the left edge. Pixel 4 below
        // is well inside, so it must not be red even if the edge is blended.
        const bool edgeLit = uitest::Near(lit.getPixelAt(0, 50), juce::Colours::red, 8) &&
                             uitest::Near(lit.getPixelAt(1, 50), juce::Colours::red, 8);
        EXPECT_EQ(edgeLit, border);
        EXPECT_FALSE(uitest::Near(lit.getPixelAt(4, 50), juce::Colours::red, 8)) << "2 pixels, not more";
        if (border)
            EXPECT_FLOAT_EQ(target.GetEffectiveBorderThickness(), 2.0f);
        rig.mKnob.Model(7) = RegionModel(-1.0f, -1.0f);
        rig.mContainer->UpdateViewFromModel(7);
        ASSERT_FALSE(rig.mContainer->IsLit());
        const juce::Image unlit = target.createComponentSnapshot(target.getLocalBounds());
        // The border may still be drawn once the tip is off, but not in the highlight colour.
        EXPECT_FALSE(uitest::Near(unlit.getPixelAt(0, 50), juce::Colours::red, 8));
    }
}

// A tip that is no region of the range (not a number, out of range) is not shown.
TEST(HighlightContainer, CheckedRegionAndSignal)
{
    TipsRig rig;
    std::vector<int> emitted;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(rig.mContainer->GetSignal("HasHighlight", entry));
    // The handler appends to a local by reference, so emitted has to be declared before it is
    // connected and stay in scope while the container can emit.
    boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([&](int inOn) { emitted.push_back(inOn); });

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Comparisons with a NaN bound are false, so a test such as min > max would not reject this
    // region.
    rig.mKnob.Model(3) = RegionModel(nan, 0.5f);
    rig.ShowRegion();
    EXPECT_FALSE(rig.mContainer->IsLit());
    rig.mKnob.Model(3) = RegionModel(0.2f, 0.4f);
    rig.ShowRegion();
    EXPECT_TRUE(rig.mContainer->IsLit());
    EXPECT_TRUE(rig.mContainer->HasHighlight());
    // The edit button follows the tip even when the tip was not made through it, so its next click
    // removes the region.
    EXPECT_TRUE(rig.mContainer->GetEditButton()->GetToggleState());
    // (The cover leaving a lit container uncovered needs a display: the demo editor's test.)

    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(rig.mContainer->GetSlot("RemoveHighlight", slot));
    boost::any_cast<std::function<void()>>(slot.mValue)();
    // The slot writes the parameter, and the change shows after this update.
    rig.ShowRegion();
    EXPECT_FALSE(rig.mContainer->IsLit());
    // One emission for each change of state: 1 when the valid region appears, 0 when it is
    // removed. The NaN region left the container unlit and emitted nothing.
    EXPECT_EQ(emitted, (std::vector<int>{1, 0}));
}

// A container destroyed while hovered leaves no listener with the desktop, and the overlay
// forgets it.
TEST(HighlightContainer, DestroyedWhileHovered)
{
    TipsRig rig;
    // Hovering registers the container as a global mouse listener, the registration its destructor
    // has to undo.
    rig.mContainer->SetMouseInside(true);
    EXPECT_TRUE(rig.mContainer->IsGlobalMouseListener());
    // The count is shared by the whole process, so the test compares it before and after instead
    // of expecting a fixed number.
    const int before = UI::HighlightContainer::GetLiveGlobalListeners();
    EXPECT_GE(before, 1);
    ASSERT_EQ(rig.mOverlay.GetContainers().size(), 1u);
    rig.mContainer.reset();
    EXPECT_EQ(UI::HighlightContainer::GetLiveGlobalListeners(), before - 1);
    EXPECT_TRUE(rig.mOverlay.GetContainers().empty());
    juce::Image image(juce::Image::ARGB, 400, 400, true);
    juce::Graphics g(image);
    // Painting goes through the registered containers, so an entry left behind would be used after
    // its deletion here.
    rig.mOverlay.PaintBackground(g); // no container left to ask
}

TEST(HighlightOverlay, NameAndIndicators)
{
    DUI::UIBuilderContext context = MakeContext();
    uitest::XmlFragment xml(R"(<highlight_overlay leds="A,B"/>)");
    try
    {
        std::unique_ptr<UI::HighlightOverlay> overlay(UI::HighlightOverlay::Create(xml.Node(), "Tips", context));
        FAIL();
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::string(e.what()).substr(0, std::string(e.what()).find('(')),
                  "highlight_overlay: must be named Highlight Overlay");
    }
    // The same element is accepted under the required name, so the refusal above was due to the
    // name alone.
    std::unique_ptr<UI::HighlightOverlay> overlay(
        UI::HighlightOverlay::Create(xml.Node(), UI::HighlightOverlay::kName, context));
    ASSERT_NE(overlay, nullptr);
}

TEST(HighlightMenu, ItemsAndChoices)
{
    DUI::UIBuilderContext context = MakeContext();
    Params params;
    Generator generator(params);
    context.mGenerator = &generator;
    const std::string roles = R"(<multiple_params param="p4" title="highlight-on"/>)"
                              R"(<multiple_params param="p5" title="highlight-edit"/>)";
    {
        // The hover role is left out. The menu needs it as well as the other two and refuses to be
        // built.
        uitest::XmlFragment xml(R"(<highlightmenu button="m">)" + roles + "</highlightmenu>");
        try
        {
            std::unique_ptr<UI::HighlightMenu> menu(UI::HighlightMenu::Create(xml.Node(), "m", context));
            FAIL();
        }
        catch (const std::exception& e)
        {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(e.what()).find('(')),
                      "m: Missing required parameter .");
        }
    }
    uitest::XmlFragment xml(R"(<highlightmenu button="m">)" + roles +
                            R"(<multiple_params param="p6" title="highlight-hover"/></highlightmenu>)");
    std::unique_ptr<UI::HighlightMenu> menu(UI::HighlightMenu::Create(xml.Node(), "m", context));

    const juce::PopupMenu tips = menu->BuildTipsMenu();
    // The iterator walks the menu it is given without keeping a copy, so tips has to be a named
    // variable that outlives it.
    juce::PopupMenu::MenuItemIterator items(tips);
    std::vector<std::pair<int, std::string>> seen;
    while (items.next())
        if (!items.getItem().isSeparator)
            seen.emplace_back(items.getItem().itemID, items.getItem().text.toStdString());
    const std::vector<std::pair<int, std::string>> expected = {
        {UI::HighlightMenu::kHeader, "Sound Design Tips"}, {1, "Show Tips"}, {2, "(Advanced) Edit Tips"}, {3, "Remove All"}};
    EXPECT_EQ(seen, expected);

    // Both parameters start at 0, and this one choice raises p5 and p4 together.
    menu->HandleMenuResult(UI::HighlightMenu::kEditTips); // editing shows the tips too
    EXPECT_EQ(params.mModels[5].mValue, 1.0f);
    EXPECT_EQ(params.mModels[4].mValue, 1.0f);
    // The choice toggles: p4 was raised just above, so it goes back to 0. The order of these calls
    // therefore matters.
    menu->HandleMenuResult(UI::HighlightMenu::kShowTips);
    EXPECT_EQ(params.mModels[4].mValue, 0.0f);
    menu->HandleMenuResult(UI::HighlightMenu::kHeader); // not a choice
    menu->HandleMenuResult(UI::HighlightMenu::kRemoveAll); // no message popup: nothing
    // Gestures opened by the choices were closed again, and the two that did nothing left none
    // open.
    EXPECT_EQ(params.mBegins, params.mEnds);

    // The target's pointer drives the hover parameter.
    menu->onSmartComponentMouseEnter(menu.get(), juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(),
                                                                  {}, {}, 0, 0, 0, 0, 0, menu.get(), menu.get(),
                                                                  juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_EQ(params.mModels[6].mValue, 0.0f) << "not its target before the GUI is built";
}
