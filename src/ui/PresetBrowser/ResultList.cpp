/*
 * Shows rows of cell texts asked of an ISRows object and turns mouse and keys into selection,
 * signals and listener calls. Layout, painting, hit tests and scrolling share one row height,
 * which follows the width. A click or an arrow key is noted with the row's identity, then passes
 * through StartClickDispatch, at once or after a timer, to DispatchClick and OnRowClicked, which
 * change the selection. A second timer slides texts too long for their cells in the row under the
 * pointer. UpdateSize has to follow a replacement of the rows, since it drops row numbers beyond
 * the new count.
 */
#include "PresetBrowser/ResultList.h"

#include "CLog.h"
#include "NDrawable.h"
#include "NFont.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

ResultList::ResultList(const std::string& inName, const ResultListAttributes& inAttributes, ISRows* inRows)
    : SmartComponent(inName)
    , mRows(inRows)
    , mClock([] { return juce::Time::getMillisecondCounterHiRes(); })
    , mHoverTextColour(inAttributes.mHoverText)
    , mActiveTextColour(inAttributes.mActiveText)
    , mGreyTextColour(inAttributes.mGreyText)
    , mHoverBackground(inAttributes.mHoverBackground)
    , mActiveBackground(inAttributes.mActiveBackground)
    , mBarColour(inAttributes.mBarColour)
    , mBodyFontName(inAttributes.mFont)
    , mBodyFontRatio(inAttributes.mFontSize)
    , mRowHeight(inAttributes.mRowHeight)
    , mPadding(inAttributes.mPadding)
    , mNonClickableIcon(inAttributes.mNonClickableIcon)
{
    setWantsKeyboardFocus(true);
    mSignalListChanged = std::make_unique<SignalVoid>();
    mSignalListDoubleClicked = std::make_unique<SignalVoid>();
    RegisterSignal("ListChanged", mSignalListChanged.get());
    RegisterSignal("ListDoubleClicked", mSignalListDoubleClicked.get());
}

ResultList::~ResultList()
{
    // Both timers stop before the members go, as timerCallback reads the rows, the selection and
    // the signals.
    stopTimer(kClickTimer);
    stopTimer(kMarqueeTimer);
    ExpireSlotConnections();
}

bool ResultList::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "SetTextHoverColor")
        RegisterSlot(inName, MakeHexColourSlot(*this, mHoverTextColour));
    else if (inName == "SetTextActiveColor")
        RegisterSlot(inName, MakeHexColourSlot(*this, mActiveTextColour));
    else if (inName == "SetBgActiveColor")
        RegisterSlot(inName, MakeHexColourSlot(*this, mActiveBackground));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

// ---- Geometry ----

int ResultList::GetRowHeight() const
{
    // The design height follows the width over the width the GUI XML gave; a list without either
    // keeps the design height. Never 0: every row computation divides by it.
    const int initialWidth = mInitialBounds[2];
    // With a design height of 25 and a width grown from 200 to 300, the height is 37.5, cut to 37.
    float height = mRowHeight;
    if (initialWidth > 0 && getWidth() > 0)
        height = mRowHeight / static_cast<float>(initialWidth) * static_cast<float>(getWidth());
    // Converting an infinite or NaN float to int is undefined.
    if (!std::isfinite(height))
        return 1;
    return std::max(1, static_cast<int>(height));
}

int ResultList::GetPadding() const
{
    return static_cast<int>(static_cast<float>(getWidth()) * mPadding);
}

// The result may be one of the mExtraRows below the data, so callers have to compare it with
// RowCount(). At row height 20, y 45 is row 2.
int32_t ResultList::RowAtY(int inY) const
{
    const int rowHeight = GetRowHeight();
    // Integer division toward zero, as the rows are laid out; a position above the list is no row.
    if (inY < 0)
        return -1;
    const int32_t row = inY / rowHeight;
    return row < RowCount() + mExtraRows ? row : -1;
}

// A row outside the list gives 0, so scrolling to it goes to the top.
int ResultList::GetRowY(int32_t inRow) const
{
    if (inRow >= 0 && inRow < RowCount() + mExtraRows)
        return inRow * GetRowHeight();
    return 0;
}

