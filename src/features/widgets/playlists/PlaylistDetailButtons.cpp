/*
 * These are the two editable rows of the playlist views: a playlist header and a song. Both react
 * to the Return, Escape and focus callbacks of a text box. A header hands the typed text to mOwner
 * and then closes the box. A song row instead posts the rename to the message queue, carrying the
 * file path and the new name, and the controller's entry is looked up again when the task runs.
 * The fields naming the song and its controller must be filled in before StartRename opens the
 * box.
 */
#include "widgets/playlists/PlaylistDetailButtons.h"

#include "CLog.h"
#include "PresetBrowser/PlaylistController.h"
#include "widgets/PlaylistComponent.h"

namespace Norvane::JuceNorvaneLib {

// ---- Header row ----

PlaylistDetailComponent::PlaylistDetailComponent(const std::string& inName) : EditableButton(inName, false)
{
    SetInputRestrictions(kMaxNameLength, kAllowedNameCharacters);
    mToggle = false;
    setVisible(true);
    mAlphaHitTestDisabled = true;
}

PlaylistDetailComponent::~PlaylistDetailComponent() = default;

void PlaylistDetailComponent::mouseDrag(const juce::MouseEvent& inEvent)
{
    // The view starts drags: the row only reports them.
    SmartComponent::mouseDrag(inEvent);
}

void PlaylistDetailComponent::EndEditing()
{
    // The text box may not exist yet; mEditable is cleared either way, so the row always leaves
    // editing.
    if (mTextEditor)
    {
        mTextEditor->SetEditMode(false);
        if (mTextEditor->isVisible())
            HideTextEditor();
    }
    mEditable = false;
}

void PlaylistDetailComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // The text is read while the box is still open, and the box is hidden afterwards. With no
    // owner or no box the name is dropped, but the row still leaves editing.
    Guard("textEditorReturnKeyPressed", [&] {
        // The view takes the typed name now and renames later (posted).
        if (mOwner && mTextEditor)
            mOwner->PlaylistButtonTextValidated(mPlaylistNumber, mTextEditor->GetEditor().getText().toStdString());
        HideTextEditor();
        SetToggleState(false);
        EndEditing();
    });
}

void PlaylistDetailComponent::textEditorEscapeKeyPressed(juce::TextEditor& inEditor)
{
    // Escape shares the focus path, which never reads the text, so what was typed is discarded.
    textEditorFocusLost(inEditor);
}

void PlaylistDetailComponent::textEditorFocusLost(juce::TextEditor& inEditor)
{
    Guard("textEditorFocusLost", [&] {
        if (mTextEditor)
        {
            mTextEditor->SetEditMode(false);
            if (mTextEditor->isVisible())
                HideTextEditor();
        }
        mEditable = false;
        if (mTextEditor && mTextEditor->isVisible())
        {
            mTextEditor->textEditorFocusLost(inEditor);
            HideTextEditor();
            SetToggleState(false);
        }
    });
}

// ---- Song row ----

PresetsDetailComponent::PresetsDetailComponent(const std::string& inName) : EditableButton(inName, true)
{
    SetInputRestrictions(kMaxNameLength, kAllowedNameCharacters);
    mToggle = true;
    setVisible(true);
    mAlphaHitTestDisabled = true;
}

PresetsDetailComponent::~PresetsDetailComponent() = default;

void PresetsDetailComponent::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
}

void PresetsDetailComponent::mouseUp(const juce::MouseEvent& inEvent)
{
    // A click toggles and never opens the text box (a rename command does); a right click only
    // reaches the listeners.
    if (inEvent.mods.isRightButtonDown())
        SmartComponent::mouseUp(inEvent);
    else
        Button::mouseUp(inEvent);
}

void PresetsDetailComponent::StartRename()
{
    // The box is tested only after ShowTextEditor, since it may still be null at that point.
    ShowTextEditor();
    if (!mTextEditor)
        return;
    mTextEditor->SetEditMode(true);
    // The text goes in before selectAll, so the selection covers the whole name and the first
    // typed character replaces it.
    mTextEditor->SetTextAndCaret(mSongName);
    mTextEditor->GetEditor().selectAll();
}

void PresetsDetailComponent::textEditorReturnKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorReturnKeyPressed", [&] {
        const std::string text = inEditor.getText().toStdString();
        // The unchanged name renames nothing: a rename makes the song current again, which would
        // load its preset once more.
        if (mPlaylistController && !text.empty() && text != mSongName)
            PostRename(mPlaylistController, mFilePath, text);
    });
}

void PresetsDetailComponent::PostRename(PlaylistController* inController, const std::string& inSongPath,
                                        const std::string& inNewName)
{
    // The rename reloads the entries and rebuilds every view, this row among them: it must not run
    // inside the row's own callback.
    std::weak_ptr<PlaylistController*> alive = inController->GetAliveToken();
    // The task captures copies and no pointer to the row, because the row may be destroyed before
    // the queue reaches it.
    juce::MessageManager::callAsync([alive, inSongPath, inNewName] {
        // The task runs from the message queue, outside the Guard of the row's callback, so
        // exceptions are caught and logged here.
        try
        {
            const std::shared_ptr<PlaylistController*> controller = alive.lock();
            if (!controller)
                return;
            // The token is a shared pointer to a raw pointer, hence the two dereferences.
            PlaylistController& playlists = **controller;
            const int32_t entry = playlists.FindEntryByPath(inSongPath);
            if (entry < 0)
            {
                NLOG("playlist", kLogWarning, "the song to rename is no longer listed: ", inSongPath);
                return;
            }
            // The controller wants a playlist and a zero-based position in it, while entries are
            // one flat list with each header before its songs. With the header at entry 5, a song
            // at entry 8 has position 8 - 5 - 1 = 2.
            const int32_t ordinal = playlists.GetPlaylistIndexOfEntry(entry);
            const int32_t position = entry - playlists.GetHeaderEntryIndex(ordinal) - 1;
            playlists.RenameSong(ordinal, position, inNewName);
        }
        catch (const std::exception& exception)
        {
            NLOG("playlist", kLogError, "renaming the song failed: ", exception.what());
        }
        catch (...)
        {
            NLOG("playlist", kLogError, "renaming the song failed");
        }
    });
}

void PresetsDetailComponent::textEditorEscapeKeyPressed(juce::TextEditor& inEditor)
{
    textEditorFocusLost(inEditor);
}

void PresetsDetailComponent::textEditorFocusLost(juce::TextEditor&)
{
    Guard("textEditorFocusLost", [&] {
        // The box is hidden before the parent lays out: a live panel block hides a rename row only
        // once its box is no longer shown.
        HideTextEditor();
        if (auto* parent = dynamic_cast<DeclarativeUI::SmartComponent*>(getParentComponent()))
            parent->UpdateRelativeChildBounds();
    });
}

} // namespace Norvane::JuceNorvaneLib
