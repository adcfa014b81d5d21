// The checks of the sound design tool's validation that need no database: the metadata check, the
// file header check, the findings' bookkeeping, title-casing, and the instrument rule sets, one
// case per rule.
#include "SoundDesignManager/RuleSets.h"
#include "SoundDesignManager/SoundDesignController.h"

#include "Params/InstrumentIds.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// (kind, group, text): 'E' errors, 'W' warnings.
using Finding = std::tuple<int32_t, char, std::string>;

// Flattens both groups into one value that can be compared. The kind comes from the map key and
// the letter from the group, so an error that lands among the warnings fails the test. The order
// of records does not matter but repeats do: a rule that reports the same text twice must be
// expected twice, as in CalveroUnknownSlotValueTestedTwice.
std::multiset<Finding> Findings(const ValidationResults& inErrors, const ValidationResults& inWarnings)
{
    std::multiset<Finding> findings;
    for (const auto& [kind, records] : inErrors.mResults)
        for (const PresetToValidate& record : records)
            findings.emplace(kind, 'E', record.mText);
    for (const auto& [kind, records] : inWarnings.mResults)
        for (const PresetToValidate& record : records)
            findings.emplace(kind, 'W', record.mText);
    return findings;
}

// A factory preset of the product that passes the metadata check of its family.
PresetData GoodPreset()
{
    // The metadata cases start from this preset and change a field or two, so a value here that
    // broke a rule would add its finding to the other cases as well.
    PresetData preset;
    // "for" and "the" are accepted in lower case, while a name such as "Lead with fx" is reported
    // as kind 5.
    preset.mId.mName = "Warm Pad for the Night";
    preset.mId.mPackName = "Deep and Wide";
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mType = "Keys";
    preset.mId.mStyles = {"Bright"};
    // 31 characters, led by a capital and closed by a full stop. A comment of 19 characters gives
    // warning 12, a lower-case start warning 0 and a missing end warning 1, so all three
    // properties are needed.
    preset.mId.mComment = "A warm pad that glows at night.";
    preset.mId.mIsFactory = true;
    return preset;
}

// The path as the findings quote it: instrument name, bank, pack and preset name, without the root
// folder. It repeats the fields of GoodPreset by hand, so the two must be changed together.
const std::string kLabel = "Brisquel 2/Factory/Deep and Wide/Warm Pad for the Night";

// One edit of a fresh GoodPreset with the whole set of findings it must give. The set is compared
// for equality, so a case fails on an extra finding as well as on a missing one.
struct MetadataCase
{
    const char* mWhat;
    std::function<void(PresetData&)> mEdit;
    std::multiset<Finding> mExpected;
};

} // namespace