// Starts one row early: with row height 20 and the view's top at 100 the result is 4, not 5. Where
// RowAtY finds no row, it is 0.
int32_t ResultList::GetFirstVisibleRow() const
{
    if (!mViewport)
        return 0;
    const int32_t row = std::min(RowCount(), RowAtY(mViewport->getViewArea().getY()) - 1);
    return std::max(0, row);
}

// The end is exclusive: with row height 20 and the view's bottom at 200, pixel 199 lies in row 9
// and the result is 10. Extra rows are cut off by RowCount().
int32_t ResultList::GetLastVisibleRow() const
{
    if (!mViewport)
        return RowCount();
    const int32_t row = std::min(RowCount(), RowAtY(mViewport->getViewArea().getBottom() - 1) + 1);
    return std::max(0, row);
}

void ResultList::ScrollToRow(int32_t inRow, int inBorder, int inMaximumStep)
{
    if (!mViewport)
        return;
    const juce::Rectangle<int> area = mViewport->getViewArea();
    // autoScroll takes a point in the viewport's coordinates and scrolls when it lies within
    // inBorder of an edge, by at most inMaximumStep. A row at 300 in a view that starts at 250 is
    // the point 50.
    mViewport->autoScroll(-area.getX(), GetRowY(inRow) - area.getY(), inBorder, inMaximumStep);
}

void ResultList::ScrollToRowDefault(int32_t inRow)
{
    ScrollToRow(inRow, 3 * GetRowHeight(), INT_MAX);
}

void ResultList::FindViewport()
{
    // The viewport whose viewed component is this list (the zoomable container's).
    auto* viewport = findParentComponentOfClass<juce::Viewport>();
    // The nearest viewport may scroll a parent of this list instead; its view area would then not
    // be in the list's coordinates.
    if (viewport && viewport->getViewedComponent() == this)
        mViewport = viewport;
}

void ResultList::parentHierarchyChanged()
{
    SmartComponent::parentHierarchyChanged();
    FindViewport();
}

void ResultList::InitAfterAllGUILoaded(UIBuilder* /*inBuilder*/)
{
    FindViewport();
}

void ResultList::ConvertFontRatio()
{
    // A list hidden at load (width 0) keeps its point size until it has a width.
    if (!mFontRatioPending || getWidth() <= 0)
        return;
    // Divides once only, which the flag ensures. A size of 12 at width 400 becomes 0.03, and at
    // width 800 that gives 24.
    mBodyFontRatio /= static_cast<float>(getWidth());
    mFontRatioPending = false;
}

bool ResultList::GetRowFont(juce::Font& outFont) const
{
    const float height = mFontRatioPending ? mBodyFontRatio : static_cast<float>(getWidth()) * mBodyFontRatio;
    // Written as a negated comparison so that NaN fails too. Without a usable height, callers draw
    // no text and run no marquee.
    if (!(height > 0.0f) || !std::isfinite(height))
        return false;
    outFont = NFont::GetInstance()->GetFont(mBodyFontName).withHeight(height);
    return true;
}

void ResultList::UpdateAfterChildrenLoading()
{
    mLoaded = true;
    ConvertFontRatio();
}

void ResultList::FitHeight()
{
    // An empty list keeps the height of one row.
    const int rows = std::max(1, RowCount() + mExtraRows);
    setBounds(getX(), getY(), getWidth(), rows * GetRowHeight());
}

// The height is set before scrolling, as the viewport cannot scroll to a row beyond the list's old
// height.
void ResultList::UpdateRelativeChildBounds()
{
    ConvertFontRatio();
    FitHeight();
    SmartComponent::UpdateRelativeChildBounds();
    // UpdateSize sets mUpdating, so a layout that happens during a refill does not pull the view
    // back to the selection.
    if (!mUpdating)
        ScrollToRow(mSelection.empty() ? 0 : mSelection.front(), 3 * GetRowHeight(), INT_MAX);
    ResultListHeader::LayoutColumns(mColumns, getWidth() - 2 * GetPadding(), GetPadding());
}

