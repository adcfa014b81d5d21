/*
 * Connects slot names used by the GUI to the preset toolbar, the browser panel and the preset
 * manager. Each registered lambda keeps plain pointers and asks the manager for the browser
 * controller only when its signal fires, so slots can be registered before a controller exists.
 * Preset steps pass through IsPresetStepAllowed first. Browser slots that change both sides update
 * the controller before they move the view.
 */
#include "PresetBrowser/BrowserCallbacks.h"

#include "CLog.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib {

namespace {

using HardwareButton = PresetBrowserController::HardwareButton;

// Next and previous are ignored while the hardware's own button or a part button is held, and while
// the preset manager blocks preset steps.
bool IsPresetStepAllowed(IPresetManager& inManager, HardwareButton inOwnButton)
{
    PresetBrowserController& controller = inManager.GetPresetBrowserController();
    // Only the button of the requested direction counts. A held Next button stops GetNext but not
    // GetPrevious, while a held part button stops both.
    return !controller.IsHardwareButtonPressed(inOwnButton) &&
           !controller.IsHardwareButtonPressed(PresetBrowserController::kPart1Button) &&
           !controller.IsHardwareButtonPressed(PresetBrowserController::kPart2Button) &&
           !inManager.IsPresetStepBlocked();
}

} // namespace

void RegisterPresetToolbarSlots(DeclarativeUI::Slots& ioSlots, BrowserToolbarPresetView& inToolbar,
                                IPresetManager& inManager, int32_t inToolbarSlot)
{
    BrowserToolbarPresetView* toolbar = &inToolbar;
    IPresetManager* manager = &inManager;
    // Switch values arrive as numbers here and in the slots below. Above 0 means on, 0 or less
    // means off.
    ioSlots.RegisterSlot<void(int)>("SetAudioSettingsEnabled",
                                    [toolbar](int inValue) { toolbar->SetAudioSettingsEnabled(inValue > 0); });
    ioSlots.RegisterSlot<void(double)>("GetNext", [toolbar, manager](double inValue) {
        if (IsPresetStepAllowed(*manager, PresetBrowserController::kNextButton))
            toolbar->LoadNextPreset(inValue);
    });
    ioSlots.RegisterSlot<void(double)>("GetPrevious", [toolbar, manager](double inValue) {
        if (IsPresetStepAllowed(*manager, PresetBrowserController::kPreviousButton))
            toolbar->LoadPreviousPreset(inValue);
    });
    ioSlots.RegisterSlot<void()>("ResultListChanged", [toolbar] { toolbar->UpdateSongLabel(); });
    ioSlots.RegisterSlot<void(const std::string&, int)>(
        "NewPresetToLoad", [manager, inToolbarSlot](const std::string& inPath, int inSlot) {
            PresetBrowserController& controller = manager->GetPresetBrowserController();
            // A non-zero slot is loaded as asked, and slot 0 only by a toolbar that itself works
            // on slot 0. For a toolbar of slot 3, a request for slot 2 goes to slot 2, and a
            // request for slot 0 falls through and goes to slot 3.
            if (inSlot != 0 || inSlot == inToolbarSlot)
            {
                controller.LoadPreset(inSlot, inPath, true);
                return;
            }
            // A whole-preset load asked of a toolbar that belongs to a slot goes into that slot.
            if (inPath.empty())
                return;
            // Only this redirected load drops an empty path. The direct branch above passes the
            // path to LoadPreset as it came.
            NLOG("preset", kLogNotice, "Loading ", inPath, " into the toolbar's slot ", inToolbarSlot);
            controller.LoadPreset(inToolbarSlot, inPath, true);
        });
    ioSlots.RegisterSlot<void(const std::string&)>("ExportPack",
                                                   [toolbar](const std::string& inBank) { toolbar->ExportBank(inBank); });
    ioSlots.RegisterSlot<void()>("Save", [toolbar] { toolbar->Save(false); });
    ioSlots.RegisterSlot<void()>("SaveAs", [toolbar] { toolbar->Save(true); });
    // Both single-to-multi slots end in the same manager call. The flag alone tells them apart,
    // true here and false in the variant that does not duplicate the child.
    ioSlots.RegisterSlot<void()>("ConvertSingleToMulti",
                                 [manager] { manager->ConvertCurrentEditedPresetFromSingleToMulti(true); });
    ioSlots.RegisterSlot<void()>("ConvertSingleToMultiWithoutDuplicatingChild",
                                 [manager] { manager->ConvertCurrentEditedPresetFromSingleToMulti(false); });
    ioSlots.RegisterSlot<void()>("ConvertMultiToSingle",
                                 [manager] { manager->ConvertCurrentEditedPresetFromMultiToSingle(); });
}

