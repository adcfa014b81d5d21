#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "Preset/PresetPopupMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class ButtonControlled;
class ModulationManagerDest;
class SignalDispatcher;

// One destination widget of the modulation matrix (several widgets may share a destination).
struct ModulationDest
{
    uint64_t mIndex = 0;
    DeclarativeUI::SmartComponent* mComponent = nullptr;
    DeclarativeUI::IViewControlled* mView = nullptr;
    // The component that selects the destination (and opens its remove menu); may be null.
    DeclarativeUI::SmartComponent* mSelect = nullptr;
    ModulationManagerDest* mDest = nullptr;
    bool mOnlyOneSrc = false;
    std::array<int32_t, 3> mGroups{{0, 0, 0}};
};

// One source button of the matrix with the views that show the source's amounts for the selected
// destination.
struct ModulationSrc
{
    uint64_t mIndex = 0;
    ButtonControlled* mButton = nullptr;
    DeclarativeUI::IViewControlled* mAmountView = nullptr;
    DeclarativeUI::IViewControlled* mSidechainView = nullptr;
    DeclarativeUI::IViewControlled* mSCAmountView = nullptr;
    int32_t mGroup = 0;
    int32_t mSCAmountParamIndex = 0;
    // The components of the three views, by which a destroyed one is recognised.
    std::array<DeclarativeUI::SmartComponent*, 3> mViewComponents{{nullptr, nullptr, nullptr}};
};

// A component that only takes part in the group slots and signals.
struct ModulationMisc
{
    int32_t mGroup = 0;
    DeclarativeUI::SmartComponent* mComponent = nullptr;
};

// What the "modulationmanager" element describes.
struct ModulationManagerAttributes
{
    bool mHoverOnSrc = false;
    bool mSignalAssignedToDst = false;
    std::vector<ModulationDest> mDests;
    std::vector<ModulationSrc> mSrcs;
    std::vector<ModulationMisc> mMiscs;
    uint64_t mNbDests = 0;
    uint64_t mNbSrcs = 0;
    juce::Colour mSrcColorAssigned{0x00ffffffu};
    juce::Colour mSrcColorDefault{0x00ffffffu};
    bool mUseSrcColors = false;
    bool mAllowRmPopup = false;
};