void ResultList::UpdateSize()
{
    mHoveredRow = -1;
    // Rows replaced: what pointed into the old rows is kept only where the new rows reach.
    const int32_t count = RowCount();
    // Rows are kept by number, not by content: a selection of {2, 7} over 5 new rows becomes {2}.
    // Listeners get no selection call for it; the ListChanged signal at the end is the only
    // notice.
    mSelection.erase(std::remove_if(mSelection.begin(), mSelection.end(),
                                    [count](int32_t inRow) { return inRow >= count; }),
                     mSelection.end());
    if (mHighlightedRow >= count)
        mHighlightedRow = -1;
    if (mMarqueeRow >= count)
    {
        stopTimer(kMarqueeTimer);
        mMarqueeRow = -1;
    }
    mUpdating = true;
    FitHeight();
    SmartComponent::UpdateRelativeChildBounds();
    ResultListHeader::LayoutColumns(mColumns, getWidth() - 2 * GetPadding(), GetPadding());
    mUpdating = false;
    repaint();
    Emit(mSignalListChanged);
}

void ResultList::RepaintRow(int32_t inRow)
{
    if (inRow >= 0)
        repaint(0, inRow * GetRowHeight(), getWidth(), GetRowHeight());
}

// ---- Mouse ----

void ResultList::mouseMove(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseMove(inEvent);
    Guard("mouseMove", [&] {
        const int32_t row = RowAtY(inEvent.y);
        const int32_t hovered = row < 0 ? 0 : std::min(row, RowCount());
        // Moves within one row end here, or each of them would start the marquee over.
        if (hovered == mHoveredRow)
            return;
        stopTimer(kMarqueeTimer);
        // The old row's texts go back to their start before mMarqueeRow and mHoveredRow change,
        // because SetMarqueeOffset repaints mHoveredRow.
        SetMarqueeOffset(mMarqueeRow, 0);
        mMarqueeRow = hovered;
        RepaintRow(mHoveredRow);
        RepaintRow(hovered);
        mHoveredRow = hovered;
        StartMarquee();
        // With 5 data rows, the first extra row is row 5: it highlights none of them and is
        // reported as -1.
        NotifyHoverRowChanged(row == RowCount() ? -1 : row);
    });
}

void ResultList::mouseExit(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseExit(inEvent);
    Guard("mouseExit", [&] {
        if (mHoveredRow < 0)
            return;
        stopTimer(kMarqueeTimer);
        SetMarqueeOffset(mMarqueeRow, 0);
        RepaintRow(mHoveredRow);
        mHoveredRow = -1;
        NotifyHoverRowChanged(-1);
    });
}

void ResultList::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        const int32_t row = RowAtY(inEvent.y);
        const int32_t clicked = row < 0 ? 0 : std::min(row, RowCount());
        const double now = mClock();
        // Time alone makes a double click; the rows are not compared. With mDelayedClick the
        // second click only marks the one that waits for the timer. Without it the first has gone
        // out already, and this one is dispatched as the double click.
        if (now - mLastClickTime < kDoubleClickMs)
        {
            mDoubleClickPending = true;
            if (mDelayedClick)
                return;
        }
        // A click on an extra row does nothing, and does not count as the first half of a double
        // click.
        if (clicked >= RowCount())
            return;
        mLastClickTime = now;
        TakeClickedRow(clicked);
        mRightButton = inEvent.mods.isRightButtonDown();
        mClickX = inEvent.x;
        StartClickDispatch();
    });
}

void ResultList::TakeClickedRow(int32_t inRow)
{
    mClickedRow = inRow;
    mClickedIdentity = mRows ? mRows->GetRowIdentity(inRow) : std::string();
}

