// The named slots of the preset toolbar and of the browser panel: what each one asks of the browser
// controller or of the view, and what they do without a controller.
#include "BrowserViewRecorders.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"

#include "DeclarativeUI/SignalsSlots.h"
#include "PresetBrowser/BrowserCallbacks.h"
#include "PresetBrowser/BrowserViews.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

using namespace PresetManagerTests;
using Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry;
using Norvane::JuceNorvaneLib::DeclarativeUI::Slots;

namespace {

// Each test registers a set of named slots against a recording view and a test manager, then
// fetches slots by name and calls them as plain functions. What a call did is read back from the
// view's record or from the fake controller. The lookup copies the stored function out of a
// boost::any, so the signature given must match the registered one exactly, otherwise the cast
// throws boost::bad_any_cast. A failed lookup is reported with the slot's name but does not stop
// the helper.
template <typename Signature>
std::function<Signature> SlotOf(Slots& inSlots, const std::string& inName)
{
    SignalSlotEntry entry;
    EXPECT_TRUE(inSlots.GetSlot(inName, entry)) << inName;
    return boost::any_cast<std::function<Signature>>(entry.mValue);
}

// Records the loads asked of it instead of reading files.
class LoadRecordingBrowser : public FakeBrowser
{
public:
    using FakeBrowser::FakeBrowser;
    int32_t LoadPresetFile(int32_t inSlot, const std::string& inPath, int32_t, bool) override
    {
        // Keeps the slot and the path as one string, such as "2 /tmp/b", so a single comparison
        // checks target, file and order; the last two arguments are not recorded.
        mLoads.push_back(std::to_string(inSlot) + " " + inPath);
        return 1;
    }
    std::vector<std::string> mLoads;
};

} // namespace

// Next and previous are ignored while their hardware button or a part button is held or the preset
// manager blocks steps; a whole-preset load asked of a slot's toolbar goes into its slot.
TEST(BrowserCallbacks, PresetToolbarSlots)
{
    TestManager manager;
    PresetTests::RecordingToolbarView toolbar;
    Slots slots;
    RegisterPresetToolbarSlots(slots, toolbar, manager, 2);
    // A cast to the wrong signature would not satisfy this check, since boost::bad_any_cast is no
    // std::runtime_error: the exception has to come from the slot itself.
    EXPECT_THROW(SlotOf<void(double)>(slots, "GetNext")(1.0), std::runtime_error);

    auto* browser = new LoadRecordingBrowser(&manager);
    // The slots were registered before this controller existed and are not registered again, so
    // they must look it up when called.
    manager.SetPresetBrowserController(browser);
    const auto next = SlotOf<void(double)>(slots, "GetNext");
    const auto previous = SlotOf<void(double)>(slots, "GetPrevious");
    next(1.0);
    previous(1.0);
    browser->SetHardwareButton(PresetBrowserController::kNextButton, true);
    next(1.0);
    previous(1.0);
    browser->SetHardwareButton(PresetBrowserController::kNextButton, false);
    browser->SetHardwareButton(PresetBrowserController::kPart2Button, true);
    next(1.0);
    // Released before the next step, so that only the manager's block can explain the calls
    // ignored there.
    browser->SetHardwareButton(PresetBrowserController::kPart2Button, false);
    manager.mStepBlocked = true;
    next(1.0);
    previous(1.0);
    manager.mStepBlocked = false;
    next(2.5);
    // The second "previous 1" comes from the time the next button was held, which stops next but
    // not previous. The part button and the block add nothing, and 2.5 shows that the value is
    // passed on unchanged.
    EXPECT_EQ(toolbar.GetActions(), (std::vector<std::string>{"next 1", "previous 1", "previous 1", "next 2.5"}));

    PresetTests::TemporaryFolder folder;
    const std::string a = folder.Path() + "/a";
    const std::string b = folder.Path() + "/b";
    PresetTests::WriteBytes(a, "a");
    PresetTests::WriteBytes(b, "b");
    const auto load = SlotOf<void(const std::string&, int)>(slots, "NewPresetToLoad");
    load(a, 1);
    load("", 0);
    load(b, 0);
    // Slot 1 is kept as asked, 0 becomes the toolbar's own slot 2, and the empty path loads
    // nothing.
    EXPECT_EQ(browser->mLoads, (std::vector<std::string>{"1 " + a, "2 " + b}));

    SlotOf<void()>(slots, "SaveAs")();
    SlotOf<void(const std::string&)>(slots, "ExportPack")("Bank's");
    SlotOf<void(int)>(slots, "SetAudioSettingsEnabled")(0);
    EXPECT_EQ(toolbar.GetActions().back(), "audio settings 0");
    // Counted from the end because the list still holds the earlier steps.
    EXPECT_EQ(toolbar.GetActions()[toolbar.GetActions().size() - 3], "save as");
    EXPECT_EQ(toolbar.GetActions()[toolbar.GetActions().size() - 2], "export Bank's");
}

// The browser panel's slots drive the controller's filters, search and shuffle.
TEST(BrowserCallbacks, PresetBrowserSlots)
{
    TestManager manager;
    PresetTests::RecordingBrowserView view;
    Slots slots;
    RegisterPresetBrowserSlots(slots, view, manager);
    EXPECT_THROW(SlotOf<void(int)>(slots, "ExpandFilterPacks")(1), std::runtime_error);

    auto* browser = new FakeBrowser(&manager);
    manager.SetPresetBrowserController(browser);
    SlotOf<void(int)>(slots, "ExpandFilterPacks")(1);
    EXPECT_TRUE(browser->GetPacksController().IsShown());
    SlotOf<void(int)>(slots, "ExpandFilterTypes")(0);
    EXPECT_FALSE(browser->GetTypesController().IsShown());
    SlotOf<void(int)>(slots, "ExpandFilterPlaylists")(1);
    EXPECT_TRUE(view.IsPlaylistFilterShown());

    // Gives the later clearing a selection to remove, next to the search text.
    browser->GetTypesController().SetSelectedNames({"Keys"}, false);
    view.SetSearchBarText("warm");
    SlotOf<void()>(slots, "UpdateSearchBar")();
    EXPECT_EQ(browser->GetSearchText(), "warm");
    EXPECT_EQ(view.GetMarkedRow(), 0);

    SlotOf<void()>(slots, "ClearAllFilters")();
    EXPECT_TRUE(browser->GetTypesController().GetSelectedNames().empty());
    EXPECT_EQ(browser->GetSearchText(), "");
    EXPECT_FALSE(view.IsPlaylistFilterShown());

    SlotOf<void(int)>(slots, "SetRandomPresetMode")(1);
    EXPECT_TRUE(browser->IsShuffle());
    // Set straight in the model, so the view can only learn row 4 through the slot.
    browser->GetModel().mCurrentRow = 4;
    SlotOf<void()>(slots, "ScrollToCurrentPresetOnResultList")();
    EXPECT_EQ(view.GetSelectedRow(), 4);
}
