#pragma once

#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/Button.h"
#include "widgets/OpenGLRenderedSmartComponent.h"
#include "widgets/sliders/SliderFeatures.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The sound design tips: controls marked inside a preset, shown on demand. A tip is the value of a
// container's "highlighted-region" parameter (two floats; (-1, -1) none), so tips travel with the
// preset's parameter state.
namespace Norvane::JuceNorvaneLib {

class HighlightContainer;
class HighlightContainerWatcher;
class MessagePopup;

// The tip parameters' roles, shared by the menu (first three) and the containers (all four).
enum HighlightRole : std::size_t
{
    kHighlightOn = 0,
    kHighlightEdit = 1,
    kHighlightHover = 2,
    kHighlightedRegion = 3,
};

// A layer over the whole editor that covers everything with its "bg-color" except the lit
// containers and a fixed list of indicators. Containers register themselves while the GUI is
// built; a destroyed container is forgotten. A click on what it covers, or Escape that nothing in
// the editor used, dismisses it (the tips menu hides the tips); the controls that can carry a tip
// keep their clicks.
class HighlightOverlay : public OpenGLRenderedSmartComponent, private juce::KeyListener
{
public:
    static constexpr const char* kName = "Highlight Overlay";

    HighlightOverlay(const std::string& inName, std::vector<std::string> inIndicatorNames);
    ~HighlightOverlay() override;
    // Throws CException when the component is not named "Highlight Overlay".
    static HighlightOverlay* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                    DeclarativeUI::UIBuilderContext& ioContext);

    void Register(HighlightContainer* inContainer);
    void Unregister(HighlightContainer* inContainer);
    // The registered containers still alive.
    std::vector<HighlightContainer*> GetContainers() const;
    // What the overlay leaves uncovered, in its own coordinates.
    juce::RectangleList<int> GetUncoveredArea() const;

    // Finds the indicators from the root; a missing one throws CException.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void PaintBackground(juce::Graphics& g) override;
    void Open(const std::string& inName) override;
    void Close(const std::string& inName) override;
    // What a dismissal does, and a control under the cover that keeps its clicks (the tips menu
    // sets both: itself).
    void SetOnDismiss(std::function<void()> inDismiss, juce::Component* inKeepsClicks);
    bool hitTest(int inX, int inY) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;

private:
    bool keyPressed(const juce::KeyPress& inKey, juce::Component* inOrigin) override;
    using juce::Component::keyPressed;
    void Dismiss();
    void ListenToKeys(bool inListen);

    std::function<void()> mOnDismiss;
    juce::Component::SafePointer<juce::Component> mKeepsClicks;
    juce::Component::SafePointer<juce::Component> mKeySource;
    std::vector<juce::Component::SafePointer<HighlightContainer>> mContainers;
    std::vector<juce::Component::SafePointer<DeclarativeUI::SmartComponent>> mIndicators;
    std::vector<std::string> mIndicatorNames;
};