// Tries the old place first. An empty identity cannot be searched for, so the number alone decides
// then. If the identity of row 3 now stands at row 7, the result is 7; of several equal ones the
// lowest row wins.
int32_t ResultList::FindClickedRow() const
{
    const int32_t count = RowCount();
    if (mClickedRow < 0 || mClickedRow >= count)
        return -1;
    if (mClickedIdentity.empty() || mRows->GetRowIdentity(mClickedRow) == mClickedIdentity)
        return mClickedRow;
    // Refilled rows (a search, a sort, the background update) may have moved the row or dropped it.
    for (int32_t row = 0; row < count; ++row)
        if (mRows->GetRowIdentity(row) == mClickedIdentity)
            return row;
    return -1;
}

void ResultList::StartClickDispatch()
{
    // Both ways lead through timerCallback, so an exception from a click dispatched at once is
    // logged there too.
    if (mDelayedClick)
        startTimer(kClickTimer, kClickDelayMs);
    else
        timerCallback(kClickTimer);
}

void ResultList::timerCallback(int inTimerId)
{
    try
    {
        if (inTimerId == kClickTimer)
            DispatchClick();
        else if (inTimerId == kMarqueeTimer && mMarqueeDuration > 0.0)
        {
            // A cycle rests, slides and rests. With a pause of 1000, a duration of 2000 and an
            // overflow of -40, time 2000 gives progress 0.5 and offset -20; past 4000 the time
            // returns to 0.
            const double progress = std::clamp((mMarqueeTime - mMarqueePause) / mMarqueeDuration, 0.0, 1.0);
            SetMarqueeOffset(mMarqueeRow, static_cast<int>(mLargestOverflow * progress));
            mMarqueeTime += mMarqueeStep;
            if (mMarqueeTime > 2.0 * mMarqueePause + mMarqueeDuration)
                mMarqueeTime = 0.0;
        }
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "[ResultList] timer ", inTimerId, " of ", getName().toStdString(), ": ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "[ResultList] timer ", inTimerId, " of ", getName().toStdString(), ": unknown");
    }
}

void ResultList::DispatchClick()
{
    // JUCE timers repeat until stopped, and a click is dispatched once.
    stopTimer(kClickTimer);
    const bool doubleClick = mDoubleClickPending;
    // The rows may have been replaced (a search, a filter, the background update) since the click was
    // taken: it goes to the row that stands for what was clicked, and is dropped when none does.
    mClickedRow = FindClickedRow();
    if (mClickedRow >= 0)
    {
        // Mode 0 is a double click with either button, 1 a single left click and 2 a single right
        // click, for which OnRowClicked changes nothing.
        OnRowClicked(doubleClick ? 0 : (mRightButton ? 2 : 1));
        if (doubleClick)
            Emit(mSignalListDoubleClicked);
    }
    // Reset after the calls above, so the click's data can still be read while they run.
    mDoubleClickPending = false;
    mRightButton = false;
    mClickedRow = -1;
    mClickedIdentity.clear();
    mClickX = 0;
}

void ResultList::OnRowClicked(int inMode)
{
    const int32_t row = mClickedRow;
    if (row < 0 || row >= RowCount())
        return;
    // A row with an empty first cell counts as not clickable. Plain and double clicks need a
    // clickable row; ctrl and shift clicks in a multiple selection do not ask.
    const bool clickable = IsRowClickable(row) && !mRows->GetCellText(row, 0).empty();
    if (inMode == 1)
    {
        const juce::ModifierKeys mods = GetCurrentModifiers();
        if (mMultiSelection && mods.isCtrlDown())
        {
            ToggleSelection(row);
            NotifySelectionChanged(mSelection);
        }
        else if (mMultiSelection && mods.isShiftDown() && !mSelection.empty())
        {
            SelectRangeTo(row);
            NotifySelectionChanged(mSelection);
        }
        else if (clickable)
        {
            // Listeners hear of the new selection before they hear of the click.
            ClearSelection();
            AddToSelection(row);
            NotifySelectionChanged(mSelection);
            mMarqueeTime = 0.0;
            NotifyRowClicked(row, true);
        }
    }
    else if (inMode == 0 && clickable)
    {
        ClearSelection();
        AddToSelection(row);
        NotifySelectionChanged(mSelection);
        NotifyRowClicked(row, false);
    }
}

// ---- Selection ----

