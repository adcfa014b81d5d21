#pragma once

#include "PresetBrowser/Database.h"

#include <string>
#include <utility>

namespace Norvane::JuceNorvaneLib {

// A piece of SQL text with the values bound to its "?", in text order. Pieces are joined in the
// order they appear in the statement, so their values stay in step with the markers.
struct SqlPiece
{
    SqlPiece() = default;
    SqlPiece(std::string inText)
        : mText(std::move(inText))
    {
    }
    SqlPiece(std::string inText, SqlValues inValues)
        : mText(std::move(inText))
        , mValues(std::move(inValues))
    {
    }
    SqlPiece(const char* inText)
        : mText(inText)
    {
    }

    SqlPiece& operator+=(const SqlPiece& inOther)
    {
        mText += inOther.mText;
        mValues.insert(mValues.end(), inOther.mValues.begin(), inOther.mValues.end());
        return *this;
    }
    SqlPiece& operator+=(const std::string& inText)
    {
        mText += inText;
        return *this;
    }
    SqlPiece& operator+=(const char* inText)
    {
        mText += inText;
        return *this;
    }
    friend SqlPiece operator+(SqlPiece inLeft, const SqlPiece& inRight) { return inLeft += inRight; }

    bool empty() const { return mText.empty(); }

    std::string mText;
    SqlValues mValues;
};

// "?, ?, ?" for a list of n values (empty for none).
std::string MakeSqlMarkers(size_t inCount);

// Appends a condition: nothing for an empty one, else " AND " when the text already holds
// something, " WHERE " otherwise, then the condition with its values.
void AppendSqlCondition(SqlPiece& ioWhere, const SqlPiece& inCondition);

} // namespace Norvane::JuceNorvaneLib
