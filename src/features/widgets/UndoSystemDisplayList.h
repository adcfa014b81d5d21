#pragma once

#include "Preset/IPresetManager.h"
#include "PresetBrowser/ResultList.h"

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The undo history as a list ("undosystemdisplaylist"): one row per transaction from the initial
// state on, the current one selected, older rows darker. Selecting a row moves the history to that
// transaction. Message thread only.
class UndoSystemDisplayList : public ResultList, public ISRows, public IPresetManager::IUndoSystem::Listener
{
public:
    // Without a preset manager (or its undo history) the list shows nothing and moves nothing.
    UndoSystemDisplayList(const std::string& inName, const ResultListAttributes& inAttributes, IPresetManager* inPresets);
    ~UndoSystemDisplayList() override;

    static UndoSystemDisplayList* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresets);

    // The rows.
    int32_t GetRowCount() const override { return static_cast<int32_t>(mRows.size()); }
    std::string GetCellText(int32_t inRow, int32_t inColumn) const override;
    void RowsChanged() override { UpdateSize(); }

    void OnUndoSystemChanged() override;
    void NotifySelectionChanged(const std::vector<int32_t>& inRows) override;
    // Row i of r keeps its colour's hue, saturation and alpha; its brightness is scaled from 60 %
    // (the initial state) to 100 % (the latest transaction).
    void AdjustRowColours(juce::Colour& ioPrimary, juce::Colour& ioSecondary, int32_t inRow) override;
    static juce::Colour RowColour(juce::Colour inColour, int32_t inRow, int32_t inRows);

private:
    std::vector<std::string> mRows;
    IPresetManager::IUndoSystem* mUndoSystem = nullptr; // not owned
    bool mRefreshing = false;
};

} // namespace Norvane::JuceNorvaneLib
