/*
 * Checks the metadata of a preset against naming and content rules and files each finding under a
 * result kind. CheckPresetMetadata writes to two ValidationResults objects, one for errors and one
 * for warnings, and each finding carries the preset and its index. That index ties findings
 * together: once a preset is fixed, OnPresetFixed drops the solved finding and refreshes those of
 * the same index under other kinds. Helper functions supply type and style names per instrument,
 * word rules and display texts. The set behind DovelinLibraryNames is shared by the whole process
 * and grows as checks run.
 */
#include "SoundDesignManager/ValidationResults.h"

#include "PresetBrowser/PresetBrowserController.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/ProductPresetKinds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// Holds a plain pointer to a string literal rather than a std::string, which lets the whole table
// be constexpr.
struct ResultKindText
{
    int32_t kind;
    const char* text;
};

// By kind in increasing order; a constant table, so a load builds nothing.
constexpr ResultKindText kResultKindTexts[] = {
    {0, "Comment shoud start with a capital letter "},
    {1, "Comment shoud finish with '.'"},
    {2, "[Preset] invalid [( ] instead of [(]"},
    {3, "[Preset] invalid [ )] instead of [)]"},
    {4, "[Preset] name should not contain _"},
    {5, "[Preset] All word should start with a capital letter"},
    {6, "Pack name should not contain _"},
    {7, "Invalid Factory for file"},
    {8, "Invalid Favorite for file"},
    {9, "FM Style is not allowed anymore"},
    {10, "Guideline"},
    {11, "All pack word should start with a capital letter"},
    {12, "Comment must have at least 20 characters"},
    {13, "No comments"},
    {14, "Pack name length should be"},
    {15, "Invalid Type"},
    {16, "Invalid Pack"},
    {17, "Invalid Styles"},
    {18, "Invalid PackName for file"},
    {19, "Invalid PresetName for file (does not match the filesystem)"},
    {20, "Invalid file"},
    {21, "Invalid Mode for Tonebay preset file"},
    {22, "Invalid PresetData Version for file"},
    {23, "Invalid PresetDataVersion for file"},
    {24, "Invalid Header Boost for file"},
    {25, "Invalid Metadata PlaylistPreset for file"},
    {26, "Invalid Instrument ID"},
    {28, "Error in algorithm"},
    {29, "Invalid Preset Data for file"},
};

} // namespace

// Scans the table first, then tries the one named kind handled apart from it. A number found in
// neither place still gets a readable title made of "Kind " and the number, so the result is not
// empty for an unlisted kind.
std::string GetResultKindTitle(int32_t inKind)
{
    for (const ResultKindText& entry : kResultKindTexts)
        if (entry.kind == inKind)
            return entry.text;
    if (inKind == ResultKind::kUnknownEffectSlot)
        return "Unknown effect slot value";
    return "Kind " + std::to_string(inKind);
}

