#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/PresetPopupMenu.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class IPresetManager;
class PresetBrowserController;
class TextBox;

// An editable drop-down for a bank or a type name: a text box the user types into and a button
// that opens a menu of the names of that kind found in the preset database. A pick shows the name
// and reaches the owner as a confirmed edit of the text box. Its parts are its children: the text
// box (a name containing "text") and the button (a name containing "button").
class BrowserCombobox : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    enum ItemType : int32_t
    {
        kTypes = 0,
        kPacks = 1,
        kNoItems = 2,
    };

    BrowserCombobox(const std::string& inName, PresetBrowserController& ioController, IPresetManager* inPresetManager,
                    int32_t inItemType);
    ~BrowserCombobox() override;

    // "browsercombobox": "item-type" ("Types", "Packs", anything else for no items) is required.
    // Throws std::runtime_error without a browser controller.
    static BrowserCombobox* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager);

    // Finds the text box and the button among the children; throws std::runtime_error when a part
    // named so is of another kind.
    void UpdateAfterChildrenLoading() override;
    // Shows the text in the text box (caret at the end); when it is one of the names, it becomes the
    // selected one.
    void SetText(const std::string& inText) override;
    void enablementChanged() override;

    // Reads the names of the item type again (types of the instrument category; user banks, or
    // every bank in sound-design mode).
    void RefreshItems();
    // Rebuilds the names and opens the menu under the combobox.
    void ShowMenu();
    // What the menu returned: a name picked (id above 0) is shown and confirmed.
    void TakeMenuResult(int inResult);
    // Slots "SetEllipsis" and "SetNoEllipsis": make room for the button in an ellipsized text box,
    // or give it back.
    void SetEllipsis();
    void SetNoEllipsis();

    void SetInstrumentCategory(int32_t inCategory) { mInstrumentCategory = inCategory; }
    int32_t GetInstrumentCategory() const { return mInstrumentCategory; }
    int32_t GetItemType() const { return mItemType; }
    const std::vector<std::string>& GetItems() const { return mItems; }
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    bool IsEllipsisLayout() const { return mEllipsisLayout; }
    TextBox* GetTextBox() const { return mTextBox; }
    Button* GetButton() const { return mButton; }
    void SetLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }

    // The text box and the button tell the combobox.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent,
                                       const juce::MouseEvent& inEvent) override;
    void onSmartComponentTextEdited(DeclarativeUI::SmartComponent* inComponent, bool inValidated) override;

private:
    void ShowInTextBox(const std::string& inText);
    bool HasEllipsizedTextBox() const;

    PresetBrowserController* mController; // not owned
    IPresetManager* mPresetManager;       // not owned
    TextBox* mTextBox = nullptr;          // a child
    Button* mButton = nullptr;            // a child
    bool mEllipsisLayout = false;
    bool mLaidOutEnabled = true;
    int32_t mSelectedIndex = -1;
    std::vector<std::string> mItems;
    int32_t mItemType = kNoItems;
    int32_t mInstrumentCategory = 0;
    PopupMenuLauncher mLauncher;
};

} // namespace Norvane::JuceNorvaneLib
