/*
 * Builds nested JUCE popup menus of presets from the browser controller's queries and turns the
 * picked item id back into a preset and slot. ShowPopupMenu empties mEntries, derives the filters
 * from the current preset's instrument, builds the menu and hands it to the launcher. The builders
 * append an entry for each id they use up, so mEntries is both the id counter and the lookup
 * table. The pick arrives later through the launcher's callback and TakeMenuResult, and the
 * selection it stores decides the ticks of the next build.
 */
#include "Preset/PresetPopupMenu.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <algorithm>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

const char* const kPopupMenuCategory = "gui";
// The queries' instrument when the current preset has none, and the instrument whose presets are
// listed as multi presets only.
constexpr int32_t kNoInstrumentFilter = 50;
constexpr int32_t kMultiOnlyInstrument = 26;
constexpr int32_t kMultiMode = 1;
constexpr int32_t kAnyPresetMode = 2;
constexpr int32_t kFactoryOrigin = 0;
constexpr int32_t kUserOrigin = 1;
constexpr int32_t kAnyOrigin = 2;
constexpr int32_t kSingleMenuMode = 0;

// Looks at the top level only, since the iterator does not descend by default. A submenu item
// counts by its own enabled flag.
bool HasEnabledItem(const juce::PopupMenu& inMenu)
{
    for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
        if (!it.getItem().isSeparator && it.getItem().isEnabled)
            return true;
    return false;
}

bool HasItems(const juce::PopupMenu& inMenu)
{
    return juce::PopupMenu::MenuItemIterator(inMenu).next();
}

// A separator, unless the menu is empty or already ends with one.
void AddSeparator(juce::PopupMenu& ioMenu)
{
    bool lastIsSeparator = false;
    bool any = false;
    // The iterator only walks forward, so the whole top level is passed to learn what the last
    // item is.
    for (juce::PopupMenu::MenuItemIterator it(ioMenu); it.next();)
    {
        any = true;
        lastIsSeparator = it.getItem().isSeparator;
    }
    if (any && !lastIsSeparator)
        ioMenu.addSeparator();
}

// Leaves out a submenu with nothing to pick. Entries recorded while it was built stay in mEntries,
// so the ids handed out afterwards still match their positions.
void AddSubMenuIfEnabled(juce::PopupMenu& ioMenu, const std::string& inName, const juce::PopupMenu& inSubMenu,
                         bool inTicked)
{
    if (HasEnabledItem(inSubMenu))
        ioMenu.addSubMenu(inName, inSubMenu, true, nullptr, inTicked);
}

} // namespace

void LaunchPopupMenuAsync(const juce::PopupMenu& inMenu, const juce::PopupMenu::Options& inOptions,
                          std::function<void(int)> inOnResult)
{
    // showMenuAsync is not const, so it is called on a copy. It returns at once, and the result
    // comes through the callback.
    juce::PopupMenu menu(inMenu);
    menu.showMenuAsync(inOptions, std::move(inOnResult));
}

PresetPopupMenu::PresetPopupMenu(IPresetManager* inPresetManager, int32_t inMode, bool inShowChildren)
    : mPresetManager(inPresetManager), mMode(inMode), mShowChildren(inShowChildren), mLauncher(&LaunchPopupMenuAsync)
{
    // The manager keeps a pointer to this object until the destructor removes it, so the manager
    // must outlive the menu. A null manager is accepted here, but building by banks or types then
    // throws in Controller().
    if (mPresetManager)
        mPresetManager->AddListener(this);
}

// The flag is cleared first, so that the callback of a menu still open returns before it touches
// this object.
PresetPopupMenu::~PresetPopupMenu()
{
    *mAlive = false;
    if (mPresetManager)
        mPresetManager->RemoveListener(this);
}

void PresetPopupMenu::OnPresetListChanged()
{
    // The entries may name presets that are gone. If a menu is still open, its pick no longer
    // finds an entry, and TakeMenuResult logs it and returns 0.
    mEntries.clear();
}

// An index not listed has no slots, which includes the fallback filter 50. AddPresetItems then
// shows a multi preset as a disabled submenu.
int32_t PresetPopupMenu::GetChildCount(int32_t inInstrumentIndex)
{
    switch (inInstrumentIndex)
    {
    case 13: return 12;
    case 7: return 2;
    case 26: return 10;
    case 1: return 2;
    default: return 0;
    }
}

PresetBrowserController& PresetPopupMenu::Controller() const
{
    // Checked on each call rather than cached, so a controller created after this object is picked
    // up.
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    return mPresetManager->GetPresetBrowserController();
}