namespace {

const char* const kLogCategory = "common";
// The first line of a preset file begins with these 31 characters, then the format digit.
constexpr std::string_view kHeaderReference = "22 serialization::archive 10 0 5";
// Leaves out the last character of the reference, the digit at index 31, because that one varies
// with the format and is read separately.
constexpr size_t kHeaderCompared = 31;

// Cuts at spaces and drops empty pieces, so repeated, leading or trailing spaces yield no words.
// "Big  Pad" with two spaces gives "Big" from 0 to 3, an empty piece at 4 that is skipped, then
// "Pad" from 5. Callers can therefore look at the first character of each word.
std::vector<std::string> SplitWords(const std::string& inText)
{
    std::vector<std::string> words;
    size_t start = 0;
    // The bound includes the size itself: after a trailing space start equals the size, where find
    // and substr are still valid and give an empty last piece.
    while (start <= inText.size())
    {
        const size_t end = inText.find(' ', start);
        const std::string word = inText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!word.empty())
            words.push_back(word);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return words;
}

// Compares plain ASCII ranges and ignores the locale. The first byte of an accented UTF-8 letter
// counts as neither lowercase nor uppercase.
bool IsLower(char inCharacter)
{
    return inCharacter >= 'a' && inCharacter <= 'z';
}

bool IsUpper(char inCharacter)
{
    return inCharacter >= 'A' && inCharacter <= 'Z';
}

bool IsDigit(char inCharacter)
{
    return inCharacter >= '0' && inCharacter <= '9';
}

bool Contains(const std::vector<std::string>& inList, const std::string& inName)
{
    return std::find(inList.begin(), inList.end(), inName) != inList.end();
}

// Keeps the text from the first to the last character that is not blank. For "  Pad " first is 2
// and last is 4, so three characters are taken from 2. Text made of blanks alone returns early,
// since there is no position to cut from.
std::string Trim(const std::string& inText)
{
    const char* const blanks = " \t\n\v\f\r";
    const size_t first = inText.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = inText.find_last_not_of(blanks);
    return inText.substr(first, last - first + 1);
}

// Rejects just the words that start with an ASCII lowercase letter and are not small words: "the",
// "808" and "Soft" pass, "soft" fails. The small word lookup is case-sensitive and needs the whole
// word to match.
bool PackWordPasses(const std::string& inWord)
{
    return SmallWords().count(inWord) || IsLeadingCharacter(inWord[0]) || !IsLower(inWord[0]);
}

// Follows the pack word rule but lets more lowercase starts through: "wBass" passes because a
// capital follows the w, and "d'Amour" because of its first two characters, while "warm" fails.
bool NameWordPasses(const std::string& inWord)
{
    if (SmallWords().count(inWord) || IsLeadingCharacter(inWord[0]))
        return true;
    if (inWord.size() >= 2)
    {
        const char second = inWord[1];
        if ((inWord[0] == 'w' && IsUpper(second)) || inWord.compare(0, 2, "d'") == 0 ||
            (inWord[0] == '\'' && IsDigit(second)) || (inWord[0] == '(' && (IsUpper(second) || IsDigit(second))))
            return true;
    }
    return !IsLower(inWord[0]);
}

// Builds "[instrument] name", the separator, the text and a closing full stop, so callers pass the
// text without one. An instrument index out of range leaves the brackets empty.
std::string GuidelineText(const PresetData& inPreset, const std::string& inSeparator, const std::string& inText)
{
    return "[" + GetRuleInstrumentName(inPreset.mId.mInstrumentIndex) + "] " + inPreset.mId.mName + inSeparator +
           inText + ".";
}

} // namespace

const std::set<std::string>& SmallWords()
{
    static const std::set<std::string> words = {"and", "to", "in", "of", "is", "as", "at", "a", "an", "it", "or",
                                                "on", "the", "&", "n", "for", "into", "w", "with", "m7", "m9", "bpm",
                                                "la", "du", "le", "un", "les", "des", "ne", "de", "it)"};
    return words;
}

bool IsLeadingCharacter(char inCharacter)
{
    return IsDigit(inCharacter) || inCharacter == '\'' || inCharacter == '"';
}

// Returns a mutable reference to one set for the whole process. CheckPresetMetadata adds names to
// it, and they stay for later calls. Nothing locks it, so checks that may insert must not run at
// the same time.
std::set<std::string>& DovelinLibraryNames()
{
    static std::set<std::string> names = {
        "ANALOG",   "ANIMALS",  "BASS",     "BELLS",    "BRASS1",    "BRASS2",    "CYMBALS1", "CYMBALS2",
        "DRUMS1",   "DRUMS2",   "EFFECTS1", "EFFECTS2", "EFFECTS3",  "EFFECTS4",  "GUITARS1", "GUITARS2",
        "HISTRING", "HUMANS1",  "HUMANS2",  "KEYBOARD1", "KEYBOARD2", "LOSTRING", "MACHINES", "MALLETS",
        "MODE1",    "PERCUSN1", "PERCUSN2", "PIANO",    "REEDS1",    "REEDS2",    "STRINGS3", "WIND"};
    return names;
}

// Reads the row table directly, so both ends of the range are tested first; an index outside it
// gives an empty name.
std::string GetRuleInstrumentName(int32_t inInstrumentIndex)
{
    if (inInstrumentIndex < 0 || inInstrumentIndex >= static_cast<int32_t>(InstrumentIds::kNbInstruments))
        return std::string();
    return InstrumentIds::kInstrumentRows[inInstrumentIndex].mName;
}

std::string GetPresetLabel(const PresetDataId& inId)
{
    // A negative index is caught before the cast, which would turn -1 into 4294967295.
    const std::string name =
        inId.mInstrumentIndex < 0 ? std::string() : InstrumentIds::GetInstrumentName(static_cast<uint32_t>(inId.mInstrumentIndex));
    return name + "/" + inId.GetFilePath(std::string(), '/');
}

// Family 0 is the answer for an index outside the table, so the type and style lookups still
// receive a number.
int32_t GetValidationFamily(int32_t inInstrumentIndex)
{
    if (inInstrumentIndex < 0 || inInstrumentIndex >= static_cast<int32_t>(InstrumentIds::kNbInstruments))
        return 0;
    return InstrumentIds::kInstrumentRows[inInstrumentIndex].mType;
}