// One crafted preset per rule of the metadata check: exactly the findings of that rule.
TEST(SoundDesignMetadata, EachRuleGivesExactlyItsFindings)
{
    // A case that edits the name, the pack or the bank also changes the path quoted in the
    // finding's text. This builds that path; with the defaults and the unedited name it equals
    // kLabel.
    const auto label = [](const std::string& inName, const std::string& inPack = "Deep and Wide",
                          const std::string& inBank = "Factory") {
        return "Brisquel 2/" + inBank + "/" + inPack + "/" + inName;
    };
    // Several cases fix a limit or a precedence. A pack of 21 characters passes and one of 22 does
    // not. The comment "x" is in lower case and has no end, yet gives 13 alone. "  Great bass.  "
    // gives the length warning but not the one for a missing end, because the spaces are stripped
    // before the full stop is looked for. The texts differ by kind: some quote the path, some the
    // value, some both.
    const std::vector<MetadataCase> cases = {
        {"passes", [](PresetData&) {}, {}},
        {"user preset", [](PresetData& p) { p.mId.mIsFactory = false; }, {{7, 'E', label("Warm Pad for the Night", "Deep and Wide", "User")}}},
        {"favourite", [](PresetData& p) { p.mId.mIsFavorite = true; }, {{8, 'E', kLabel}}},
        {"type", [](PresetData& p) { p.mId.mType = "Drone"; }, {{15, 'E', "Invalid Type Drone for file " + kLabel}}},
        {"pack not the one validated", [](PresetData& p) { p.mId.mPackName = "Other"; },
         {{16, 'E', "Other for file " + label("Warm Pad for the Night", "Other")}}},
        {"FM style, allowed", [](PresetData& p) { p.mId.mStyles = {"FM"}; },
         {{9, 'W', "FM style is not allowed anymore for file " + kLabel}}},
        {"unknown style", [](PresetData& p) { p.mId.mStyles = {"Bright", "Warm"}; }, {{17, 'E', "Warm for file " + kLabel}}},
        {"one-character comment", [](PresetData& p) { p.mId.mComment = "x"; }, {{13, 'W', kLabel}}},
        {"19-character comment", [](PresetData& p) { p.mId.mComment = "A short comment ok."; }, {{12, 'W', kLabel}}},
        {"comment without end", [](PresetData& p) { p.mId.mComment = "A warm pad that glows at night"; }, {{1, 'W', kLabel}}},
        {"comment in lower case", [](PresetData& p) { p.mId.mComment = "a warm pad that glows at night."; }, {{0, 'W', kLabel}}},
        {"comment led by a digit", [](PresetData& p) { p.mId.mComment = "7 warm pads that glow at night."; }, {}},
        {"comment led by a quote", [](PresetData& p) { p.mId.mComment = "\"warm\" pads that glow at night."; }, {}},
        {"comment trimmed", [](PresetData& p) { p.mId.mComment = "  Great bass.  "; }, {{12, 'W', kLabel}}},
        {"pack word in lower case", [](PresetData& p) { p.mId.mPackName = "Deep Sounds vol2"; },
         {{11, 'E', "Pack Deep Sounds vol2 for file " + label("Warm Pad for the Night", "Deep Sounds vol2")}}},
        {"pack with underscore", [](PresetData& p) { p.mId.mPackName = "Deep_Wide"; }, {{6, 'E', "Deep_Wide"}}},
        {"pack of 21 characters", [](PresetData& p) { p.mId.mPackName = "Abcdefghij Klmnopqrst"; }, {}},
        {"pack of 22 characters", [](PresetData& p) { p.mId.mPackName = "Abcdefghij Klmnopqrstu"; }, {{14, 'E', "22characters max"}}},
        {"name with parentheses", [](PresetData& p) { p.mId.mName = "Pad (Soft)"; }, {}},
        {"name with spaced parentheses", [](PresetData& p) { p.mId.mName = "Pad ( Soft )"; },
         {{2, 'E', label("Pad ( Soft )")}, {3, 'E', label("Pad ( Soft )")}}},
        {"name with underscore", [](PresetData& p) { p.mId.mName = "Pad_1"; }, {{4, 'E', label("Pad_1")}}},
        {"name words allowed", [](PresetData& p) { p.mId.mName = "Chords d'Or wMod"; }, {}},
        {"name word in lower case", [](PresetData& p) { p.mId.mName = "Lead with fx"; }, {{5, 'E', label("Lead with fx")}}},
        {"multi-instrument single preset", [](PresetData& p) { p.mId.mInstrumentIndex = 1; },
         {{21, 'E', "Tonebay 4/Factory/Deep and Wide/Warm Pad for the Night"}}},
        {"first generation: not checked", [](PresetData& p) {
             // The favourite flag gives error 8 on the other preset, so an empty result here shows
             // that index 16 is skipped, not that the preset happens to pass.
             p.mId.mInstrumentIndex = 16;
             p.mId.mIsFavorite = true;
         },
         {}},
    };
    for (const MetadataCase& c : cases)
    {
        // The root folder given here comes back in front of each record's file path, which the
        // loop below checks.
        ValidationResults errors("/presets");
        ValidationResults warnings("/presets");
        PresetData preset = GoodPreset();
        c.mEdit(preset);
        // A changed pack name is put on the allowed list, so the naming rules for packs are seen
        // without an extra finding 16. "Other" is the exception: it is left off the list to
        // provoke exactly that finding.
        const std::vector<std::string> allowedPacks = {preset.mId.mPackName == "Other" ? "Deep and Wide" : preset.mId.mPackName};
        // The family is taken after the edit, because some cases change the instrument index and
        // must be checked against the lists that belong to the new one.
        const int32_t family = GetValidationFamily(preset.mId.mInstrumentIndex);
        CheckPresetMetadata(errors, warnings, preset, GetFamilyTypes(family), GetFamilyStyles(family), allowedPacks, 3);
        EXPECT_EQ(Findings(errors, warnings), c.mExpected) << c.mWhat;
        // The second pass looks at what the multiset drops: the position of the preset in the run
        // and the file path. Cases without findings have nothing to check here.
        for (const auto* group : {&errors, &warnings})
            for (const auto& [kind, records] : group->mResults)
                for (const PresetToValidate& record : records)
                {
                    EXPECT_EQ(record.mPresetIndex, 3) << c.mWhat;
                    // The path is the root, a slash and the path derived from the record's own
                    // preset id, so a finding can be led back to its file. The instrument name
                    // comes from the edited index.
                    EXPECT_EQ(record.mFilePath, "/presets/" + record.mPreset.mId.GetFilePath(
                                                                  InstrumentIds::GetInstrumentName(
                                                                      static_cast<uint32_t>(preset.mId.mInstrumentIndex))))
                        << c.mWhat;
                    // The paths must use forward slashes on Windows too, or comparisons with paths
                    // built by hand would fail there.
                    EXPECT_EQ(record.mFilePath.find('\\'), std::string::npos) << c.mWhat;
                }
    }
}

