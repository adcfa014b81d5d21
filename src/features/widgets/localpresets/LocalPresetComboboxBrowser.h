#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/presets/LocalPresetManager.h"
#include "Preset/PresetPopupMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class MessagePopup;
class TextBox;
class LocalPresetComboboxBrowser;
struct LocalPresetPopup;

// One preset entry of the local preset menu: its name, the highlight of the current preset and,
// for user presets, a delete mark on its right whose click asks for the preset's deletion.
class LocalPresetPopupItem : public juce::PopupMenu::CustomComponent
{
public:
    LocalPresetPopupItem(int inId, const std::string& inText, bool inDeletable, bool inCurrent, LocalPresetPopup& ioHolder);
    void getIdealSize(int& outWidth, int& outHeight) override;
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    // Whether a press at x (in the entry) is on the delete mark.
    bool IsOnDeleteMark(float inX) const { return mDeletable && inX > 0.85f * static_cast<float>(getWidth()); }
    bool IsDeletable() const { return mDeletable; }
    bool IsCurrent() const { return mCurrent; }
    const std::string& GetText() const { return mText; }

private:
    int mId;
    std::string mText;
    bool mDeletable;
    bool mCurrent;
    LocalPresetPopup& mHolder;
};

// The menu of one click on the browser with its entries and their shared look.
struct LocalPresetPopup
{
    juce::PopupMenu mMenu;
    std::vector<LocalPresetPopupItem*> mEntries; // owned by the menu
    // The menu id of the entry whose delete mark was pressed (0: none): the menu's result is a
    // deletion only when it is that entry, not one the press was released on.
    int mDeleteRequestedId = 0;
    juce::Font mFont;
    juce::Colour mHoverColour;
    juce::Colour mTextColour;
    juce::Colour mHighlightTextColour;
    int mEntryHeight = 20;
    // The browser's scale: the room an entry keeps beside its text grows with it.
    float mScale = 1.0f;
    // The icon font of the delete marks.
    juce::Font mMarkFont;
    std::string mRunningFolder;
    // The item ids of "Save", "Save As" and the custom entry (INT_MAX when absent).
    int mSaveId = INT_MAX;
    int mSaveAsId = INT_MAX;
    int mCustomId = INT_MAX;
};

// A combo-box-like control that browses the local presets of one target of a local preset
// manager: shows the current preset's name; a click opens the menu of factory and user presets
// (load on choice, delete mark on user presets with a confirmation), with optional "Save",
// "Save As" (name entry in "LocalPresetSavePopup") and one custom entry (signal
// "CustomItemClicked"). Slots "UnselectPreset" and "CloseSavePopup". Failures show in the GUI's
// message popup. Message thread only.
class LocalPresetComboboxBrowser : public DeclarativeUI::SmartComponent,
                                   public DeclarativeUI::ISmartComponentListener,
                                   public LocalPresetManager::GuiHandler
{
public:
    struct Attributes
    {
        juce::Colour mTextColour{0x00000000};
        juce::Colour mHoverColour{0x00000000};
        std::string mHeader;
        std::string mNoneText = "None";
        bool mShowPresetName = false;
        bool mShowSave = false;
        std::string mCustomItem;
        int32_t mTargetId = 0;
    };
    static Attributes GetLocalPresetComboboxAttributes(rapidxml::xml_node<char>* inNode,
                                                       DeclarativeUI::UIBuilderContext& ioContext);
    static LocalPresetComboboxBrowser* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                              DeclarativeUI::UIBuilderContext& ioContext);

    explicit LocalPresetComboboxBrowser(const std::string& inName);
    ~LocalPresetComboboxBrowser() override;

    void SetAttributes(const Attributes& inAttributes);
    const Attributes& GetBrowserAttributes() const { return mAttributes; }
    // Tests answer the menu themselves; the default opens JUCE's asynchronous menu.
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }
    // Companions, found under the GUI's root once it is loaded (tests may hand them directly).
    void SetCompanions(MessagePopup* inPopup, DeclarativeUI::SmartComponent* inSavePanel, TextBox* inNameEditor,
                       DeclarativeUI::SmartComponent* inOk, DeclarativeUI::SmartComponent* inCancel);

    void RefreshPresetList(bool inKeepEmpty);
    void UpdateDisplayedName(const std::string& inName);
    bool SavePreset(const std::string& inName, bool inCheckExisting);
    void ShowError();
    bool ConfirmDelete();
    // Fills the holder's menu; the preset of combined index k has the id k + 1.
    void BuildPopupMenu(LocalPresetPopup& ioHolder);
    // What a menu choice does (0: dismissed).
    void HandleMenuResult(int inResult, bool inDeleteRequested);
    void OpenMenu();

    const std::string& GetCurrentName() const { return mCurrentName; }
    int GetCurrentIndex() const { return mCurrentIndex; }
    int32_t GetTargetId() const { return mAttributes.mTargetId; }
    void SetTargetId(int32_t inTarget) { mAttributes.mTargetId = inTarget; }
    const std::string& GetPendingDelete() const { return mPendingDelete; }
    // The text the control shows.
    std::string GetShownText() const { return GetText(); }

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    // Return in the save popup's name editor answers like its Ok button.
    void onSmartComponentReturnKey(DeclarativeUI::SmartComponent* inComponent) override;
    void OnPresetNameChanged(uint64_t inTarget, const std::string& inName) override;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    int IndexOfName(const std::string& inName) const;
    void AddPresetEntry(LocalPresetPopup& ioHolder, int inId, const std::string& inPath, bool inDeletable);
    void AddPopupItem(LocalPresetPopup& ioHolder, int inId, const std::string& inText, bool inDeletable,
                      bool inCurrent);
    void ForgetButtons();
    void AnswerSavePopup(bool inOk);

    Attributes mAttributes;
    std::string mCurrentName;
    int mCurrentIndex = -1;
    DeclarativeUI::SmartComponent* mSavePanel = nullptr;
    DeclarativeUI::SmartComponent* mCancelButton = nullptr;
    DeclarativeUI::SmartComponent* mOkButton = nullptr;
    TextBox* mNameEditor = nullptr;
    MessagePopup* mMessagePopup = nullptr;
    // The user preset waiting for the delete confirmation, by name: the list may change meanwhile.
    std::string mPendingDelete;
    bool mSaveAsPending = false;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalCustomItemClicked;
    PopupMenuLauncher mLauncher;
    // The ids of "Save", "Save As" and the custom entry in the last menu opened.
    int mLastMenuIds[3] = {INT_MAX, INT_MAX, INT_MAX};
    // Shared with the menu's and the popup's callbacks, which may come after the control is gone.
    std::shared_ptr<LocalPresetComboboxBrowser*> mSelf;
};

// The browser whose target a discrete parameter selects: item i selects target i - offset (0 below 1).
class LocalPresetComboboxBrowserControlled : public LocalPresetComboboxBrowser, public DeclarativeUI::IViewControlled
{
public:
    static LocalPresetComboboxBrowserControlled* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                        DeclarativeUI::UIBuilderContext& ioContext);
    LocalPresetComboboxBrowserControlled(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                         int32_t inParamId, int32_t inTargetOffset);
    void UpdateViewFromModel(int32_t inParamId) override;

private:
    int32_t mTargetOffset = 0;
};

} // namespace Norvane::JuceNorvaneLib
