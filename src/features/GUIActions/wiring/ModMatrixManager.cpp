/*
 * Recomputes engine amounts whenever a selector or a cell of the grid changes. Create expands four
 * starting ids into one flat list, which the constructor cuts into row selectors, column selectors
 * and cells. UpdateViewFromModel finds which of these a changed id belongs to and calls the
 * matching handler; the handlers end in WriteAmount, directly or through UpdateCell. mRowSources
 * and mColumnDestinations remember the last handled selections, so a handler can tell which source
 * or destination was just left.
 */
#include "GUIActions/wiring/ModMatrixManager.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <algorithm>
#include <iterator>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

using XmlNode = rapidxml::xml_node<char>;

constexpr const char* kNoGrid = "ModMatrixManager must have at least 1 row and 1 col";

// Adds as unsigned so that passing the int32_t maximum wraps round instead of being undefined:
// 2147483647 plus 1 gives -2147483648.
int32_t Offset(int32_t inId, int64_t inOffset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(inId) + static_cast<uint32_t>(inOffset));
}

// The list unchanged once it fits the grid: checked before any controller is made.
const std::vector<int32_t>& CheckedIds(const std::vector<int32_t>& inParamIds, int32_t inRows, int32_t inColumns)
{
    if (inRows < 1 || inColumns < 1)
        NTHROW(kNoGrid);
    // Multiplied in 64 bits, as a grid of 100000 by 100000 would overflow 32.
    const int64_t cells = static_cast<int64_t>(inRows) * inColumns;
    if (cells > ModMatrixManager::kMaxCells)
        NTHROW("ModMatrixManager: " + std::to_string(inRows) + " x " + std::to_string(inColumns) +
               " cells, more than " + std::to_string(ModMatrixManager::kMaxCells));
    // A grid of 2 rows and 3 columns needs 1 + 2 + 3 + 6 = 12 ids.
    const int64_t expected = 1 + inRows + inColumns + cells;
    if (static_cast<int64_t>(inParamIds.size()) != expected)
        NTHROW("ModMatrixManager: " + std::to_string(inParamIds.size()) + " parameters for " + std::to_string(expected));
    return inParamIds;
}

} // namespace

ModMatrixManager* ModMatrixManager::Create(XmlNode* inElement, const std::string& inTitle,
                                           DUI::UIBuilderContext& ioContext,
                                           DUI::IParameterControllerGenerator* inGenerator)
{
    const DUI::ParametersAttributes bound(inElement, inTitle, ioContext, "param");
    const XmlNode* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    if (!Utils::GetAttribute("nb-rows", inElement, style))
        NTHROW("ModMatrixManager must have nb-rows attribute");
    if (!Utils::GetAttribute("nb-cols", inElement, style))
        NTHROW("ModMatrixManager must have nb-cols attribute");
    const int32_t rows = Utils::GetIntAttributeBounded("nb-rows", inElement, style, 0, ioContext);
    const int32_t columns = Utils::GetIntAttributeBounded("nb-cols", inElement, style, 0, ioContext);

    // Each title gives the role of the first text it contains; the last entry of a role counts.
    if (!bound.mNames.empty() && bound.mNames.size() != bound.mIds.size())
        NTHROW("ModMatrixManager " + inTitle + ": every parameter needs a title");
    // found and given use this order. "first-gui-amount" does not contain "first-amount", so a
    // cell title is not taken for the engine amount.
    const char* const roles[] = {"first-amount", "first-gui-src", "first-gui-dest", "first-gui-amount"};
    int32_t found[4] = {0, 0, 0, 0};
    // Kept apart from the ids so that an id of 0 can still count as given.
    bool given[4] = {false, false, false, false};
    for (std::size_t index = 0; index < bound.mNames.size(); ++index)
        for (std::size_t role = 0; role < 4; ++role)
            if (bound.mNames[index].find(roles[role]) != std::string::npos)
            {
                found[role] = bound.mIds[index];
                given[role] = true;
                break;
            }
    // An element without titles ends here too, as nothing was marked as given.
    if (!std::all_of(std::begin(given), std::end(given), [](bool inGiven) { return inGiven; }))
        NTHROW("ModMatrixManager must have first-amount, first-gui-src, first-gui-dest and first-gui-amount parameters");
    if (rows < 1 || columns < 1)
        NTHROW(kNoGrid);
    // The size is tested before the loops below, which would otherwise build a list of that length
    // first. The empty list does not matter: CheckedIds throws on the cell count before it
    // compares lengths.
    if (static_cast<int64_t>(rows) * columns > kMaxCells)
        CheckedIds({}, rows, columns); // throws

    // Only the first id of each group is named, and the rest follow it consecutively. The order
    // must be the one the constructor cuts: for 2 x 2 with first ids 100, 10, 20 and 30 the list
    // is 100, 10, 11, 20, 21, 30, 31, 32, 33.
    std::vector<int32_t> ids{found[0]};
    for (int32_t row = 0; row < rows; ++row)
        ids.push_back(Offset(found[1], row));
    for (int32_t column = 0; column < columns; ++column)
        ids.push_back(Offset(found[2], column));
    for (int64_t cell = 0; cell < static_cast<int64_t>(rows) * columns; ++cell)
        ids.push_back(Offset(found[3], cell));
    return new ModMatrixManager(inTitle, inGenerator, ids, rows, columns);
}