std::vector<std::string> GetFamilyTypes(int32_t inFamily)
{
    return GetFixedFilterNames(inFamily, true);
}

std::vector<std::string> GetFamilyStyles(int32_t inFamily)
{
    return GetFixedFilterNames(inFamily, false);
}

namespace {

// Adds the product's own names only when the index is that of the current instrument; other
// instruments keep their family list as it is. Names already present are skipped, and new ones go
// at the end, so the family order is kept.
std::vector<std::string> WithProductNames(std::vector<std::string> ioNames, int32_t inInstrumentIndex,
                                          const std::vector<std::string>& inProductNames)
{
    if (inInstrumentIndex < 0 || static_cast<uint32_t>(inInstrumentIndex) != InstrumentIds::GetCurrentInstrumentIndex())
        return ioNames;
    for (const std::string& name : inProductNames)
        if (std::find(ioNames.begin(), ioNames.end(), name) == ioNames.end())
            ioNames.push_back(name);
    return ioNames;
}

} // namespace

std::vector<std::string> GetAllowedTypes(int32_t inInstrumentIndex)
{
    return WithProductNames(GetFamilyTypes(GetValidationFamily(inInstrumentIndex)), inInstrumentIndex,
                            InstrumentIds::kProductPresetTypes);
}

std::vector<std::string> GetAllowedStyles(int32_t inInstrumentIndex)
{
    return WithProductNames(GetFamilyStyles(GetValidationFamily(inInstrumentIndex)), inInstrumentIndex,
                            InstrumentIds::kProductPresetStyles);
}

// Treats the stored bytes as C text and stops at the first zero byte. Without one, find returns
// npos and the whole value is taken. A missing name gives the same empty string as a stored empty
// value.
std::string GetDataText(const PresetData& inPreset, const std::string& inName)
{
    const auto found = inPreset.mDataMap.find(inName);
    if (found == inPreset.mDataMap.end())
        return std::string();
    const std::string& bytes = found->second;
    return bytes.substr(0, bytes.find('\0'));
}

// Needs a mutable preset because reading a missing name also stores it with 0. An existing value
// is left alone, since emplace does nothing when the key is there.
float ReadValue(PresetData& ioPreset, const std::string& inName)
{
    return ioPreset.mFloatMap.emplace(inName, 0.0f).first->second;
}

void WriteValue(PresetData& ioPreset, const std::string& inName, float inValue)
{
    ioPreset.mFloatMap[inName] = inValue;
}

// Compares floats exactly, without tolerance, so the value must be the very one listed. A caller
// with fewer than five candidates can repeat one.
bool IsOneOf(float inA, float inB, float inC, float inD, float inE, float inX)
{
    return inX == inA || inX == inB || inX == inC || inX == inD || inX == inE;
}

// ---- ValidationResults ----

std::string ValidationResults::GetPresetFilePath(const PresetDataId& inId) const
{
    // Joined to the presets folder below with forward slashes on every platform, to match the
    // separator passed to GetFilePath.
    const std::string instrument =
        inId.mInstrumentIndex < 0 ? std::string() : InstrumentIds::GetInstrumentName(static_cast<uint32_t>(inId.mInstrumentIndex));
    return inId.GetFilePath((fs::path(mPresetsFolder) / instrument).generic_string(), '/');
}

// Records the preset as it stands at the call, so the order of checks and changes in the caller
// matters. Both paths start out equal; OnPresetFixed later sets the old one on related records.
void ValidationResults::AddResult(int32_t inKind, const std::string& inText, const PresetData& inPreset,
                                  int32_t inPresetIndex)
{
    PresetToValidate result;
    result.mFilePath = GetPresetFilePath(inPreset.mId);
    result.mOldFilePath = result.mFilePath;
    result.mText = inText;
    result.mPreset = inPreset;
    result.mKind = inKind;
    result.mPresetIndex = inPresetIndex;
    mResults[inKind].push_back(std::move(result));
}

// For problems found before there is a preset to attach: the paths and preset keep their defaults,
// and the text has to name the file.
void ValidationResults::AddFileResult(int32_t inKind, const std::string& inText, int32_t inPresetIndex)
{
    PresetToValidate result;
    result.mText = inText;
    result.mKind = inKind;
    result.mPresetIndex = inPresetIndex;
    mResults[inKind].push_back(std::move(result));
}

void ValidationResults::AddGuideline(const PresetData& inPreset, const std::string& inText, int32_t inPresetIndex)
{
    const std::string message = GuidelineText(inPreset, " - ", inText);
    NLOG(kLogCategory, kLogWarning, message);
    AddResult(ResultKind::kGuideline, message, inPreset, inPresetIndex);
}

