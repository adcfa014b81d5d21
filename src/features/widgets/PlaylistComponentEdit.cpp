// The playlist tree's editing: the context menu, copy and paste, duplicate, delete, renumbering,
// "Save As Preset", export and import, and drag and drop of songs, playlists and result rows.
#include "widgets/PlaylistComponent.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "JuceText.h"
#include "Preset/IPresetManager.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PresetImportExport.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "widgets/ZoomableComponent.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// ImportFile compares this with a lower-cased extension that includes the dot, so it must stay
// lower case and keep its leading dot. The export and import file patterns are built from it as
// well.
constexpr const char* kPlaylistArchiveExtension = ".tbplaylist";
// Pixels the mouse must travel from the press before a line starts to drag: a distance of 6 is
// still a click, 7 starts the drag.
constexpr int kDragThreshold = 6;

// Ids must stay above 0: a dismissed menu answers 0, and BuildContextMenu marks its separators
// with 0.
enum MenuId : int32_t
{
    kCopyId = 2,
    kPasteId = 3,
    kDeleteId = 4,
    kDuplicateId = 5,
    kSaveAsPresetId = 6,
    kExportId = 7,
};

// Asked again at each use instead of being stored. In this file it changes wording only: menu
// items, dialog titles and messages.
bool InMultiInstrumentHost()
{
    return InstrumentIds::GetCurrentInstrumentIndex() == InstrumentIds::kTonebayIndex;
}

// The word shown to the user for a playlist. Callers pass whether more than one is meant, so the
// export item reads "Export Playlist" for one selected header and "Export Playlists" for two.
std::string PlaylistTerm(bool inPlural)
{
    return std::string(InMultiInstrumentHost() ? "Song" : "Playlist") + (inPlural ? "s" : "");
}

// Several songs removed as one undoable step; one song is the step its removal names.
void RemoveSongsUndoable(PresetBrowserController* inBrowser, PlaylistController& ioList,
                         const std::vector<std::string>& inPaths)
{
    IPresetManager* manager = inBrowser ? inBrowser->GetPresetManager() : nullptr;
    IPresetManager::IUndoSystem* undo = manager ? manager->GetUndoSystem() : nullptr;
    // A transaction is opened here only for two or more songs, and only when the undo system is
    // neither busy nor already inside one. In the other cases the removals run without a
    // transaction of their own, and whoever opened an outer one keeps the duty of closing it.
    const bool ownTransaction = inPaths.size() > 1 && undo && !undo->IsBusy() && !undo->IsInTransaction();
    if (ownTransaction)
        undo->BeginTransaction("Remove Songs", true);
    // The removals may throw, and a transaction begun above must not stay open. It is therefore
    // closed on both ways out, and the exception goes on to the caller.
    try
    {
        for (const std::string& path : inPaths)
            ioList.RemoveSongUndoable(path);
    }
    catch (...)
    {
        if (ownTransaction)
            undo->EndTransaction(false);
        throw;
    }
    if (ownTransaction)
        undo->EndTransaction(false);
}

// The position of the playlist with that name; -1 when none has it.
int32_t PlaylistNamed(const PlaylistController& inPlaylists, const std::string& inName)
{
    // The comparison is exact and the first match wins, so of two playlists with the same name the
    // one nearer the top is found. The result is a position in the list, not the playlist's
    // number; callers convert it with GetPlaylistNumber where the controller wants a number.
    for (size_t p = 0; p < inPlaylists.mPlaylists.size(); ++p)
        if (inPlaylists.mPlaylists[p].mName == inName)
            return static_cast<int32_t>(p);
    return -1;
}

// The preset paths of a playlist's songs, from the controller's entries.
std::vector<std::string> SongPathsOf(const PlaylistController& inPlaylists, int32_t inPlaylist)
{
    std::vector<std::string> paths;
    const int32_t header = inPlaylists.GetHeaderEntryIndex(inPlaylist);
    if (header < 0)
        return paths;
    // Entries are one flat list, so a playlist's songs are those between its header and the next
    // header or the end. With the header at 4 and the next one at 8, entries 5, 6 and 7 are read.
    // Songs without a path are left out, as they could not be looked up again.
    for (size_t i = static_cast<size_t>(header) + 1; i < inPlaylists.mEntries.size() && !inPlaylists.mEntries[i].mIsHeader;
         ++i)
        if (!inPlaylists.mEntries[i].mSong.mPath.empty())
            paths.push_back(inPlaylists.mEntries[i].mSong.mPath);
    return paths;
}

// Makes a playlist of the name (or of the name made unique) holding copies of inSongs; its place,
// or -1 when it was not made. The list is read again as the playlist is made, with what another
// instance added meanwhile: the new playlist is found there by its name.
int32_t MakePlaylistCopy(PlaylistController& ioList, const std::string& inName, const std::vector<std::string>& inSongs)
{
    ioList.CreateOrRenamePlaylist(inName, PlaylistController::kNewPlaylist, true, true);
    // The name asked for may have been made unique, so the playlist is looked up under the name
    // that was really used. An empty name means that none was made.
    const int32_t place = PlaylistNamed(ioList, ioList.GetLastMadePlaylistName());
    if (ioList.GetLastMadePlaylistName().empty() || place < 0)
        return -1;
    ioList.AppendPresets(inSongs, ioList.GetPlaylistNumber(place), true);
    return place;
}

} // namespace

// ---- Selection queries ----

bool PlaylistComponent::IsSingleSongSelected() const
{
    // The selection holds entry indexes, so the line must still exist before the entry counts as a
    // song.
    return mSelection.size() == 1 && GetRow(*mSelection.begin()) && !IsHeaderEntry(*mSelection.begin());
}

bool PlaylistComponent::IsOnlyPlaylistsSelected() const
{
    // all_of answers true for an empty range; without this test an empty selection would count as
    // playlists and offer the export.
    if (mSelection.empty())
        return false;
    return std::all_of(mSelection.begin(), mSelection.end(), [this](int32_t inEntry) { return IsHeaderEntry(inEntry); });
}

// ---- Context menu ----

