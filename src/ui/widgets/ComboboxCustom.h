#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "widgets/Combobox.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class IMidiAssignmentManager;

// A combo box whose drop-down is a panel that the GUI XML builds elsewhere: one button per item,
// named after the panel with "_Item" and the item index + 1, and optionally a "_Close" button.
// A click on the combo box opens the panel next to it; a click on an item button chooses the item
// and closes the panel after a short delay. Message thread only.
class ComboboxCustom : public Combobox, public DeclarativeUI::ISmartComponentListener, public juce::Timer
{
public:
    // Placement flags: bits 0-2 the vertical rule, bits 3-5 the horizontal one.
    static constexpr int kExplicitPlacement = 128;
    static constexpr int kDefaultCloseDelayMs = 300;

    ComboboxCustom(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   int32_t inParamId, DeclarativeUI::SmartComponent* inPanel, float inX, float inY, bool inRelative,
                   bool inChangePosition, int inPlacement, int inMargin);
    ~ComboboxCustom() override;

    static ComboboxCustom* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);

    // The flags of a placement text ("0", "C", "BO", "BOLI", ...); a malformed text throws.
    static int ParsePlacement(const std::string& inText);

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent,
                                       const juce::MouseEvent& inEvent) override;
    bool canSmartComponentChangeVisibility(DeclarativeUI::SmartComponent* inComponent, bool inVisible) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    void timerCallback() override;

    void OpenCustomPopup();
    void UpdateCustomItems();
    void CollectItemButtons();
    // The panel's top-left for the placement flags, the combo box at (cx, cy) of the panel's
    // parent, whose size is (PW, PH).
    std::pair<int, int> ComputePlacement(int inComboX, int inComboY, int inParentWidth, int inParentHeight) const;

    DeclarativeUI::SmartComponent* GetPanel() const { return mPanel; }
    bool IsOpen() const { return mOpen; }
    float GetPanelX() const { return mX; }
    float GetPanelY() const { return mY; }
    int GetPlacement() const { return mPlacement; }
    int GetCloseDelay() const { return mCloseDelay; }
    const std::vector<Button*>& GetItemButtons() const { return mItemButtons; }

private:
    void Attach();
    void ForgetPanel();
    void ClosePanel();
    // Chooses an item from the panel: one edit gesture, written only when the value changes.
    void ChooseItem(int inItemIndex);
    void PlacePanel();
    int ItemIndexOf(DeclarativeUI::SmartComponent* inComponent) const;

    DeclarativeUI::SmartComponent* mPanel = nullptr;
    std::string mPanelText;
    float mX = -1.0f;
    float mY = -1.0f;
    bool mRelative = false;
    bool mChangePosition = true;
    int mPlacement = kExplicitPlacement;
    int mMargin = 0;
    bool mOpen = false;
    bool mCloseOnClick = true;
    bool mCloseOnDoubleClick = false;
    bool mSetItemText = false;
    std::vector<Button*> mItemButtons;
    Button* mCloseButton = nullptr;
    int mCloseDelay = kDefaultCloseDelayMs;
};

} // namespace Norvane::JuceNorvaneLib