int32_t PresetPopupMenu::ShowPopupMenu(int32_t inKind, bool inShow, ResultCallback inOnResult)
{
    // Ids restart at 1 with each build, so the entries of the previous menu must go before
    // anything is added.
    mEntries.clear();
    const int32_t instrument = mPresetManager ? mPresetManager->GetCurrentEditedPresetId().mInstrumentIndex : 0;
    // Instrument 0 gives filter 50 and mode 2, instrument 7 gives 7 and 2, and instrument 26 gives
    // 26 and mode 1. A null manager counts as instrument 0.
    mInstrumentFilter = instrument == 0 ? kNoInstrumentFilter : instrument;
    mModeFilter = instrument == kMultiOnlyInstrument ? kMultiMode : kAnyPresetMode;
    // Only a starting capacity, for example 12 for instrument 13. The vector grows beyond it as
    // presets are added.
    mEntries.reserve(static_cast<size_t>(std::max(1, GetChildCount(mInstrumentFilter))));

    if (inKind == kByBanks)
        mMenu = BuildPacksMenu();
    else if (inKind == kByTypes)
        mMenu = BuildTypesMenu(std::string(), kAnyOrigin);
    else
        mMenu = juce::PopupMenu();

    if (!inShow)
        return -1;

    juce::PopupMenu::Options options;
    if (juce::Component* target = mTarget.getComponent())
        options = options.withTargetComponent(target)
                      .withMinimumWidth(target->getWidth())
                      .withMaximumNumColumns(kMaximumColumns);
    else
        options = options.withMousePosition();
    // The callback holds the flag weakly, so the flag's lifetime stays tied to this object even
    // while a menu is open.
    std::weak_ptr<bool> alive = mAlive;
    mLauncher(mMenu, options, [this, alive, onResult = std::move(inOnResult)](int inResult) {
        // The lock fails once this object is destroyed, and the flag reads false while its
        // destructor is running. Both checks come before any member is used.
        const std::shared_ptr<bool> held = alive.lock();
        if (!held || !*held)
            return;
        // An exception from the owner's callback is logged here instead of passing into JUCE's
        // menu code.
        try
        {
            const int32_t result = TakeMenuResult(inResult);
            if (onResult)
                onResult(result);
        }
        catch (const std::exception& e)
        {
            NLOG(kPopupMenuCategory, kLogError, NLOG_LOCATION, "preset menu choice failed: ", e.what());
        }
        catch (...)
        {
            NLOG(kPopupMenuCategory, kLogError, NLOG_LOCATION, "preset menu choice failed");
        }
    });
    return 0;
}

int32_t PresetPopupMenu::TakeMenuResult(int32_t inResult)
{
    // Valid ids run from 1 to the number of entries. With 3 entries, id 3 reads mEntries[2], while
    // id 4 is logged and becomes 0. Results of 0 or less pass through unchanged and leave the
    // selection as it was.
    if (inResult > 0 && static_cast<size_t>(inResult) > mEntries.size())
    {
        // Reported as the show operation's failure: the result is what ShowPopupMenu's menu returned.
        NLOG(kPopupMenuCategory, kLogError, NLOG_FILE, ":", __LINE__, " [ ", "Norvane::JuceNorvaneLib::PresetPopupMenu::ShowPopupMenu",
             " ] ", "could not find the preset from index ", inResult);
        return 0;
    }
    if (inResult > 0)
    {
        const Entry& entry = mEntries[static_cast<size_t>(inResult - 1)];
        mSelectedPreset = entry.mId;
        // A pick from the "FILTER" submenu stores -1 here, so no child slot is ticked in the next
        // build, as slots count from 0.
        mSelectedSlot = entry.mSlot;
        NLOG(kPopupMenuCategory, kLogNotice, "presetselected on popupmenu : Name [ ", mSelectedPreset.mName, " ] - Pack [ ",
             mSelectedPreset.mPackName, " ] - Idx [ ", mSelectedSlot, " ]");
    }
    return inResult;
}

// Each bank gets a complete types menu of its own. All of them append to the same mEntries, so ids
// keep counting up from one bank to the next.
juce::PopupMenu PresetPopupMenu::BuildPacksMenu()
{
    CTiming timing("Popup Menu : Pack");
    PresetBrowserController& controller = Controller();
    const std::vector<std::string> factoryBanks =
        controller.GetPackNamesFor(kFactoryOrigin, mModeFilter, mInstrumentFilter);
    const std::vector<std::string> userBanks = controller.GetPackNamesFor(kUserOrigin, mModeFilter, mInstrumentFilter);

    juce::PopupMenu menu;
    AddSubMenuIfEnabled(menu, "ALL PACKS", BuildTypesMenu(std::string(), kAnyOrigin), false);
    AddSeparator(menu);
    // The origin is part of the tick test, so a factory bank and a user bank of the same name are
    // not both ticked.
    for (const std::string& bank : factoryBanks)
        AddSubMenuIfEnabled(menu, bank, BuildTypesMenu(bank, kFactoryOrigin),
                            bank == mSelectedPreset.mPackName && mSelectedPreset.mIsFactory);
    AddSeparator(menu);
    for (const std::string& bank : userBanks)
        AddSubMenuIfEnabled(menu, bank, BuildTypesMenu(bank, kUserOrigin),
                            bank == mSelectedPreset.mPackName && !mSelectedPreset.mIsFactory);
    return menu;
}