std::vector<PlaylistComponent::MenuItem> PlaylistComponent::BuildContextMenu(int32_t inRow)
{
    // -2 is ComputeDropIndex's answer for a drop that is not allowed, and here it also stands for
    // an empty clipboard or a missing line. Either way the Paste item is shown disabled.
    int32_t target = -2;
    // The last pixel row inside the line lies in its lower half, so the paste goes after this
    // line. For a line at y 100 with height 40 the point is y 139, which is 39 pixels down and
    // past the half at 20.
    if (const EditableButton* row = GetRow(inRow); row && !mClipboard.empty())
        target = ComputeDropIndex({row->getX(), row->getBottom() - 1}, mClipboard, true);
    const bool any = !mSelection.empty();
    std::vector<MenuItem> items = {
        {kCopyId, "Copy", any},
        {kPasteId, "Paste", target != -2},
        {kDeleteId, "Delete", any},
        {kDuplicateId, "Duplicate", any},
    };
    if (IsSingleSongSelected())
    {
        items.push_back({0, std::string(), false});
        items.push_back({kSaveAsPresetId, "Save As Preset", true});
    }
    if (IsOnlyPlaylistsSelected())
    {
        if (items.back().mId != 0)
            items.push_back({0, std::string(), false});
        items.push_back({kExportId, "Export " + PlaylistTerm(mSelection.size() > 1), true});
    }
    return items;
}

void PlaylistComponent::ShowContextMenu(int32_t inRow)
{
    // The paste target is worked out while the line under the mouse is known and travels with the
    // callback, since the menu returns at once and the choice comes later.
    int32_t target = -2;
    if (const EditableButton* row = GetRow(inRow); row && !mClipboard.empty())
        target = ComputeDropIndex({row->getX(), row->getBottom() - 1}, mClipboard, true);
    juce::PopupMenu menu;
    for (const MenuItem& item : BuildContextMenu(inRow))
    {
        if (item.mId == 0)
            menu.addSeparator();
        else
            menu.addItem(item.mId, Norvane::ToJuceString(item.mText), item.mEnabled);
    }
    // The menu can outlive the panel. The safe pointer turns null when the component is deleted,
    // and the choice is then dropped.
    juce::Component::SafePointer<PlaylistComponent> self(this);
    std::function<void(int)> chosen = [self, target](int inChoice) {
        if (self && inChoice > 0)
            self->Guard("context menu", [&] { self->HandleContextMenuChoice(inChoice, target); });
    };
    if (mMenuLauncher)
        mMenuLauncher(menu, std::move(chosen));
    else
        menu.showMenuAsync(juce::PopupMenu::Options(), std::move(chosen));
}

void PlaylistComponent::HandleContextMenuChoice(int32_t inId, int32_t inPasteTarget)
{
    // Paste from the menu always copies and refills the clipboard, whereas a drop of lines calls
    // PasteSelection as a move without refill. Ids outside the enum do nothing.
    switch (inId)
    {
    case kCopyId: CopySelection(); break;
    case kPasteId: PasteSelection(inPasteTarget, mClipboard, true, true); break;
    case kDeleteId: DeleteCurrentSelection(); break;
    case kDuplicateId: DuplicateSelection(); break;
    case kSaveAsPresetId: SaveSelectedAsPreset(); break;
    case kExportId: ExportSelectedPlaylists(); break;
    default: break;
    }
}

// ---- Paste and move ----

