/*
 * Declares a text field with suggestions and three pages of widgets. TabUtils contains the
 * TypeaheadEditor by value, and the editor owns its TypeaheadPopupMenu through a unique_ptr, so
 * destroying the outer object takes the inner ones with it. The full names sit in mNames, apart
 * from the filtered mSuggestions, and the popup hands a string back through the callback given to
 * SetOnSelect. The pages receive the SoundDesignController as a raw pointer at construction.
 */
#pragma once

// The utilities page (batch edits, parameter search and batch set, with the typeahead parameter
// field), the leveling page and the export page of the sound design window.
#include "NTextEditor.h"
#include "SoundDesignManager/ContentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

// The suggestion window below the parameter field.
class TypeaheadPopupMenu : public juce::Component, public juce::ListBoxModel
{
public:
    explicit TypeaheadPopupMenu(const std::string& inNonSelectable);
    ~TypeaheadPopupMenu() override;
    // There is room for one callback, so a second call replaces the first. Whatever the callback
    // captures has to stay alive for as long as the popup can call it.
    void SetOnSelect(std::function<void(const std::string&)> inCallback) { mOnSelect = std::move(inCallback); }
    void SetEntries(std::vector<std::string> inEntries);
    const std::vector<std::string>& GetEntries() const { return mEntries; }
    juce::ListBox& GetList() { return mList; }

    void resized() override;
    int getNumRows() override;
    void paintListBoxItem(int inRow, juce::Graphics& g, int inWidth, int inHeight, bool inSelected) override;
    void listBoxItemClicked(int inRow, const juce::MouseEvent& inEvent) override;
    void returnKeyPressed(int inRow) override;

private:
    std::function<void(const std::string&)> mOnSelect;
    juce::ListBox mList;
    std::vector<std::string> mEntries;
    std::string mNonSelectable;
};

// The parameter name field: the names the pack's presets carry, filtered while typing.
class TypeaheadEditor : public juce::Component,
                        public juce::TextEditor::Listener,
                        public juce::KeyListener,
                        public juce::Timer,
                        public ObserverSoundDesigner
{
public:
    static constexpr const char* kWarning = "Press Check ! The instrument must be the same for all presets";
    explicit TypeaheadEditor(SoundDesignController* inController);
    ~TypeaheadEditor() override;

    void resized() override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void textEditorTextChanged(juce::TextEditor& inEditor) override;
    // This two-argument form comes from juce::KeyListener. On its own it would hide the
    // one-argument keyPressed of juce::Component, which the using-declaration below keeps
    // reachable.
    bool keyPressed(const juce::KeyPress& inKey, juce::Component* inOrigin) override;
    using juce::Component::keyPressed;
    void focusLost(FocusChangeType inCause) override;
    // JUCE runs timer callbacks on the message thread, as it does key and mouse handlers, so this
    // does not run at the same time as they do.
    void timerCallback() override;
    // The index is passed by non-const reference, so an observer is able to change it for the
    // caller. TabUtils and TabLeveling leave their own Update empty.
    void Update(int& ioTabIndex) override;

    void UpdateSuggestions();
    void OpenPopup();
    void ClosePopup();
    // Fills the names from the preset manager (or the warning when the pack has not passed the check).
    void RetrieveNames();
    // Replaces mNames and nothing else: suggestions already computed and a popup already open
    // still show the old names until they are refreshed.
    void SetParameterNames(std::vector<std::string> inNames) { mNames = std::move(inNames); }
    // Stores the number without reloading names or suggestions.
    void SetPresetSlot(int inSlot) { mPresetSlot = inSlot; }
    int GetPresetSlot() const { return mPresetSlot; }

    juce::TextEditor& GetField() { return mField; }
    // Null while no popup exists, so check before use. The editor keeps ownership, and the pointer
    // dangles once the popup is destroyed.
    TypeaheadPopupMenu* GetPopup() const { return mPopup.get(); }
    const std::vector<std::string>& GetSuggestions() const { return mSuggestions; }

private:
    std::vector<std::string> mSuggestions;
    std::unique_ptr<TypeaheadPopupMenu> mPopup;
    std::vector<std::string> mNames;
    NTextEditor mField;
    SoundDesignController* mController;
    int mPresetSlot = 1;
    bool mListening = false;
};