// The editor's modulation matrix: S source buttons and D destination widgets over S x D amount
// parameters (amount of (d, s) = first + d x S + s) and optional activation, sidechain and
// sidechain-amount blocks of the same layout. Two discrete parameters hold the focused source and
// destination (item 0: none); focusing one clears the other. With a source focused every
// destination shows its amount for that source; with a destination focused the source views show
// that destination's amounts and the source buttons are coloured by whether they modulate it.
// Resting the mouse on a source or destination previews it after 50 ms; a right click on a
// destination's select component opens a menu that removes its modulations. Every write is its
// own edit gesture. Message thread only.
class ModulationManager : public ModulationManagerAttributes,
                          public DeclarativeUI::ISmartComponentListener,
                          public DeclarativeUI::IViewControlledWithParamList,
                          public DeclarativeUI::Signals,
                          public DeclarativeUI::Slots,
                          public juce::MultiTimer
{
public:
    enum Role : std::size_t
    {
        kFirstAmount = 0,
        kCurrentSrc,
        kCurrentDest,
        kFirstActivated,
        kFirstDestAssigned,
        kFirstSidechain,
        kFirstSidechainAmount,
        kRoleCount
    };
    static const std::vector<std::string>& RoleNames();

    static constexpr int kSrcTimer = 0;
    static constexpr int kDestTimer = 1;
    static constexpr int kHoverDelayMs = 50;

    // Throws CException for a description the manager cannot work with.
    static ModulationManager* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                     DeclarativeUI::UIBuilderContext& ioContext,
                                     DeclarativeUI::IParameterControllerGenerator* inGenerator);

    // Checks the description and binds the widgets; throws CException.
    ModulationManager(const std::string& inTitle, ModulationManagerAttributes&& inAttributes,
                      DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inIds,
                      const std::vector<std::string>& inNames);
    ~ModulationManager() override;

    // A slot of the manager that calls slot inSlotName of every member of the groups (inType:
    // "void", "int" or "string").
    void AddGroupSlot(const std::string& inTitle, const std::vector<int32_t>& inGroups, const std::string& inSlotName,
                      const std::string& inType);
    // A signal of the manager (and a slot of the same name emitting it) carrying the "Or" or "And"
    // of signal inSignalName of every member of the groups.
    void AddCombinedSignal(const std::string& inTitle, const std::vector<int32_t>& inGroups,
                           const std::string& inSignalName, const std::string& inCombine);

    // The parameter ids of the pairs; -1 (logged) for an index out of range or an absent role.
    int32_t AmountParam(int64_t inDest, int64_t inSrc) const { return PairParam(mFirstAmountParam, inDest, inSrc); }
    int32_t ActivatedParam(int64_t inDest, int64_t inSrc) const
    {
        return PairParam(mFirstActivatedParam, inDest, inSrc);
    }
    int32_t SidechainParam(int64_t inDest, int64_t inSrc) const
    {
        return PairParam(mFirstSidechainParam, inDest, inSrc);
    }
    int32_t SidechainAmountParam(int64_t inDest, int64_t inSrc) const
    {
        return PairParam(mFirstSidechainAmountParam, inDest, inSrc);
    }
    int32_t DestAssignedParam(int64_t inDest) const;

    void ShowSrcOnDests(int64_t inSrc);
    void ShowDestOnSrcs(int64_t inDest);
    void NotifySrcsAssignedToDest(int64_t inDest, float inNeutral);
    void OnSrcAmountChanged(int inParamId, float inValue);

    // Opens the remove menu of a destination entry; its answer goes to HandleRemoveMenuResult.
    void ShowRemoveMenu(std::size_t inEntry);
    // The menu's item id for the modulators it listed (0 or less: dismissed).
    void HandleRemoveMenuResult(int64_t inDest, float inNeutral, const std::vector<int64_t>& inModulators,
                                int inResult);
    // Tests keep the menu instead of showing it.
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }

    void UpdateViewFromModel(int32_t inParamId) override;
    void timerCallback(int inTimerId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    int64_t GetCurrentSrc() const { return mCurrentSrc; }
    int64_t GetCurrentDest() const { return mCurrentDest; }
    int64_t GetHoveredSrc() const { return mHoveredSrc; }
    int64_t GetHoveredDest() const { return mHoveredDest; }

private:
    int32_t PairParam(int32_t inFirst, int64_t inDest, int64_t inSrc) const;
    // The selected index of a selection parameter: item - 1, -1 for item 0.
    int64_t SelectedIndex(std::size_t inRole);
    // The manager's own entry of the role pointed at the id; the controller, null when the role or
    // the id is absent.
    IParameterController* Retarget(std::size_t inRole, int32_t inParamId);
    float ReadPair(std::size_t inRole, int32_t inParamId);
    // One edit gesture around the write.
    void WritePair(std::size_t inRole, int32_t inParamId, float inValue, bool inNotify);
    void SetSelection(std::size_t inRole, float inValue);
    float NeutralOf(int64_t inDest);
    void ColourButton(ButtonControlled* ioButton, juce::Colour inColour);
    static void RetargetView(DeclarativeUI::IViewControlled* ioView, int32_t inIndex, int32_t inParamId);
    std::vector<DeclarativeUI::SmartComponent*> GroupMembers(const std::vector<int32_t>& inGroups) const;
    void Detach(DeclarativeUI::SmartComponent* inComponent);
    bool IsListenedSrcButton(const DeclarativeUI::SmartComponent* inComponent) const;

    int32_t mFirstAmountParam = -1;
    int32_t mCurrentSrcParam = -1;
    int32_t mCurrentDestParam = -1;
    int32_t mFirstActivatedParam = -1;
    int32_t mFirstDestAssignedParam = -1;
    int32_t mFirstSidechainParam = -1;
    int32_t mFirstSidechainAmountParam = -1;
    int64_t mHoveredSrc = -1;
    int64_t mHoveredDest = -1;
    int64_t mCurrentSrc = -1;
    int64_t mCurrentDest = -1;
    DeclarativeUI::SignalInt mFocusedSrc;
    DeclarativeUI::SignalInt mHoveredDestSignal;
    DeclarativeUI::Signal<void(int, int)> mSrcAssignedToCurrentDst;
    std::vector<std::unique_ptr<SignalDispatcher>> mInternalDispatchers;
    std::map<std::string, std::unique_ptr<DeclarativeUI::SignalInt>> mCombinedSignals;
    // Every component the manager listens to, once each (the listening ends with either side).
    std::vector<DeclarativeUI::SmartComponent*> mListened;
    PopupMenuLauncher mLauncher;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace Norvane::JuceNorvaneLib
