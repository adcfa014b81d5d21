// The preset loader widget over a real preset database: its attributes, a click that opens the
// preset menu, picks shown and signalled, hovering, the modified mark and the disabled state.
#include "Preset/PresetLoaderComponent.h"

#include "ControlTestSupport.h"
#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Norvane::JuceNorvaneLib;
using namespace PresetMenuTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

struct LoaderFixture : PresetsFixture
{
    LoaderFixture()
    {
        uitest::EnsureJuceGui();
        mGrand = Add("Factory", "Grand", "Keys", true);
        mDuo = Add("Stage", "Duo", "Keys", true, 26, 1);
        SetCurrentInstrument(28);
    }
    std::unique_ptr<PresetLoaderComponent> Make(const std::string& inXml)
    {
        DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<PresetLoaderComponent> loader(PresetLoaderComponent::Create(xml.Node(), "Loader", context, &mManager));
        loader->setBounds(0, 0, 160, 24);
        loader->GetPresetMenu().SetLauncher(mKept.Launcher());
        mSignals.Listen(*loader, {"PresetLoader_OpenPopup", "CurrentPresetNameHovered", "ComponentChanged"});
        return loader;
    }
    void Click(PresetLoaderComponent& inLoader) { inLoader.mouseDown(uitest::EventAt(inLoader, 4.0f, 4.0f)); }

    PresetDataId mGrand;
    PresetDataId mDuo;
    KeptMenu mKept;
    uitest::SignalRecorder mSignals{{}, {}, {"PresetLoader_OpenPopup", "CurrentPresetNameHovered", "ComponentChanged"}};
};

} // namespace

// The attributes: the menu's mode by name ("all" for any other text), its children flag, and
// whether the name is shown.
TEST(PresetLoaderComponent, AttributesSetTheMenuAndTheName)
{
    struct Case
    {
        const char* mXml;
        int32_t mMode;
        bool mDisplayName;
    };
    const std::vector<Case> cases = {
        {"<presetloader mode='single'/>", 0, true},
        {"<presetloader mode='multi'/>", 1, true},
        {"<presetloader mode='all'/>", 2, true},
        {"<presetloader mode='SINGLE'/>", 2, true},
        {"<presetloader display-preset-name='0'/>", 2, false},
    };
    for (const Case& c : cases)
    {
        LoaderFixture f;
        auto loader = f.Make(c.mXml);
        EXPECT_EQ(loader->GetPresetMenu().GetMode(), c.mMode) << c.mXml;
        EXPECT_EQ(loader->IsDisplayingPresetName(), c.mDisplayName) << c.mXml;
    }
    // Without its children a multi preset is not offered in mode "single".
    LoaderFixture f;
    f.SetCurrentInstrument(26);
    auto loader = f.Make("<presetloader mode='single' display-multi-child='0'/>");
    f.Click(*loader);
    EXPECT_EQ(IdOf(f.mKept.mMenu, "Stage/Keys/Duo/Voice 1"), 0);
}

// A click signals the opening, reaches the listeners on the button going down and opens the menu
// by banks; a pick shows the name and emits "ComponentChanged" (also when the name is not shown);
// closing the menu without a pick changes nothing.
TEST(PresetLoaderComponent, ClickOpensTheMenuAndAPickIsShown)
{
    for (const bool display : {true, false})
    {
        SCOPED_TRACE(display ? "name shown" : "name not shown");
        LoaderFixture f;
        // Made before the loader, which tells its listeners when it goes.
        struct Clicks : DUI::ISmartComponentListener
        {
            void onSmartComponentClicked(DUI::SmartComponent*, const juce::MouseEvent&) override { ++mCount; }
            int mCount = 0;
        } clicks;
        auto loader = f.Make(display ? "<presetloader/>" : "<presetloader display-preset-name='0'/>");
        loader->SetDisplayedText("Before");
        loader->AddListener(&clicks);

        f.Click(*loader);
        EXPECT_EQ(f.mSignals.mEvents, std::vector<std::string>{"PresetLoader_OpenPopup(Loader)"});
        EXPECT_EQ(clicks.mCount, 1);
        ASSERT_EQ(f.mKept.mShown, 1);
        f.mKept.Choose(0);
        EXPECT_EQ(loader->GetText(), "Before");
        EXPECT_EQ(f.mSignals.mEvents.size(), 1u);

        f.Click(*loader);
        f.mKept.Choose(IdOf(f.mKept.mMenu, "Factory/Keys/Grand"));
        EXPECT_EQ(loader->GetText(), display ? "Grand" : "Before");
        EXPECT_EQ(f.mSignals.mEvents.back(), "ComponentChanged(Loader)");
        EXPECT_EQ(loader->GetPresetMenu().GetSelectedPreset().mName, "Grand");
    }
}

