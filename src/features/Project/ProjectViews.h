#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/PresetPopupMenu.h"
#include "Project/ProjectManager.h"
#include "widgets/FileNavigator.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/SCList.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct UIBuilderContext;
class UIBuilder;
} // namespace DeclarativeUI

class Button;
class IPresetManager;
class MessagePopup;
class PresetBrowserController;
class ProjectComponent;
class TextBox;

// The popup in which a concert name is typed (new concert, Save As, rename): title, name editor,
// Ok and Cancel. Ok, Return or leaving the editor hands the text to the callback of the showing;
// Cancel, Escape or a click outside only close. It checks no name: the callback does.
class ProjectSavePopup : public NTopLevelComponent, public juce::Timer
{
public:
    static constexpr const char* kName = "ProjectSavePopup";
    static constexpr int kSelectDelayMs = 500;
    static constexpr int kMaxLength = 40;
    static constexpr const char* kAllowedCharacters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

    ProjectSavePopup(const std::string& inName, bool inDarkeningParent);
    ~ProjectSavePopup() override;
    // "project-save-popup": "darkening-parent" (default true).
    static ProjectSavePopup* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                    DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

    // The editor's text (caret at its end) and the title (the GUI's own one for an empty title).
    void SetTexts(const std::string& inText, const std::string& inTitle);
    // Shows the popup for one answer.
    void Show(std::function<void(const std::string&)> inCallback, const std::string& inText);
    // Only Show opens this popup.
    void Open(const std::string&) override {}
    void Close(const std::string& inName) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentTextEdited(DeclarativeUI::SmartComponent* inComponent, bool inValidated) override;
    // A mouse button is held over a component outside the popup (the press that takes the focus away).
    bool IsPressedOutside() const;
    void timerCallback() override;

    // Ok's work: the callback with the editor's text, then closing.
    void Accept();
    TextBox* GetNameEditor() const { return mNameEditor; }
    Button* GetTitle() const { return mTitle; }
    Button* GetOkButton() const { return mOkButton; }
    Button* GetCancelButton() const { return mCancelButton; }
    const std::string& GetDefaultTitle() const { return mDefaultTitle; }

private:
    TextBox* mNameEditor = nullptr;
    Button* mCancelButton = nullptr;
    Button* mOkButton = nullptr;
    Button* mTitle = nullptr;
    std::function<void(const std::string&)> mCallback;
    std::string mDefaultTitle;
    ProjectComponent* mMainPanel = nullptr;
};

// One row of the concert list: "Concert <n> - <name>", drawn in the list's active colour when it is
// the current concert and in its hover colour under the pointer.
class ProjectItemComponent : public DeclarativeUI::SmartComponent
{
public:
    ProjectItemComponent(const std::string& inProjectName, juce::Colour inNormal, juce::Colour inActive,
                         juce::Colour inHover);
    void SetActive(bool inActive);
    bool IsActive() const { return mActiveFlag; }
    const std::string& GetProjectName() const { return mProjectName; }
    // The text grows with the list's row height (the default row gives the default text size).
    void SetTextScale(float inTextScale) { mTextScale = inTextScale; }
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void resized() override;

private:
    void ApplyColour(bool inHovered);
    std::string mProjectName;
    // The right-pointing caret at the row's right end; it leaves the mouse to the row.
    DeclarativeUI::SmartComponent mIcon;
    juce::Colour mNormal;
    juce::Colour mActive;
    juce::Colour mHover;
    bool mActiveFlag = false;
    float mTextScale = 1.0f;
};

// The list of saved concerts, in the order of the list file; the current one marked. A click loads
// a concert (after the click), a right click offers "Export Concert" and "Delete Concert".
class ProjectList : public SCList, public IProjectListView
{
public:
    static constexpr const char* kName = "Project List";
    static constexpr int kRowHeight = 96;

    ProjectList(const std::string& inName, IPresetManager* inPresets);
    ~ProjectList() override;
    // "project-list": "separator-color", "text-hover-color", "text-active-color", "row-height" (before
    // scaling, 96 when absent).
    static ProjectList* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresets);

    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void InitAsynchronouslyAtTheEnd() override;
    void resized() override;
    void paintOverChildren(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    // IProjectListView
    void Refresh() override;
    void SetCurrentProject(const std::string& inName) override;
    void EmitOpenPlaylistView() override { mSigOpenPlaylistView(); }
    void EmitClosePlaylistView() override { mSigClosePlaylistView(); }

    bool SelectProject(const std::string& inName);
    void ConfirmDelete(const std::string& inName, bool inClosePlaylist);
    // A row's click: loads that concert (posted), or opens the playlists for the current one. A load
    // that fails is told in the message box and its row does not stay chosen.
    void OnRowClicked(const std::string& inName, int inIndex);
    // The concert in use is the chosen and marked row again (none when no concert is in use).
    void ShowCurrentProjectAsChosen();

    ProjectManager* GetManager() const { return mManager; }
    const std::string& GetCurrentName() const { return mCurrentName; }
    ProjectItemComponent* GetRow(int inIndex) const;
    void SetMessagePopup(MessagePopup* inPopup) { mMessagePopup = inPopup; }
    // The row menu and the export's file dialog; by default JUCE's asynchronous menu and file chooser.
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mMenuLauncher = std::move(inLauncher); }
    void SetDialogLauncher(FileDialogLauncher inLauncher) { mDialogLauncher = std::move(inLauncher); }

    juce::Colour mSeparatorColour{0x00000000u};
    juce::Colour mTextHoverColour{0x00000000u};
    juce::Colour mTextActiveColour{0x00000000u};

