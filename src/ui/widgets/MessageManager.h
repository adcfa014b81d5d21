#pragma once

#include "DeclarativeUI/ITooltipDisplay.h"
#include "DeclarativeUI/ParamTooltipEntry.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/Tooltip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The editor's message area ("messagemanager"): one line of notification text in a component of
// its own placed in the manager's parent (the hovered control's name and value, an undo
// notification), and a speech bubble beside the hovered control when the pop-up is on. The
// notification keeps its font height relative to the parent's width. Timer 1 holds a notification:
// while it runs nothing but ShowNotificationAlways replaces or hides it; when it ends the line
// goes. Timer 0 belongs to the bound variant. Message thread only.
class MessageManager : public DeclarativeUI::SmartComponent, public juce::MultiTimer, public ITooltipDisplay
{
public:
    static constexpr int kDescriptionTimer = 0;
    static constexpr int kHoldTimer = 1;
    static constexpr int kDescriptionPeriodMs = 20;
    static constexpr int kHoldMs = 2000;

    explicit MessageManager(const std::string& inName = "Message Manager");
    ~MessageManager() override;

    void ShowPopup(const std::vector<ParamTooltipEntry>& inEntries) override;
    // Shows the text unless a notification is held.
    void ShowNotification(const std::string& inText) override;
    // Shows the text even over a held notification.
    void ShowNotificationAlways(const std::string& inText);
    // Hides the line and the bubble, unless a notification is held.
    void HideMessages() override;

    bool IsPopupActive() const override { return mPopupActive; }
    bool IsTextPopupActive() const override { return mTextPopupActive; }
    int GetDescriptionMode() const override { return mShowDescription; }
    juce::Colour GetPopupTextColour() const override { return mPopupTextColour; }
    void SetPopupAllowed(bool inAllowed) override { mPopupAllowed = inAllowed; }
    // Aims the bubble at the component's bounds on the screen and its "popup-position", and
    // restarts the bubble's 350 ms marker.
    void TargetPopup(DeclarativeUI::SmartComponent* inComponent) override;
    void StopPopupMarker() override;

    void parentHierarchyChanged() override;
    // Attaches to the parent (which must be a smart component; throws otherwise) and hands the
    // manager's colours, justification and font to the line and the bubble.
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override { SmartComponent::PaintBackground(g); }
    void timerCallback(int inTimerId) override;

    bool IsAttached() const { return mParent != nullptr; }
    const std::string& GetNotificationText() const { return mNotif.GetText(); }
    DeclarativeUI::SmartComponent& GetNotification() { return mNotif; }
    TooltipComponent& GetPopup() { return mPopup; }

    // Notification font height over the parent's width (0 until the parent has a width).
    float mFontToWidthRatio = 0.0f;
    bool mPopupActive = true;
    bool mTextPopupActive = false;
    // Set by the tooltip managers on mouse-enter: the hovered control may show the bubble.
    bool mPopupAllowed = false;
    // 0 values, 1 descriptions, 2 values followed by descriptions.
    int mShowDescription = 0;
    juce::Colour mPopupBgColour{0xff000000u};
    juce::Colour mPopupTextColour{0xffffffffu};

protected:
    // "show-msg-window" (does nothing), "show-msg-notif" (ShowNotification), "ShowDescription" (mode).
    bool CreateSlotOnDemand(const std::string& inName) override;

    void SetNotificationText(const std::string& inText);
    // The manager's font at the parent's width and its bounds scaled alike, given to the line.
    void ApplyNotificationFont();
    float ParentWidth() const;

    DeclarativeUI::SmartComponent mNotif;
    TooltipComponent mPopup;
    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mParent;
};

} // namespace Norvane::JuceNorvaneLib