// Files the message under the same kind as AddGuideline; the " (failed). " in the text is what
// tells the two apart.
void ValidationResults::AddFailure(const PresetData& inPreset, const std::string& inText, int32_t inPresetIndex)
{
    const std::string message = GuidelineText(inPreset, " (failed). ", inText);
    NLOG(kLogCategory, kLogWarning, message);
    AddResult(ResultKind::kGuideline, message, inPreset, inPresetIndex);
}

// Matches by kind and preset index, not by text, and erases at most one record. The return value
// says whether the kind had an entry, not whether a record was erased. The list may be left empty
// in the map; OnPresetFixed clears such entries.
bool ValidationResults::RemoveResult(const PresetToValidate& inResult)
{
    const auto kind = mResults.find(inResult.mKind);
    if (kind == mResults.end())
        return false;
    std::vector<PresetToValidate>& records = kind->second;
    const auto found = std::find_if(records.begin(), records.end(), [&](const PresetToValidate& inRecord) {
        return inRecord.mPresetIndex == inResult.mPresetIndex;
    });
    if (found != records.end())
        records.erase(found);
    return true;
}

// The argument must not refer to a record stored in this object: RemoveResult may erase or
// overwrite that record, and the loop below still reads from the argument.
void ValidationResults::OnPresetFixed(const PresetToValidate& inFixed)
{
    if (RemoveResult(inFixed))
        for (auto kind = mResults.begin(); kind != mResults.end();)
            kind = kind->second.empty() ? mResults.erase(kind) : std::next(kind);
    for (auto& [kind, records] : mResults)
    {
        if (kind == inFixed.mKind)
            continue;
        for (PresetToValidate& record : records)
        {
            if (record.mPresetIndex != inFixed.mPresetIndex)
                continue;
            const std::string ownText = record.mText;
            // Overwrites the whole record, so the kind has to be put back afterwards to agree with
            // the map key it is stored under.
            record = inFixed;
            record.mKind = kind;
            record.mOldFilePath = inFixed.mFilePath;
            // Guideline records from different rules share one kind, and their text is what
            // distinguishes them, so it survives the overwrite. Other kinds take the text of the
            // fixed record.
            if (kind == ResultKind::kGuideline)
                record.mText = ownText;
        }
    }
}

// Returns the format digit, or -1 when there is none at index 31. A file that cannot be opened
// gets two results, invalid file and invalid header, because nothing was read to compare. The
// header result does not stop the digit from being returned.
int ValidationResults::ReadPresetVersion(const std::string& inFilePath, int32_t inPresetIndex)
{
    std::ifstream file(fs::u8path(inFilePath), std::ios::binary);
    if (!file.is_open())
        AddFileResult(ResultKind::kInvalidFile, inFilePath, inPresetIndex);
    std::string read;
    char character = 0;
    // Reads at most 32 characters, the 31 compared ones plus the digit, and stops early at a line
    // end or the end of the file.
    while (file.is_open() && read.size() < kHeaderCompared + 1 && file.get(character) && character != '\n')
        read.push_back(character);
    if (read.size() < kHeaderCompared || read.compare(0, kHeaderCompared, kHeaderReference, 0, kHeaderCompared) != 0)
        AddFileResult(ResultKind::kInvalidHeader, inFilePath + " : " + read, inPresetIndex);
    if (read.size() <= kHeaderCompared || !IsDigit(read[kHeaderCompared]))
        return -1;
    return read[kHeaderCompared] - '0';
}

// ---- The metadata check ----