bool PlaylistComponent::PasteSelection(int32_t inTarget, const std::set<int32_t>& inEntries, bool inCopy, bool inRefill)
{
    PlaylistController* playlists = Playlists();
    // -1 is a valid target, the place above the first playlist. -2 is refused here, so callers may
    // pass the result of ComputeDropIndex on without testing it.
    if (!playlists || inTarget < -1)
        return false;
    // From here on target is the position of a playlist, while inTarget is the index of an entry.
    const int32_t target = PlaylistOfEntry(inTarget);
    std::vector<std::string> names;
    std::vector<std::string> paths;
    int32_t added = 0;
    for (int32_t entry : inEntries)
    {
        const EditableButton* row = GetRow(entry);
        if (!row)
            continue;
        if (IsHeaderRow(row))
            names.push_back(PlaylistNameOf(PlaylistOfRow(row)));
        else
        {
            paths.push_back(SongPathOfRow(row));
            // A song moved within its own playlist does not make it longer, so it is not counted.
            // Moving 3 songs, one of them already there, into a playlist of 126 adds 2 and gives
            // 128, which is still accepted.
            if (inCopy || PlaylistOfRow(row) != target)
                ++added;
        }
    }
    // Songs need a playlist to go into, so they are refused above the first header. Playlists
    // alone pass, as that is how they get to the front.
    if (!paths.empty() && (target < 0 || added + SongCountOf(target) > kMaxSongsPerPlaylist))
    {
        NLOG("playlist", kLogWarning, "Paste refused: playlist ", target, " cannot take ", added, " more songs");
        return false;
    }
    // What the task needs is carried by name and path: the lines and indexes may be gone by then.
    const std::string targetName = PlaylistNameOf(target);
    // When the target is a song, its path is kept as the anchor to paste after. When it is a
    // header or -1 the anchor path stays empty, and the task starts from the playlist's header
    // instead.
    const EditableButton* anchorRow = GetRow(inTarget);
    const std::string anchorPath = anchorRow && !IsHeaderRow(anchorRow) ? SongPathOfRow(anchorRow) : std::string();
    Post(inCopy ? "paste" : "move", [=](PlaylistComponent& ioView) {
        PlaylistController* list = ioView.Playlists();
        if (!list)
            return;
        // -1 stands for the front of the list, but it also results when the named playlist has
        // gone meanwhile. Songs are then given up just below, while playlists go to the front.
        const int32_t p = targetName.empty() && target < 0 ? -1 : PlaylistNamed(*list, targetName);
        if (!paths.empty() && p < 0)
            return;
        // t is the entry after which the songs go: the anchor song, or the header when there was
        // no anchor. If the anchor song has gone, the header of the same playlist takes its place.
        int32_t t = anchorPath.empty() ? (p < 0 ? -1 : list->GetHeaderEntryIndex(p)) : list->FindEntryByPath(anchorPath);
        if (!paths.empty() && t < 0)
            t = list->GetHeaderEntryIndex(p);
        const int32_t entries = static_cast<int32_t>(list->GetEntries().size());
        if (inCopy)
        {
            if (!paths.empty())
            {
                // The limit was tested before posting, but the playlist may have grown since, so
                // it is tested again with its present count.
                if (ioView.SongCountOf(p) + static_cast<int32_t>(paths.size()) > kMaxSongsPerPlaylist)
                    return;
                // True when t is the last entry of playlist p. With header 0, songs 1 and 2 and
                // the next header 3, t = 2 makes entry 3 part of playlist p + 1, so the songs are
                // appended by playlist number. With t = 1 they are inserted at index 2. Index 3
                // would be the place of the next header.
                const bool append = t + 1 >= entries || ioView.PlaylistOfEntry(t + 1) == p + 1;
                if (append)
                    list->AppendPresets(paths, list->GetPlaylistNumber(p), true);
                else
                    list->InsertPresets(paths, t + 1, true);
            }
            // k is the position of the playlist after which the next copy goes. It moves on with
            // each copy made, so several copies keep the order of their originals.
            int32_t k = p;
            for (const std::string& name : names)
            {
                const int32_t source = PlaylistNamed(*list, name);
                if (source < 0)
                    continue;
                // The songs and the fold state are read before the copy is made, because making it
                // reads the list again and the position in source may no longer fit.
                const std::vector<std::string> songs = SongPathsOf(*list, source);
                // Holds what IsExpanded answers, so true means the source is unfolded. The copy
                // takes over the same state.
                const bool folded = ioView.IsExpanded(source);
                const int32_t n = MakePlaylistCopy(*list, name, songs);
                if (n < 0)
                    continue;
                // The copy is moved from the place where it was made to just after k. MovePlaylist
                // is given numbers, so both positions are converted first.
                list->MovePlaylist(list->GetPlaylistName(n), list->GetPlaylistNumber(n), list->GetPlaylistNumber(k + 1));
                // The fold flags are kept by playlist position and must follow the move, so the
                // copy's flag goes in at k + 1. The index is limited to the size of the vector,
                // since inserting past its end is undefined.
                const size_t at = std::min(static_cast<size_t>(std::max(0, k + 1)), ioView.mExpanded.size());
                ioView.mExpanded.insert(ioView.mExpanded.begin() + static_cast<std::ptrdiff_t>(at), folded);
                ++k;
            }
            list->RefreshViews();
            list->Reload();
            if (inRefill)
            {
                // The clipboard holds entry indexes, which the paste has shifted. It is filled
                // again by looking up the same paths and names, so it goes on meaning the
                // originals and the same entries can be pasted once more.
                ioView.mClipboard.clear();
                for (const std::string& path : paths)
                    if (const int32_t e = list->FindEntryByPath(path); e >= 0)
                        ioView.mClipboard.insert(e);
                for (const std::string& name : names)
                    if (const int32_t h = list->GetHeaderEntryIndex(PlaylistNamed(*list, name)); h >= 0)
                        ioView.mClipboard.insert(h);
            }
            return;
        }
        // i is the entry placed last and j the slot after it. They start at the target and the
        // slot behind it.
        int32_t i = t;
        int32_t j = t + 1;
        for (const std::string& path : paths)
        {
            const int32_t e = list->FindEntryByPath(path);
            if (e < 0)
                continue;
            // A song already in its place stays there, and the next one goes after it. Once the
            // list was read again (another instance changed it) the places below are not the
            // list's any more: the remaining moves are not made.
            if (e != j && !list->MoveEntry(e, j))
            {
                ioView.ShowMessage("Action canceled", "The song could not be moved");
                return;
            }
            // Only a song that came from below the target pushes the slot down. Moving entry 4
            // after entry 1 puts it at 2, so i becomes 2 and j 3. Moving entry 1 after entry 3
            // closes the gap it left: it ends at 3, and slot 4 is still the next one.
            if (i < e)
            {
                ++i;
                ++j;
            }
        }
        int32_t k = p;
        for (const std::string& name : names)
        {
            const int32_t s = PlaylistNamed(*list, name);
            // A playlist that has gone is skipped, and so is one that is itself the place to move
            // after.
            if (s < 0 || s == k)
                continue;
            // A playlist from below goes to the place after k. One from above leaves a gap that
            // shifts k up by one, so place k is then right behind it. Among A, B, C, D, moving D
            // after A gives position 1, and moving A after C gives position 2.
            const int32_t d = s >= k ? k + 1 : k;
            list->MovePlaylist(name, list->GetPlaylistNumber(s), list->GetPlaylistNumber(d));
            if (static_cast<size_t>(s) < ioView.mExpanded.size())
            {
                // The fold flag makes the same journey as its playlist, out at s and in at d.
                // Without this the playlists between the two places would take over each other's
                // fold state.
                const bool bit = ioView.mExpanded[static_cast<size_t>(s)];
                ioView.mExpanded.erase(ioView.mExpanded.begin() + s);
                const size_t at = std::min(static_cast<size_t>(std::max(0, d)), ioView.mExpanded.size());
                ioView.mExpanded.insert(ioView.mExpanded.begin() + static_cast<std::ptrdiff_t>(at), bit);
            }
            // Mirrors the step for songs: after a move from below the moved playlist sits at k +
            // 1, and the next one goes behind it. After a move from above it already sits at k.
            if (k < s)
                ++k;
        }
        list->RefreshViews();
        list->Reload();
    });
    return true;
}

// ---- Duplicate, delete, renumber ----

void PlaylistComponent::DuplicateSelection()
{
    if (!Playlists())
        return;
    // Both lists are filled in entry order, because the selection is an ordered set, and are
    // carried into the task by value. Later changes of the selection do not affect it.
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (int32_t entry : mSelection)
        if (const EditableButton* row = GetRow(entry))
        {
            if (IsHeaderRow(row))
                names.push_back(PlaylistNameOf(PlaylistOfRow(row)));
            else
                paths.push_back(SongPathOfRow(row));
        }
    Post("duplicate", [paths, names](PlaylistComponent& ioView) {
        PlaylistController* list = ioView.Playlists();
        if (!list)
            return;
        for (const std::string& path : paths)
        {
            const int32_t e = list->FindEntryByPath(path);
            // The limit is tested song by song, so a full playlist skips its own songs while songs
            // selected in other playlists are still duplicated.
            if (e < 0 || ioView.SongCountOf(ioView.PlaylistOfEntry(e)) >= kMaxSongsPerPlaylist)
                continue;
            list->InsertPresets({path}, e, true);
        }
        for (const std::string& name : names)
        {
            const int32_t source = PlaylistNamed(*list, name);
            if (source < 0)
                continue;
            // Unlike a pasted playlist, the copy stays where the controller made it. A failed copy
            // is passed over and the next name is tried.
            MakePlaylistCopy(*list, name, SongPathsOf(*list, source));
        }
    });
}

