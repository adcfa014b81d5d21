#pragma once

// The findings of a pack validation: one record per finding, the groups of records by kind, the
// texts of the kinds, and the checks every preset goes through whatever its instrument (the file
// header and the metadata).
#include "Preset/PresetData.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One finding about one preset of the pack.
struct PresetToValidate
{
    std::string mFilePath;    // the preset's file; empty for a file-level finding
    std::string mOldFilePath; // the file as it was when the finding was made; a fix replaces it
    std::string mText;
    PresetData mPreset;       // the preset as it was when the finding was made
    int32_t mKind = 0;
    int32_t mPresetIndex = 0; // the preset's position in the pack's list

    bool operator==(const PresetToValidate& inOther) const
    {
        return mFilePath == inOther.mFilePath && mOldFilePath == inOther.mOldFilePath && mText == inOther.mText &&
               mKind == inOther.mKind && mPresetIndex == inOther.mPresetIndex;
    }
};

// The kinds of findings. Kinds below kFirstUnfixableKind have an automatic fix.
namespace ResultKind {
constexpr int32_t kCommentCapital = 0;
constexpr int32_t kCommentEnd = 1;
constexpr int32_t kNameOpenParenthesis = 2;
constexpr int32_t kNameCloseParenthesis = 3;
constexpr int32_t kNameUnderscore = 4;
constexpr int32_t kNameWords = 5;
constexpr int32_t kPackUnderscore = 6;
constexpr int32_t kNotFactory = 7;
constexpr int32_t kFavorite = 8;
constexpr int32_t kFmStyle = 9;
constexpr int32_t kGuideline = 10;
constexpr int32_t kPackWords = 11;
constexpr int32_t kCommentShort = 12;
constexpr int32_t kNoComment = 13;
constexpr int32_t kPackLength = 14;
constexpr int32_t kInvalidType = 15;
constexpr int32_t kInvalidPack = 16;
constexpr int32_t kInvalidStyle = 17;
constexpr int32_t kInvalidFile = 20;
constexpr int32_t kInvalidMode = 21;
constexpr int32_t kNewerFormat = 23;
constexpr int32_t kInvalidHeader = 24;
constexpr int32_t kUnknownEffectSlot = 27;
constexpr int32_t kAlgorithmError = 28;
constexpr int32_t kUnreadable = 29;
constexpr int32_t kFirstUnfixableKind = 10;
} // namespace ResultKind

// The title of a kind: its text, or "Unknown effect slot value" for kind 27 and "Kind <n>" for any
// other kind without a text.
std::string GetResultKindTitle(int32_t inKind);

// A group of findings (the errors or the warnings of a run), by kind in increasing order.
class ValidationResults
{
public:
    ValidationResults() = default;
    explicit ValidationResults(const std::string& inPresetsFolder) : mPresetsFolder(inPresetsFolder) {}

    // Appends a finding about a preset; its file paths are the preset's file under the presets
    // folder.
    void AddResult(int32_t inKind, const std::string& inText, const PresetData& inPreset, int32_t inPresetIndex);
    // Appends a finding about a file that could not be read as a preset: the text is the path.
    void AddFileResult(int32_t inKind, const std::string& inText, int32_t inPresetIndex);
    // "[instrument] name - text." (or " (failed). " in place of " - "), logged, added as kind 10.
    void AddGuideline(const PresetData& inPreset, const std::string& inText, int32_t inPresetIndex);
    void AddFailure(const PresetData& inPreset, const std::string& inText, int32_t inPresetIndex);
    // Removes the first finding of the record's kind about the record's preset; false when the
    // group has no finding of that kind.
    bool RemoveResult(const PresetToValidate& inResult);
    // A fixed finding goes; the preset's findings of other kinds take over the fixed preset and
    // its new file (a guideline keeps its text). Kinds left empty are removed.
    void OnPresetFixed(const PresetToValidate& inFixed);
    // The header check of a preset file: kind 20 when it cannot be opened, kind 24 when its first
    // line does not begin with the archive signature. Answers the format digit that ends the
    // signature, or -1 when there is none.
    int ReadPresetVersion(const std::string& inFilePath, int32_t inPresetIndex);

    // The path of a preset's file under the presets folder.
    std::string GetPresetFilePath(const PresetDataId& inId) const;

    void Clear() { mResults.clear(); }
    bool IsEmpty() const { return mResults.empty(); }

    std::map<int32_t, std::vector<PresetToValidate>> mResults;
    std::string mPresetsFolder;
};

// The preset's text entry: its bytes up to the first zero byte; empty when the preset has none.
std::string GetDataText(const PresetData& inPreset, const std::string& inName);
// The value of a parameter by its exact name; a missing name reads 0 and is added with 0.
float ReadValue(PresetData& ioPreset, const std::string& inName);
void WriteValue(PresetData& ioPreset, const std::string& inName, float inValue);
bool IsOneOf(float inA, float inB, float inC, float inD, float inE, float inX);

// "<instrument name>/<Factory or User>/<pack>/<name>": how the findings name a preset.
std::string GetPresetLabel(const PresetDataId& inId);
// The instrument-table name of an index; empty from 50 on.
std::string GetRuleInstrumentName(int32_t inInstrumentIndex);
// The validation family of an instrument index (its row's category), 0 from 50 on; and the types
// and styles its presets may have.
int32_t GetValidationFamily(int32_t inInstrumentIndex);
std::vector<std::string> GetFamilyTypes(int32_t inFamily);
std::vector<std::string> GetFamilyStyles(int32_t inFamily);
// What the metadata check allows a preset of an instrument index: its family's types and styles,
// and, for this product's own presets, the types and styles the product declares.
std::vector<std::string> GetAllowedTypes(int32_t inInstrumentIndex);
std::vector<std::string> GetAllowedStyles(int32_t inInstrumentIndex);

// The library names that single presets of instrument 26 may use as their pack.
std::set<std::string>& DovelinLibraryNames();

// The metadata check: identity flags, type, pack, styles, comment (trimmed in place), pack name
// and preset name.
void CheckPresetMetadata(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                         const std::vector<std::string>& inAllowedTypes, const std::vector<std::string>& inAllowedStyles,
                         const std::vector<std::string>& inAllowedPacks, int32_t inPresetIndex);

// The words that keep their lower case in names and pack names.
const std::set<std::string>& SmallWords();
// Digits, the apostrophe and the double quote: a word or comment beginning with one passes the
// capital tests.
bool IsLeadingCharacter(char inCharacter);

} // namespace Norvane::JuceNorvaneLib