// The product's own presets: the factory presets it ships, with their types and styles, give no type
// or style finding; a type or style the product does not declare still does, and another
// instrument of the family does not get the product's names.
TEST(SoundDesignMetadata, TheProductsOwnTypesAndStylesAreAllowed)
{
    const fs::path factory = fs::path(BRISQUEL_PRODUCT_RESOURCES_DIR) / "presets" / InstrumentIds::kProductFullName / "Factory";
    // Counts the presets really read. Without the lower bound after the loop, a missing resource
    // or a reader that refuses the files would let the test pass with nothing checked.
    int read = 0;
    for (const auto& entry : fs::recursive_directory_iterator(factory))
    {
        PresetData preset;
        if (!entry.is_regular_file() || !PresetData::ReadPresetFile(entry.path().string(), preset, false, false))
            continue;
        ++read;
        ValidationResults errors("/p");
        ValidationResults warnings("/p");
        const int32_t instrument = preset.mId.mInstrumentIndex;
        // The lists are asked for by instrument here, not by family as in the test above: that is
        // what adds the product's own names. The preset's own pack is passed as the allowed one,
        // so packs play no part.
        CheckPresetMetadata(errors, warnings, preset, GetAllowedTypes(instrument), GetAllowedStyles(instrument),
                            {preset.mId.mPackName}, 0);
        // Only the two kinds in question are looked at; a shipped preset may give other findings
        // without failing this test.
        EXPECT_EQ(errors.mResults.count(ResultKind::kInvalidType), 0u) << entry.path() << " " << preset.mId.mType;
        EXPECT_EQ(errors.mResults.count(ResultKind::kInvalidStyle), 0u) << entry.path();
    }
    EXPECT_GE(read, 10);

    // "Warm" shows the difference between the lists: with the family's styles it gives error 17 in
    // the test above, with those of instrument 28 it passes. The refused rows fail by type, by
    // style, or for instrument 29 by the names that belong to 28.
    const struct
    {
        int32_t mInstrument;
        std::string mType;
        std::string mStyle;
        bool mAllowed;
    } cases[] = {
        {28, "Grand", "Warm", true},
        {28, "Upright", "Soft", true},
        {28, "Keys", "Bright", true}, // the family's lists still hold
        {28, "Harpsichord", "Warm", false},
        {28, "Grand", "Sparkly", false},
        {29, "Grand", "Warm", false}, // another instrument of the family
    };
    for (const auto& c : cases)
    {
        ValidationResults errors("/p");
        ValidationResults warnings("/p");
        PresetData preset = GoodPreset();
        preset.mId.mInstrumentIndex = c.mInstrument;
        preset.mId.mType = c.mType;
        preset.mId.mStyles = {c.mStyle};
        CheckPresetMetadata(errors, warnings, preset, GetAllowedTypes(c.mInstrument), GetAllowedStyles(c.mInstrument),
                            {preset.mId.mPackName}, 0);
        // Either kind counts as refused, so a row does not tell which of the two lists turned it
        // down.
        const bool found = errors.mResults.count(ResultKind::kInvalidType) + errors.mResults.count(ResultKind::kInvalidStyle) != 0;
        EXPECT_EQ(found, !c.mAllowed) << c.mInstrument << " " << c.mType << " " << c.mStyle;
    }
}

// A single preset of instrument 26 may use one of the library names as its pack.
TEST(SoundDesignMetadata, LibraryPacksOfTheVoiceInstrument)
{
    ValidationResults errors("/p");
    ValidationResults warnings("/p");
    PresetData preset = GoodPreset();
    preset.mId.mInstrumentIndex = 26;
    // This name is not on the allowed list passed below, so the missing finding comes from the
    // library names alone.
    preset.mId.mPackName = "BRASS1";
    CheckPresetMetadata(errors, warnings, preset, {"Keys"}, {"Bright"}, {"Other Pack"}, 0);
    EXPECT_EQ(errors.mResults.count(ResultKind::kInvalidPack), 0u);
    // The same groups are used again. That works because the first call left no pack finding
    // behind; otherwise the count below would prove nothing about the second one.
    preset.mId.mPackName = "NOT A LIBRARY";
    CheckPresetMetadata(errors, warnings, preset, {"Keys"}, {"Bright"}, {"Other Pack"}, 0);
    EXPECT_EQ(errors.mResults.count(ResultKind::kInvalidPack), 1u);
}

// The header check reads what the file holds and nothing past it.
TEST(SoundDesignHeader, VersionDigitAndFindings)
{
    PresetTests::TemporaryFolder folder;
    // These are the 31 characters the signature is compared with. The version digit stands right
    // behind them, at position 31 counted from zero, so changing the length of this text moves the
    // digit.
    const std::string reference = "22 serialization::archive 10 0 ";
    struct Case
    {
        const char* mWhat;
        std::string mBytes;
        int mVersion;
        std::vector<int32_t> mKinds;
    };
    // Signature and digit are judged apart. "archivX" gives finding 24 but still version 7, since
    // the digit is in its place; the bare 31 characters match and give no finding, but leave no
    // digit, hence -1. A line break after 9 characters ends the header, so what follows it is not
    // read as a continuation. A file that cannot be opened gives 20 and 24 together.
    const std::vector<Case> cases = {
        {"version 7", reference + "7 0 7 9 Soft Felt", 7, {}},
        {"version 9", reference + "9 1 2\n", 9, {}},
        {"differs in the signature", "22 serialization::archivX 10 0 7 0", 7, {24}},
        {"short first line", "22 serial\nization::archive 10 0 7", -1, {24}},
        {"exactly the 31 characters", reference, -1, {}},
        {"empty file", "", -1, {24}},
        {"no file", "", -1, {20, 24}},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string path = folder.Path() + "/file" + std::to_string(n++);
        // The case is recognised by its label. If the label is changed here or in the table, an
        // empty file is written and finding 20 no longer appears.
        if (std::string(c.mWhat) != "no file")
            PresetTests::WriteBytes(path, c.mBytes);
        ValidationResults errors(folder.Path());
        EXPECT_EQ(errors.ReadPresetVersion(path, 4), c.mVersion) << c.mWhat;
        // Kept in the order in which the group lists its kinds, so the expected lists must be in
        // ascending order.
        std::vector<int32_t> kinds;
        for (const auto& [kind, records] : errors.mResults)
            for (const PresetToValidate& record : records)
            {
                kinds.push_back(kind);
                // Header findings carry no path in the path field; the file is named at the start
                // of the text instead, which the next check looks for.
                EXPECT_TRUE(record.mFilePath.empty());
                EXPECT_EQ(record.mText.compare(0, path.size(), path), 0) << c.mWhat;
            }
        EXPECT_EQ(kinds, c.mKinds) << c.mWhat;
    }
}

