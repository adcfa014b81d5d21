// The browser's menus opened for real under a display: JUCE's asynchronous menu, a choice made
// with the keyboard in its window or the menu dismissed, and the result taken on the message loop.
#include "Preset/PresetLoaderComponent.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include "ControlTestSupport.h"
#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Norvane::JuceNorvaneLib;
using namespace PresetMenuTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Runs the message loop until the condition holds; 10 s is only an upper bound.
bool PumpUntil(const std::function<bool()>& inDone)
{
    for (int i = 0; i < 200 && !inDone(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return inDone();
}

struct Edits : DUI::ISmartComponentListener
{
    void onSmartComponentClicked(DUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentTextEdited(DUI::SmartComponent*, bool inValidated) override
    {
        mEdits.push_back(inValidated);
    }
    std::vector<bool> mEdits;
};

} // namespace

// The combobox's menu: the second name chosen with the keyboard is shown and confirmed.
TEST(PresetMenuDisplay, ComboboxChoiceFromTheOpenMenu)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    PresetsFixture f;
    f.Add("Mine", "One", "Keys", false);
    f.Add("Extra", "Two", "Keys", false);
    juce::Component window;
    uitest::ShowOnDesktop(window, 300, 200);
    // The listener outlives the combobox, which tells its listeners when it goes.
    Edits edits;
    BrowserCombobox combo("Bank Combo", *f.mController, &f.mManager, BrowserCombobox::kPacks);
    TextBox* text = nullptr;
    Button* button = nullptr;
    AddComboParts(combo, text, button);
    combo.setTopLeftPosition(10, 10);
    window.addAndMakeVisible(combo);
    combo.AddListener(&edits);

    bool sawMenu = false;
    uitest::WhenModalShows([&](juce::Component& ioMenu) {
        sawMenu = true;
        for (int i = 0; i < 2; ++i)
            ioMenu.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        ioMenu.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    combo.onSmartComponentClicked(button, uitest::EventAt(*button, 4.0f, 4.0f));
    EXPECT_TRUE(PumpUntil([&] { return !edits.mEdits.empty(); }));
    EXPECT_TRUE(sawMenu);
    EXPECT_EQ(edits.mEdits, std::vector<bool>{true});
    EXPECT_EQ(combo.GetSelectedIndex(), 1);
    EXPECT_EQ(text->GetEditor().getText().toStdString(), combo.GetItems().at(1));
    window.removeFromDesktop();
}

// The loader's menu dismissed without a choice: the loader hears of it on the message loop and keeps
// its text; a loader destroyed while its menu is open is not called.
TEST(PresetMenuDisplay, LoaderMenuDismissed)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    PresetsFixture f;
    f.Add("Factory", "Grand", "Keys", true);
    f.SetCurrentInstrument(28);
    juce::Component window;
    uitest::ShowOnDesktop(window, 300, 200);
    auto loader = std::make_unique<PresetLoaderComponent>("Loader", &f.mManager, 2, true);
    loader->setBounds(10, 10, 160, 24);
    loader->SetDisplayedText("Before");
    window.addAndMakeVisible(*loader);
    int results = 0;
    const PopupMenuLauncher real = &LaunchPopupMenuAsync;
    loader->GetPresetMenu().SetLauncher([&](const juce::PopupMenu& inMenu, const juce::PopupMenu::Options& inOptions,
                                            std::function<void(int)> inOnResult) {
        real(inMenu, inOptions, [&results, onResult = std::move(inOnResult)](int inResult) {
            ++results;
            onResult(inResult);
        });
    });

    bool sawMenu = false;
    uitest::WhenModalShows([&](juce::Component&) {
        sawMenu = true;
        juce::PopupMenu::dismissAllActiveMenus();
    });
    loader->mouseDown(uitest::EventAt(*loader, 4.0f, 4.0f));
    EXPECT_TRUE(PumpUntil([&] { return results == 1; }));
    EXPECT_TRUE(sawMenu);
    EXPECT_EQ(loader->GetText(), "Before");

    loader->mouseDown(uitest::EventAt(*loader, 4.0f, 4.0f));
    EXPECT_TRUE(PumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    window.removeChildComponent(loader.get());
    loader.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE(PumpUntil([&] { return results == 2; }));
    window.removeFromDesktop();
}
