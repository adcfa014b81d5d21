#pragma once

#include "Preset/PlaylistRecords.h"
#include "PresetBrowser/EditableButton.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PlaylistComponent;
class PlaylistController;

// The header row of a playlist in the playlist view: renamed in place only after the view's rename
// command switched mEditable on; Return hands the typed name to the view, Escape and a loss of
// focus keep the old name. Drags reach the view's listener.
class PlaylistDetailComponent : public EditableButton
{
public:
    static constexpr int32_t kMaxNameLength = 30;

    // A header row as the view makes it: not editable, no toggle, name restrictions.
    explicit PlaylistDetailComponent(const std::string& inName);
    ~PlaylistDetailComponent() override;

    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorFocusLost(juce::TextEditor& inEditor) override;

    int32_t mPlaylistNumber = -1;
    std::string mPlaylistName;
    std::vector<SPresetInfo> mSongs;
    PlaylistComponent* mOwner = nullptr; // not owned

private:
    // Leaves editing: the text box's edit mode off, the box hidden, the row no longer editable.
    void EndEditing();
};

// The row of one song: a toggle (on marks the current song) whose text box, opened by a rename
// command, renames the song on Return. The rename runs after the key's callback has returned, since
// it rebuilds the views and with them this row. Drags reach the view's listener; a right click does
// not toggle.
class PresetsDetailComponent : public EditableButton
{
public:
    static constexpr int32_t kMaxNameLength = 32;

    // A song row as the views make it: editable, a toggle, name restrictions.
    explicit PresetsDetailComponent(const std::string& inName);
    ~PresetsDetailComponent() override;

    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorFocusLost(juce::TextEditor& inEditor) override;

    // Opens the text box with the song's name selected.
    void StartRename();

    // Renames the song stored at that file, looked up in the controller's entries when the posted
    // task runs (the song may have moved meanwhile); nothing when the controller is gone or no
    // longer lists it.
    static void PostRename(PlaylistController* inController, const std::string& inSongPath, const std::string& inNewName);

    int32_t mSongIndex = 0;
    std::string mFilePath;
    std::string mSongName;
    std::string mSongNameCopy;
    PlaylistController* mPlaylistController = nullptr; // not owned
    int32_t mPlaylistNumber = -1;
};

} // namespace Norvane::JuceNorvaneLib
