#pragma once

#include "Preset/IPresetManager.h"
#include "Preset/PresetData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PresetBrowserController;

// Opens a built menu and hands the chosen item id (0 when dismissed) to the callback on the message
// thread, later. The default opens it with JUCE's asynchronous menu, so that it works both in the
// host's run loop and on the module's own message thread; tests put a recorder in its place.
using PopupMenuLauncher =
    std::function<void(const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void(int)>)>;
void LaunchPopupMenuAsync(const juce::PopupMenu& inMenu, const juce::PopupMenu::Options& inOptions,
                          std::function<void(int)> inOnResult);

// The preset menu by banks or by types, read from the browser controller: each item stands for one
// preset (or one slot of a multi preset); the picked one is remembered and ticked next time. Not a
// widget: the preset loaders and the browser toolbar each own one.
class PresetPopupMenu : public IPresetManager::IListener
{
public:
    // One menu item: item id k + 1 belongs to entry k, across every submenu of one build.
    struct Entry
    {
        PresetDataId mId;
        int32_t mSlot = 0; // 0 a plain preset, -1 a row of the "FILTER" submenu, else the child slot
    };
    // What a pick gives its owner: the item id (above 0 for a preset, 0 or less for none).
    using ResultCallback = std::function<void(int32_t)>;

    static constexpr int32_t kByBanks = 0;
    static constexpr int32_t kByTypes = 1;
    static constexpr int32_t kMaximumColumns = 5;

    // Mode: how multi presets are listed (0 "single", 1 "multi", 2 "all"); the show-children flag
    // lists the slots of a multi preset as a submenu in mode "single".
    PresetPopupMenu(IPresetManager* inPresetManager, int32_t inMode, bool inShowChildren);
    ~PresetPopupMenu() override;

    PresetPopupMenu(const PresetPopupMenu&) = delete;
    PresetPopupMenu& operator=(const PresetPopupMenu&) = delete;

    void OnPresetListChanged() override;
    void OnPresetChanged() override {}

    // Builds the menu: kind 0 by banks, 1 by types, any other kind an empty menu. Without inShow
    // only the entries are rebuilt and -1 is returned. With inShow the menu opens (attached to the
    // target component when one is set, else at the mouse) and 0 is returned at once; once it
    // closes, the pick is taken (TakeMenuResult) and its result handed to inOnResult. Throws
    // std::runtime_error when the manager has no browser controller.
    int32_t ShowPopupMenu(int32_t inKind, bool inShow, ResultCallback inOnResult = {});
    // Takes what the menu returned: an id without an entry is logged and becomes 0; an id with one
    // makes its preset and slot the selected ones. Returns the result kept.
    int32_t TakeMenuResult(int32_t inResult);

    const PresetDataId& GetSelectedPreset() const { return mSelectedPreset; }
    int32_t GetSelectedSlot() const { return mSelectedSlot; }
    void SetSelectedPreset(const PresetDataId& inId) { mSelectedPreset = inId; }
    void SetSelectedSlot(int32_t inSlot) { mSelectedSlot = inSlot; }
    const std::vector<Entry>& GetEntries() const { return mEntries; }
    // The menu of the last build.
    const juce::PopupMenu& GetMenu() const { return mMenu; }
    int32_t GetMode() const { return mMode; }
    int32_t GetInstrumentFilter() const { return mInstrumentFilter; }
    int32_t GetModeFilter() const { return mModeFilter; }
    void SetShowFilterSubmenu(bool inShow) { mShowFilterSubmenu = inShow; }
    // The component the menu opens attached to (not owned; forgotten when it goes).
    void SetTargetComponent(juce::Component* inComponent) { mTarget = inComponent; }
    void SetLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }

    // The number of slots listed for a multi preset of an instrument index.
    static int32_t GetChildCount(int32_t inInstrumentIndex);

private:
    PresetBrowserController& Controller() const;
    juce::PopupMenu BuildPacksMenu();
    juce::PopupMenu BuildTypesMenu(const std::string& inPack, int32_t inOrigin);
    void AddQueryPresets(const std::string& inPack, int32_t inOrigin, const std::string& inType,
                         juce::PopupMenu& ioMenu);
    void AddPresetItems(const std::vector<PresetDataId>& inPresets, juce::PopupMenu& ioMenu);
    void AddResultRows(juce::PopupMenu& ioMenu);
    bool IsSelected(const PresetDataId& inId) const;

    IPresetManager* mPresetManager; // not owned
    int32_t mMode;
    bool mShowChildren;
    int32_t mInstrumentFilter = 1;
    int32_t mModeFilter = 2;
    bool mShowFilterSubmenu = true;
    PresetDataId mSelectedPreset;
    int32_t mSelectedSlot = 0;
    std::vector<Entry> mEntries;
    juce::PopupMenu mMenu;
    juce::Component::SafePointer<juce::Component> mTarget;
    PopupMenuLauncher mLauncher;
    // Checked by a menu's callback: the menu may close after its owner has gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace Norvane::JuceNorvaneLib