// A frame round one control (its target) and its label, with a bulb button that adds or removes
// the control's tip while the tips are edited.
class HighlightContainer : public DeclarativeUI::SmartComponent,
                           public DeclarativeUI::IViewControlledWithParamList,
                           public DeclarativeUI::ISmartComponentListener
{
public:
    enum Method : int
    {
        kMethodKnob = 0,
        kMethodBorder = 1,
        kMethodNone = 2,
    };
    enum LabelMethod : int
    {
        kLabelTextColour = 0,
        kLabelToggle = 1,
        kLabelOpenClose = 2,
    };

    HighlightContainer(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       DeclarativeUI::ParamListInfo&& inParams);
    ~HighlightContainer() override;
    // Reads the attributes and registers with the overlay; throws CException.
    static HighlightContainer* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    virtual void UpdateBackground();
    virtual void SetMouseInside(bool inInside);
    virtual void UpdateEditButton();
    virtual void ReadHighlightAttributes(rapidxml::xml_node<char>* inStyle, rapidxml::xml_node<char>* inNode,
                                         const std::string& inName, DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;

    // Listener of the edit button and of every descendant.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    // The tip shown state: the menu's hover, or (unless hover-only outside edit mode) tips on.
    bool IsHighlightActive();
    // The tip, checked: a value that is no region reads as none.
    HighlightRegion ReadRegion();
    // Active with a tip.
    bool IsLit();
    void RemoveHighlight();

    Button* GetEditButton() const { return mEditButton; }
    DeclarativeUI::SmartComponent* GetTarget() const { return mTarget; }
    bool IsMouseInside() const { return mMouseInside; }
    bool HasHighlight() const { return mHasHighlight; }
    bool IsGlobalMouseListener() const { return mGlobalListener; }
    // Containers registered with the desktop as global mouse listeners, in the process.
    static int GetLiveGlobalListeners();

    juce::Colour mOwnBorderColour{0x00ffffffu};
    juce::Colour mHighlightColour{0xffffff00u};
    std::string mTargetName;
    std::string mLabelName;
    int mEditButtonBounds[4] = {-1, -1, -1, -1};
    int mMethod = kMethodKnob;
    int mLabelMethod = kLabelTextColour;
    bool mHoverOnly = false;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    float RoleValue(HighlightRole inRole);
    void WriteRegion(HighlightRegion inRegion);
    void UpdateHighlightDisplay();
    void UpdateHasHighlight();
    void ApplyButtonColours();
    void ListenTo(juce::Component* inComponent, bool inListen);
    bool IsWithin(const juce::MouseEvent& inEvent, int inInset) const;

    // Owned here until the children are loaded, then by the child list.
    std::unique_ptr<Button> mOwnedEditButton;
    Button* mEditButton = nullptr;
    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mTarget;
    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mLabel;
    juce::Component::SafePointer<HighlightOverlay> mOverlay;
    Highlightable* mHighlightable = nullptr;
    juce::Colour mSavedTargetBorderColour{0x00ffffffu};
    juce::Colour mSavedLabelColour{0x00ffffffu};
    bool mMouseInside = false;
    bool mGlobalListener = false;
    bool mHasHighlight = false;
    std::vector<juce::Component::SafePointer<DeclarativeUI::SmartComponent>> mListened;
    std::unique_ptr<DeclarativeUI::SignalInt> mHasHighlightSignal;
    // The JUCE desktop's mouse listener while the pointer is inside (it polls the pointer).
    std::unique_ptr<HighlightContainerWatcher> mWatcher;
};

// The tips menu button: "Show Tips", "(Advanced) Edit Tips" and "Remove All" over the three
// global tip parameters; the component named by "button" drives "highlight-hover".
class HighlightMenu : public Button,
                      public DeclarativeUI::IViewControlledWithParamList,
                      public DeclarativeUI::ISmartComponentListener
{
public:
    // Menu item ids.
    enum : int
    {
        kShowTips = 1,
        kEditTips = 2,
        kRemoveAll = 3,
        kHeader = 1194632015,
    };

    HighlightMenu(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                  DeclarativeUI::ParamListInfo&& inParams, std::string inTargetName);
    ~HighlightMenu() override;
    // Throws CException for a missing "button" or a missing tip parameter.
    static HighlightMenu* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    // The menu as shown: items and ticks follow the tip parameters.
    juce::PopupMenu BuildTipsMenu();
    // Acts on a chosen item (0: dismissed).
    void HandleMenuResult(int inResult);
    // Opens the menu asynchronously at the button.
    void ShowTipsMenu();
    // Tips neither shown nor edited (the cover dismissed).
    void HideTips();

    const std::string mTargetName;

private:
    float RoleValue(HighlightRole inRole);
    void WriteRole(HighlightRole inRole, float inValue);

    juce::Component::SafePointer<DeclarativeUI::SmartComponent> mTarget;
    juce::Component::SafePointer<MessagePopup> mMessagePopup;
    DeclarativeUI::SignalVoid mRemoveAllSignal;
};

} // namespace Norvane::JuceNorvaneLib