void CheckPresetMetadata(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                         const std::vector<std::string>& inAllowedTypes, const std::vector<std::string>& inAllowedStyles,
                         const std::vector<std::string>& inAllowedPacks, int32_t inPresetIndex)
{
    PresetDataId& id = ioPreset.mId;
    // These two instruments skip every rule, and their comment is not trimmed either.
    if (id.mInstrumentIndex == 16 || id.mInstrumentIndex == 18)
        return;
    const std::string label = GetPresetLabel(id);
    const bool multi = id.mMode != 0;

    if (!id.mIsFactory)
        ioErrors.AddResult(ResultKind::kNotFactory, label, ioPreset, inPresetIndex);
    if (id.mIsFavorite)
        ioErrors.AddResult(ResultKind::kFavorite, label, ioPreset, inPresetIndex);
    if (id.mInstrumentIndex == 1 && !multi)
        ioErrors.AddResult(ResultKind::kInvalidMode, label, ioPreset, inPresetIndex);
    if (!Contains(inAllowedTypes, id.mType))
        ioErrors.AddResult(ResultKind::kInvalidType, "Invalid Type " + id.mType + " for file " + label, ioPreset,
                           inPresetIndex);

    bool packAllowed = false;
    if (!multi && id.mInstrumentIndex == 26)
    {
        // Merges the allowed packs into the shared set, so a pack allowed in one call is still
        // accepted for this instrument in later ones.
        DovelinLibraryNames().insert(inAllowedPacks.begin(), inAllowedPacks.end());
        packAllowed = DovelinLibraryNames().count(id.mPackName) != 0;
    }
    else
        packAllowed = Contains(inAllowedPacks, id.mPackName);
    if (!packAllowed)
        ioErrors.AddResult(ResultKind::kInvalidPack, id.mPackName + " for file " + label, ioPreset, inPresetIndex);

    for (const std::string& style : id.mStyles)
    {
        // Independent of the test below: an "FM" style that is also missing from the allowed list
        // produces both a warning and an error.
        if (style == "FM")
            ioWarnings.AddResult(ResultKind::kFmStyle, "FM style is not allowed anymore for file " + label, ioPreset,
                                 inPresetIndex);
        if (!Contains(inAllowedStyles, style))
            ioErrors.AddResult(ResultKind::kInvalidStyle, style + " for file " + label, ioPreset, inPresetIndex);
    }

    // Under two characters counts as no comment and skips the other comment rules. "Warm pad." has
    // 9, so it is reported as short, but its capital and full stop satisfy the rest.
    if (id.mComment.size() < 2)
        ioWarnings.AddResult(ResultKind::kNoComment, label, ioPreset, inPresetIndex);
    else
    {
        if (id.mComment.size() < 20)
            ioWarnings.AddResult(ResultKind::kCommentShort, label, ioPreset, inPresetIndex);
        // Changes the caller's preset. Results added above hold the comment as it came in, those
        // added below hold the trimmed one. The length test has already run on the untrimmed text.
        id.mComment = Trim(id.mComment);
        // A comment of blanks only is empty once trimmed: nothing more to say than that it is short.
        if (!id.mComment.empty())
        {
            const char last = id.mComment.back();
            if (last != '.' && last != '?' && last != '!')
                ioWarnings.AddResult(ResultKind::kCommentEnd, label, ioPreset, inPresetIndex);
            const char first = id.mComment.front();
            // For this instrument a comment may open with ".IN" in place of a capital. Comparing
            // is valid on shorter comments too, where it simply does not match.
            const bool infoLead = id.mInstrumentIndex == 26 && id.mComment.compare(0, 3, ".IN") == 0;
            if (!IsUpper(first) && !IsLeadingCharacter(first) && !infoLead)
                ioWarnings.AddResult(ResultKind::kCommentCapital, label, ioPreset, inPresetIndex);
        }
    }

    const std::vector<std::string> packWords = SplitWords(id.mPackName);
    // A name without words passes, since all_of is true for an empty list.
    if (!std::all_of(packWords.begin(), packWords.end(), PackWordPasses))
        ioErrors.AddResult(ResultKind::kPackWords, "Pack " + id.mPackName + " for file " + label, ioPreset,
                           inPresetIndex);
    if (id.mPackName.find('_') != std::string::npos)
        ioErrors.AddResult(ResultKind::kPackUnderscore, id.mPackName, ioPreset, inPresetIndex);
    // Counts bytes, not letters: 21 passes and 22 is reported.
    if (id.mPackName.size() > 21)
        ioErrors.AddResult(ResultKind::kPackLength, "22characters max", ioPreset, inPresetIndex);

    // "Pad ( Soft)" is caught here and "Pad (Soft )" by the next test; a name with both faults
    // gets both results.
    if (id.mName.find("( ") != std::string::npos)
        ioErrors.AddResult(ResultKind::kNameOpenParenthesis, label, ioPreset, inPresetIndex);
    if (id.mName.find(" )") != std::string::npos)
        ioErrors.AddResult(ResultKind::kNameCloseParenthesis, label, ioPreset, inPresetIndex);
    if (id.mName.find('_') != std::string::npos)
        ioErrors.AddResult(ResultKind::kNameUnderscore, label, ioPreset, inPresetIndex);
    const std::vector<std::string> nameWords = SplitWords(id.mName);
    if (!std::all_of(nameWords.begin(), nameWords.end(), NameWordPasses))
        ioErrors.AddResult(ResultKind::kNameWords, label, ioPreset, inPresetIndex);
}

} // namespace Norvane::JuceNorvaneLib