void RegisterPresetBrowserSlots(DeclarativeUI::Slots& ioSlots, PresetBrowserView& inBrowser, IPresetManager& inManager)
{
    PresetBrowserView* browser = &inBrowser;
    IPresetManager* manager = &inManager;
    // The row alone decides the selection. The name is part of the signature because the signal
    // sends it.
    ioSlots.RegisterSlot<void(const std::string&, int)>(
        "SetSelectedPreset",
        [manager](const std::string& /*inName*/, int inRow) { manager->GetPresetBrowserController().SelectRow(inRow); });
    // The controller drops its filters before the view scrolls to the top. The playlist filter is
    // closed through the view, as it is in ExpandFilterPlaylists.
    ioSlots.RegisterSlot<void()>("ClearAllFilters", [browser, manager] {
        manager->GetPresetBrowserController().ClearAllFilters(true);
        browser->ScrollToRow(0);
        browser->ShowPlaylistFilter(false);
    });
    using FilterOf = SmartFilledController& (PresetBrowserController::*)();
    // Four slots differ only in which sub-controller they show or hide, so each name is paired
    // with a pointer to the getter. The getter is called when the signal fires, on the controller
    // the manager has at that moment.
    const std::pair<const char*, FilterOf> filters[] = {
        {"ExpandFilterTypes", &PresetBrowserController::GetTypesController},
        {"ExpandFilterCharacteristics", &PresetBrowserController::GetCharacteristicsController},
        {"ExpandFilterVariations", &PresetBrowserController::GetVariationsController},
        {"ExpandFilterPacks", &PresetBrowserController::GetPacksController}};
    // C++17 does not let a lambda capture a structured binding directly, hence the copy made by
    // filter = filter.
    for (const auto& [name, filter] : filters)
        ioSlots.RegisterSlot<void(int)>(name, [manager, filter = filter](int inValue) {
            (manager->GetPresetBrowserController().*filter)().SetVisible(inValue > 0);
        });
    ioSlots.RegisterSlot<void(int)>("ExpandFilterPlaylists",
                                    [browser](int inValue) { browser->ShowPlaylistFilter(inValue > 0); });
    // The order matters: the text must be in the controller before filterResultList runs, and row
    // 0 is marked and scrolled to only afterwards, so that it refers to the list after filtering.
    ioSlots.RegisterSlot<void()>("UpdateSearchBar", [browser, manager] {
        PresetBrowserController& controller = manager->GetPresetBrowserController();
        controller.SetSearchText(browser->GetSearchBarText());
        controller.filterResultList(true, true);
        browser->MarkRow(0);
        browser->ScrollToRow(0);
    });
    // The current row is read from the model when the signal fires, so it follows any filtering
    // done since the slot was registered.
    ioSlots.RegisterSlot<void()>("ScrollToCurrentPresetOnResultList", [browser, manager] {
        browser->SelectRows(manager->GetPresetBrowserController().GetModel().mCurrentRow, true);
    });
    // The shuffle setting is stored first, so that filterResultList already runs with it.
    ioSlots.RegisterSlot<void(int)>("SetRandomPresetMode", [manager](int inValue) {
        PresetBrowserController& controller = manager->GetPresetBrowserController();
        controller.SetShuffle(inValue > 0);
        controller.filterResultList(true, true);
    });
}

} // namespace Norvane::JuceNorvaneLib