// An empty pack with kAnyOrigin covers all banks. That form serves both as the whole menu by types
// and as "ALL PACKS".
juce::PopupMenu PresetPopupMenu::BuildTypesMenu(const std::string& inPack, int32_t inOrigin)
{
    CTiming timing("Popup Menu : Types");
    PresetBrowserController& controller = Controller();
    const std::vector<std::string> types = controller.GetTypeNames(mModeFilter, inPack, inOrigin, mInstrumentFilter);

    juce::PopupMenu menu;
    if (mShowFilterSubmenu)
    {
        juce::PopupMenu filter;
        // These rows are the browser's current result list, and neither the pack nor the origin
        // narrows them.
        AddResultRows(filter);
        AddSubMenuIfEnabled(menu, "FILTER", filter, false);
    }
    juce::PopupMenu all;
    // An empty type means no type restriction. A preset listed both here and under its type gets
    // two ids, each with its own entry.
    AddQueryPresets(inPack, inOrigin, std::string(), all);
    AddSubMenuIfEnabled(menu, "ALL TYPES", all, false);
    AddSeparator(menu);
    for (const std::string& type : types)
    {
        juce::PopupMenu presets;
        AddQueryPresets(inPack, inOrigin, type, presets);
        AddSubMenuIfEnabled(menu, type, presets, type == mSelectedPreset.mType);
    }
    return menu;
}

void PresetPopupMenu::AddQueryPresets(const std::string& inPack, int32_t inOrigin, const std::string& inType,
                                      juce::PopupMenu& ioMenu)
{
    PresetBrowserController& controller = Controller();
    // The general query is used as soon as one of pack, origin or type restricts the list. With
    // "", kAnyOrigin and "" only the mode and instrument filters remain, and the instrument query
    // takes over.
    if (!inPack.empty() || inOrigin != kAnyOrigin || !inType.empty())
        AddPresetItems(controller.QueryPresets(mModeFilter, inPack, inOrigin, inType, mInstrumentFilter), ioMenu);
    else
        AddPresetItems(controller.QueryPresetsOfInstrument(mModeFilter, mInstrumentFilter), ioMenu);
}

bool PresetPopupMenu::IsSelected(const PresetDataId& inId) const
{
    return inId.mName == mSelectedPreset.mName && inId.mPackName == mSelectedPreset.mPackName &&
           inId.mType == mSelectedPreset.mType;
}

// Replaces the content of ioMenu. Whatever uses up an id must push exactly one entry, because
// TakeMenuResult finds the preset by position alone.
void PresetPopupMenu::AddPresetItems(const std::vector<PresetDataId>& inPresets, juce::PopupMenu& ioMenu)
{
    ioMenu = juce::PopupMenu();
    for (const PresetDataId& preset : inPresets)
    {
        // With 4 entries present the next id is 5. The entry pushed for it lands at index 4, which
        // is where TakeMenuResult(5) looks.
        const int nextId = static_cast<int>(mEntries.size()) + 1;
        if (preset.mName.empty())
        {
            // A preset without a name gets no item but still uses up an id, which leaves a gap in
            // the menu's ids and keeps the later ones aligned.
            mEntries.push_back({preset, 0});
            continue;
        }
        // Outside mode "single" a multi preset is a plain item like any other. In mode "single"
        // only presets of mode 0 are.
        if (mMode != kSingleMenuMode || preset.mMode == 0)
        {
            ioMenu.addItem(nextId, preset.mName, true, IsSelected(preset));
            mEntries.push_back({preset, 0});
            continue;
        }
        // Without child slots a multi preset is left out altogether, with no item, entry or id.
        if (!mShowChildren)
            continue;
        const bool sameName = preset.mName == mSelectedPreset.mName;
        juce::PopupMenu children;
        // The count comes from the menu's instrument filter, not from the preset. With filter 7
        // and 4 entries present, the two slots get ids 5 and 6 and the entries {preset, 0} and
        // {preset, 1}.
        const int32_t count = GetChildCount(mInstrumentFilter);
        for (int32_t k = 0; k < count; ++k)
        {
            const std::string slotName = InstrumentIds::GetSlotNaming(static_cast<uint32_t>(k),
                                                                      static_cast<uint32_t>(mInstrumentFilter))
                                             .second;
            // The id is computed afresh for each slot because mEntries grows inside the loop.
            children.addItem(static_cast<int>(mEntries.size()) + 1, slotName, true, sameName && k == mSelectedSlot);
            mEntries.push_back({preset, k});
        }
        // The submenu item carries no id of its own, so only its slots can be picked.
        ioMenu.addSubMenu(preset.mName, children, HasItems(children), nullptr, sameName);
    }
}

void PresetPopupMenu::AddResultRows(juce::PopupMenu& ioMenu)
{
    PresetBrowserController& controller = Controller();
    ioMenu = juce::PopupMenu();
    for (const PresetRow& row : controller.GetResultRows())
    {
        const int nextId = static_cast<int>(mEntries.size()) + 1;
        if (!row.mId.mName.empty())
            ioMenu.addItem(nextId, row.mId.mName, true, IsSelected(row.mId));
        // Pushed for nameless rows too, so that ids and entries stay in step. The slot -1 marks
        // the entry as a result row.
        mEntries.push_back({row.mId, -1});
    }
}

} // namespace Norvane::JuceNorvaneLib