private:
    std::string mCurrentName;
    ProjectManager* mManager = nullptr;
    MessagePopup* mMessagePopup = nullptr;
    int mRowHeight = kRowHeight;
    DeclarativeUI::SignalVoid mSigOpenPlaylistView;
    DeclarativeUI::SignalVoid mSigClosePlaylistView;
    DeclarativeUI::SignalVoid mSigGoOnStage;
    std::unique_ptr<juce::FileChooser> mChooser;
    PopupMenuLauncher mMenuLauncher;
    FileDialogLauncher mDialogLauncher;
    std::shared_ptr<ProjectList*> mAlive = std::make_shared<ProjectList*>(this);
};

// The panel naming the current concert, with every concert command.
class ProjectComponent : public DeclarativeUI::SmartComponent, public IProjectPanelView
{
public:
    static constexpr const char* kName = "Project Main Panel";
    static constexpr size_t kMaxLabel = 22;

    ProjectComponent(const std::string& inName, IPresetManager* inPresets);
    ~ProjectComponent() override;

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

    // IProjectPanelView
    void UpdateProjectName(const std::string& inName) override;
    void AskToSave(const std::string& inMessage, std::function<void()> inContinuation) override;

    // What a save did: Saved, Failed, or AskedForName (no concert is current: the Save As popup shows).
    enum class SaveOutcome
    {
        Saved,
        Failed,
        AskedForName
    };
    SaveOutcome SaveProject();
    // A failed command, told in the message popup.
    void Tell(const std::string& inMessage);
    void TellFailure(const std::string& inMessage) override;
    void SaveProjectAs();
    void NewProject();
    void ImportProject();
    // The current concert's menu, as ShowCurrentConcertMenu shows it.
    juce::PopupMenu BuildCurrentConcertMenu() const;
    void ShowCurrentConcertMenu();
    // The menu's choices (results as the menu gives them).
    void OnMenuResult(int inResult);
    void ImportChosenFile(const std::string& inPath);
    // The popups' actions.
    void NewProjectAction(const std::string& inName);
    void SaveAsAction(const std::string& inName);
    void RenameAction(const std::string& inNewName, const std::string& inOldName);
    bool SaveAsWithFreeName(const std::string& inName, const std::string& inRenamed = std::string());

    // The label of the list button for a concert name.
    std::string MakeLabel(const std::string& inName) const;
    ProjectManager* GetManager() const { return mManager; }
    Button* GetListButton() const { return mListButton; }
    ProjectSavePopup* GetNamePopup() const { return mNamePopup; }
    ProjectList* GetList() const { return mList; }
    MessagePopup* GetMessagePopup() const { return mMessagePopup; }
    // The current concert's menu and the export's file dialog; by default JUCE's asynchronous menu
    // and file chooser.
    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mMenuLauncher = std::move(inLauncher); }
    void SetDialogLauncher(FileDialogLauncher inLauncher) { mDialogLauncher = std::move(inLauncher); }

private:
    void Refuse(const std::string& inMessage);
    // Tell once the popup on show has closed.
    void TellLater(const std::string& inMessage);
    // Saves under a new name (as the rename of inRenamed when given); when that fails the old name
    // stays current and the user is told.
    bool SaveUnderNewName(const std::string& inName, const std::string& inRenamed = std::string());
    void SelectNewName(const std::vector<std::string>& inBefore);

    ProjectManager* mManager = nullptr;
    IPresetManager* mPresets = nullptr;
    PresetBrowserController* mController = nullptr;
    DeclarativeUI::SmartComponent* mMenuButton = nullptr;
    DeclarativeUI::SmartComponent* mSaveShadower = nullptr;
    MessagePopup* mMessagePopup = nullptr;
    ProjectSavePopup* mNamePopup = nullptr;
    ProjectList* mList = nullptr;
    Button* mListButton = nullptr;
    std::unique_ptr<juce::FileChooser> mChooser;
    PopupMenuLauncher mMenuLauncher;
    FileDialogLauncher mDialogLauncher;
    std::shared_ptr<ProjectComponent*> mAlive = std::make_shared<ProjectComponent*>(this);
};

// A drop area that only shows its message container while something is dragged over it.
class ProjectDragAndDropHelper : public DeclarativeUI::SmartComponent, public juce::DragAndDropTarget
{
public:
    explicit ProjectDragAndDropHelper(const std::string& inName);
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    bool isInterestedInDragSource(const SourceDetails&) override { return true; }
    void itemDragEnter(const SourceDetails&) override { ShowMessage(true); }
    void itemDragExit(const SourceDetails&) override { ShowMessage(false); }
    void itemDropped(const SourceDetails&) override { ShowMessage(false); }
    DeclarativeUI::SmartComponent* GetMessageContainer() const { return mMessageContainer; }

private:
    void ShowMessage(bool inVisible);
    DeclarativeUI::SmartComponent* mMessageContainer = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
