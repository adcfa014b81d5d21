#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class CopyIcon;

// Two-click copy and paste between numbered slots shown by a row of copy icons: the first click
// marks the source and emits "TrigCopy", each later click marks a destination (every selected slot
// when the clicked one is selected) and emits "TrigPaste"; "PasteDone" ends the paste. The pastes
// up to "PasteDone" are one undo step. Its parameters, for N slots: the index parameter, the N
// marker parameters it writes, then the N selection parameters it reads. Message thread only.
class CopySelector : public DeclarativeUI::ISmartComponentListener,
                     public DeclarativeUI::IViewControlled,
                     public DeclarativeUI::Signals,
                     public DeclarativeUI::Slots
{
public:
    static constexpr int kDefaultSlotCount = 6;

    struct Texts
    {
        std::string mCopy;
        std::string mCopied;
        std::string mPaste;
    };

    // Throws CException for a parameter list shorter than 2N + 1, a missing or wrong icon, more
    // icons than slots or an icon whose index is no slot.
    static CopySelector* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                DeclarativeUI::UIBuilderContext& ioContext);

    CopySelector(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, int inSlotCount, bool inShowOnCopy,
                 const std::string& inTransactionName, const Texts& inTexts);
    ~CopySelector() override;

    // Throws when the icons would outnumber the slots or the icon's index is no slot.
    void AddIcon(CopyIcon* inIcon);
    // Writes the index and marker parameters for slot inSlot (0 clears).
    void SelectSlot(int inSlot);
    void ClickSlot(int inSlot);
    void PasteDone();

    int GetState() const { return mState; }
    int GetCurrentSlot() const { return mCurrentSlot; }
    bool HoldsTransaction() const { return mTransactionOpen; }
    const std::vector<CopyIcon*>& GetIcons() const { return mIcons; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void UpdateViewFromModel(int32_t inParamId) override;

private:
    void RefreshIcons();
    bool IsSelected(int inSlot) const;

    std::vector<int32_t> mParamIds;
    int mSlotCount;
    int mCurrentSlot = 0;
    int mState = 0;
    std::vector<CopyIcon*> mIcons;
    Texts mTexts;
    std::vector<bool> mSelection;
    bool mTransactionOpen = false;
    std::string mTransactionName;
    bool mShowOnCopy;
    DeclarativeUI::SignalVoid mSignalTrigCopy;
    DeclarativeUI::SignalVoid mSignalTrigPaste;
};

// Assigns elements (voices, zones...) to numbered groups: each element has a discrete group
// parameter and one or more widgets; a click on a widget toggles its element in and out of the
// current group, and the widgets' borders show the group's colour. Groups 0 (none) to 4.
// Message thread only.
class GroupDispatcher : public DeclarativeUI::ISmartComponentListener,
                        public DeclarativeUI::IViewControlled,
                        public DeclarativeUI::Signals,
                        public DeclarativeUI::Slots
{
public:
    static constexpr int kGroupCount = 5;
    // The border colour of each group number; group 0 is no group.
    static const std::array<uint32_t, kGroupCount> kGroupColours;
    static constexpr uint32_t kEditModeUngroupedColour = 0xFFFFFFFFu;

    struct Element
    {
        int32_t mParamId = -1;
        std::vector<DeclarativeUI::SmartComponent*> mWidgets;
    };

    // Throws CException for a node without a parameter, a group parameter of more than five items
    // or a missing component.
    static GroupDispatcher* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    GroupDispatcher(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    std::vector<Element> inElements);
    ~GroupDispatcher() override;

    int GroupOf(size_t inElement);
    void SetCurrentGroupNumber(int inGroup);
    void ClearGroup(int inGroup);
    void SetEditMode(int inOn);
    void RefreshGroup(int inElement);
    int GetCurrentGroupNumber() const { return mCurrentGroup; }
    bool IsEditMode() const { return mEditMode; }
    const std::vector<Element>& GetElements() const { return mElements; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    // The borders show the groups the editor opens with.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

private:
    // Writes the group's value into the element's parameter (0 leaves every group).
    void SetGroup(size_t inElement, int inGroup);
    void ShowGroup(size_t inElement, int inGroup);

    std::vector<Element> mElements;
    int mCurrentGroup = 0;
    bool mEditMode = false;
    DeclarativeUI::Signal<void(int, int)> mSignalGroupChanged;
    DeclarativeUI::SignalInt mSignalSelectGroup;
};

// Links parameters that share a group number: a change of one member of a group is copied to the
// other members of that group (mode 0), or moves them by the same amount (mode 1, offset), each
// keeping its own position past the limits so that the offsets survive a trip to a limit. Members
// start in group 0 (no group); the slot "ChangeGroupValue" (index, group) sets a member's group,
// typically from a group dispatcher's "GroupChanged". Message thread only.
class ViewLinkedGroup : public DeclarativeUI::ISmartComponentListener,
                        public DeclarativeUI::IViewControlled,
                        public DeclarativeUI::Slots
{
public:
    static constexpr int kCopyMode = 0;
    static constexpr int kOffsetMode = 1;

    struct Member
    {
        int32_t mParamId;
        uint32_t mGroup;
    };

    // Throws CException without a bound parameter.
    ViewLinkedGroup(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    const std::vector<int32_t>& inParamIds);
    ~ViewLinkedGroup() override;

    // The offset mode (1) starts tracking every member's current value; any other mode copies.
    void SetSynchronousMode(int inMode);
    int GetLinkMode() const { return mMode; }
    // Puts member inIndex into group inGroup; out-of-range indices are ignored.
    void ChangeGroupValue(int inIndex, int inGroup);
    const std::vector<Member>& GetMembers() const { return mMembers; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void UpdateViewFromModel(int32_t inParamId) override;

private:
    struct Tracked
    {
        int32_t mParamId;
        float mValue;
    };
    Tracked* FindTracked(int32_t inParamId);

    int mMode = kCopyMode;
    std::vector<Member> mMembers;
    std::vector<Tracked> mTracked;
    bool mUpdating = false;
};

} // namespace Norvane::JuceNorvaneLib
