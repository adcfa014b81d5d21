/*
 * Supplies the preset browser with small text builders for SQL and with row callbacks for
 * Database::execute. The builders return fragments only: the caller's separator and the
 * surrounding statement add the outer quotes and parentheses. The callbacks receive their
 * destination as an untyped context pointer, so each must be paired with the exact type it casts
 * to. Answering 0 lets the statement go on, and another answer stops it.
 */
#include "PresetBrowser/BrowserUtilities.h"

#include "PresetBrowser/PresetBrowserModel.h"
#include "PresetBrowser/SmartFilledController.h"

#include "Params/InstrumentIds.h"

#include <iterator>
#include <random>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// SQLite passes a NULL column as a null pointer, from which a std::string must not be built.
std::string Text(char* inText)
{
    return inText ? inText : "";
}

// Serves vectors and sets alike; a set gives its texts in sorted order. The flag, not the
// emptiness of the result, decides about the separator, so the texts "" and "a" joined with ","
// give ",a" and the empty entry is kept.
template <typename Texts>
std::string JoinEscaped(const std::string& inSeparator, const Texts& inTexts)
{
    std::string joined;
    bool first = true;
    for (const std::string& text : inTexts)
    {
        if (!first)
            joined += inSeparator;
        joined += EscapeSqlQuotes(text);
        first = false;
    }
    return joined;
}

// Common body of the two callbacks below, which differ in the offset alone. A row of another width
// is skipped without stopping the query.
int AppendNameWithIndex(void* inContext, int inColumns, char** inTexts, int64_t inOffset)
{
    if (inColumns == 2)
        static_cast<std::vector<NameWithIndex>*>(inContext)->push_back(
            {Text(inTexts[0]), ParseLeadingInteger(inTexts[1]) + inOffset});
    return 0;
}

} // namespace

std::string MakeRandomHexId(const std::string& inPattern)
{
    // The mask leaves 0 to 15, so the array's terminating zero is not reached and the sixteen
    // digits are equally likely.
    static const char kDigits[] = "0123456789abcdef";
    std::random_device device;
    // Each call seeds a generator of its own, so threads share no state here.
    std::mt19937 generator(device());
    std::string identifier = inPattern;
    for (char& character : identifier)
        if (character == '%')
            character = kDigits[generator() & 0xFu];
    return identifier;
}

std::string GetPlaylistTerm(bool inPlural)
{
    std::string term =
        InstrumentIds::GetCurrentInstrumentIndex() == InstrumentIds::kTonebayIndex ? "Song" : "Playlist";
    if (inPlural)
        term += "s";
    return term;
}

// Quotes inside the texts are doubled but none are put around them. With the separator "','" the
// texts a and b give a','b, and the caller adds the first and last quote.
std::string JoinEscapedTexts(const std::string& inSeparator, const std::vector<std::string>& inTexts)
{
    return JoinEscaped(inSeparator, inTexts);
}

std::string JoinEscapedSetTexts(const std::string& inSeparator, const std::set<std::string>& inTexts)
{
    return JoinEscaped(inSeparator, inTexts);
}

std::string BuildInstrumentValues(uint32_t inInstrumentIndex)
{
    // An index outside the table still gives four values, its number followed by ,'','0',0, so the
    // column count of the statement holds. The row pointer is null then and is tested at both
    // uses.
    const bool inTable = inInstrumentIndex < InstrumentIds::kNbInstruments;
    const InstrumentIds::InstrumentRow* row = inTable ? &InstrumentIds::kInstrumentRows[inInstrumentIndex] : nullptr;
    const std::string name = inTable ? InstrumentIds::GetInstrumentName(inInstrumentIndex) : std::string();
    return std::to_string(inInstrumentIndex) + ",'" + EscapeSqlQuotes(name) + "','" +
           EscapeSqlQuotes(std::to_string(row ? row->mGeneration : 0)) + "'," + std::to_string(row ? row->mType : 0);
}

std::string JoinInstrumentValues(const std::string& inSeparator, const std::set<uint32_t>& inIndices)
{
    std::string joined;
    for (uint32_t index : inIndices)
    {
        // Testing for an empty result is enough here, because each item starts with its index
        // number and is therefore not empty.
        if (!joined.empty())
            joined += inSeparator;
        joined += BuildInstrumentValues(index);
    }
    return joined;
}

std::string JoinPackValues(const std::string& inSeparator, const std::map<std::string, bool>& inPacks)
{
    std::string joined;
    bool first = true;
    for (const auto& [name, factory] : inPacks)
    {
        if (!first)
            joined += inSeparator;
        // The parentheses between rows belong to the separator: with "),(" the packs a (factory)
        // and b give 'a',1),('b',0.
        joined += "'" + EscapeSqlQuotes(name) + "'," + (factory ? "1" : "0");
        first = false;
    }
    return joined;
}

std::string JoinPlaceholders(const std::string& inItem, const std::string& inSeparator, std::size_t inCount)
{
    std::string joined;
    for (std::size_t index = 0; index < inCount; ++index)
    {
        if (index != 0)
            joined += inSeparator;
        joined += inItem;
    }
    return joined;
}

int StoreKeyAndText(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // A row of another width leaves the destination as it was. The same holds for a query without
    // rows, so a caller that must tell the cases apart sets the destination beforehand.
    if (inColumns == 2)
    {
        auto* destination = static_cast<KeyAndText*>(inContext);
        destination->mKey = ParseLeadingInteger(inTexts[0]);
        destination->mText = Text(inTexts[1]);
    }
    return 0;
}

int AppendFirstColumnToItems(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns >= 1 && inTexts[0])
        static_cast<SmartFilledController*>(inContext)->AppendItem(inTexts[0]);
    return 0;
}

int AppendSingleColumnText(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // The non-zero answer makes the statement end with SQLITE_ABORT. Database counts that as a
    // failure, so a surrounding Transaction will not commit.
    if (inColumns != 1)
        return 1;
    static_cast<std::vector<std::string>*>(inContext)->push_back(Text(inTexts[0]));
    return 0;
}

int StoreTwoTexts(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns == 2)
        *static_cast<std::pair<std::string, std::string>*>(inContext) = {Text(inTexts[0]), Text(inTexts[1])};
    return 0;
}

int AppendNameWithIndexBelow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // A stored index of 5 is handed on as 4, and the callback below makes it 6.
    return AppendNameWithIndex(inContext, inColumns, inTexts, -1);
}

int AppendNameWithIndexAbove(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    return AppendNameWithIndex(inContext, inColumns, inTexts, 1);
}

int StoreSearchResultText(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // Without a row this is not called, and the string keeps what the caller put there.
    if (inColumns == 1)
        *static_cast<std::string*>(inContext) = Text(inTexts[0]);
    return 0;
}

int OnPresetMetadataRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // emplace does not overwrite, so the first row of a name wins, unlike in the callbacks above
    // that assign.
    if (inColumns == 2)
        static_cast<std::map<std::string, std::string>*>(inContext)->emplace(Text(inTexts[0]), Text(inTexts[1]));
    return 0;
}

} // namespace Norvane::JuceNorvaneLib