void PlaylistComponent::DeleteCurrentSelection()
{
    if (!Playlists())
        return;
    // The selected playlists are gathered first so that songs inside them can be left out below.
    // Selecting a playlist, three of its songs and one song elsewhere asks about "1 Playlist and 1
    // Song".
    std::set<int32_t> playlists;
    for (int32_t entry : mSelection)
        if (const EditableButton* row = GetRow(entry); row && IsHeaderRow(row))
            playlists.insert(PlaylistOfRow(row));
    std::vector<std::string> songs;
    for (int32_t entry : mSelection)
        if (const EditableButton* row = GetRow(entry);
            row && !IsHeaderRow(row) && playlists.count(PlaylistOfRow(row)) == 0)
            songs.push_back(SongPathOfRow(row));
    if (playlists.empty() && songs.empty())
        return;
    std::string message = "Are you sure you want to delete ";
    if (!playlists.empty())
    {
        message += std::to_string(playlists.size()) + (InMultiInstrumentHost() ? " Song" : " Playlist") +
                   (playlists.size() >= 2 ? "s" : "");
        if (!songs.empty())
            message += " and ";
    }
    if (!songs.empty())
    {
        // A playlist's entries are songs; where a playlist is itself called a song (the
        // multi-instrument host), its entries are the presets it holds.
        message += std::to_string(songs.size()) + (InMultiInstrumentHost() ? " Preset" : " Song") +
                   (songs.size() >= 2 ? "s" : "");
    }
    message += " ?";
    // The set holds positions, which can change while the question is open. The names are what the
    // confirmed deletion looks up.
    std::vector<std::string> names;
    for (int32_t p : playlists)
        names.push_back(PlaylistNameOf(p));
    // Without a popup there is nobody to confirm, so nothing is deleted.
    if (!mMessagePopup)
        return;
    juce::Component::SafePointer<PlaylistComponent> self(this);
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Delete");
    mMessagePopup->SetMessage(message);
    mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    mMessagePopup->SetButton(0, "Ok",
                             [self, songs, names] {
                                 if (!self)
                                     return true;
                                 self->Post("delete", [songs, names](PlaylistComponent& ioView) {
                                     PlaylistController* list = ioView.Playlists();
                                     if (!list)
                                         return;
                                     // A song whose playlist goes too could not come back on undo: it
                                     // only goes, leaving the history as it was.
                                     std::vector<std::string> undoable;
                                     for (const std::string& path : songs)
                                         if (const int32_t e = list->FindEntryByPath(path); e >= 0)
                                         {
                                             const int32_t p = ioView.PlaylistOfEntry(e);
                                             // Songs of the selected playlists were already left
                                             // out when the list was built. This test by name
                                             // catches a song that has since been moved into one
                                             // of them.
                                             if (std::find(names.begin(), names.end(), ioView.PlaylistNameOf(p)) ==
                                                 names.end())
                                                 undoable.push_back(path);
                                             else
                                                 list->RemoveSong(path, list->GetPlaylistNumber(p), false);
                                         }
                                     // The songs go before the playlists, while the paths just
                                     // checked still belong to the playlists found for them.
                                     RemoveSongsUndoable(ioView.GetBrowserController(), *list, undoable);
                                     list->RefreshViews();
                                     std::vector<int32_t> positions;
                                     for (const std::string& name : names)
                                         if (const int32_t p = PlaylistNamed(*list, name); p >= 0)
                                             positions.push_back(p);
                                     // Sorting through reverse iterators gives descending
                                     // positions. Erasing a fold flag then leaves the smaller
                                     // positions still to come untouched: with playlists 1 and 3,
                                     // flag 3 goes first and flag 1 is still in its place.
                                     std::sort(positions.rbegin(), positions.rend());
                                     // Each named by its number, taken before any goes.
                                     std::vector<int32_t> numbers;
                                     for (int32_t p : positions)
                                         numbers.push_back(list->GetPlaylistNumber(p));
                                     for (size_t i = 0; i < positions.size(); ++i)
                                     {
                                         const int32_t p = positions[i];
                                         NLOG("gui", kLogNotice, "Delete Playlist ", p);
                                         if (static_cast<size_t>(p) < ioView.mExpanded.size())
                                             ioView.mExpanded.erase(ioView.mExpanded.begin() + p);
                                         list->DeletePlaylist(numbers[i], false);
                                     }
                                     list->RefreshViews();
                                 });
                                 return true;
                             },
                             true);
    mMessagePopup->Open(std::string());
}

void PlaylistComponent::ConfirmResetIndexes()
{
    if (!mMessagePopup)
        return;
    juce::Component::SafePointer<PlaylistComponent> self(this);
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Reset playlists indexes");
    mMessagePopup->SetMessage("This action will order playlist indexes contiguously.\nThis will affect related MSB / "
                              "Program Change events.\n\nWARNING : This action cannot be undone.");
    mMessagePopup->SetButton(0, "Ok",
                             [self] {
                                 if (self && self->Playlists())
                                 {
                                     self->Playlists()->RefreshViews();
                                     self->Playlists()->Reload();
                                 }
                                 return true;
                             },
                             true);
    mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    mMessagePopup->Open(std::string());
}

// ---- Save As Preset ----

void PlaylistComponent::SaveSelectedAsPreset()
{
    if (mSelection.empty() || !Playlists())
        return;
    // The set is ordered, so this is the topmost selected entry. The menu offers the item for a
    // single song, but the method checks for itself that the index is in range and is not a
    // header.
    const int32_t entry = *mSelection.begin();
    const PlaylistController& playlists = *Playlists();
    if (entry < 0 || entry >= static_cast<int32_t>(playlists.mEntries.size()) ||
        playlists.mEntries[static_cast<size_t>(entry)].mIsHeader)
        return;
    const std::string path = playlists.mEntries[static_cast<size_t>(entry)].mSong.mPath;
    Post("save as preset", [path](PlaylistComponent& ioView) {
        const PlaylistController* list = ioView.Playlists();
        const int32_t found = list ? list->FindEntryByPath(path) : -1;
        if (found >= 0)
            ioView.SaveEntryAsPreset(found);
    });
}

