#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the result lists and their headers tell their listeners (the browser controller among them).
// Kept apart from the widgets so that a listener needs no GUI header; the widgets name them
// ResultList::IListener, ResultListHeader::IListener and so on.

namespace Norvane::JuceNorvaneLib {

// One row of the preset result list.
struct SBrowserRow
{
    std::string mName;   // column 0: the preset name
    std::string mSecond; // column 1: type, designer, bank or instrument
    bool mMulti = false; // a two-part multi preset of the multi-instrument host
    bool mFavorite = false;
    bool mFeatured = false;
    // What the row stands for (the preset's file), kept across refills of the rows; may be empty.
    std::string mIdentity;
};

class ResultListListener
{
public:
    virtual ~ResultListListener() = default;
    // A dispatched click: single true for a single click, false for a double click.
    virtual void OnRowClicked(int32_t inRow, bool inSingle) = 0;
    virtual void OnDeleteRequested(const std::vector<int32_t>& inRows) = 0;
    virtual void OnRowEvent(int32_t /*inRow*/, int32_t /*inValue*/, bool /*inFlag*/) {}
    virtual void OnSelectionChanged(const std::vector<int32_t>& /*inRows*/) {}
    // -1 when no row is hovered any more.
    virtual void OnHoverRowChanged(int32_t /*inRow*/) {}
};

class ResultListHeaderListener
{
public:
    virtual ~ResultListHeaderListener() = default;
    virtual void OnColumnOptionChanged(int32_t inColumn, int32_t inOption) = 0;
    virtual void OnSortChanged(int32_t inColumn, int32_t inOption, bool inDescending) = 0;
};

class PresetBrowserResultListListener : public ResultListListener
{
public:
    // The row's star was clicked; the record holds the row after the change.
    virtual void OnFavoriteToggled(int32_t inRow, const SBrowserRow& inRecord) = 0;
};

class PresetBrowserResultListHeaderListener : public ResultListHeaderListener
{
public:
    virtual void OnFavoritesOnlyChanged(bool inOn) = 0;
};

} // namespace Norvane::JuceNorvaneLib