// A fixed finding goes; the preset's other findings take over the fixed preset, a guideline keeps
// its own text; kinds left empty go.
TEST(SoundDesignResults, OnPresetFixedHandsTheFixOver)
{
    ValidationResults group("/p");
    PresetData a = GoodPreset();
    PresetData b = GoodPreset();
    b.mId.mName = "Other";
    // Preset a has findings of kinds 4, 5 and 10 at position 1, preset b one of kind 5 at position
    // 2. Kind 5 thus holds a record that must change next to one that must not.
    group.AddResult(4, "name", a, 1);
    group.AddResult(5, "words", a, 1);
    group.AddResult(5, "words of b", b, 2);
    group.AddResult(10, "[Brisquel] guideline", a, 1);

    // A copy, not a reference: OnPresetFixed removes this very record, and a reference into the
    // group would then dangle. The copy keeps kind 4, which tells the group which finding is
    // settled.
    PresetToValidate fixed = group.mResults[4][0];
    fixed.mPreset.mId.mName = "Fixed";
    fixed.mFilePath = "/p/new";
    fixed.mText = "fixed text";
    group.OnPresetFixed(fixed);
    // Looked up with count, because the index operator would create an empty entry for kind 4 and
    // hide whether it was removed.
    EXPECT_EQ(group.mResults.count(4), 0u);
    // Stops the test on a wrong size, since the lines below index into this list.
    ASSERT_EQ(group.mResults[5].size(), 2u);
    EXPECT_EQ(group.mResults[5][0].mText, "fixed text");
    // The fixed record's new path becomes the old path of the remaining one, while that record
    // keeps its own kind 5 and does not take over kind 4.
    EXPECT_EQ(group.mResults[5][0].mOldFilePath, "/p/new");
    EXPECT_EQ(group.mResults[5][0].mKind, 5);
    EXPECT_EQ(group.mResults[5][0].mPreset.mId.mName, "Fixed");
    EXPECT_EQ(group.mResults[5][1].mText, "words of b");
    // The preset of a guideline finding is replaced like the others, but its text stays: it
    // describes the guideline and not the name that was fixed.
    EXPECT_EQ(group.mResults[10][0].mText, "[Brisquel] guideline");
    EXPECT_EQ(group.mResults[10][0].mPreset.mId.mName, "Fixed");

    // A kind the group does not hold: nothing removed, the other records still updated.
    PresetToValidate absent = fixed;
    // Still a copy of the record for position 1, so it matches what is left of preset a although
    // its own kind has no entry.
    absent.mKind = 7;
    absent.mText = "from kind 7";
    EXPECT_FALSE(group.RemoveResult(absent));
    group.OnPresetFixed(absent);
    EXPECT_EQ(group.mResults[5][0].mText, "from kind 7");
    EXPECT_EQ(group.mResults[5].size(), 2u);
}

TEST(SoundDesignResults, EveryKindHasATitle)
{
    // The kinds run from 0 to 29 without a gap. A new kind needs a title and a higher limit here,
    // or it goes unchecked.
    for (int32_t kind = 0; kind <= 29; ++kind)
        EXPECT_FALSE(GetResultKindTitle(kind).empty()) << kind;
    EXPECT_EQ(GetResultKindTitle(27), "Unknown effect slot value");
    EXPECT_EQ(GetResultKindTitle(4), "[Preset] name should not contain _");
}

TEST(SoundDesignFixes, TitleCasing)
{
    using SoundDesignManager::IsTitleCased;
    using SoundDesignManager::TitleCase;
    // Input, expected result, and whether that result passes IsTitleCased. Small words stay in
    // lower case even at the start, a word led by a digit is left as it is, and double or trailing
    // spaces are kept. The metadata check accepts the name "Pad (Soft)" all the same, as its own
    // case shows.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"warm pad for the night", "Warm Pad for the Night", true},
        {"of the and", "of the and", true},
        {"7th heaven", "7th Heaven", true},
        {"pad (soft)", "Pad (Soft)", false}, // the word led by "(" still fails the test
        {"two  spaces ", "Two  Spaces ", true},
    };
    for (const auto& [in, out, passes] : cases)
    {
        EXPECT_EQ(TitleCase(in), out) << in;
        EXPECT_EQ(IsTitleCased(TitleCase(in)), passes) << in;
    }
}

// ---- The instrument rule sets: one case per rule ----