bool ResultList::IsSelected(int32_t inRow) const
{
    return std::find(mSelection.begin(), mSelection.end(), inRow) != mSelection.end();
}

// Rows keep the order in which they were added, and others rely on it: back() is the anchor for
// ranges and arrow keys, front() the row scrolled to. Duplicates and rows outside the list are
// ignored.
void ResultList::AddToSelection(int32_t inRow)
{
    if (inRow < 0 || inRow >= RowCount() || IsSelected(inRow))
        return;
    mSelection.push_back(inRow);
    repaint();
}

void ResultList::ToggleSelection(int32_t inRow)
{
    const auto found = std::find(mSelection.begin(), mSelection.end(), inRow);
    if (found == mSelection.end())
        return AddToSelection(inRow);
    mSelection.erase(found);
    repaint();
}

void ResultList::SelectRangeTo(int32_t inRow)
{
    if (mSelection.empty())
        return;
    // The row added last is the anchor. From {2, 5}, a range to 8 gives {5, 6, 7, 8} and 8 is the
    // next anchor; a range to 3 gives {3, 4, 5} and the anchor stays 5.
    const int32_t anchor = mSelection.back();
    mSelection.clear();
    for (int32_t row = std::min(inRow, anchor); row <= std::max(inRow, anchor); ++row)
        AddToSelection(row);
    repaint();
}

void ResultList::ClearSelection()
{
    mSelection.clear();
    mHighlightedRow = -1;
    repaint();
}

void ResultList::SetSelection(const std::vector<int32_t>& inRows, bool inScroll)
{
    if (inScroll)
    {
        // Runs before the assignment because it compares with the old selection. No rows scroll to
        // the top and a single new row into view; several rows, or the one already selected alone,
        // leave the view as it is.
        if (inRows.empty())
            ScrollToRow(0, 3 * GetRowHeight(), INT_MAX);
        else if (inRows.size() == 1 && !(mSelection.size() == 1 && mSelection.front() == inRows.front()))
            ScrollToRowDefault(inRows.front());
    }
    mSelection = inRows;
    if (!mSelection.empty())
        mHighlightedRow = -1;
    repaint();
}

void ResultList::SetHighlightedRow(int32_t inRow)
{
    // The selection stays, but a later ClearSelection or non-empty SetSelection takes the
    // highlight away.
    mHighlightedRow = inRow;
    if (inRow >= 0)
        ScrollToRowDefault(inRow);
    repaint();
}

// ---- Notifications ----

void ResultList::NotifyDeleteRequested(const std::vector<int32_t>& inRows)
{
    // Goes over a copy, as the other Notify methods do, so a listener may add or remove listeners
    // during the call. One removed meanwhile is still called, so it has to outlive the round.
    const std::set<IListener*> listeners = mListListeners;
    for (IListener* listener : listeners)
        listener->OnDeleteRequested(inRows);
}

void ResultList::NotifyRowEvent(int32_t inRow, int32_t inValue, bool inFlag)
{
    const std::set<IListener*> listeners = mListListeners;
    for (IListener* listener : listeners)
        listener->OnRowEvent(inRow, inValue, inFlag);
}

void ResultList::NotifyRowClicked(int32_t inRow, bool inSingle)
{
    const std::set<IListener*> listeners = mListListeners;
    for (IListener* listener : listeners)
        listener->OnRowClicked(inRow, inSingle);
}

void ResultList::NotifySelectionChanged(const std::vector<int32_t>& inRows)
{
    const std::set<IListener*> listeners = mListListeners;
    for (IListener* listener : listeners)
        listener->OnSelectionChanged(inRows);
}

void ResultList::NotifyHoverRowChanged(int32_t inRow)
{
    const std::set<IListener*> listeners = mListListeners;
    for (IListener* listener : listeners)
        listener->OnHoverRowChanged(inRow);
}

int ResultList::GetCellWidth(int32_t inColumn) const
{
    if (inColumn < 0 || inColumn >= static_cast<int32_t>(mColumns.size()))
        return 0;
    return mColumns[static_cast<size_t>(inColumn)].mTextWidth;
}

// ---- Keys ----

