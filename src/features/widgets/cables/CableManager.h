#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "Preset/PresetPopupMenu.h"
#include "widgets/cables/Cable.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct ParametersAttributes;
}

// The ids an element binds: its parameter list when it has one, else its single parameter (none
// when it names no parameter).
std::vector<int32_t> BoundParamIds(const DeclarativeUI::ParametersAttributes& inParameters);

// An input jack of a cable panel (element "cableinput"): its parameter's item index names the
// output it is plugged into.
class CableInput : public DeclarativeUI::SmartComponent
{
public:
    CableInput(const std::string& inName, int32_t inConnectionParamId, int inNoneIndex, int inBypassIndex);
    ~CableInput() override;

    static CableInput* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                              DeclarativeUI::UIBuilderContext& ioContext);

    int32_t mConnectionParamId = -1;
    int mNoneIndex = -1;
    int mBypassIndex = -1;

protected:
    // Reads "none-index" and "bypass-index" (element, then its predefined style).
    static void ReadIndexes(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext,
                            int& outNoneIndex, int& outBypassIndex);
};

// An output jack of a cable panel (element "cableoutput"): stands for one item of the inputs'
// parameters and gives its colour to the cables plugged into it.
class CableOutput : public DeclarativeUI::SmartComponent
{
public:
    CableOutput(const std::string& inName, const std::string& inTarget, juce::Colour inCableColour);
    ~CableOutput() override;

    static CableOutput* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               DeclarativeUI::UIBuilderContext& ioContext);

    std::string mTarget;
    juce::Colour mCableColour{0x00000000u};

protected:
    // Reads "out-target" (required, element only) and "cable-color" (element, then style).
    static void ReadTargetAndColour(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                    DeclarativeUI::UIBuilderContext& ioContext, std::string& outTarget,
                                    juce::Colour& outColour);
};

struct CableSubMenu
{
    struct Item
    {
        int mIndex = 0;
        bool mEnabled = true;
    };
    std::string mTitle;
    std::vector<Item> mItems;
    bool mEnabled = true;
};

// A patch bay (element "cablemanager"): input jacks "<name> In <i>", output jacks "<name> Out <j>"
// anywhere below it, one hanging cable per connected input, patched by dragging cable ends (each
// drag one undo step) or from right-click menus. Message thread only.
class CableManager : public DeclarativeUI::SmartComponent,
                     public DeclarativeUI::ISmartComponentListener,
                     public DeclarativeUI::IViewControlled,
                     public juce::Timer
{
public:
    static constexpr int kTimerMs = 25;

    // Throws when nb-inputs is not the number of bound parameters or a parameter is not discrete.
    CableManager(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, int inNbInputs, int inNbOutputs, int inNoneIndex,
                 const CableParameters& inParameters);
    ~CableManager() override;

    static CableManager* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::UIBuilderContext& ioContext);

    void AddInputSubMenu(const std::string& inTitle, const std::string& inDisplayOrder);
    void AddOutputSubMenu(const std::string& inTitle, const std::string& inDisplayOrder);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateCable(int inInput);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent,
                                   const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentVisibilityChanged(DeclarativeUI::SmartComponent* inComponent, bool inShowing) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void timerCallback() override;

    // The menus of an output jack and of an input jack as they would show now (ids: 2 remove,
    // 1 bypass, 10 + index a connection).
    juce::PopupMenu BuildOutputMenu(int inOutputIndex);
    juce::PopupMenu BuildInputMenu(int inInput);
    void HandleOutputMenuResult(int inOutputIndex, int inResult);
    void HandleInputMenuResult(int inInput, int inResult);
    // How the menus open (JUCE's asynchronous menu unless a test puts a recorder there).
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }

    // The item index input k is plugged into, -1 past the list.
    int GetConnection(int inInput);
    int GetDragState() const { return mDragState; }
    Cable* GetCable(int inInput);
    Cable& GetDragCable() { return *mDragCable; }
    const std::vector<CableInput*>& GetInputs() const { return mInputs; }
    const std::vector<CableOutput*>& GetOutputs() const { return mOutputs; }
    const std::vector<CableSubMenu>& GetInputSubMenus() const { return mInputSubMenus; }
    const std::vector<CableSubMenu>& GetOutputSubMenus() const { return mOutputSubMenus; }
    CableParameters& GetCableParameters() { return mCableParameters; }
    // The timer's clock in ms (the high-resolution clock unless a test drives it).
    void SetClock(std::function<int()> inClock) { mClock = std::move(inClock); }

private:
    // Plugs input k into item inIndex (clamped to its items), inside an edit gesture.
    void Connect(int inInput, int inIndex);
    int ItemCount(int inInput);
    int InputIndexOf(const juce::Component* inComponent) const;
    int OutputIndexOf(const juce::Component* inComponent) const;
    CableOutput* OutputAt(int inIndex) const;
    juce::Point<int> CentreOf(const juce::Component& inJack) const;
    juce::Point<int> PositionInPanel(const juce::Component& inJack) const;
    void SetOutlines(bool inInputs, bool inOutputs);
    std::vector<int> DisplayOrder(const std::string& inDisplayOrder) const;
    void ShowMenu(juce::PopupMenu inMenu, juce::Component& inTarget, std::function<void(int)> inOnResult);
    void ForgetJack(const juce::Component* inComponent);
    void StopListeningToJacks();
    // The descendant of that name if it is a jack of that kind; throws otherwise.
    template <typename Jack>
    Jack* FindJack(const std::string& inName, const char* inKind);

    std::vector<int32_t> mParamIds;
    int mNbInputs = 0;
    int mNbOutputs = 0;
    int mNoneIndex = 0;
    int mDraggedOutput = 0;
    CableParameters mCableParameters;
    std::vector<std::unique_ptr<Cable>> mCables;
    std::unique_ptr<Cable> mDragCable;
    std::vector<CableInput*> mInputs;
    std::vector<CableOutput*> mOutputs;
    int mDragState = 0;
    DeclarativeUI::SmartComponent* mDragJack = nullptr;
    bool mUndoOpened = false;
    std::vector<CableSubMenu> mInputSubMenus;
    std::vector<CableSubMenu> mOutputSubMenus;
    PopupMenuLauncher mLauncher;
    std::function<int()> mClock;
};

} // namespace Norvane::JuceNorvaneLib