// mFirstAmount keeps the original first id because entry 0 of the binding moves with each amount
// written. The constructor itself writes no amount.
ModMatrixManager::ModMatrixManager(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                   const std::vector<int32_t>& inParamIds, int32_t inRows, int32_t inColumns)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, CheckedIds(inParamIds, inRows, inColumns), nullptr),
      mFirstAmount(static_cast<uint32_t>(inParamIds.front())),
      mColumns(inColumns),
      mRows(inRows)
{
    const auto first = inParamIds.begin() + 1;
    mRowSelectors.assign(first, first + inRows);
    mColumnSelectors.assign(first + inRows, first + inRows + inColumns);
    mCells.assign(first + inRows + inColumns, inParamIds.end());
    for (std::size_t index = 0; index < inParamIds.size(); ++index)
        SetParamNotified(static_cast<int32_t>(index), 1);
    // Starting from the current selections gives the first selector change a correct old value to
    // compare with.
    for (int32_t selector : mRowSelectors)
        mRowSources.push_back(Selected(selector));
    for (int32_t selector : mColumnSelectors)
        mColumnDestinations.push_back(Selected(selector));
    // One discrete value is the "none" item, so a selector with 9 values means 8 sources. The
    // first row selector speaks for all rows, and the first column selector for all columns; the
    // floor of 0 makes GetAmountId refuse everything if there are no values.
    mSourceCount = std::max(GetParamNbDiscreteValues(mRowSelectors.front()) - 1, 0);
    mDestinationCount = std::max(GetParamNbDiscreteValues(mColumnSelectors.front()) - 1, 0);
}

int32_t ModMatrixManager::Selected(int32_t inSelectorId)
{
    // Item 0 becomes -1, which the rest of the class reads as no selection.
    return GetParameterController(inSelectorId)->GetDiscreteIndex() - 1;
}

int32_t ModMatrixManager::CellId(int32_t inRow, int32_t inColumn) const
{
    // With 3 columns, row 1 and column 2 give position 5.
    return mCells[static_cast<std::size_t>(inRow * mColumns + inColumn)];
}

int64_t ModMatrixManager::GetAmountId(int32_t inSource, int32_t inDestination)
{
    if (inSource < 0 || inSource >= mSourceCount)
    {
        NLOG("param", kLogError, "ModulationManager: out of range src index.");
        return -1;
    }
    if (inDestination < 0 || inDestination >= mDestinationCount)
    {
        NLOG("param", kLogError, "ModulationManager: out of range dest index.");
        return -1;
    }
    // With first amount 100 and 8 sources, source 2 and destination 3 give 100 + 2 + 3 × 8 = 126.
    // The 64-bit result leaves -1 free as an error, since ids above the int32_t maximum come back
    // as positive numbers.
    return static_cast<int64_t>(
        mFirstAmount + static_cast<uint32_t>(inSource) + static_cast<uint32_t>(inDestination) * static_cast<uint32_t>(mSourceCount));
}

void ModMatrixManager::WriteAmount(int32_t inSource, int32_t inDestination, float inValue)
{
    const int64_t amount = GetAmountId(inSource, inDestination);
    if (amount < 0)
        return;
    const auto id = static_cast<int32_t>(static_cast<uint32_t>(amount));
    // Entry 0 must point to this amount before its controller is fetched and the value set, or the
    // edit would concern the amount written before.
    SetParamIdForIndex(0, id);
    UpdateMappingFromParam(0, id);
    // Each amount written is a gesture of its own, ended whatever the write does.
    IParameterController* controller = GetEntries().front().mController.get();
    struct Gesture
    {
        IParameterController* mController;
        ~Gesture() { mController->EndEdit(); }
    };
    // Called before the guard exists, so an edit that fails to begin is not ended.
    controller->BeginEdit();
    const Gesture gesture{controller};
    SetParamValue(id, inValue, false);
}