void PlaylistComponent::SaveEntryAsPreset(int32_t inEntry)
{
    PlaylistController* playlists = Playlists();
    if (!playlists)
        return;
    // Starts from an empty preset, so that a failed read leaves the names empty and not those of
    // the preset saved before.
    mPresetToSave = PresetData();
    IPresetManager* manager = mBrowserController->GetPresetManager();
    // For the current song the data comes from the preset manager, not from the song's file. Other
    // songs, or a missing manager, use the file.
    if (inEntry == playlists->GetCurrentIndex() && manager)
        mPresetToSave = manager->GetCurrentPresetData();
    else
        PresetData::ReadPresetFile(playlists->GetEntry(inEntry).mPath, mPresetToSave, true, false);

    // The result of the read is judged here: a preset without a name or a pack name counts as
    // unreadable and leads to the error message.
    if (!mPresetToSave.mId.mName.empty() && !mPresetToSave.mId.mPackName.empty())
    {
        if (mSavePopup)
        {
            // This view is handed over as the listener, and PopupSaveOk later takes up the rest of
            // the preset from mPresetToSave. That member must therefore keep its content while the
            // popup is open.
            mSavePopup->Open(mPresetToSave.mId, this, 0);
            mSavePopup->Open(std::string());
        }
    }
    else if (mMessagePopup)
    {
        mMessagePopup->Reset();
        mMessagePopup->SetTitle("Error");
        mMessagePopup->SetMessage("An error occured while reading preset file.");
        mMessagePopup->Open(std::string());
    }
}

void PlaylistComponent::PopupSaveOk(const PresetDataId& inIdentity)
{
    PlaylistController* playlists = Playlists();
    if (!playlists)
        return;
    // The sound data stays as read by SaveEntryAsPreset and only the identity is replaced by the
    // one confirmed in the popup. The factory and playlist marks are then cleared, whatever the
    // popup delivered, so the result is saved as an ordinary preset.
    mPresetToSave.mId = inIdentity;
    mPresetToSave.mId.mIsFactory = false;
    mPresetToSave.mId.mPlaylistPreset = 0;
    playlists->SavePlaylistPresetAsPreset(mPresetToSave);
}

// ---- Export and import ----

void PlaylistComponent::ChooseFile(const std::string& inTitle, const std::string& inPatterns, bool inSave,
                                   std::function<void(PlaylistComponent&, const juce::File&)> inDone)
{
    // The dialog is asynchronous, so the panel may be gone when it answers. The wrapped callback
    // checks this once for its callers, and inDone can rely on the view it is given.
    juce::Component::SafePointer<PlaylistComponent> self(this);
    std::function<void(const juce::File&)> chosen = [self, done = std::move(inDone)](const juce::File& inFile) {
        if (self)
            self->Guard("file chooser", [&] { done(*self, inFile); });
    };
    if (mFileLauncher)
    {
        mFileLauncher(inTitle, inPatterns, inSave, std::move(chosen));
        return;
    }
    // The chooser is a member because a JUCE file chooser has to live as long as its asynchronous
    // dialog. A local one would be destroyed as this method returns.
    mFileChooser = std::make_unique<juce::FileChooser>(Norvane::ToJuceString(inTitle), juce::File(),
                                                       Norvane::ToJuceString(inPatterns), true);
    const int flags = inSave ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                   juce::FileBrowserComponent::warnAboutOverwriting
                             : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // A cancelled dialog yields an empty juce::File, which is passed on like any other result.
    // Callers have to compare with juce::File() before they use it.
    mFileChooser->launchAsync(flags, [chosen](const juce::FileChooser& inChooser) { chosen(inChooser.getResult()); });
}

void PlaylistComponent::ExportSelectedPlaylists()
{
    if (!IsOnlyPlaylistsSelected())
        return;
    // The names are taken before the dialog opens, so the export holds what was selected at the
    // time of the command even if the selection changes while a file is being chosen.
    std::vector<std::string> names;
    for (int32_t entry : mSelection)
        if (const EditableButton* row = GetRow(entry))
            names.push_back(PlaylistNameOf(PlaylistOfRow(row)));
    ChooseFile("Export " + PlaylistTerm(names.size() > 1) + ": ", std::string("*") + kPlaylistArchiveExtension, true,
               [names](PlaylistComponent& ioView, const juce::File& inFile) {
                   if (inFile == juce::File())
                       return;
                   std::string path = inFile.getFullPathName().toStdString();
                   // Windows paths arrive with backslashes; the controller is given forward
                   // slashes.
                   std::replace(path.begin(), path.end(), '\\', '/');
                   if (PlaylistController* list = ioView.Playlists())
                       list->ExportPlaylists(path, names);
               });
}

void PlaylistComponent::ImportInPlaylists()
{
    if (!mBrowserController)
        return;
    // Preset files carry no extension of their own.
    ChooseFile("Import", std::string("*;*") + kPlaylistArchiveExtension, false,
               [](PlaylistComponent& ioView, const juce::File& inFile) {
                   if (inFile == juce::File())
                   {
                       if (ioView.mMessagePopup)
                           ioView.mMessagePopup->Close(std::string());
                       return;
                   }
                   // The result is not needed here, since ImportFile shows its own error message.
                   ioView.ImportFile(inFile.getFullPathName().toStdString());
               });
}