namespace {

// One preset and what the rule sets must make of it. The cases are filled in by position, so a new
// field belongs at the end with a default; anywhere else it would shift the values of the cases
// below.
struct RuleCase
{
    const char* mName;
    int32_t mInstrument;
    // Becomes the preset's float map. A name not listed is absent, so many cases also show how a
    // rule set treats a missing value.
    std::map<std::string, float> mValues;
    std::multiset<Finding> mExpected;
    // Compared name by name, so a write to a name not listed here goes unnoticed. Listing a value
    // that stays the same is useful too: CalveroTwiceTheSameEffect shows that way that the slots
    // were not reordered.
    std::map<std::string, float> mAfter; // values the rule set wrote
    bool mModified = false;
    // "Template" silences findings: the same mod wheel value that is reported for a "Keys" preset
    // of index 7 gives nothing there.
    std::string mType = "Keys";
    // Becomes the preset's data map and may hold raw bytes. The macro name in DefaultMacroName is
    // built with an explicit length of 16 so that its zero byte and the text behind it survive;
    // the name must still be recognised by the part before the zero.
    std::map<std::string, std::string> mData;
    // The number of child presets. For index 26, nine children give no finding and ten do.
    size_t mChildren = 0;
    // Zero-based positions of the children named "Empty". With ten children, an empty one at
    // position 1 is enough to take the finding away.
    std::set<size_t> mEmptyChildren;
    std::string mVersion = "1.2.0";
};

// The text of a guideline warning. "Rule Test" is the preset name set in the test body and the
// closing full stop is added here, so the texts in the cases leave it out.
std::string G(const std::string& inInstrument, const std::string& inText)
{
    return "[" + inInstrument + "] Rule Test - " + inText + ".";
}

// The text of a guideline that could not be applied; the cases expect it among the errors, next to
// warnings built with G.
std::string F(const std::string& inInstrument, const std::string& inText)
{
    return "[" + inInstrument + "] Rule Test (failed). " + inText + ".";
}

// The four bytes of an integer, lowest first: 17 becomes 11 00 00 00 in hexadecimal, -1 becomes
// four times ff. The conversion to unsigned comes before the shift so that negative values give
// defined bytes.
std::string Int32(int32_t inValue)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(inValue) >> (8 * i)) & 0xff);
    return bytes;
}

// Each entry is {slot, {source, destination}}. Slots not listed get no values at all, and the rule
// set takes the first such slot as free.
std::map<std::string, float> TessarySources(std::initializer_list<std::pair<int, std::pair<float, float>>> inSlots)
{
    std::map<std::string, float> values;
    for (const auto& [slot, route] : inSlots)
    {
        values["Voice1_ModSlot" + std::to_string(slot) + "_src"] = route.first;
        values["Voice1_ModSlot" + std::to_string(slot) + "_dest"] = route.second;
    }
    return values;
}

// With a source in all 40 slots there is no room for an envelope or an LFO, so the rule set must
// report failures and leave the modified flag down.
std::map<std::string, float> AllTessarySlotsUsed()
{
    std::map<std::string, float> values;
    for (int slot = 1; slot <= 40; ++slot)
        values["Voice1_ModSlot" + std::to_string(slot) + "_src"] = 0.9f;
    return values;
}

// Sources are multiples of a step of about 1/27: 12 steps are roughly 0.444 and 16 roughly 0.593.
// They are written as products because the results are compared exactly, and a rounded decimal
// could miss by the last bit.
const float kEnv2 = 12.0f * 0.037037037f;
const float kLfo1 = 16.0f * 0.037037037f;

// Adds the five slot values to the map of effect switches. A slot names its effect by a multiple
// of 0.25, so the order of the arguments is the order of the effects.
std::map<std::string, float> Calvero(float s1, float s2, float s3, float s4, float s5, std::map<std::string, float> inOn)
{
    inOn["FX 1"] = s1;
    inOn["FX 2"] = s2;
    inOn["FX 3"] = s3;
    inOn["FX 4"] = s4;
    inOn["FX 5"] = s5;
    return inOn;
}

