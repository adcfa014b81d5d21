#pragma once

#include "PresetBrowser/PresetBrowserModel.h"
#include "PresetBrowser/ResultList.h"
#include "PresetBrowser/ResultListHeader.h"
#include "PresetBrowser/ResultListListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class IPresetManager;
class MessagePopup;
class PlaylistController;
class PresetBrowserController;

// The text of a browser row's cell: the name in column 0, the second text in any other.
inline std::string GetRowCellText(const SBrowserRow& inRow, int32_t inColumn)
{
    return inColumn == 0 ? inRow.mName : inRow.mSecond;
}

// A row source over a vector of rows held by value; replacing them tells the list.
template <typename Row>
class SRows : public ISRows
{
public:
    explicit SRows(ResultList* inList) : mList(inList) {}

    int32_t GetRowCount() const override { return static_cast<int32_t>(mRowList.size()); }
    std::string GetCellText(int32_t inRow, int32_t inColumn) const override
    {
        if (inRow < 0 || inRow >= GetRowCount())
            return std::string();
        return GetRowCellText(mRowList[static_cast<size_t>(inRow)], inColumn);
    }
    std::string GetRowIdentity(int32_t inRow) const override
    {
        if (inRow < 0 || inRow >= GetRowCount())
            return std::string();
        return mRowList[static_cast<size_t>(inRow)].mIdentity;
    }
    void RowsChanged() override
    {
        if (mList)
            mList->UpdateSize();
    }
    const std::vector<Row>& GetRows() const { return mRowList; }
    // Takes the rows and tells the list.
    void SetRows(std::vector<Row>&& inRows)
    {
        mRowList = std::move(inRows);
        RowsChanged();
    }

protected:
    std::vector<Row> mRowList;
    ResultList* mList; // not owned
};

// The preset browser's result header: column 0 shows "Featured" or "Name", column 1 the type,
// designer or bank; a favourites-only button "<header> Fav Button"; the preset counter.
class PresetBrowserResultListHeader : public ResultListHeader
{
public:
    using IListener = PresetBrowserResultListHeaderListener;

    PresetBrowserResultListHeader(const std::string& inName, const ResultListAttributes& inAttributes);
    ~PresetBrowserResultListHeader() override;

    static PresetBrowserResultListHeader* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                 DeclarativeUI::UIBuilderContext& ioContext);
    // The options of the second column for an instrument-table index.
    static std::vector<std::string> GetSecondColumnOptions(int32_t inInstrumentIndex);
    // "12 presets ( 3 selected )".
    static std::string FormatPresetCount(int32_t inSelected, int32_t inTotal);

    void SetPresetCount(int32_t inSelected, int32_t inTotal);
    Button* GetFavoritesButton() const { return mFavoritesButton; }
    MessagePopup* GetMessagePopup() const { return mMessagePopup; }

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

private:
    Button* mFavoritesButton = nullptr; // not owned
    MessagePopup* mMessagePopup = nullptr; // not owned
};

// The preset browser's result list: owns its rows, draws the featured and favourite stars, a click
// on the star toggles the favourite, Tab goes to the search bar, other keys to the controller first.
class PresetBrowserResultList : public ResultList, public SRows<SBrowserRow>, public juce::DragAndDropTarget
{
public:
    using IListener = PresetBrowserResultListListener;

    PresetBrowserResultList(const std::string& inName, const ResultListAttributes& inAttributes,
                            PresetBrowserController* inController);
    ~PresetBrowserResultList() override;

    // Throws std::runtime_error when the preset manager has no browser controller.
    static PresetBrowserResultList* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                           DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresets);

    // One view row per controller row. The second text follows the sort codes (1 name, 2 type,
    // 3 designer, 4 instrument, 5 bank, 6 featured): designer, else type, else instrument, else bank,
    // whichever either code names first; the type when neither names a column-1 value.
    static std::vector<SBrowserRow> MakeBrowserRows(const std::vector<PresetRow>& inRows, int32_t inPrimary,
                                                    int32_t inSecondary,
                                                    const std::function<std::string(const PresetRow&)>& inInstrumentName);
    // Takes the controller's current result rows.
    void ShowControllerRows();

    // Removes a playlist's song (by its preset copy's path) once the current event has returned, as
    // one step of the undo history.
    static void PostSongRemoval(PlaylistController& ioPlaylists, const std::string& inPath, int32_t inPlaylist);
    void SetPlaylistController(PlaylistController* inController) { mPlaylistController = inController; }
    PresetBrowserController* GetController() const { return mController; }
    void SetFavoriteX(int inX) { mFavoriteX = inX; }
    int GetFavoriteX() const;
    int GetRecommendationX() const;
    void OpenRecommendation();
    DeclarativeUI::SmartComponent* GetSearchBar() const { return mSearchBar; }
    bool IsDragOver() const { return mDragOver; }

    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    // Starts dragging the selected presets (or the row under the pointer) out of the list.
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    const std::vector<int32_t>& GetDragList() const { return mDragList; }
    // True once a drag of rows started: its list stands, even emptied by new rows.
    bool HasDragged() const { return !mDragIdentities.empty(); }
    // New rows: a drag under way follows its presets to their new rows, and lets go of those no
    // longer listed.
    void RowsChanged() override;
    bool IsDragging() const { return mDragging; }
    void SetDragEnabled(bool inOn) { mDragEnabled = inOn; }
    // The picture that follows the pointer: the dragged rows' two texts.
    juce::Image MakeDragImage() const;
    void OnRowClicked(int inMode) override;
    bool IsRowClickable(int32_t /*inRow*/) const override { return true; }
    int GetCellWidth(int32_t inColumn) const override;

    // juce::DragAndDropTarget: presets dragged out of a playlist.
    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDragEnter(const SourceDetails& inDetails) override;
    void itemDropped(const SourceDetails& inDetails) override;

    static constexpr const char* kPresetsDragDescription = "DRAG_PRESETS";
    static constexpr const char* kRowDragDescription = "ROW_PRESET_DRAG";
    static constexpr size_t kMaxDraggedRows = 128;

private:
    std::vector<int32_t> mDragList;
    // The identities (files) of the rows of mDragList when the drag started.
    std::vector<std::string> mDragIdentities;
    bool mDragEnabled = true;
    bool mDragging = false;
    bool mDragOver = false;
    bool mRecommendationHover = false;
    PlaylistController* mPlaylistController = nullptr; // not owned
    PresetBrowserController* mController;               // not owned
    int mFavoriteX = -1;
    DeclarativeUI::SmartComponent* mSearchBar = nullptr; // not owned
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalStartDraggingPreset;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalStartDraggingPresetList;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalPresetDropped;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalOpenRecommendation;
};

} // namespace Norvane::JuceNorvaneLib