bool PlaylistComponent::ImportFile(const std::string& inPath)
{
    PlaylistController* playlists = Playlists();
    if (!playlists)
        return false;
    // Lower-cased so that an archive is recognised however its extension is written. The extension
    // alone decides between the playlist archive and the preset branch.
    const std::string extension = juce::File(Norvane::ToJuceString(inPath)).getFileExtension().toLowerCase().toStdString();
    bool imported = false;
    std::string problem;
    if (extension == kPlaylistArchiveExtension)
    {
        // An exception is logged and leaves imported false, so a throw and a plain refusal end in
        // the same error message below.
        try
        {
            imported = playlists->ImportPlaylistArchive(inPath, &problem);
        }
        catch (const std::exception& exception)
        {
            NLOG("playlist", kLogError, "Playlist archive ", inPath, ": ", exception.what());
        }
        if (!imported)
            NLOG("playlist", kLogError, "An error occured while importing ", inPath);
    }
    else
    {
        // An archive written by "Export Preset..." (its presets and the files they carry), or else a
        // single preset file.
        std::vector<PresetData> presets;
        // Import also fills a list of playlists; this branch reads the presets only.
        SPlaylists ignored;
        IPresetManager* manager = mBrowserController->GetPresetManager();
        try
        {
            Import(ArchivePaths::Utf8ToWide(inPath), presets, ignored,
                   [manager](PresetData& ioPreset, std::vector<FileToImport>& ioFiles) {
                       if (manager)
                           manager->ImportPresetFiles(ioPreset, ioFiles);
                   },
                   ArchivePaths::Utf8ToWide(manager ? manager->GetImportedFilesFolder() : std::string()));
        }
        catch (const std::exception& exception)
        {
            NLOG("preset", kLogInfo, "Not a preset archive, ", inPath, ": ", exception.what());
            // Presets read before the exception are dropped, so half an archive is never added.
            // The empty list then sends the file on to the attempt as a single preset.
            presets.clear();
        }
        if (presets.empty())
        {
            PresetData preset;
            if (PresetData::ReadPresetFile(inPath, preset, false, false))
                presets.push_back(std::move(preset));
        }
        imported = !presets.empty();
        if (imported)
        {
            // A song needs a playlist to go into, so an empty list first gets an untitled one.
            // Without it the position below would be -1.
            if (playlists->mPlaylists.empty())
                playlists->AddUntitledPlaylist();
            // The presets go into the last playlist of the list, named by its number as the
            // controller expects, and not into a selected one.
            const int32_t last =
                playlists->GetPlaylistNumber(static_cast<int32_t>(playlists->mPlaylists.size()) - 1);
            for (PresetData& preset : presets)
                playlists->SavePresetAsNewSong(preset, last);
        }
        else
            NLOG("preset", kLogError, "An error occured while importing ", inPath);
    }
    // Both branches end here. The second line of the message appears only when the archive import
    // has filled in a problem.
    if (!imported && mMessagePopup)
    {
        mMessagePopup->Reset();
        mMessagePopup->SetTitle("Error");
        mMessagePopup->SetMessage("An error occured while importing " + inPath +
                                  (problem.empty() ? std::string() : "\n" + problem));
        mMessagePopup->Open(std::string());
    }
    return imported;
}

// ---- Positions and drop indexes ----

int32_t PlaylistComponent::ItemIndexAtPosition(juce::Point<int> inPosition) const
{
    if (!Playlists())
        return -1;
    // -1 remains when no visible line contains the point, for instance beside the lines.
    int32_t result = -1;
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        const DUI::SmartComponent* row = mItems[i].mComponent;
        // Lines of folded playlists are hidden and cannot be hit, but they still count in the
        // indexes.
        if (!row || !row->isVisible() || !row->getBounds().contains(inPosition))
            continue;
        const bool upperHalf = inPosition.y - row->getY() < row->getHeight() / 2;
        result = static_cast<int32_t>(i) - (upperHalf ? 1 : 0);
        break;
    }
    // At or below the bottom edge the drop goes to the end of the list, after the last entry even
    // if its line is folded away.
    if (inPosition.y >= getHeight())
        result = static_cast<int32_t>(mItems.size()) - 1;
    return result;
}

int32_t PlaylistComponent::ComputeDropIndex(juce::Point<int> inPosition, const std::set<int32_t>& inEntries,
                                            bool inCopy) const
{
    const int32_t a = ItemIndexAtPosition(inPosition);
    const int32_t target = PlaylistOfEntry(a);
    std::vector<int32_t> headers;
    std::vector<int32_t> songs;
    for (int32_t entry : inEntries)
        (IsHeaderEntry(entry) ? headers : songs).push_back(entry);
    // Songs cannot go above the first header, where there is no playlist to hold them. Playlists
    // can.
    bool ok = songs.empty() || a != -1;
    int32_t count = 0;
    // As in PasteSelection, songs moved within their playlist add nothing to its length, while
    // copies always do.
    for (int32_t song : songs)
        if (inCopy || PlaylistOfEntry(song) != target)
            ++count;
    if (count + SongCountOf(target) > kMaxSongsPerPlaylist)
        ok = false;
    // A copy always changes the list, so the checks below for moves without effect do not apply,
    // and the place is returned as found.
    if (inCopy)
        return ok ? a : -2;
    int32_t result = a;
    // True for a single index too, which counts as a block of one.
    const auto consecutive = [](const std::vector<int32_t>& inList) {
        for (size_t i = 1; i < inList.size(); ++i)
            if (inList[i] != inList[i - 1] + 1)
                return false;
        return true;
    };
    // Dropping a closed block of songs onto itself or right next to itself would change nothing,
    // so it is refused. Songs 4, 5 and 6 refuse the places 3 to 6. Songs 4 and 6 do not form a
    // block, and dropping them at 5 is allowed as it brings them together.
    if (headers.empty() && !songs.empty() && consecutive(songs) && a >= songs.front() - 1 && a <= songs.back())
        ok = false;
    // Playlists may not land in the middle of another playlist, so the place snaps to before or
    // after the one under the mouse. With a = -1 the result stays -1, the front of the list.
    if (songs.empty() && !headers.empty() && a >= 0)
    {
        const int32_t h = HeaderRowOf(target);
        const bool last = target == PlaylistCount() - 1;
        const int32_t x = last ? static_cast<int32_t>(mItems.size()) - 1 : HeaderRowOf(target + 1);
        const EditableButton* xRow = GetRow(x);
        const EditableButton* hRow = GetRow(h);
        const int limit = xRow ? (last ? xRow->getBottom() : xRow->getY()) : 0;
        const int top = hRow ? hRow->getY() : 0;
        // The middle of the whole playlist decides, not that of a line. For a playlist with its
        // header at entry 5 from y 200 and the next header at entry 10 at y 400, the middle is
        // 300: y 250 gives 4, before it, and y 350 gives 9, after its last song.
        if (inPosition.y < top / 2 + limit / 2)
            result = h - 1;
        else
            result = last ? static_cast<int32_t>(mItems.size()) - 1 : x - 1;
        std::vector<int32_t> numbers;
        for (int32_t header : headers)
            numbers.push_back(PlaylistOfEntry(header));
        if (consecutive(numbers))
        {
            // The same refusal for a block of neighbouring playlists. With headers 4 and 8 dragged
            // and the next header at 12, results from 3 to 11 would leave the order as it is.
            const int32_t next = HeaderRowOf(numbers.back() + 1);
            if (result < next && result >= headers.front() - 1)
                ok = false;
        }
    }
    return ok ? result : -2;
}

