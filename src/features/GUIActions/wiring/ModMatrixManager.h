#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Maps a grid of the editor onto the engine's modulation amounts. Each row chooses a source, each
// column a destination (selector item 0: none, item k: index k - 1) and each cell holds an amount;
// the engine's amount of (source s, destination d) is parameter first amount + s + d × sources,
// written from the sum of the bipolar values of every cell on that source and destination. A
// source or destination no row or column uses any more goes back to 0.5 (no modulation).
//
// The binding: the first engine amount, the row source selectors, the column destination
// selectors, then the cells row by row; entry 0 is moved onto each amount the manager writes.
class ModMatrixManager : public DeclarativeUI::ISmartComponentListener, public DeclarativeUI::IViewControlled
{
public:
    // The most cells a grid may have.
    static constexpr int64_t kMaxCells = 4096;

    // Reads "nb-rows" and "nb-cols" (from the element or its predefined style) and the parameters
    // whose titles contain "first-amount", "first-gui-src", "first-gui-dest" and "first-gui-amount".
    // Throws CException for a missing or out-of-range attribute or role.
    static ModMatrixManager* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                    DeclarativeUI::UIBuilderContext& ioContext,
                                    DeclarativeUI::IParameterControllerGenerator* inGenerator);

    // inParamIds: the first amount, then rows source selectors, columns destination selectors and
    // rows × columns cells. Throws CException for no row or no column, or a list of another length.
    ModMatrixManager(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     const std::vector<int32_t>& inParamIds, int32_t inRows, int32_t inColumns);

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    // The engine amount of a source and a destination; -1 (logged) outside the matrix.
    int64_t GetAmountId(int32_t inSource, int32_t inDestination);
    int32_t GetRows() const { return mRows; }
    int32_t GetColumns() const { return mColumns; }
    int32_t GetSourceCount() const { return mSourceCount; }
    int32_t GetDestinationCount() const { return mDestinationCount; }
    const std::vector<int32_t>& GetRowSources() const { return mRowSources; }
    const std::vector<int32_t>& GetColumnDestinations() const { return mColumnDestinations; }

private:
    int32_t Selected(int32_t inSelectorId);
    int32_t CellId(int32_t inRow, int32_t inColumn) const;
    void WriteAmount(int32_t inSource, int32_t inDestination, float inValue);
    void UpdateCell(int32_t inPosition);
    void RowSourceChanged(int32_t inRow);
    void ColumnDestinationChanged(int32_t inColumn);

    std::vector<int32_t> mRowSources;
    std::vector<int32_t> mColumnDestinations;
    uint32_t mFirstAmount = 0;
    std::vector<int32_t> mRowSelectors;
    std::vector<int32_t> mColumnSelectors;
    std::vector<int32_t> mCells;
    int32_t mColumns = 0;
    int32_t mRows = 0;
    int32_t mSourceCount = 0;
    int32_t mDestinationCount = 0;
};

} // namespace Norvane::JuceNorvaneLib