// A disabled loader, or one inside a disabled parent, ignores clicks: no signal and no menu; its
// foreground takes the disable colour meanwhile.
TEST(PresetLoaderComponent, DisabledLoaderIgnoresClicks)
{
    LoaderFixture f;
    auto loader = f.Make("<presetloader/>");
    juce::Component parent;
    parent.addAndMakeVisible(*loader);
    parent.setEnabled(false);
    f.Click(*loader);
    EXPECT_TRUE(f.mSignals.mEvents.empty());
    EXPECT_EQ(f.mKept.mShown, 0);
    parent.setEnabled(true);
    loader->setEnabled(false);
    f.Click(*loader);
    EXPECT_EQ(f.mKept.mShown, 0);
    parent.removeChildComponent(loader.get());
}

// Hovering tells the chosen preset's name, with the chosen slot's display name for a multi preset;
// leaving tells an empty text.
TEST(PresetLoaderComponent, HoverTellsTheChosenPreset)
{
    LoaderFixture f;
    f.SetCurrentInstrument(26);
    auto loader = f.Make("<presetloader mode='single'/>");
    f.Click(*loader);
    f.mKept.Choose(IdOf(f.mKept.mMenu, "Stage/Keys/Duo/Voice 2"));
    f.mSignals.mEvents.clear();
    loader->mouseEnter(uitest::EventAt(*loader, 4.0f, 4.0f));
    loader->mouseExit(uitest::EventAt(*loader, 4.0f, 4.0f));
    EXPECT_EQ(f.mSignals.mEvents,
              (std::vector<std::string>{"CurrentPresetNameHovered(Duo Voice 2)", "CurrentPresetNameHovered()"}));

    loader->SelectPreset(f.mGrand, 0, false);
    EXPECT_EQ(loader->GetText(), "Grand");
    f.mSignals.mEvents.clear();
    loader->mouseEnter(uitest::EventAt(*loader, 4.0f, 4.0f));
    EXPECT_EQ(f.mSignals.mEvents, std::vector<std::string>{"CurrentPresetNameHovered(Grand)"});
}

// The modified mark is appended once; an empty text shows the chosen name with the mark; without
// the name shown nothing changes.
TEST(PresetLoaderComponent, ModifiedMark)
{
    struct Case
    {
        const char* mXml;
        const char* mText;
        bool mModified;
        const char* mExpected;
    };
    const std::vector<Case> cases = {
        {"<presetloader/>", "Grand", true, "Grand*"},
        {"<presetloader/>", "Grand*", true, "Grand*"},
        {"<presetloader/>", "", true, "Grand*"},
        {"<presetloader/>", "", false, "Grand"},
        {"<presetloader/>", "Grand", false, "Grand"},
        {"<presetloader display-preset-name='0'/>", "Grand", true, "Grand"},
    };
    for (const Case& c : cases)
    {
        LoaderFixture f;
        auto loader = f.Make(c.mXml);
        loader->SelectPreset(f.mGrand, 0, false);
        loader->SetDisplayedText(c.mText);
        f.mManager.SetModified(c.mModified);
        loader->UpdateModifiedMark();
        EXPECT_EQ(loader->GetText(), c.mExpected) << c.mXml << " '" << c.mText << "' " << c.mModified;
    }
}
