#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "PresetBrowser/ResultListHeader.h"
#include "PresetBrowser/ResultListListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The rows a result list shows; owned by whoever implements it.
class ISRows
{
public:
    virtual ~ISRows() = default;
    virtual int32_t GetRowCount() const = 0;
    // Empty for a row outside [0, row count).
    virtual std::string GetCellText(int32_t inRow, int32_t inColumn) const = 0;
    // The rows were replaced: the list resizes and repaints.
    virtual void RowsChanged() = 0;
    // What a row stands for, the same after the rows are replaced; empty when the rows say nothing of it
    // (and for a row outside [0, row count)).
    virtual std::string GetRowIdentity(int32_t /*inRow*/) const { return std::string(); }
};

// The scrolling list of rows under a result-list header: text cells in the header's column
// geometry, a hovered row, a selection (single, Ctrl-toggled, Shift-ranged), clicks dispatched
// 400 ms after the release (so that a second release makes a double click), arrow keys. Its height
// fits every row; a viewport around it scrolls it. Message thread only.
class ResultList : public DeclarativeUI::SmartComponent, public juce::MultiTimer
{
public:
    using IListener = ResultListListener;
    // Milliseconds of a monotonic clock.
    using Clock = std::function<double()>;

    static constexpr int kClickTimer = 0;
    static constexpr int kMarqueeTimer = 1;
    static constexpr double kDoubleClickMs = 400.0;
    static constexpr int kClickDelayMs = 400;

    ResultList(const std::string& inName, const ResultListAttributes& inAttributes, ISRows* inRows);
    ~ResultList() override;

    void AddListener(IListener* inListener) { mListListeners.insert(inListener); }
    void RemoveListener(IListener* inListener) { mListListeners.erase(inListener); }
    void SetClock(Clock inClock) { mClock = std::move(inClock); }

    // The reaction to replaced rows: resize, clamp the selection to the rows, repaint, "ListChanged".
    void UpdateSize();
    int32_t RowAtY(int inY) const;
    int GetRowY(int32_t inRow) const;
    int32_t GetFirstVisibleRow() const;
    int32_t GetLastVisibleRow() const;
    // The row height in pixels at the current width (at least 1).
    int GetRowHeight() const;
    void ScrollToRow(int32_t inRow, int inBorder, int inMaximumStep);
    void ScrollToRowDefault(int32_t inRow);

    void SetSelection(const std::vector<int32_t>& inRows, bool inScroll);
    void AddToSelection(int32_t inRow);
    void SelectRangeTo(int32_t inRow);
    void ClearSelection();
    void ToggleSelection(int32_t inRow);
    const std::vector<int32_t>& GetSelection() const { return mSelection; }
    bool IsSelected(int32_t inRow) const;
    int32_t GetHoveredRow() const { return mHoveredRow; }
    int32_t GetHighlightedRow() const { return mHighlightedRow; }
    int32_t GetClickedRow() const { return mClickedRow; }
    juce::Viewport* GetViewport() const { return mViewport; }
    void SetMultiSelection(bool inOn) { mMultiSelection = inOn; }
    void SetDeleteKeyEnabled(bool inOn) { mDeleteKey = inOn; }
    void SetDelayedClick(bool inOn) { mDelayedClick = inOn; }
    void SetMarquee(bool inOn) { mMarquee = inOn; }
    const std::vector<ResultListHeader::Column>& GetColumns() const { return mColumns; }

    // juce::Component, SmartComponent and MultiTimer.
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    bool keyPressed(const juce::KeyPress& inKey) override;
    void parentHierarchyChanged() override;
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateRelativeChildBounds() override;
    void paint(juce::Graphics& g) override;
    void Open(const std::string& inName) override { SmartComponent::Open(inName); }
    void timerCallback(int inTimerId) override;

    // Own operations.
    // inMode: 0 double click, 1 single click, 2 right click, on the clicked row.
    virtual void OnRowClicked(int inMode);
    virtual bool IsRowClickable(int32_t /*inRow*/) const { return true; }
    virtual void NotifyDeleteRequested(const std::vector<int32_t>& inRows);
    virtual void NotifyRowEvent(int32_t inRow, int32_t inValue, bool inFlag);
    virtual void NotifyRowClicked(int32_t inRow, bool inSingle);
    virtual void NotifySelectionChanged(const std::vector<int32_t>& inRows);
    virtual void NotifyHoverRowChanged(int32_t inRow);
    virtual void SetHighlightedRow(int32_t inRow);
    virtual int GetCellWidth(int32_t inColumn) const;
    virtual void AdjustRowColours(juce::Colour& /*ioPrimary*/, juce::Colour& /*ioSecondary*/, int32_t /*inRow*/) {}

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    // The body font at the list's current size; false when that size is not positive yet.
    bool GetRowFont(juce::Font& outFont) const;
    const std::set<IListener*>& GetListListeners() const { return mListListeners; }
    // The modifier keys a dispatched click reads (the current ones).
    virtual juce::ModifierKeys GetCurrentModifiers() const { return juce::ModifierKeys::currentModifiers; }
    void DispatchClick();
    int GetPadding() const;
    int32_t RowCount() const { return mRows ? mRows->GetRowCount() : 0; }
    void RepaintRow(int32_t inRow);
    void FindViewport();
    void SetMarqueeOffset(int32_t inRow, int inOffset);
    void StartMarquee();
    void FitHeight();

    std::set<IListener*> mListListeners;
    ISRows* mRows; // not owned
    bool mLoaded = false;
    Clock mClock;
    double mLastClickTime = -1.0e12;
    bool mRightButton = false;
    int32_t mClickedRow = -1;
    // The identity of the clicked row when the click was taken: the dispatch finds that row again.
    std::string mClickedIdentity;
    int mClickX = 0;
    bool mDoubleClickPending = false;
    juce::Colour mHoverTextColour;
    juce::Colour mActiveTextColour;
    juce::Colour mGreyTextColour;
    juce::Colour mHoverBackground;
    juce::Colour mActiveBackground;
    juce::Colour mBarColour;
    std::string mBodyFontName;
    // The point size until the first width > 0 turns it into a fraction of the width.
    float mBodyFontRatio = 0.0f;
    bool mFontRatioPending = true;
    float mRowHeight = 0.0f;
    float mPadding = 0.0f;
    bool mMultiSelection = true;
    bool mDeleteKey = true;
    std::vector<int32_t> mSelection;
    int32_t mHoveredRow = -1;
    int32_t mHighlightedRow = -1;
    int32_t mExtraRows = 1;
    std::vector<ResultListHeader::Column> mColumns;
    juce::Viewport* mViewport = nullptr; // not owned
    bool mUpdating = false;
    bool mMarquee = false;
    double mMarqueePause = 500.0;
    double mMarqueeStep = 30.0;
    double mMarqueeSpeed = 20.0;
    double mMarqueeDuration = 0.0;
    int mLargestOverflow = 0;
    int32_t mMarqueeRow = -1;
    double mMarqueeTime = 0.0;
    std::vector<int> mMarqueeOffsets;
    std::string mNonClickableIcon;
    bool mDelayedClick = true;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalListChanged;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalListDoubleClicked;

private:
    void ConvertFontRatio();
    void StartClickDispatch();
    // Takes a click on a row, with what the row stands for now.
    void TakeClickedRow(int32_t inRow);
    // The row the pending click is for after the rows may have been replaced; -1 when they no longer hold it.
    int32_t FindClickedRow() const;
};

} // namespace Norvane::JuceNorvaneLib
