/*
 * Checks the text format of presets and their companion records against exact bytes, in both
 * directions. Presets go through Write and Read, which wrap the stream functions, and the results
 * are compared with literal archives or with the original data. The writer produces version 7, so
 * archives of other versions are spelled out by hand or made by replacing a piece of a written
 * text. Those replacements search for exact runs of numbers and blanks, so a change to the example
 * preset or to the field order affects many tests at once. The last test feeds in cut, overstated
 * and randomly damaged input.
 */
#include "Preset/PresetDataArchive.h"

#include "PortableBinaryArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Norvane::JuceNorvaneLib;
using namespace std::string_literals;

namespace {

// A text is stored as its length, a blank and its bytes, so an empty one leaves two blanks in a
// row, as after "3 0". After the archive version 10, the two pairs "0 7 0 7" carry the versions of
// PresetData and of its PresetDataId in their second numbers.
const std::string kExamplePreset =
    "22 serialization::archive 10 0 7 0 7 1 N 1 P 3 0  7 Unknown 0 0 0 0 0 0 0  0 10 2.5.0.3410 0 0 0 0 -1 0 0 0  "
    "0 0 0 0 0 0 0 7 0 0 0 0 0 0 1 0 0 0 4 Gain 0.5 0 0\n";

// Sets only what differs from a new PresetData. The type "Unknown" and the variation -1 in the
// text above come from the defaults.
PresetData ExamplePreset()
{
    PresetData preset;
    preset.mId.mName = "N";
    preset.mId.mPackName = "P";
    preset.mId.mInstrumentIndex = 3;
    preset.mId.mSavedWithVersion = "2.5.0.3410";
    preset.mFloatMap["Gain"] = 0.5f;
    return preset;
}

// Takes the preset by non-const reference because writing also refreshes derived metadata entries
// in the preset itself.
std::string Write(PresetData& ioPreset)
{
    std::ostringstream stream;
    WritePresetDataToStream(stream, ioPreset);
    return stream.str();
}

// Starts from a new PresetData, so it can't show whether old content is kept or replaced. Tests
// about that fill a preset first and call the stream function directly.
PresetData Read(const std::string& inText)
{
    std::istringstream stream(inText);
    PresetData preset;
    ReadPresetDataFromStream(preset, stream);
    return preset;
}

// Catches only the given exception type, so a failure of another kind escapes and fails the test
// instead of passing with a similar text.
template <typename Exception>
std::string ErrorText(const std::string& inText)
{
    try
    {
        Read(inText);
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(PresetArchive, ExamplePresetIsWrittenByteForByteAndReadsBackEqual)
{
    PresetData preset = ExamplePreset();
    EXPECT_EQ(Write(preset), kExamplePreset);

    const PresetData read = Read(kExamplePreset);
    EXPECT_TRUE(read == preset);
    // These two were never set by the example, so they show that defaults are written out and read
    // back like other fields.
    EXPECT_EQ(read.mId.mVariationIndex, -1);
    EXPECT_EQ(read.mId.mType, "Unknown");
    ASSERT_EQ(read.mFloatMap.count("Gain"), 1u);
    EXPECT_EQ(read.mFloatMap.at("Gain"), 0.5f);
}

TEST(PresetArchive, FloatsUseAtMostEightSignificantDigitsInDefaultNotation)
{
    std::ostringstream stream;
    {
        // The inner block destroys the archive before the text is taken from the stream; the
        // expected text includes the closing line end.
        PresetTextOArchive archive(stream);
        for (float value : {0.5f, 1.0f / 3.0f, 1e-05f})
            archive.SaveFloat(value);
    }
    EXPECT_EQ(stream.str(), "22 serialization::archive 10 0.5 0.33333334 1e-05\n");

    struct Case
    {
        float mValue;
        const char* mText;
    };
    // The notation changes with the decimal exponent: 1e-04 is still written as 0.0001 while 1e-05
    // is not, and 16777218 fits the eight digits while 1e+08 would need nine. Negative zero keeps
    // its sign.
    for (const Case& c : {Case{0.0f, "0"}, Case{-0.0f, "-0"}, Case{1.0f, "1"}, Case{20.0f, "20"},
                          Case{100000.0f, "100000"}, Case{-2.25f, "-2.25"}, Case{1e-04f, "0.0001"},
                          Case{0.1f, "0.1"}, Case{123456789.0f, "1.2345679e+08"}, Case{16777218.0f, "16777218"},
                          Case{1e+08f, "1e+08"}, Case{1.0000001f, "1.0000001"}, Case{0.99999994f, "0.99999994"},
                          // 9 digits would be needed to give these back: rounded to 8
                          Case{-103.217316f, "-103.21732"}, Case{-1.16638425e-07f, "-1.1663843e-07"},
                          Case{std::numeric_limits<float>::infinity(), "inf"}})
    {
        EXPECT_EQ(FormatFloat(c.mValue), c.mText);
        // Longer texts are not parsed back, because the two rounded values would not return the
        // same float; -103.21732 has exactly ten characters. The limit also skips a few values
        // that would survive, such as 0.99999994.
        if (std::strlen(c.mText) < 10)
            EXPECT_EQ(std::strtof(c.mText, nullptr), c.mValue) << c.mText;
    }
}

// Header faults and class versions that are too high are reported by different exception types,
// and the messages are compared in full. The signature must match in length as well as in content.
TEST(PresetArchive, RefusesForeignHeadersAndTooHighVersions)
{
    EXPECT_EQ(ErrorText<Norvane::PortableArchiveException>("22 serialization::archive 11 0 7"), "unsupported version");
    EXPECT_EQ(ErrorText<Norvane::PortableArchiveException>("22 serialization::archive 18 0 7"), "unsupported version");
    EXPECT_EQ(ErrorText<Norvane::PortableArchiveException>("22 serialization::archivX 10 0 7"), "invalid signature");
    EXPECT_EQ(ErrorText<Norvane::PortableArchiveException>("21 serialization::archiv 10 0 7"), "invalid signature");

    // The first match is the pair of class versions right behind the header. Changing the first
    // pair affects PresetData, changing the second one its id.
    std::string version10 = kExamplePreset;
    version10.replace(version10.find(" 0 7 0 7 "), 9, " 0 10 0 7 ");
    EXPECT_EQ(ErrorText<std::runtime_error>(version10), "PresetData version 10 is too high. Can't read preset.");

    std::string idVersion12 = kExamplePreset;
    idVersion12.replace(idVersion12.find(" 0 7 0 7 "), 9, " 0 7 0 12 ");
    EXPECT_EQ(ErrorText<std::runtime_error>(idVersion12), "PresetDataId version 12 is too high. Can't read preset.");
}

TEST(PresetArchive, EveryWrittenPresetStartsWithTheClassInformationAndEndsWithALineEnd)
{
    PresetData preset;
    const std::string text = Write(preset);
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // check.
    EXPECT_EQ(text.rfind("22 serialization::archive 10 0 7 0 7 ", 0), 0u);
    EXPECT_EQ(text.back(), '\n');
}

// The oldest layout keeps the attributes and mode outside the id and has only texts in its data
// map, so reading has to move values to where the present structure holds them.
TEST(PresetArchive, VersionZeroPresetMovesNumericTextsToFloatsAndSwapsAttributes)
{
    // PresetData 0 with x1..x3 = 1 2 3, mode 5 and an unused flag; id 0 with the factory flag set.
    const std::string archive = "22 serialization::archive 10 0 0 1 2 3 5 0 0 0 1 N 2 SD 4 Keys 1 "
                                "0 0 0 0 0 0 0 0 0 0 2 0 0 0 4 Gain 3 0.5 4 Name 5 Hello\n";
    PresetData read = Read(archive);
    EXPECT_EQ(read.mId.mName, "N");
    EXPECT_EQ(read.mId.mSoundDesigner, "SD");
    EXPECT_EQ(read.mId.mType, "Keys");
    EXPECT_TRUE(read.mId.mIsFactory);
    // There is no pack name in this version; it is derived from the factory flag. The next test
    // has the flag cleared and gets "User".
    EXPECT_EQ(read.mId.mPackName, "Factory");
    // The first two numbers change places: 1 2 3 in the archive become attributes 2, 1 and 3. The
    // stored mode 5 turns into 1.
    EXPECT_EQ(read.mId.mAttribute1, 2);
    EXPECT_EQ(read.mId.mAttribute2, 1);
    EXPECT_EQ(read.mId.mAttribute3, 3);
    EXPECT_EQ(read.mId.mMode, 1);
    // "0.5" parses as a number and leaves the data map, whereas "Hello" stays there.
    EXPECT_EQ(read.mFloatMap, (std::map<std::string, float>{{"Gain", 0.5f}}));
    EXPECT_EQ(read.mDataMap, (std::map<std::string, std::string>{{"Name", "Hello"}}));

    // Written again it is version 7 with the converted content.
    EXPECT_EQ(Write(read).rfind("22 serialization::archive 10 0 7 0 7 1 N 7 Factory 0 2 SD 4 Keys ", 0), 0u);
}

// Three borderline texts: 1e999 is written like a number but exceeds the float range and stays
// data, a leading blank before 2.5 is accepted, and x.5 doesn't start as a number.
TEST(PresetArchive, VersionZeroDataTextsThatAreNotFloatsStayData)
{
    const std::string archive = "22 serialization::archive 10 0 0 0 0 0 1 0 0 0 1 N 0  0  0 "
                                "0 0 0 0 0 0 0 0 0 0 3 0 0 0 1 A 5 1e999 1 B 4  2.5 1 C 3 x.5\n";
    PresetData read = Read(archive);
    EXPECT_EQ(read.mId.mMode, 1);
    EXPECT_EQ(read.mId.mPackName, "User");
    EXPECT_EQ(read.mFloatMap, (std::map<std::string, float>{{"B", 2.5f}}));
    EXPECT_EQ(read.mDataMap, (std::map<std::string, std::string>{{"A", "1e999"}, {"C", "x.5"}}));
}

// Version 6 has a field of its own for the sample duration. It is turned into a metadata entry on
// reading, except for 0, which leaves no entry behind.
TEST(PresetArchive, VersionSixSampleDurationBecomesMetadata)
{
    struct Case
    {
        const char* mDuration;
        std::map<std::string, std::string> mMetadata;
    };
    for (const Case& c : {Case{"4410", {{"SampleDuration", "4410"}}}, Case{"0", {}}})
    {
        SCOPED_TRACE(c.mDuration);
        // PresetData 3 (with part lists), id 6 (variation 2, extra integers and text, sample duration).
        const std::string archive = std::string("22 serialization::archive 10 0 3 0 6 1 N 1 P 3 0  7 Unknown 0 0 0 0 "
                                                "0 0 0  0 0  0 0 0 0 2 2 0 4 -5 1 x ") +
                                    c.mDuration + " 0 0 0 6 0 0 0 0 0 0 0 0 0 0 0 0\n";
        PresetData read = Read(archive);
        EXPECT_EQ(read.mId.mVariationIndex, 2);
        EXPECT_EQ(read.mId.mExtraIds, (std::vector<int32_t>{4, -5}));
        EXPECT_EQ(read.mId.mExtraText, "x");
        EXPECT_EQ(read.mId.mMetadata, c.mMetadata);

        const std::string written = Write(read);
        // Compares two truths: the written text must contain the entry exactly when the read
        // produced one. Both numbers in it are text lengths, 14 for the key and 4 for "4410".
        EXPECT_EQ(written.find("14 SampleDuration 4 4410") != std::string::npos, !c.mMetadata.empty());
        EXPECT_EQ(Read(written).mId.mMetadata, c.mMetadata);
    }
}

// An archive can only set the fields its version has. Whatever the target held in the others must
// survive the read.
TEST(PresetArchive, VersionOneIdKeepsTheFieldsItDoesNotCarry)
{
    // PresetData 1 (no part lists), id 1 (no attributes, mode or variation).
    const std::string archive = "22 serialization::archive 10 0 1 0 1 1 N 1 P 5 2 SD 4 Keys 0 0 2 0 1 a 1 b 1 1 "
                                "1 c 42 3 1.0 0 0 0 7 0 0 0 0 0 0 0 0\n";
    // Filled before reading with values that differ from the defaults, so that a reader which
    // reset the missing fields would be noticed.
    PresetData preset;
    preset.mId.mMode = 1;
    preset.mId.mAttribute2 = 9;
    preset.mChildParts.resize(2);
    std::istringstream stream(archive);
    ReadPresetDataFromStream(preset, stream);
    EXPECT_EQ(preset.mId.mInstrumentIndex, 5);
    EXPECT_EQ(preset.mId.mStyles, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(preset.mId.mIsFactory);
    EXPECT_TRUE(preset.mId.mIsFavorite);
    EXPECT_EQ(preset.mId.mComment, "c");
    EXPECT_EQ(preset.mId.mTimeLastSave, 42u);
    EXPECT_EQ(preset.mId.mSavedWithVersion, "1.0");
    // The mode, the second attribute and the child parts are not in this archive and keep what was
    // set above.
    EXPECT_EQ(preset.mId.mMode, 1);
    EXPECT_EQ(preset.mId.mAttribute2, 9);
    EXPECT_EQ(preset.mId.mVariationIndex, -1);
    EXPECT_EQ(preset.mChildParts.size(), 2u);
}

// Each later version appends to the fields of the one before, apart from 3, which reads like 2.
// Version 4 adds the variation, version 5 a list and a text.
TEST(PresetArchive, IdVersionsTwoToFiveAddAttributesVariationAndExtras)
{
    struct Case
    {
        uint32_t mVersion;
        const char* mFields; // after the version-1 fields
        int32_t mVariation;
        std::vector<int32_t> mExtraIds;
    };
    // In the last row "2 0 8 9" is a list of two elements, 8 and 9, with one more number between
    // the count and the values; "2 ex" is the text with its length.
    const Case cases[] = {
        {2, "1 2 3 4", -1, {}},
        {3, "1 2 3 4", -1, {}},
        {4, "1 2 3 4 6", 6, {}},
        {5, "1 2 3 4 6 2 0 8 9 2 ex", 6, {8, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mVersion);
        const std::string archive = "22 serialization::archive 10 0 7 0 " + std::to_string(c.mVersion) +
                                    " 1 N 1 P 3 0  4 Keys 0 0 0 0 0 0 0  0 3 1.0 " + c.mFields +
                                    " 0 0 0 7 0 0 0 0 0 0 0 0 0 0 0 0\n";
        const PresetData read = Read(archive);
        EXPECT_EQ(read.mId.mAttribute1, 1);
        EXPECT_EQ(read.mId.mAttribute2, 2);
        EXPECT_EQ(read.mId.mAttribute3, 3);
        EXPECT_EQ(read.mId.mMode, 4);
        // Versions before 4 carry no variation, so the default -1 has to remain.
        EXPECT_EQ(read.mId.mVariationIndex, c.mVariation);
        EXPECT_EQ(read.mId.mExtraIds, c.mExtraIds);
        EXPECT_EQ(read.mId.mExtraText, c.mVersion == 5 ? "ex" : "");
        EXPECT_TRUE(read.mId.mMetadata.empty());
    }
}

// Version 9 is above the one being written but still readable. It holds the tags and the playlist
// number twice, and the two copies disagree on purpose.
TEST(PresetArchive, VersionNineTakesTagsAndPlaylistNumberFromTheTrailingFields)
{
    // Metadata says tags a|b and playlist 4; the trailing fields say tag t and playlist 7.
    const std::string archive = "22 serialization::archive 10 0 9 0 9 1 N 1 P 3 0  7 Unknown 0 0 0 0 0 0 0  0 0  "
                                "0 0 0 0 -1 0 0 0  0 0 2 0 0 0 14 PlaylistPreset 1 4 4 Tags 3 a|b 1 0 1 t 7 "
                                "0 0 0 9 0 0 0 0 0 0 0 0 0 0\n";
    const PresetData read = Read(archive);
    // The trailing tag replaces the list from the metadata instead of being added to it; a merge
    // would give a, b and t.
    EXPECT_EQ(read.mId.mTags, (std::vector<std::string>{"t"}));
    EXPECT_EQ(read.mId.mPlaylistPreset, 7);
}

TEST(PresetArchive, TagsSplitDropsEmptyPiecesAndReplacesExistingTags)
{
    PresetData source = ExamplePreset();
    // The tags field of the preset is empty, so this entry contradicts it, and the writer follows
    // the field.
    source.mId.mMetadata["Tags"] = "a||b|";
    std::string text = Write(source); // no tags in the fields: the entry is removed...
    EXPECT_EQ(text.find("4 Tags"), std::string::npos);
    // ...so put it into the bytes by hand.
    text.replace(text.find(" 0 0 0 0 0 0 0 7 "), 17, " 0 0 1 0 0 0 4 Tags 5 a||b| 0 0 0 7 ");

    // Already has a tag, to show that the metadata replaces the list. "a||b|" splits into a, an
    // empty piece, b and another empty piece, of which only a and b are kept.
    PresetData target;
    target.mId.mTags = {"old"};
    std::istringstream stream(text);
    ReadPresetDataFromStream(target, stream);
    EXPECT_EQ(target.mId.mTags, (std::vector<std::string>{"a", "b"}));
}

// The fields are the source and these metadata entries a copy of them: writing sets, updates or
// removes the copies and leaves unrelated keys alone. Reading turns the entries back into fields.
TEST(PresetArchive, DerivedMetadataIsRefreshedFromTheFieldsOnWrite)
{
    PresetData preset = ExamplePreset();
    preset.mId.mTags = {"x", "y"};
    preset.mId.mPlaylistPreset = 3;
    // Zero is a real index here and must be written; the second part is still at -1 and gets no
    // entry.
    preset.mId.mInstrumentPart1VariationIdx = 0;
    preset.mId.mMetadata["OriginalPackName"] = "stale"; // the field is empty: removed
    preset.mId.mMetadata["Other"] = "kept";
    const std::string text = Write(preset);
    // Checks the preset that was passed in, not one read back, since Write changes its metadata.
    EXPECT_EQ(preset.mId.mMetadata, (std::map<std::string, std::string>{
                                        {"InstrumentPart1VariationIdx", "0"},
                                        {"Other", "kept"},
                                        {"PlaylistPreset", "3"},
                                        {"Tags", "x|y"}}));
    // The map is written in key order with its count, 4, in front. Each key and value has its
    // length before it, such as 27 for the first key.
    EXPECT_NE(text.find(" 0 0 4 0 0 0 27 InstrumentPart1VariationIdx 1 0 5 Other 4 kept 14 PlaylistPreset 1 3 "
                        "4 Tags 3 x|y 0 0 0 7 "),
              std::string::npos);

    const PresetData read = Read(text);
    EXPECT_EQ(read.mId.mTags, preset.mId.mTags);
    EXPECT_EQ(read.mId.mPlaylistPreset, 3);
    EXPECT_EQ(read.mId.mInstrumentPart1VariationIdx, 0);
    EXPECT_EQ(read.mId.mInstrumentPart2VariationIdx, -1);
    EXPECT_TRUE(read.mId.mOriginalPackName.empty());
}

TEST(PresetArchive, NumberValuedMetadataThatIsNoNumberFailsTheRead)
{
    PresetData preset = ExamplePreset();
    preset.mId.mMetadata["Other"] = "v";
    std::string text = Write(preset);
    // The entry is swapped for a key whose value must be a number. The count of the map stays
    // right, so the conversion is the only thing that can fail.
    const std::string other = "5 Other 1 v";
    std::string notNumber = text;
    notNumber.replace(notNumber.find(other), other.size(), "14 PlaylistPreset 1 v");
    EXPECT_THROW(Read(notNumber), std::invalid_argument);
    std::string tooLarge = text;
    // 99999999999 consists of digits only but is above the largest 32-bit integer, 2147483647,
    // hence a range error and not a format error.
    tooLarge.replace(tooLarge.find(other), other.size(), "14 PlaylistPreset 11 99999999999");
    EXPECT_THROW(Read(tooLarge), std::out_of_range);
}

// Picks values that a text format easily loses: line ends, zero bytes, blanks at the edges, the
// largest 32-bit integer and empty entries.
TEST(PresetArchive, MultiPresetWithAllFieldsRoundTrips)
{
    PresetData preset = ExamplePreset();
    preset.mId.mMode = 1;
    preset.mId.mInstrumentIndex = 1;
    preset.mId.mStyles = {"Warm", "Soft pad"};
    preset.mId.mIsFavorite = true;
    // The s suffix keeps the zero byte and what follows it; a plain literal would be cut off
    // there.
    preset.mId.mComment = "two\nlines and a \0 zero"s;
    preset.mId.mTimeLastSave = 1700000000ull;
    preset.mId.mAttribute1 = 255;
    preset.mId.mAttribute3 = 7;
    preset.mId.mExtraIds = {1, -2, 2147483647};
    preset.mId.mExtraText = "  ";
    preset.mId.mInstrumentPart1 = 28;
    preset.mId.mInstrumentPart2 = 3;
    preset.mId.mOriginalPresetName = "A name with blanks";
    preset.mId.mPlaylistPresetMappingInitialized = true;
    PresetDataId child("Pack", "Child one", "Keys", "Someone");
    child.mInstrumentIndex = 28;
    preset.mChildIds = {child, PresetDataId()};
    // One part with a child and one without, so that an empty inner list also has to keep its
    // place.
    preset.mChildParts = {{child}, {}};
    preset.mFloatMap["_Slot1_Volume"] = 1.0f / 3.0f;
    preset.mFloatMap["_Slot2_Volume"] = 1e-05f;
    // The explicit length is needed because the first byte is already zero.
    preset.mDataMap["Block"] = std::string("\0\1 \n\xff", 5);
    preset.mDataMap["Empty"] = "";

    const PresetData read = Read(Write(preset));
    EXPECT_TRUE(read == preset);
    // Comparing these fields one by one keeps the result from resting on the equality operator
    // alone and shows which of them was lost.
    EXPECT_EQ(read.mId.mComment, preset.mId.mComment);
    EXPECT_EQ(read.mId.mExtraIds, preset.mId.mExtraIds);
    EXPECT_EQ(read.mId.mExtraText, "  ");
    EXPECT_EQ(read.mId.mInstrumentPart1, 28);
    EXPECT_EQ(read.mId.mInstrumentPart2, 3);
    EXPECT_EQ(read.mId.mOriginalPresetName, "A name with blanks");
    EXPECT_TRUE(read.mId.mPlaylistPresetMappingInitialized);
    EXPECT_EQ(read.mDataMap, preset.mDataMap);
    ASSERT_EQ(read.mChildParts.size(), 2u);
    EXPECT_EQ(read.mChildParts[0].at(0).mSoundDesigner, "Someone");
}

// Several archives may follow each other in one stream, so a reader must not consume bytes beyond
// its own.
TEST(PresetArchive, ReadingStopsRightAfterTheArchiveSoASecondOneCanFollow)
{
    std::ostringstream stream;
    PresetData preset = ExamplePreset();
    WritePresetDataToStream(stream, preset);
    // The backslash in the path is written as a slash. The length 15 counts the blank in the file
    // name, which needs no escaping because of that length.
    WriteFilesToImportToStream(stream, {FileToImport{L"Samples\\a b.wav", "abc"}});
    EXPECT_EQ(stream.str(), kExamplePreset + "22 serialization::archive 10 0 0 1 1 0 1 15 Samples/a b.wav 3 abc\n");

    std::istringstream input(stream.str());
    PresetData read;
    ReadPresetDataFromStream(read, input);
    // The position is just before the line end of the first archive. The second read has to skip
    // that character before its own header.
    EXPECT_EQ(static_cast<std::size_t>(input.tellg()), kExamplePreset.size() - 1);
    // The old entry must be gone afterwards: reading replaces the list.
    std::vector<FileToImport> files{FileToImport{L"old", "x"}};
    ReadFilesToImportFromStream(files, input);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].mPath, L"Samples/a b.wav");
    EXPECT_EQ(files[0].mContent, "abc");
}

// The length in front of the path counts bytes, not characters: the ten characters of this path
// take 14 bytes, since both accented letters need two and the note sign three.
TEST(PresetArchive, FilePathsAreStoredAsUtf8)
{
    std::ostringstream stream;
    WriteFilesToImportToStream(stream, {FileToImport{L"D\u00e9j\u00e0\\\u266b.wav", ""}});
    EXPECT_EQ(stream.str(), "22 serialization::archive 10 0 0 1 1 0 1 14 D\xc3\xa9j\xc3\xa0/\xe2\x99\xab.wav 0 \n");
    std::istringstream input(stream.str());
    std::vector<FileToImport> files;
    ReadFilesToImportFromStream(files, input);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].mPath, L"D\u00e9j\u00e0/\u266b.wav");
}

// Covers two records that are smaller than a full preset: one with only the favorite flag, and one
// that reads no further than the identity.
TEST(PresetArchive, FactorySidecarAndIdentityOnlyRead)
{
    std::ostringstream sidecar;
    WritePresetDataFactoryModifiedToStream(sidecar, PresetDataFactoryModified{true});
    EXPECT_EQ(sidecar.str(), "22 serialization::archive 10 0 7 1\n");
    PresetDataFactoryModified record;
    std::istringstream sidecarInput(sidecar.str());
    ReadPresetDataFactoryModifiedFromStream(record, sidecarInput);
    EXPECT_TRUE(record.mIsFavorite);

    // The identity read does not look past the main id: a damaged tail does not matter.
    std::string damaged = kExamplePreset.substr(0, kExamplePreset.find(" 0 0 0 7 ")) + " garbage";
    PresetDataParseHelper helper;
    std::istringstream input(damaged);
    ReadPresetDataParseHelperFromStream(helper, input);
    EXPECT_EQ(helper.mId.mName, "N");
    EXPECT_EQ(helper.mId.mSavedWithVersion, "2.5.0.3410");
    // The float map lies behind the point where reading stops, so it stays empty although the
    // original preset had a gain.
    EXPECT_TRUE(helper.mFloatMap.empty());
}

// The record wraps a preset in an archive that is already open, so the header appears once and the
// flag follows the preset's fields.
TEST(PresetArchive, PresetStateRecordHoldsThePresetAndTheModifiedFlag)
{
    std::ostringstream stream;
    PresetData preset = ExamplePreset();
    {
        PresetTextOArchive archive(stream);
        SavePresetState(archive, preset, true);
    }
    const std::string text = stream.str();
    // The first 28 characters of the example are the header, and the length also leaves out the
    // final line end. What remains is the preset itself, between the record's own version pair "0
    // 0" and the flag.
    EXPECT_EQ(text, "22 serialization::archive 10 0 0" + kExamplePreset.substr(28, kExamplePreset.size() - 29) + " 1\n");

    std::istringstream input(text);
    PresetTextIArchive archive(input);
    PresetData read;
    bool modified = false;
    LoadPresetState(archive, read, modified);
    EXPECT_TRUE(modified);
    EXPECT_TRUE(read == preset);
}

TEST(PresetArchive, HostileInputFailsWithoutCrashingOrLargeAllocations)
{
    // Every truncation of a valid archive fails cleanly (except the one that drops only the line end).
    for (std::size_t length = 0; length + 1 < kExamplePreset.size(); ++length)
        EXPECT_FALSE(TryReadPresetDataFromBuffer(kExamplePreset.data(), length)) << length;
    // Dropping just the line end leaves all values complete, which is why the loop above stops one
    // length earlier.
    EXPECT_TRUE(TryReadPresetDataFromBuffer(kExamplePreset.data(), kExamplePreset.size() - 1));
    EXPECT_FALSE(TryReadPresetDataFromBuffer(nullptr, 0));

    // Announced lengths and counts far beyond the input end at the input's end.
    for (const char* text : {
             "22 serialization::archive 10 0 7 0 7 18446744073709551615 N",
             "22 serialization::archive 10 0 7 0 7 4000000000 N",
             "22 serialization::archive 10 0 7 0 7 1 N 1 P 3 0  7 Unknown 0 0 9223372036854775807 0",
             "22 serialization::archive 10 0 7 0 7 1 N 1 P 3 0  7 Unknown 0 0 18446744073709551615 0",
             "22 serialization::archive 10 0 7 0 7 1 N 1 P 3 0  7 Unknown 0 0 0 0 0 0 0  0 0  0 0 0 0 -1 "
             "4000000000 0 1 2 3",
             "18446744073709551615 serialization::archive 10",
             "22 serialization::archive 10 0 7 0 7 1 N 1 P 99999999999 0",
             "22 serialization::archive 10 0 7 0 7 1 N 1 P 3 0  7 Unknown 0 0 0 0 2 0 0 0  0",
             "22 serialization::archive 10 0 7 0 7 1 N 1 P 3 0  7 Unknown 0 0 0 0 0 0 0  0 0  256 0 0 0",
             "PK\3\4 not an archive",
         })
        EXPECT_FALSE(TryReadPresetDataFromBuffer(text, std::char_traits<char>::length(text))) << text;

    // Random damage to a valid multi preset never crashes.
    PresetData preset = ExamplePreset();
    // Child lists give the damage more counts and nested elements to hit than the plain example
    // has.
    preset.mChildIds.resize(2);
    preset.mChildParts.resize(2, std::vector<PresetDataId>(1));
    preset.mDataMap["D"] = "data";
    const std::string valid = Write(preset);
    // A fixed seed makes each run damage the same places, so a failure can be repeated.
    std::mt19937 random(12345);
    // Mostly characters that can belong to numbers or separate them, so that many damaged texts
    // still parse for a while and reach the code behind the header.
    const std::string replacements = "0123456789 -9e.\n";
    for (int round = 0; round < 3000; ++round)
    {
        std::string damaged = valid;
        // One to three characters are replaced in each round; the length of the text stays the
        // same.
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes; ++i)
            damaged[random() % damaged.size()] = replacements[random() % replacements.size()];
        // The result is not checked, because a damaged digit may well give another readable
        // preset. The test only fails here if the call crashes or lets an exception out.
        PresetData read;
        TryReadPresetDataFromBuffer(damaged.data(), damaged.size(), read);
    }
}