// ---- Dragging lines ----

void PlaylistComponent::onSmartComponentMouseDrag(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* row = dynamic_cast<EditableButton*>(inComponent);
    // Drags also arrive from components that are not lines of this list; those are ignored.
    if (!row || IndexOfItem(row) < 0)
        return;
    if (juce::roundToInt(inEvent.getDistanceFromDragStart()) <= kDragThreshold)
        return;
    StartRowDrag(*row, inEvent);
}

void PlaylistComponent::StartRowDrag(EditableButton& ioRow, const juce::MouseEvent& inEvent)
{
    juce::DragAndDropContainer* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // Mouse drag events keep coming while the drag is under way, and without this test each would
    // try to start another one.
    if (!container || container->isDragAndDropActive())
        return;
    const int32_t index = IndexOfItem(&ioRow);
    // A drop works on the selection, not on the line that was grabbed. A line outside the
    // selection therefore becomes the whole selection first, while a selected one takes the others
    // along.
    if (mSelection.count(index) == 0)
    {
        mSelection = {index};
        mSelectionAnchor = index;
        mSigSelectionChanged(1);
        UpdateItemStates();
        repaint();
    }
    int height = 0;
    for (int32_t entry : mSelection)
        if (const EditableButton* row = GetRow(entry))
            height += row->getHeight();
    const int width = std::max(1, ioRow.getWidth());
    // The image stacks the selected lines without the gaps between them. Both sides are at least 1
    // pixel, as an image cannot be empty.
    juce::Image image(juce::Image::ARGB, width, std::max(1, height), true);
    int offset = 0;
    int rowOffset = 0;
    {
        juce::Graphics g(image);
        for (int32_t entry : mSelection)
            if (EditableButton* row = GetRow(entry))
            {
                // Remembers where the grabbed line lies in the stack, so that the image appears
                // with that line under the mouse. With the second of two 40 pixel lines grabbed at
                // (12, 10), the image starts 12 pixels left of the mouse and 50 above it.
                if (row == &ioRow)
                    rowOffset = offset;
                // The origin is set relative to the current one, so it has to be restored after
                // each line; otherwise the offsets would add up.
                g.saveState();
                g.setOrigin(0, offset);
                row->paintEntireComponent(g, false);
                g.restoreState();
                offset += row->getHeight();
            }
    }
    image.multiplyAllAlphas(0.7f);
    const juce::Point<int> inRow = inEvent.getEventRelativeTo(&ioRow).getPosition();
    container->startDragging(IsHeaderRow(&ioRow) ? kDragPlaylists : kDragSongs, &ioRow, juce::ScaledImage(image), false,
                             new juce::Point<int>(-inRow.x, -(rowOffset + inRow.y)));
}

// ---- Drop target ----

bool PlaylistComponent::isInterestedInDragSource(const SourceDetails& inDetails)
{
    const juce::String description = inDetails.description.toString();
    return description == PresetBrowserResultList::kRowDragDescription || description == kDragPlaylists ||
           description == kDragSongs;
}

void PlaylistComponent::PlaceDraggingLine(int32_t inY)
{
    // A band 5 pixels high centred on the boundary: for inY 200 it covers 198 to 202.
    mDraggingLine.setBounds(0, inY - 2, getWidth(), 5);
    mDraggingLine.setVisible(true);
    // The mark is a sibling of the lines and would be hidden behind those above it. False leaves
    // the keyboard focus where it is.
    mDraggingLine.toFront(false);
}

void PlaylistComponent::itemDragMove(const SourceDetails& inDetails)
{
    Guard("itemDragMove", [&] {
        const juce::Point<int> position = inDetails.localPosition;
        if (inDetails.description.toString() != PresetBrowserResultList::kRowDragDescription)
        {
            // The same calculation as in itemDropped, so the mark shows where the drop will really
            // go. The result is the entry to go after, hence the mark sits on top of entry r + 1,
            // or below the last line when there is none.
            const int32_t r = ComputeDropIndex(position, mSelection, false);
            if (r == -2)
                mDraggingLine.setVisible(false);
            else if (const EditableButton* next = GetRow(r + 1))
                PlaceDraggingLine(next->getY());
            else if (!mItems.empty() && mItems.back().mComponent)
                PlaceDraggingLine(mItems.back().mComponent->getBottom());
        }
        else if (const auto* list = dynamic_cast<const PresetBrowserResultList*>(inDetails.sourceComponent.get());
                 list && Playlists())
        {
            const int32_t a = ItemIndexAtPosition(position);
            const int32_t rows = static_cast<int32_t>(DropPresetComponent::DraggedRows(*list).size());
            const int32_t target = PlaylistOfEntry(a);
            // Rows from the result list are always copies, so all of them count against the limit.
            const bool fits = a >= 0 && rows + SongCountOf(target) <= kMaxSongsPerPlaylist;
            mDropTargetHeader = fits && target >= 0 ? HeaderRowOf(target) : -1;
            UpdateItemStates();
            // A refused drop hides the mark, except while there are no playlists at all: then the
            // mark goes to the top, because DropPresets makes an untitled playlist for the
            // presets.
            if (!fits && PlaylistCount() > 0)
            {
                mDropTargetHeader = -1;
                mDraggingLine.setVisible(false);
            }
            else if (fits && GetRow(a + 1))
                PlaceDraggingLine(GetRow(a + 1)->getY());
            else if (fits && !mItems.empty() && mItems.back().mComponent)
                PlaceDraggingLine(mItems.back().mComponent->getBottom());
            else
                PlaceDraggingLine(0);
        }
        if (mZoomable)
            mZoomable->AutoScrollNearEdges(mZoomable->getLocalPoint(this, position).y);
        repaint();
    });
}