void ModMatrixManager::UpdateCell(int32_t inPosition)
{
    // Reverses CellId: position 5 with 3 columns is row 1, column 2.
    const int32_t row = inPosition / mColumns;
    const int32_t column = inPosition % mColumns;
    const int32_t source = Selected(mRowSelectors[static_cast<std::size_t>(row)]);
    const int32_t destination = Selected(mColumnSelectors[static_cast<std::size_t>(column)]);
    // A cell whose row or column is set to none has no engine amount to write.
    if (source < 0 || destination < 0)
        return;
    float sum = 0.0f;
    // The sum is rebuilt from the whole grid, since several rows may share the source and several
    // columns the destination. It goes by the remembered selections, so the handlers update those
    // before calling here.
    for (int32_t i = 0; i < mRows; ++i)
        if (mRowSources[static_cast<std::size_t>(i)] == source)
            for (int32_t j = 0; j < mColumns; ++j)
                if (mColumnDestinations[static_cast<std::size_t>(j)] == destination)
                    sum += 2.0f * GetParameterController(CellId(i, j))->GetValue() - 1.0f;
    // Back from bipolar to 0..1: cells at 0.75 and 0.5 add 0.5 + 0, giving 0.75. Two cells at 1.0
    // add up to 2, giving 1.5, which is clamped to 1.0.
    WriteAmount(source, destination, std::clamp((sum + 1.0f) / 2.0f, 0.0f, 1.0f));
}

void ModMatrixManager::RowSourceChanged(int32_t inRow)
{
    const auto row = static_cast<std::size_t>(inRow);
    const int32_t selected = Selected(mRowSelectors[row]) + 1;
    const int32_t old = mRowSources[row];
    // Stored before the count, so that a row that has left its old source is not counted as still
    // using it.
    mRowSources[row] = selected - 1;
    const auto users = std::count(mRowSources.begin(), mRowSources.end(), old);
    for (int32_t column = 0; column < mColumns; ++column)
    {
        const int32_t destination = Selected(mColumnSelectors[static_cast<std::size_t>(column)]);
        if (destination < 0)
            continue;
        // The amount left behind comes first. If rows 0 and 1 both use source 2 and row 0 moves to
        // 5, source 2 is recomputed from row 1; once row 1 leaves too, it is reset to 0.5.
        if (old != -1 && users == 0)
            WriteAmount(old, destination, 0.5f);
        else if (users > 0)
            for (int32_t other = 0; other < mRows; ++other)
                if (mRowSources[static_cast<std::size_t>(other)] == old)
                    UpdateCell(other * mColumns + column);
        // Then the newly chosen source gets its amount for this column, unless the row was set to
        // none.
        if (selected != 0)
            UpdateCell(inRow * mColumns + column);
    }
}

// The same steps as RowSourceChanged with the axes swapped: the changed column is fixed and the
// loop goes over the rows.
void ModMatrixManager::ColumnDestinationChanged(int32_t inColumn)
{
    const auto column = static_cast<std::size_t>(inColumn);
    const int32_t selected = Selected(mColumnSelectors[column]) + 1;
    const int32_t old = mColumnDestinations[column];
    mColumnDestinations[column] = selected - 1;
    // Counts the columns still on the old destination; the new selection is already stored, so a
    // changed column is left out.
    const auto users = std::count(mColumnDestinations.begin(), mColumnDestinations.end(), old);
    for (int32_t row = 0; row < mRows; ++row)
    {
        const int32_t source = Selected(mRowSelectors[static_cast<std::size_t>(row)]);
        if (source < 0)
            continue;
        // With no column left on the old destination, its amount for this row's source is reset;
        // otherwise the remaining columns are summed again.
        if (old != -1 && users == 0)
            WriteAmount(source, old, 0.5f);
        else if (users > 0)
            for (int32_t other = 0; other < mColumns; ++other)
                if (mColumnDestinations[static_cast<std::size_t>(other)] == old)
                    UpdateCell(row * mColumns + other);
        if (selected != 0)
            UpdateCell(row * mColumns + inColumn);
    }
}

void ModMatrixManager::UpdateViewFromModel(int32_t inParamId)
{
    // Gives the list's size for an id that is not in it, so each comparison below doubles as a
    // membership test.
    const auto at = [inParamId](const std::vector<int32_t>& inList) {
        return static_cast<int32_t>(std::find(inList.begin(), inList.end(), inParamId) - inList.begin());
    };
    // Selectors are looked up before cells. An engine amount that is in none of the lists falls
    // through, so a notification of the manager's own write starts no new update.
    if (const int32_t row = at(mRowSelectors); row < mRows)
        RowSourceChanged(row);
    else if (const int32_t column = at(mColumnSelectors); column < mColumns)
        ColumnDestinationChanged(column);
    else if (const int32_t cell = at(mCells); cell < static_cast<int32_t>(mCells.size()))
        UpdateCell(cell);
}

} // namespace Norvane::JuceNorvaneLib