std::vector<RuleCase> RuleCases()
{
    // In CalveroSlotFiveReordered the slots hold 0, 0.25, 0.5, 0.75, 1 with Phaser and Overdrive
    // on. The active 0.25 and 1 move to the front and the rest follow in their old order: 0.25, 1,
    // 0, 0.5, 0.75. What counts as a free slot differs by instrument: for index 3 it is an input
    // of 0.8, and missing inputs are not free; for index 8 a missing source is free, so slot 1 is
    // filled.
    std::vector<RuleCase> cases = {
        // index 14, effects
        {"CalveroFourOnNoResult", 14,
         Calvero(0, 0.25f, 0.5f, 0.75f, 1.0f, {{"Flanger On/Off", 1}, {"Phaser On/Off", 1}, {"Chorus On/Off", 1}, {"Delay On/Off", 1}}),
         {}},
        {"CalveroAllSlotsActive", 14,
         Calvero(0, 0.25f, 0.5f, 0.75f, 1.0f,
                 {{"Flanger On/Off", 1}, {"Phaser On/Off", 1}, {"Chorus On/Off", 1}, {"Delay On/Off", 1}, {"Overdrive On/Off", 1}}),
         {{10, 'W', G("Ombrelle", "All slots active. Knob 5 will not be accessible on Tonebay")}}},
        {"CalveroSlotFiveReordered", 14,
         Calvero(0, 0.25f, 0.5f, 0.75f, 1.0f, {{"Phaser On/Off", 1}, {"Overdrive On/Off", 1}}),
         {{10, 'W', G("Ombrelle", "FX 5 active will not be accessible on Tonebay - please reorder your fx")}},
         {{"FX 1", 0.25f}, {"FX 2", 1.0f}, {"FX 3", 0.0f}, {"FX 4", 0.5f}, {"FX 5", 0.75f}},
         true},
        {"CalveroTwiceTheSameEffect", 14, Calvero(0.5f, 0, 0, 0, 0.5f, {{"Chorus On/Off", 1}}),
         {{10, 'W', G("Ombrelle", "FX 5 active will not be accessible on Tonebay - please reorder your fx")},
          {28, 'E', "[Calvero] Rule Test"}},
         {{"FX 1", 0.5f}, {"FX 5", 0.5f}}},
        {"CalveroUnknownSlotValueTestedTwice", 14,
         Calvero(0, 0.25f, 0.5f, 0.75f, 0.3f, {{"Flanger On/Off", 1}, {"Phaser On/Off", 1}, {"Chorus On/Off", 1}, {"Delay On/Off", 1}}), {{27, 'W', "[Calvero] Rule Test"}, {27, 'W', "[Calvero] Rule Test"}}},
        // index 12, volumes
        {"SectionBassVolume", 12, {{"Cello", 0.2f}},
         {{10, 'W', G("Salvique", "Some Bass instrument active but Bass Volume is 0 => disable Contrabass and Cello and set Bass Volume to 0.5 for TB integration")}},
         {{"Bass Volume", 0.5f}, {"Contrabass", 0}, {"Cello", 0}}, true},
        {"SectionUpperVolume", 12, {{"Horn", 0.4f}, {"Bass Volume", 0.5f}},
         {{10, 'W', G("Salvique", "Some Upper instrument active but Upper Volume is 0 => disable Violin, Viola, Trumpet, Horn and Humana and set Upper Volume to 0.5 for TB integration")}},
         {{"Upper Volume", 0.5f}, {"Horn", 0}}, true},
        // index 7, mod wheel
        {"ModWheelOn", 7, {{"VST3_CtrlModWheel", 1}}, {{10, 'W', G("Quorelle", "Mod Wheel activated 1.000000")}}},
        {"ModWheelTemplate", 7, {{"VST3_CtrlModWheel", 1}}, {}, {}, false, "Template"},
        // index 3
        {"OstrelConnected", 3, {{"MODULATION03_INPUT", 0.53333336f}, {"VST3_CtrlModWheel", 0.5f}}, {}},
        {"OstrelFirstEmptySlot", 3, {{"MODULATION02_INPUT", 0.8f}, {"MODULATION05_INPUT", 0.8f}, {"MODULATION01_INPUT", 0.1f}, {"MODULATION03_INPUT", 0.1f}, {"MODULATION04_INPUT", 0.1f}, {"MODULATION06_INPUT", 0.1f}, {"MODULATION07_INPUT", 0.1f}, {"MODULATION08_INPUT", 0.1f}},
         {{10, 'W', G("Dunmere", "LFO not connected on modulation matrix")}},
         {{"MODULATION02_INPUT", 0.53333336f}, {"MODULATION02_AMOUNT", 0.5f}, {"MODULATION02_OUTPUT", 0.31428573f}, {"MODULATION05_INPUT", 0.8f}},
         true},
        {"OstrelNoEmptySlot", 3, {{"VST3_CtrlModWheel", 0.5f}},
         {{10, 'W', G("Dunmere", "LFO not connected on modulation matrix")},
          {10, 'E', F("Dunmere", "LFO not connected - no empty slot")},
          {10, 'W', G("Dunmere", "Mod Wheel activated 0.500000")}}},
        {"OstrelTemplate", 3, {{"VST3_CtrlModWheel", 1}}, {}, {}, false, "Template"},
        // index 8
        {"VantorFirstOscillatorAtMix", 8, {{"VCO1 Modulation Source", 0.25f}, {"VCO1 Mix", 0.5f}},
         {{10, 'W', G("Istrane", "LFO not connected on modulation matrix / filter / vco1 / vco2")}},
         {{"Modulation 1 Source", 0.875f}, {"Modulation 1 Amount", 0.5f}, {"Modulation 1 Destination", 0.30769232f}}, true},
        {"VantorFilterConnected", 8, {{"VCF Modulation Source", 0.1f}}, {}},
        {"VantorNoEmptySlot", 8, {{"Modulation 1 Source", 0.1f}, {"Modulation 2 Source", 0.1f}, {"Modulation 3 Source", 0.1f}, {"Modulation 4 Source", 0.1f}, {"Modulation 5 Source", 0.1f}, {"Modulation 6 Source", 0.1f}, {"Modulation 7 Source", 0.1f}, {"Modulation 8 Source", 0.1f}},
         {{10, 'W', G("Istrane", "LFO not connected on modulation matrix / filter / vco1 / vco2")},
          {10, 'E', F("Istrane", "LFO not connected - no empty slot")}}},
        // index 6
        {"QuillonLfo", 6, {{"SYNTH_MODE", 1}},
         {{10, 'W', G("Vantelle", "LFO not connected")}}, {{"MATRIX_LINE_1", 64}, {"MATRIX_AMOUNT1", 0}}, true},
        {"QuillonModWheelOnly", 6, {{"MATRIX_LINE_1", 3}, {"VST3_CtrlModWheel", 0.25f}},
         {{10, 'W', G("Vantelle", "Mod Wheel activated 0.250000")}}},
        // index 4
        {"MarrowSustainWithoutPedal", 4, {{"SUSTAIN_TIME", 0.5f}, {"DEPTH_CHORUS", 0.2f}},
         {{10, 'W', G("Pellith", "Sustain Time defined but Pedal not activated")}}},
        {"MarrowNoSustain", 4, {{"ON_CHORUS", 1}},
         {{10, 'W', G("Pellith", "Sustain Time = 0, No Sustain Effect")}}, {{"SUSTAIN_TIME", 1}, {"PEDALE_SUSTAIN_ON", 1}}, true},
        {"MarrowChorusOff", 4, {{"SUSTAIN_TIME", 1}, {"PEDALE_SUSTAIN_ON", 1}},
         {{10, 'W', G("Pellith", "Chorus Off / Tremolo Off / Depth = 0. Set the depth to a value > 0 to improve efficiency into Tonebay")}}},
        // index 5
        {"AmountsEmpty", 5, {}, {{10, 'W', G("Orsk", "Amount ADSR empty")}}},
        {"AmountsSet", 5, {{"AMOUNT_FM2_FILTER", 0.3f}}, {}},
        // index 13
        {"TessaryEnvelopeOnResonance", 13, TessarySources({{3, {kEnv2, 0.17021276f}}, {4, {kEnv2, 0.21276596f}}, {5, {kLfo1, 0.5f}}}), {}},
        {"TessaryEnvelopeAssigned", 13,
         [] {
             // Slots 1, 2 and 4 are taken, so slot 3 is the first free one. The LFO in slot 2 and
             // the envelope in slot 4 satisfy the other two checks, which leaves only the filter
             // finding. Envelope 2 is used by slot 4 and envelope 1 by the line below, so the rule
             // set must pick envelope 3, source 13, and set up its decay, amplitude and delay.
             auto v = TessarySources({{1, {0.9f, 0.5f}}, {2, {kLfo1, 0.5f}}, {4, {kEnv2 + 0.0f, 0.21276596f}}});
             // An envelope also counts as used when a parameter outside the slots refers to it.
             // Without this line source 11 would be picked, as in TessaryTwoSlotsFilled, and the
             // expected envelope 3 values would be missing.
             v["Voice1_Lag_In"] = 11.0f * 0.037037037f; // envelope 1 in use
             return v;
         }(),
         {{10, 'W', G("Tressim", "No Envelope assigned to filter")}},
         {{"Voice1_ModSlot3_src", 13.0f * 0.037037037f}, {"Voice1_ModSlot3_dest", 0.14893617f}, {"Voice1_ModSlot3_amount", 0.5f},
          {"Voice1_Env3_Decay", 0.41269842f}, {"Voice1_Env3_Amp", 1.0f}, {"Voice1_Env3_Delay", 0.0f}},
         true},
        {"TessaryNothingFree", 13, AllTessarySlotsUsed(),
         {{10, 'W', G("Tressim", "No Envelope assigned to filter")},
          {10, 'E', F("Tressim", "No Env mapped on Filter Freq/Res - no Env available")},
          {10, 'E', F("Tressim", "No Env mapped on VCA2")},
          {10, 'W', G("Tressim", "No LFO as input on modulation")},
          {10, 'E', F("Tressim", "No LFO as input")}}},
        {"TessaryTwoSlotsFilled", 13, {},
         {{10, 'W', G("Tressim", "No Envelope assigned to filter")},
          {10, 'E', F("Tressim", "No Env mapped on VCA2")},
          {10, 'W', G("Tressim", "No LFO as input on modulation")}},
         {{"Voice1_ModSlot1_src", 11.0f * 0.037037037f}, {"Voice1_ModSlot2_src", kLfo1}, {"Voice1_ModSlot2_dest", 0.21276596f},
          {"Voice1_ModSlot2_amount", 1.0f}, {"Voice1_LFO1_Amp", 0.0f}},
         true},
        // index 26
        {"DovelinTenVoices", 26, {}, {{10, 'W', G("Wyncourt", "More than 8 Voices defined, cannot access all voices level in Tonebay (8 faders available)")}},
         {}, false, "Keys", {}, 10},
        {"DovelinEmptySecondSlot", 26, {}, {}, {}, false, "Keys", {}, 10, {1}},
        {"DovelinNineSlots", 26, {}, {}, {}, false, "Keys", {}, 9},
        // index 25
        {"DefaultMacroName", 25, {}, {{10, 'W', G("Mordane", "Default Macro. Probably no real effect => please make sure the macros are well connected and update the name to what the macro do")}},
         {}, false, "Keys", {{"Macro 3 Name", std::string("Carr Env RM\0junk", 16)}}},
        // index 28
        {"BrisquelBadBand", 28,
         {{"Equalizer Band 1 Q", 0.1f}, {"Equalizer Band 2 Gain", 0.5f}, {"Equalizer Band 2 Q", 0.7f},
          {"Equalizer Band 3 Gain", 0.6f}, {"Equalizer Band 3 Active", 1}, {"Equalizer Band 3 Q", 0.9f}},
         {{10, 'W', G("Brisquel", "Bad Equalizer Band 2 Q default value -> set to 0.1f")}}, {{"Equalizer Band 2 Q", 0.1f}, {"Equalizer Band 3 Q", 0.9f}}, true},
        // index 1
        {"MultiPrePostAndMacros", 1, {{"SLOT1_SEND1_PREPOST", 1}, {"SLOT1_SEND2_PREPOST", 0}},
         {{10, 'W', G("Tonebay", "All Tonebay Factory presets should have PrePost to Post")},
          {10, 'W', G("Tonebay", "Macro 3 has a defined name but no assigned paramaters")},
          {10, 'W', G("Tonebay", "Macro 5 has an empty name but has defined assigned paramaters")}},
         {}, false, "Keys",
         {{"Macro3_Name", "Filter"}, {"Macro3_Mapped1", Int32(-1)}, {"Macro5_Mapped2", Int32(17)}, {"Macro9_Name", "Ignored"}}},
        // index 22
        {"ColorwellHighlightsAndSources", 22,
         {{"Modulations_A_SideChain", 18.5f / 26.0f}, {"Modulations_B_Macro 1_Amount", 0.3f}, {"Combinate1_Source", 13.5f / 26.0f},
          {"Modulations_C_Macro 3_Amount", 0.1f}, {"Modulations_D_Macro 4_Amount", 0.1f}, {"FX1_ModuleType", 0.2f}},
         {{10, 'W', G("Corvath", ": Invalid number (2-8) of highlighted parameters. Current: 9")},
          {10, 'W', G("Corvath", ": Invalid FX configuration")}},
         {}, false, "Keys",
         {{"Highlight_1", "a"}, {"Highlight_2", "b"}, {"Highlight_3", "c"}, {"Highlight_4", "d"}, {"Highlight_5", "e"},
          {"Highlight_6", "f"}, {"Highlight_7", "g"}, {"Highlight_8", "h"}, {"Highlight_9", "i"}}},
        {"ColorwellNoVersion", 22, {{"Modulations_A_SideChain", 0.1f}, {"FX1_ModuleType", 1}, {"FX2_ModuleType", 1}},
         {{10, 'E', F("Corvath", "ERROR : No Colorwell version in the preset")},
          {10, 'W', G("Corvath", ": Modwheel is not assigned")},
          {10, 'W', G("Corvath", ": Macro1 is not assigned")},
          {10, 'W', G("Corvath", ": Macro2 is not assigned")},
          {10, 'W', G("Corvath", ": Macro3 is not assigned")},
          {10, 'W', G("Corvath", ": Macro4 is not assigned")}},
         {}, false, "Keys", {{"Highlight_1", "a"}, {"Highlight_2", "b"}}, 0, {}, ""},
        // any other index
        {"OtherInstrumentUntouched", 9, {{"VST3_CtrlModWheel", 1}, {"SUSTAIN_TIME", 0}}, {}},
    };
    return cases;
}

