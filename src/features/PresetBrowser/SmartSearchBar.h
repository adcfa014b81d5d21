#pragma once

#include "PresetBrowser/SearchSelection.h"
#include "widgets/TextBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class PresetBrowserController;
class SearchResultComponent;
class SearchResultDialog;
class SmartFilledComponent;
class SmartFilledController;

// A text field whose edits become "SearchChanged" and "SearchChangedString" once the user has
// stopped typing for the refresh delay. Names are limited to the browser's characters, 32 of them.
class SmartSearchBar : public TextBox, public juce::Timer, public juce::KeyListener
{
public:
    static constexpr int kDefaultRefreshDelay = 250;
    static constexpr int kMaximumLength = 32;

    SmartSearchBar(const std::string& inName, const TextBoxAttributes& inAttributes);
    ~SmartSearchBar() override;

    static SmartSearchBar* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);
    // "refresh-delay": the decimal number at the start of the text (0 when there is none), or the
    // default when the element has no such attribute.
    static int ReadRefreshDelay(rapidxml::xml_node<char>* inNode);

    void SetRefreshDelay(int inMilliseconds) { mRefreshDelay = inMilliseconds; }
    int GetRefreshDelay() const { return mRefreshDelay; }

    // Empties the text, puts the caret at the start.
    void Clear();
    // Sends both signals now.
    void timerCallback() override;

    // Keys seen before the editor: each one restarts the delay and goes on to the editor.
    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress& inKey, juce::Component* inOrigin) override;
    void OnTextChanged() override;

protected:
    void RestartDelay();

private:
    int mRefreshDelay = kDefaultRefreshDelay;
    DeclarativeUI::SignalVoid mSearchChanged;
    DeclarativeUI::SignalString mSearchChangedString;
};

// The preset browser's search field: while the user types, the quick-search popup below it
// proposes matching filter names; the arrows walk them, Return or a click applies one to the
// filters and empties the field. Found by the name "searchbar".
class SmartSearchBarPresetBrowser : public SmartSearchBar
{
public:
    SmartSearchBarPresetBrowser(const std::string& inName, const TextBoxAttributes& inAttributes,
                                PresetBrowserController* inController, juce::Component* inDialogParent);
    ~SmartSearchBarPresetBrowser() override;

    // Throws std::runtime_error "The preset Browser Controller hasn't been created yet" without one.
    static SmartSearchBarPresetBrowser* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                               DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresets);

    PresetBrowserController* GetBrowserController() const { return mController; }
    SearchSelectionList* GetSelectionList() const { return mSelectionList.get(); }
    SearchResultDialog* GetResultDialog() const { return mDialog; }
    void SetDialogParent(juce::Component* inParent) { mDialogParent = inParent; }

    bool ApplyResultAt(int inIndex);
    void ApplyResult(SearchResultComponent& ioItem);
    void FocusSearchText(bool inFoldPlaylists);

    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void OnTextChanged() override;
    using juce::Component::keyPressed;
    bool keyPressed(const juce::KeyPress& inKey, juce::Component* inOrigin) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorFocusLost(juce::TextEditor& inEditor) override;

private:
    void ShowResultsBelow();
    void FoldPlaylists();
    juce::Component* FindResultList() const;

    PresetBrowserController* mController; // not owned
    juce::Component* mDialogParent;       // not owned
    SearchResultDialog* mDialog = nullptr; // a component of the tree, not owned
    std::unique_ptr<SearchSelectionList> mSelectionList;
};

} // namespace Norvane::JuceNorvaneLib