// The "Utilities" page.
class TabUtils : public juce::Component,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public ObserverSoundDesigner
{
public:
    explicit TabUtils(SoundDesignController* inController);
    ~TabUtils() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* inButton) override;
    void comboBoxChanged(juce::ComboBox* inBox) override;
    // The page itself does nothing on an update; mParameterField is an observer in its own right
    // and has its own Update.
    void Update(int&) override {}
    void RefreshSlotList();
    void ReloadPack();
    // The parameter button: the set job for "=", else the search with the operator's code; false
    // when nothing started.
    bool StartParameterJob();

    juce::TextEditor& GetAffixField() { return mAffixField; }
    juce::ComboBox& GetPositionBox() { return mPositionBox; }
    juce::ComboBox& GetActionBox() { return mActionBox; }
    juce::TextButton& GetAffixButton() { return mAffixButton; }
    juce::TextButton& GetCapitalizeButton() { return mCapitalizeButton; }
    juce::TextButton& GetCheckButton() { return mCheckButton; }
    juce::ComboBox& GetSlotBox() { return mSlotBox; }
    TypeaheadEditor& GetParameterField() { return mParameterField; }
    juce::ComboBox& GetOperatorBox() { return mOperatorBox; }
    juce::TextEditor& GetValueField() { return mValueField; }
    juce::TextButton& GetParameterButton() { return mParameterButton; }
    juce::TextButton& GetResetButton() { return mResetButton; }
    juce::ComboBox& GetInstrumentBox() { return mInstrumentBox; }
    juce::TextButton& GetInstrumentButton() { return mInstrumentButton; }

private:
    void LimitValueField(bool inDigitsOnly);

    SoundDesignController* mController;
    // Declared ahead of the widgets, so it is built before them and destroyed after them. A look
    // and feel has to outlive the components that draw with it.
    SDLookAndFeel mLookAndFeel;
    // The first argument of a juce::Label is the component name, left empty here; the second is
    // the text shown.
    juce::Label mAffixLabel{{}, "Add/Remove affix"};
    NTextEditor mAffixField;
    juce::ComboBox mPositionBox;
    juce::ComboBox mActionBox;
    juce::TextButton mAffixButton{"OK"};
    juce::Label mFormatLabel{{}, "Format Name"};
    juce::TextButton mCapitalizeButton{"AAA -> Aaa"};
    juce::TextButton mCheckButton{"Check"};
    juce::Label mParameterLabel{{}, "Get/Set Parameter"};
    juce::ComboBox mSlotBox;
    // TypeaheadEditor has no default constructor, so the constructor of the page must initialise
    // this member explicitly. mController is declared earlier and is therefore already set at that
    // point.
    TypeaheadEditor mParameterField;
    juce::ComboBox mOperatorBox;
    NTextEditor mValueField;
    // One button serves both searching and setting, as StartParameterJob describes; this is its
    // caption at construction.
    juce::TextButton mParameterButton{"GET"};
    juce::TextButton mResetButton{"Reset RL"};
    juce::Label mInstrumentLabel{{}, "Set Instrument ID"};
    juce::ComboBox mInstrumentBox;
    juce::TextButton mInstrumentButton{"SET"};
};

// The "Leveling" page: its background only.
class TabLeveling : public juce::Component, public juce::Button::Listener, public ObserverSoundDesigner
{
public:
    explicit TabLeveling(SoundDesignController* inController);
    void paint(juce::Graphics& g) override;
    // juce::Button::Listener declares this pure virtual, so the page needs a body even though it
    // has no button to handle.
    void buttonClicked(juce::Button*) override {}
    void Update(int&) override {}

private:
    SoundDesignController* mController;
    SDLookAndFeel mLookAndFeel;
};

// The "Export" page: the export folder and the three exports of the pack.
class TabExport : public juce::Component, public juce::Button::Listener
{
public:
    // Unlike the other two pages, this one is not an ObserverSoundDesigner and so gets no Update
    // calls.
    explicit TabExport(SoundDesignController* inController);
    ~TabExport() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* inButton) override;
    // The folder chosen in the chooser.
    void OnFolderChosen(const juce::File& inFolder);

    juce::TextButton& GetArchiveButton() { return mArchiveButton; }
    juce::TextButton& GetCsvButton() { return mCsvButton; }
    juce::TextButton& GetCommentsButton() { return mCommentsButton; }
    juce::TextButton& GetFolderButton() { return mFolderButton; }
    const juce::Label& GetFolderLabel() const { return mFolderLabel; }

private:
    juce::TextButton mArchiveButton{"Export Pack"};
    juce::TextButton mCsvButton{"Export to .CSV"};
    juce::TextButton mCommentsButton{"Export Comments"};
    juce::TextButton mFolderButton{"Select Folder"};
    juce::Label mFolderLabel;
    // Held as a member so that the chooser can outlive the click that creates it: an asynchronous
    // JUCE dialog goes away when its FileChooser is destroyed.
    std::unique_ptr<juce::FileChooser> mChooser;
    SoundDesignController* mController;
    SDLookAndFeel mLookAndFeel;
};

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
