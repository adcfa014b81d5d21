/*
 * Keeps a list of transaction names in step with the undo history and lets a selected row move
 * that history. A change notification rebuilds the rows, selects the current one and scrolls to
 * it; a selection made outside such a refresh goes back to the history as a jump. mRefreshing
 * keeps the two directions apart, since otherwise the selection set by a refresh could itself
 * cause a jump.
 */
#include "widgets/UndoSystemDisplayList.h"

#include "CLog.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

UndoSystemDisplayList* UndoSystemDisplayList::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                     DeclarativeUI::UIBuilderContext& ioContext,
                                                     IPresetManager* inPresets)
{
    return new UndoSystemDisplayList(inName, ResultListAttributes::Read(inNode, inName, ioContext), inPresets);
}

UndoSystemDisplayList::UndoSystemDisplayList(const std::string& inName, const ResultListAttributes& inAttributes,
                                             IPresetManager* inPresets)
    : ResultList(inName, inAttributes, this)
    , mRows(1)
    , mUndoSystem(inPresets ? inPresets->GetUndoSystem() : nullptr)
{
    if (mUndoSystem)
        mUndoSystem->AddListener(this);
    // One column over the whole width, its text left and vertically centred.
    mColumns.assign(1, ResultListHeader::Column());
    mColumns[0].mWidthFraction = 1.0f;
    mColumns[0].mIndentFraction = 0.005f;
    mColumns[0].mJustification = juce::Justification::centredLeft;
    // No blank row below the rows; a click selects at once; long names slide instead of being cut.
    mExtraRows = 0;
    SetDelayedClick(false);
    SetMultiSelection(false);
    SetDeleteKeyEnabled(false);
    SetMarquee(true);
    OnUndoSystemChanged();
}

UndoSystemDisplayList::~UndoSystemDisplayList()
{
    if (mUndoSystem)
        mUndoSystem->RemoveListener(this);
}

std::string UndoSystemDisplayList::GetCellText(int32_t inRow, int32_t inColumn) const
{
    if (inColumn != 0 || inRow < 0 || inRow >= GetRowCount())
        return std::string();
    return mRows[static_cast<size_t>(inRow)];
}

void UndoSystemDisplayList::OnUndoSystemChanged()
{
    // Without a history the single empty row from the constructor stays.
    if (!mUndoSystem)
        return;
    // The previous flag is saved because a refresh can start inside another one, and the inner one
    // must not clear the outer one's guard.
    const bool nested = mRefreshing;
    mRefreshing = true;
    try
    {
        mRows.clear();
        // Index 0 is the initial state, so the bound is inclusive: 3 transactions give 4 rows.
        for (int32_t i = 0; i <= mUndoSystem->GetNbTransactions(); ++i)
            mRows.push_back(mUndoSystem->GetTransactionName(i));
        const int32_t current = mUndoSystem->GetCurrentTransactionIdx();
        SetSelection({current}, false);
        mHighlightedRow = -1;
        repaint();
        UpdateSize();
        // Leaves up to two earlier rows above the current one: current 5 puts row 3 at the top,
        // current 1 puts row 0 there.
        if (juce::Viewport* viewport = GetViewport())
            viewport->setViewPosition(0, GetRowY(std::max(current - 2, 0)));
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "The undo history list could not be refreshed: ", e.what());
    }
    // Reached after a caught std::exception too, so a failed refresh does not leave later
    // selections ignored.
    mRefreshing = nested;
}

void UndoSystemDisplayList::NotifySelectionChanged(const std::vector<int32_t>& inRows)
{
    ResultList::NotifySelectionChanged(inRows);
    if (mRefreshing || !mUndoSystem || inRows.empty())
        return;
    mUndoSystem->GoToTransaction(inRows.front());
}

juce::Colour UndoSystemDisplayList::RowColour(juce::Colour inColour, int32_t inRow, int32_t inRows)
{
    // With 5 rows the factor is 0.6 for row 0, 0.8 for row 2 and 1.0 for row 4. A single row gets
    // full brightness below, which also avoids a division by zero.
    const float share =
        inRows > 1 ? 0.6f + 0.4f * static_cast<float>(inRow) / static_cast<float>(inRows - 1) : 1.0f / 0.6f;
    const float brightness = inRows > 1 ? std::min(inColour.getBrightness() * share, 1.0f) : 1.0f;
    return juce::Colour(inColour.getHue(), inColour.getSaturation(), brightness, inColour.getFloatAlpha());
}

void UndoSystemDisplayList::AdjustRowColours(juce::Colour& ioPrimary, juce::Colour& ioSecondary, int32_t inRow)
{
    ioPrimary = RowColour(ioPrimary, inRow, GetRowCount());
    ioSecondary = RowColour(ioSecondary, inRow, GetRowCount());
}

} // namespace Norvane::JuceNorvaneLib