void PlaylistComponent::itemDragExit(const SourceDetails& /*inDetails*/)
{
    if (!Playlists())
        return;
    // Removes the header highlight and the line mark. itemDropped calls this too, after its
    // guarded block, so a refused drop cleans up as well.
    mDropTargetHeader = -1;
    UpdateItemStates();
    mDraggingLine.setVisible(false);
    repaint();
}

void PlaylistComponent::itemDropped(const SourceDetails& inDetails)
{
    Guard("itemDropped", [&] {
        mSigItemDropped();
        const juce::String description = inDetails.description.toString();
        // Both kinds move the whole selection; the description names the line that was grabbed,
        // not what is moved. A place that is not allowed arrives as -2 and is refused by
        // PasteSelection.
        if (description == kDragSongs || description == kDragPlaylists)
            PasteSelection(ComputeDropIndex(inDetails.localPosition, mSelection, false), mSelection, false, false);
        else if (const auto* list = dynamic_cast<const PresetBrowserResultList*>(inDetails.sourceComponent.get());
                 list && description == PresetBrowserResultList::kRowDragDescription)
            DropPresets(inDetails.localPosition, DraggedPresetPaths(*list));
    });
    itemDragExit(inDetails);
}

std::vector<std::string> PlaylistComponent::DraggedPresetPaths(const PresetBrowserResultList& inList) const
{
    std::vector<std::string> paths;
    if (!mBrowserController)
        return paths;
    const std::vector<PresetRow>& results = mBrowserController->GetResultRows();
    for (int32_t row : DropPresetComponent::DraggedRows(inList))
    {
        if (row < 0 || static_cast<size_t>(row) >= results.size())
            continue;
        const PresetDataId& id = results[static_cast<size_t>(row)].mId;
        if (id.mName.empty() || id.mPackName.empty())
            continue;
        paths.push_back(mBrowserController->GetPresetFilePath(id));
    }
    return paths;
}

bool PlaylistComponent::DropPresets(juce::Point<int> inPosition, const std::vector<std::string>& inPaths)
{
    PlaylistController* playlists = Playlists();
    if (!playlists || inPaths.empty())
        return false;
    int32_t a = ItemIndexAtPosition(inPosition);
    if (playlists->mPlaylists.empty())
    {
        playlists->AddUntitledPlaylist();
        // With an empty list the place was -1; it becomes 0, the header of the playlist just made,
        // and the presets go after it.
        a = a + 1;
    }
    const int32_t target = PlaylistOfEntry(a);
    const int32_t header = HeaderRowOf(target);
    const int32_t count = SongCountOf(target);
    const int32_t rows = static_cast<int32_t>(inPaths.size());
    if (a < 0 || target < 0 || header < 0 || rows + count > kMaxSongsPerPlaylist)
    {
        NLOG("preset", kLogWarning, "Cannot add ", rows, " presets on playlist ", target);
        return false;
    }
    // From here on a is the slot to insert at, not the entry to go after.
    ++a;
    // With header 0, songs 1 and 2 and the next header 3, a drop after song 2 makes the slot 3.
    // That entry belongs to the following playlist, so the presets are appended to the target
    // instead of inserted.
    const bool append =
        a >= static_cast<int32_t>(playlists->GetEntries().size()) || PlaylistOfEntry(a) == target + 1;
    // The warning only informs: it does not wait for an answer, and the presets are added whatever
    // the user does with it.
    ShowDuplicationWarning();
    // Carried by name and path: the task looks the playlist and the anchor song up again.
    const std::string name = PlaylistNameOf(target);
    // Here the anchor is the song before which the presets go. In PasteSelection it is the song
    // after which they go.
    const EditableButton* anchor = GetRow(a);
    const std::string anchorPath = anchor && !IsHeaderRow(anchor) ? SongPathOfRow(anchor) : std::string();
    Post("add dropped presets", [name, anchorPath, append, inPaths](PlaylistComponent& ioView) {
        PlaylistController* list = ioView.Playlists();
        const int32_t p = list ? PlaylistNamed(*list, name) : -1;
        if (p < 0 || ioView.SongCountOf(p) + static_cast<int32_t>(inPaths.size()) > kMaxSongsPerPlaylist)
            return;
        const int32_t at = anchorPath.empty() ? -1 : list->FindEntryByPath(anchorPath);
        // If the anchor song has gone or now belongs to another playlist, the presets go to the
        // end of the target playlist, so they still land where they were dropped in name.
        if (append || at < 0 || ioView.PlaylistOfEntry(at) != p)
            list->AppendPresets(inPaths, list->GetPlaylistNumber(p), true);
        else
            list->InsertPresets(inPaths, at, true);
        // A folded playlist is opened so that the added songs can be seen.
        if (!ioView.IsExpanded(p))
            ioView.ToggleFold(p);
        ioView.repaint();
    });
    return true;
}

void PlaylistComponent::ShowDuplicationWarning()
{
    IPresetManager* manager = mBrowserController ? mBrowserController->GetPresetManager() : nullptr;
    // Starts at 1, so the warning is shown when there is no manager or no stored value. Only a
    // stored 0, written by the checkbox below, turns it off.
    float value = 1.0f;
    if (manager && manager->GetGuiValue(kWarnDuplicationPreference, value) && value == 0.0f)
        return;
    if (!mMessagePopup)
        return;
    const std::string word = InMultiInstrumentHost() ? "concert" : "playlist";
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Add to " + word);
    mMessagePopup->SetMessage("Adding a preset to a " + word + " will make a copy.\nAny change you make in the " +
                              word + " won't affect the original preset.");
    juce::Component::SafePointer<PlaylistComponent> self(this);
    mMessagePopup->SetCheckbox(
        "Do not warn me again",
        [self] {
            IPresetManager* owner = self && self->mBrowserController ? self->mBrowserController->GetPresetManager() : nullptr;
            if (owner)
                owner->SetGuiValue(kWarnDuplicationPreference, 0.0f);
            return true;
        },
        {0});
    mMessagePopup->Open(std::string());
}

// ---- Keys ----

bool PlaylistComponent::keyPressed(const juce::KeyPress& inKey)
{
    bool used = false;
    // The result starts as false and is set inside the guarded call. Without a controller the key
    // counts as unused and JUCE offers it to the parent component.
    Guard("keyPressed", [&] { used = mBrowserController && mBrowserController->HandleKeyPress(inKey); });
    return used;
}

} // namespace Norvane::JuceNorvaneLib