class SoundDesignRuleSet : public testing::TestWithParam<RuleCase>
{
};

} // namespace

TEST_P(SoundDesignRuleSet, FindingsAndChanges)
{
    const RuleCase& c = GetParam();
    PresetData preset;
    // G, F and the texts written out in the cases contain this name, so it cannot be changed here
    // alone.
    preset.mId.mName = "Rule Test";
    preset.mId.mInstrumentIndex = c.mInstrument;
    preset.mId.mType = c.mType;
    preset.mId.mSavedWithVersion = c.mVersion;
    preset.mFloatMap = c.mValues;
    preset.mDataMap = c.mData;
    for (size_t i = 0; i < c.mChildren; ++i)
    {
        PresetDataId child;
        // The position decides the name, so the same case can hold real and empty children side by
        // side.
        child.mName = c.mEmptyChildren.count(i) ? "Empty" : "Voice " + std::to_string(i);
        preset.mChildIds.push_back(child);
    }
    ValidationResults errors("/p");
    ValidationResults warnings("/p");
    // A fresh flag for each case: a run does not lower it, so a shared one would carry a change
    // from one case into the next.
    bool modified = false;
    // The preset is edited in place; the checks of mAfter read the same object afterwards.
    RunInstrumentRuleSets(errors, warnings, preset, 0, modified);
    EXPECT_EQ(Findings(errors, warnings), c.mExpected);
    for (const auto& [name, value] : c.mAfter)
    {
        // Stops before the lookup below, which would throw on a missing name.
        ASSERT_TRUE(preset.mFloatMap.count(name)) << name;
        // An exact comparison of floats, so expected values must be written with the digits or the
        // product that give the same bits.
        EXPECT_EQ(preset.mFloatMap.at(name), value) << name;
    }
    EXPECT_EQ(modified, c.mModified);
}

// The case name becomes part of the test name. GoogleTest needs these to be unique and without
// spaces or punctuation, which limits what mName may hold.
INSTANTIATE_TEST_SUITE_P(Rules, SoundDesignRuleSet, testing::ValuesIn(RuleCases()),
                         [](const testing::TestParamInfo<RuleCase>& inInfo) { return std::string(inInfo.param.mName); });

// The modified flag of a run is never reset between presets.
TEST(SoundDesignRuleSets, ModifiedFlagStaysForTheRun)
{
    ValidationResults errors("/p");
    ValidationResults warnings("/p");
    bool modified = false;
    PresetData first;
    first.mId.mInstrumentIndex = 6;
    // The input of the QuillonLfo case, which is known to raise the flag.
    first.mFloatMap = {{"SYNTH_MODE", 1}};
    RunInstrumentRuleSets(errors, warnings, first, 0, modified);
    PresetData second;
    // Index 9 has no rules of its own, so nothing in the second call could raise the flag again;
    // if it is still true, it was left from the first.
    second.mId.mInstrumentIndex = 9;
    RunInstrumentRuleSets(errors, warnings, second, 1, modified);
    EXPECT_TRUE(modified);
}
