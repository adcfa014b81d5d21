#pragma once

#include "PresetBrowser/Database.h"
#include "WidePath.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class SmartFilledController;

// The pattern with every '%' replaced by a random hexadecimal digit; other characters are kept.
std::string MakeRandomHexId(const std::string& inPattern);
// The product's word for a playlist: "Song" in the preset host, else "Playlist"; plural with "s".
std::string GetPlaylistTerm(bool inPlural);
// The path helpers of the file widgets, for the browser's callers.
using Norvane::FromWidePath;
using Norvane::ToWidePath;

// SQL list builders of literal texts. Each text is passed through EscapeSqlQuotes; an empty list
// gives an empty text.
std::string JoinEscapedTexts(const std::string& inSeparator, const std::vector<std::string>& inTexts);
std::string JoinEscapedSetTexts(const std::string& inSeparator, const std::set<std::string>& inTexts);
// index, 'name', 'major version', category of an instrument-table row (empty name and 0 from 50 on).
std::string BuildInstrumentValues(uint32_t inInstrumentIndex);
std::string JoinInstrumentValues(const std::string& inSeparator, const std::set<uint32_t>& inIndices);
// 'bank',1 or 'bank',0 per entry, in map order.
std::string JoinPackValues(const std::string& inSeparator, const std::map<std::string, bool>& inPacks);

// Placeholder builders for statements with bound values: inCount copies of inItem joined with the
// separator ("?", ", " -> "?, ?, ?"); empty for a count of 0.
std::string JoinPlaceholders(const std::string& inItem, const std::string& inSeparator, std::size_t inCount);

// Row readers for Database::execute. Numbers are read from leading decimal digits with an
// optional sign (0 when none).
struct KeyAndText
{
    int64_t mKey = 0;
    std::string mText;
};
// Exactly 2 columns: key := column 0, text := column 1; the last row wins. Context: KeyAndText.
int StoreKeyAndText(void* inContext, int inColumns, char** inTexts, char** inNames);
// At least 1 column, column 0 not null: appends column 0 to the item list of a SmartFilledController
// (context); other columns are not read.
int AppendFirstColumnToItems(void* inContext, int inColumns, char** inTexts, char** inNames);
// Exactly 1 column: appends it to a std::vector<std::string>; any other row stops the query.
int AppendSingleColumnText(void* inContext, int inColumns, char** inTexts, char** inNames);
// Exactly 2 columns: a std::pair<std::string, std::string> := (column 0, column 1); the last row wins.
int StoreTwoTexts(void* inContext, int inColumns, char** inTexts, char** inNames);
struct NameWithIndex
{
    std::string mName;
    int64_t mIndex = 0;
};
// Exactly 2 columns: appends {column 0, column 1 - 1} (Below) or {column 0, column 1 + 1} (Above)
// to a std::vector<NameWithIndex>.
int AppendNameWithIndexBelow(void* inContext, int inColumns, char** inTexts, char** inNames);
int AppendNameWithIndexAbove(void* inContext, int inColumns, char** inTexts, char** inNames);
// Exactly 1 column: a std::string := column 0; the last row wins.
int StoreSearchResultText(void* inContext, int inColumns, char** inTexts, char** inNames);
// Exactly 2 columns: inserts column 0 -> column 1 into a std::map<std::string, std::string>; an
// existing name keeps its value.
int OnPresetMetadataRow(void* inContext, int inColumns, char** inTexts, char** inNames);

} // namespace Norvane::JuceNorvaneLib