bool ResultList::keyPressed(const juce::KeyPress& inKey)
{
    // Set only when the key did something, since JUCE offers an unused key to the parent
    // components.
    bool used = false;
    Guard("keyPressed", [&] {
        const int code = inKey.getKeyCode();
        if (code == juce::KeyPress::deleteKey)
        {
            if (mDeleteKey)
            {
                NotifyDeleteRequested(mSelection);
                used = true;
            }
            return;
        }
        if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
            return;
        const int32_t count = RowCount();
        if (count == 0)
            return;
        int32_t target = 0;
        if (mSelection.empty())
            mSelection = {0};
        else
        {
            // Wraps round: of 5 rows, down from 4 gives 5 and so 0, up from 0 gives -1 and so 4.
            // The clamp catches a selection beyond the rows: down from 12 gives 13, then 8, then
            // 4.
            const int32_t next = mSelection.back() + (code == juce::KeyPress::upKey ? -1 : 1);
            target = next < 0 ? count + next : (next >= count ? next - count : next);
            target = std::clamp(target, 0, count - 1);
            mSelection = {target};
            const int rowHeight = GetRowHeight();
            // A plain step scrolls by at most 1.5 rows. A wrap from 4 down to 0 has next 5 and
            // target 0, so it may scroll 5.
            ScrollToRow(target, 3 * rowHeight,
                        static_cast<int>(rowHeight * std::max(std::abs(next - target) * 1.0, 1.5)));
        }
        // A waiting click gives way to the key. With mDelayedClick each key restarts the wait, so
        // of quick presses only the last is dispatched, while mSelection has moved each time.
        stopTimer(kClickTimer);
        TakeClickedRow(target);
        mRightButton = false;
        mClickX = 0;
        StartClickDispatch();
        repaint();
        used = true;
    });
    return used;
}

// ---- Marquee ----

void ResultList::StartMarquee()
{
    // Overflow is cell width less text width, negative for a text too long: 100 less 140 is -40.
    // The lowest of all columns sets the distance, and 0 starts no timer.
    mLargestOverflow = 0;
    juce::Font font;
    if (!mRows || !GetRowFont(font))
        return;
    for (int32_t i = 0; i < static_cast<int32_t>(mColumns.size()); ++i)
    {
        const juce::String text = juce::String::fromUTF8(mRows->GetCellText(mMarqueeRow, i).c_str());
        const int overflow = GetCellWidth(i) - static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
        mLargestOverflow = std::min(mLargestOverflow, overflow);
    }
    if (mLargestOverflow != 0)
    {
        mMarqueeTime = 0.0;
        // mMarqueeSpeed is a time per pixel: 40 pixels at 25 last 1000.
        mMarqueeDuration = -mLargestOverflow * mMarqueeSpeed;
        startTimer(kMarqueeTimer, static_cast<int>(mMarqueeStep));
    }
}

void ResultList::SetMarqueeOffset(int32_t inRow, int inOffset)
{
    juce::Font font;
    if (!mMarquee || inRow < 0 || inRow >= RowCount() || !GetRowFont(font))
        return;
    mMarqueeOffsets.resize(mColumns.size(), 0);
    for (size_t i = 0; i < mColumns.size(); ++i)
    {
        const auto column = static_cast<int32_t>(i);
        const juce::String text = juce::String::fromUTF8(mRows->GetCellText(inRow, column).c_str());
        const int overflow = GetCellWidth(column) - static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
        // Each column stops at its own overflow: at offset -30, a text 10 too long stays at -10
        // while one 40 too long is at -30. Offset 0 puts both back.
        if (overflow < 1)
            mMarqueeOffsets[i] = std::max(overflow, inOffset);
    }
    RepaintRow(mHoveredRow);
}

// ---- Painting ----

void ResultList::paint(juce::Graphics& g)
{
    if (!mLoaded)
        return;
    Guard("paint", [&] {
        const int w = getWidth();
        const int rowHeight = GetRowHeight();
        const int pad = GetPadding();
        const juce::Rectangle<int> clip = g.getClipBounds();
        g.setColour(mBgColour);
        g.fillRect(clip);
        const int32_t first = GetFirstVisibleRow();
        const int32_t last = GetLastVisibleRow();
        const auto rowArea = [&](int32_t i) { return juce::Rectangle<int>(pad, i * rowHeight, w, rowHeight); };
        // Backgrounds, separators and texts are painted in separate passes, so texts lie over all
        // the rest.
        for (int32_t i = first; i < last; ++i)
        {
            if (!clip.intersects(rowArea(i)))
                continue;
            if (IsSelected(i))
                g.setColour(mActiveBackground);
            else if (i == mHoveredRow || i == mHighlightedRow)
                g.setColour(mHoverBackground);
            else
                continue;
            g.fillRect(rowArea(i));
        }
        // A tenth of the text's alpha: 255 gives 25.5, rounded to 26.
        const float separatorAlpha = std::min(255.0f, std::round(mTextColour.getAlpha() * 0.1f));
        g.setColour(mTextColour.withAlpha(static_cast<uint8_t>(separatorAlpha)));
        for (int32_t i = first; i < last; ++i)
        {
            const juce::Rectangle<int> separator(pad, (i + 1) * rowHeight - 1, w, 1);
            if (clip.intersects(separator))
                g.drawRect(separator, 1);
        }
        juce::Font font;
        if (!mRows || !GetRowFont(font))
            return;
        for (int32_t i = first; i < last; ++i)
        {
            if (!clip.intersects(rowArea(i)))
                continue;
            g.setFont(font);
            juce::Colour primary = mTextColour;
            juce::Colour secondary = mGreyTextColour;
            // Comes before the selection and hover colours, which replace what it sets.
            AdjustRowColours(primary, secondary, i);
            if (IsSelected(i))
                primary = secondary = mActiveTextColour;
            else if (i == mHoveredRow || i == mHighlightedRow)
                primary = secondary = mHoverTextColour;
            if (!IsRowClickable(i))
            {
                primary = primary.withMultipliedAlpha(0.5f);
                // Made from the halved primary, so the other cells get the first cell's colour at
                // a quarter of its alpha.
                secondary = primary.withMultipliedAlpha(0.5f);
                if (!mNonClickableIcon.empty() && !mColumns.empty())
                {
                    g.setColour(primary);
                    g.setFont(NFont::GetInstance()->GetFont("fontawesome-webfont.ttf")
                                  .withHeight(font.getHeight() * 1.5f));
                    g.drawText(juce::String::fromUTF8(mNonClickableIcon.c_str()), mColumns[0].mTextX,
                               i * rowHeight, GetCellWidth(0), rowHeight, juce::Justification::centredRight, false);
                    // The cells below need the text font back after the icon.
                    g.setFont(font);
                }
            }
            for (size_t k = 0; k < mColumns.size(); ++k)
            {
                const ResultListHeader::Column& column = mColumns[k];
                const auto index = static_cast<int32_t>(k);
                const juce::String text = juce::String::fromUTF8(mRows->GetCellText(i, index).c_str());
                g.setColour(k == 0 ? primary : secondary);
                const int offset = (i == mMarqueeRow && k < mMarqueeOffsets.size()) ? mMarqueeOffsets[k] : 0;
                if (offset != 0)
                {
                    juce::Graphics::ScopedSaveState state(g);
                    // The clip keeps a sliding text out of the neighbouring cells. The text's box
                    // starts further left and widens by as much: a cell of 100 at offset -40 gets
                    // 140, so its right edge stays in place.
                    g.reduceClipRegion(column.mTextX, i * rowHeight, GetCellWidth(index), rowHeight);
                    g.drawText(text, column.mTextX + offset, i * rowHeight, std::max(0, column.mTextWidth - offset),
                               rowHeight, juce::Justification(column.mJustification), !mMarquee);
                }
                else
                    g.drawText(text, column.mTextX, i * rowHeight, GetCellWidth(index), rowHeight,
                               juce::Justification(column.mJustification), true);
            }
        }
    });
}

} // namespace Norvane::JuceNorvaneLib
