/*
 * Turns presets, their ids, import file lists and factory favourite records into a text archive
 * and back, field by field in a fixed order. The stream functions open an archive and hand it to a
 * Save or Load function, which calls others for nested objects and shares the list and map
 * helpers. A Load function must take the fields in the order its Save function put them, since no
 * call names the field it wants. The class versions found in the stream decide which fields a
 * preset or id holds, while writing uses one fixed version per class. Errors are exceptions, which
 * the TryRead functions turn into false.
 */
#include "Preset/PresetDataArchive.h"

#include <utf8.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <streambuf>

namespace Norvane::JuceNorvaneLib {

namespace {

// One key per archived class: the first object of each carries the class information.
const std::string kPresetDataClass = "PresetData";
const std::string kPresetDataIdClass = "PresetDataId";
const std::string kFactoryModifiedClass = "PresetDataFactoryModified";
const std::string kFileToImportClass = "FileToImport";
const std::string kPresetStateClass = "IPresetManager::SPresetState";
const std::string kTextListClass = "std::vector<std::string>";
const std::string kIdListClass = "std::vector<PresetDataId>";
const std::string kIdListListClass = "std::vector<std::vector<PresetDataId>>";
const std::string kTextMapClass = "std::map<std::string,std::string>";
const std::string kFloatMapClass = "std::map<std::string,float>";
const std::string kTextPairClass = "std::pair<const std::string,std::string>";
const std::string kFloatPairClass = "std::pair<const std::string,float>";
const std::string kFileListClass = "std::vector<FileToImport>";

// Zero is the version of the containers themselves and of plain items such as texts and integers.
// Lists of ids and of import files give the class version of their elements as the item version
// instead.
constexpr uint32_t kContainerClassVersion = 0;
constexpr uint32_t kPrimitiveItemVersion = 0;

// Accepts 0 to kMaxReadablePresetClassVersion inclusive, which lies above the versions written: 9
// passes, 10 throws. It has to run before any field is read, because the version decides which
// fields to expect.
void CheckVersion(const char* inClassName, uint32_t inVersion)
{
    if (inVersion > kMaxReadablePresetClassVersion)
        throw std::runtime_error(std::string(inClassName) + " version " + std::to_string(inVersion) +
                                 " is too high. Can't read preset.");
}

// --- containers -------------------------------------------------------------------------------

void SaveTextList(PresetTextOArchive& ioArchive, const std::vector<std::string>& inList)
{
    // The order is class information, count, item version, items, and LoadTextList takes them back
    // the same way. An empty list still writes the first three.
    ioArchive.SaveClassInfo(kTextListClass, kContainerClassVersion);
    ioArchive.SaveCount(inList.size());
    ioArchive.SaveItemVersion(kPrimitiveItemVersion);
    for (const std::string& text : inList)
        ioArchive.SaveText(text);
}

// Replaces the content of ioList. The list grows by one text per read and is not sized from the
// count, so a large count by itself allocates nothing.
void LoadTextList(PresetTextIArchive& ioArchive, std::vector<std::string>& ioList)
{
    ioArchive.LoadClassInfo(kTextListClass);
    ioList.clear();
    const uint64_t count = ioArchive.LoadCount();
    // The version selects nothing here, but it has to be read to bring the archive to the first
    // text.
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        std::string text;
        ioArchive.LoadText(text);
        ioList.push_back(std::move(text));
    }
}

// A list of integers carries no class information.
void SaveIntList(PresetTextOArchive& ioArchive, const std::vector<int32_t>& inList)
{
    ioArchive.SaveCount(inList.size());
    ioArchive.SaveItemVersion(kPrimitiveItemVersion);
    for (int32_t value : inList)
        ioArchive.SaveInt32(value);
}

// Has no LoadClassInfo call, to match SaveIntList. Adding one on this side alone would make the
// reader take the count for class information.
void LoadIntList(PresetTextIArchive& ioArchive, std::vector<int32_t>& ioList)
{
    ioList.clear();
    const uint64_t count = ioArchive.LoadCount();
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
        ioList.push_back(ioArchive.LoadInt32());
}

// Writes each pair as an object of its own class, name before text. A std::map iterates in key
// order, so equal maps give the same sequence of entries.
void SaveTextMap(PresetTextOArchive& ioArchive, const std::map<std::string, std::string>& inMap)
{
    ioArchive.SaveClassInfo(kTextMapClass, kContainerClassVersion);
    ioArchive.SaveCount(inMap.size());
    ioArchive.SaveItemVersion(kContainerClassVersion);
    for (const auto& [name, text] : inMap)
    {
        // Requested on every pass, although only the first pair carries the information: the
        // archive tells by the key whether the class has been seen.
        ioArchive.SaveClassInfo(kTextPairClass, kContainerClassVersion);
        ioArchive.SaveText(name);
        ioArchive.SaveText(text);
    }
}

// A repeated name keeps its first entry.
void LoadTextMap(PresetTextIArchive& ioArchive, std::map<std::string, std::string>& ioMap)
{
    ioArchive.LoadClassInfo(kTextMapClass);
    ioMap.clear();
    const uint64_t count = ioArchive.LoadCount();
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        ioArchive.LoadClassInfo(kTextPairClass);
        std::string name;
        std::string text;
        ioArchive.LoadText(name);
        ioArchive.LoadText(text);
        ioMap.emplace(std::move(name), std::move(text));
    }
}

void SaveFloatMap(PresetTextOArchive& ioArchive, const std::map<std::string, float>& inMap)
{
    ioArchive.SaveClassInfo(kFloatMapClass, kContainerClassVersion);
    ioArchive.SaveCount(inMap.size());
    ioArchive.SaveItemVersion(kContainerClassVersion);
    for (const auto& [name, value] : inMap)
    {
        ioArchive.SaveClassInfo(kFloatPairClass, kContainerClassVersion);
        ioArchive.SaveText(name);
        ioArchive.SaveFloat(value);
    }
}

// Works like LoadTextMap with a float as the second part; here too a repeated name keeps its first
// value.
void LoadFloatMap(PresetTextIArchive& ioArchive, std::map<std::string, float>& ioMap)
{
    ioArchive.LoadClassInfo(kFloatMapClass);
    ioMap.clear();
    const uint64_t count = ioArchive.LoadCount();
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        ioArchive.LoadClassInfo(kFloatPairClass);
        std::string name;
        ioArchive.LoadText(name);
        const float value = ioArchive.LoadFloat();
        ioMap.emplace(std::move(name), value);
    }
}

// The list is not const because SavePresetDataId refreshes the metadata of each id while writing
// it.
void SaveIdList(PresetTextOArchive& ioArchive, std::vector<PresetDataId>& ioList)
{
    ioArchive.SaveClassInfo(kIdListClass, kContainerClassVersion);
    ioArchive.SaveCount(ioList.size());
    ioArchive.SaveItemVersion(kPresetDataIdClassVersion);
    for (PresetDataId& id : ioList)
        SavePresetDataId(ioArchive, id);
}

// Each id is read into a fresh PresetDataId, so a field that an older id version lacks keeps its
// initial value and does not take over that of the previous id.
void LoadIdList(PresetTextIArchive& ioArchive, std::vector<PresetDataId>& ioList)
{
    ioArchive.LoadClassInfo(kIdListClass);
    ioList.clear();
    const uint64_t count = ioArchive.LoadCount();
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        PresetDataId id;
        LoadPresetDataId(ioArchive, id);
        ioList.push_back(std::move(id));
    }
}

// --- wide paths -------------------------------------------------------------------------------

std::string WidePathToArchive(const std::wstring& inPath)
{
    // Each wchar_t is taken as one code point. The checked utf8::utf32to8 throws on a value that
    // is no valid code point, which ends the save.
    std::u32string codePoints;
    codePoints.reserve(inPath.size());
    // Kit\Kick.wav is archived as Kit/Kick.wav.
    for (wchar_t c : inPath)
        codePoints.push_back(c == L'\\' ? U'/' : static_cast<char32_t>(c));
    std::string text;
    utf8::utf32to8(codePoints.begin(), codePoints.end(), std::back_inserter(text));
    return text;
}

// Decodes the UTF-8 but leaves slashes as they are, so a path saved with backslashes comes back
// with slashes. Text that is not valid UTF-8 makes utf8::utf8to32 throw, which ends the load.
std::wstring ArchivePathToWide(const std::string& inText)
{
    std::u32string codePoints;
    utf8::utf8to32(inText.begin(), inText.end(), std::back_inserter(codePoints));
    return std::wstring(codePoints.begin(), codePoints.end());
}

// --- the first fields of a preset -------------------------------------------------------------

struct VersionZeroFields
{
    // Holds what a version 0 preset stores ahead of its id, until the id has been read and can
    // take the values.
    uint8_t mX1 = 0;
    uint8_t mX2 = 0;
    uint8_t mX3 = 0;
    int32_t mMode = 0;
};

// The class information, the fields of version 0 and the main id; answers the class version.
uint32_t LoadPresetDataHead(PresetTextIArchive& ioArchive, PresetData& ioPreset)
{
    const uint32_t version = ioArchive.LoadClassInfo(kPresetDataClass);
    CheckVersion("PresetData", version);
    VersionZeroFields old;
    // In version 0 these five fields stand between the class information and the id. All of them
    // have to be consumed, even the one that is dropped, or the id would be read from the wrong
    // place.
    if (version == 0)
    {
        old.mX1 = ioArchive.LoadUInt8();
        old.mX2 = ioArchive.LoadUInt8();
        old.mX3 = ioArchive.LoadUInt8();
        old.mMode = ioArchive.LoadInt32();
        ioArchive.LoadBool(); // no longer used
    }
    LoadPresetDataId(ioArchive, ioPreset.mId);
    // Done after LoadPresetDataId, so that the values from the preset win over whatever the id
    // holds. The first two cross over: mX1 goes to mAttribute2 and mX2 to mAttribute1.
    if (version == 0)
    {
        ioPreset.mId.mAttribute1 = old.mX2;
        ioPreset.mId.mAttribute2 = old.mX1;
        ioPreset.mId.mAttribute3 = old.mX3;
        // Modes from 2 upwards fold into 1: an archived 3 becomes 1, while 0 and 1 stay as they
        // are.
        ioPreset.mId.mMode = old.mMode >= 2 ? 1 : old.mMode;
    }
    return version;
}

// Version 0 kept every value as a text: the texts that begin with a float become float values.
void MoveNumbersToFloatMap(PresetData& ioPreset)
{
    // The loop has no increment of its own: erase answers the next entry, and the branch that
    // keeps an entry advances by itself.
    for (auto entry = ioPreset.mDataMap.begin(); entry != ioPreset.mDataMap.end();)
    {
        float value = 0.0f;
        bool isNumber = false;
        try
        {
            // std::stof ignores what follows the number, so "0.5" and "0.5 dB" both give 0.5.
            // "Saw" throws invalid_argument and 1e99 is beyond a float and throws out_of_range;
            // both stay texts.
            value = std::stof(entry->second);
            isNumber = true;
        }
        catch (const std::invalid_argument&)
        {
        }
        catch (const std::out_of_range&)
        {
        }
        if (!isNumber)
        {
            ++entry;
            continue;
        }
        // Assignment rather than emplace: the moved value replaces a float already stored under
        // the name. It has to come before the erase, which destroys the key it copies.
        ioPreset.mFloatMap[entry->first] = value;
        entry = ioPreset.mDataMap.erase(entry);
    }
}

// Serves a range of bytes as a stream without copying them, so the bytes must outlive the buffer
// and any stream on it. Only the get area is set: the base class reports the end once the range is
// used up, and it supports no seeking.
class ReadOnlyBuffer : public std::streambuf
{
public:
    ReadOnlyBuffer(const char* inData, std::size_t inSize)
    {
        char* begin = const_cast<char*>(inData); // never written through: the buffer only serves reads
        setg(begin, begin, begin + inSize);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// PresetDataId

void SavePresetDataId(PresetTextOArchive& ioArchive, PresetDataId& ioId)
{
    // Has to come before the fields are written: mMetadata goes out last and would otherwise hold
    // entries older than the fields ahead of it.
    ioId.UpdateMetadataFromFields();
    // The sequence below is the one LoadPresetDataId expects for version 7. Adding, removing or
    // moving a field needs a new version and a matching branch there. mTags and mPlaylistPreset
    // are left out, since the reader looks for them in versions 8 and 9 only.
    ioArchive.SaveClassInfo(kPresetDataIdClass, kPresetDataIdClassVersion);
    ioArchive.SaveText(ioId.mName);
    ioArchive.SaveText(ioId.mPackName);
    ioArchive.SaveInt32(ioId.mInstrumentIndex);
    ioArchive.SaveText(ioId.mSoundDesigner);
    ioArchive.SaveText(ioId.mType);
    SaveTextList(ioArchive, ioId.mStyles);
    ioArchive.SaveBool(ioId.mIsFactory);
    ioArchive.SaveBool(ioId.mIsFavorite);
    ioArchive.SaveText(ioId.mComment);
    ioArchive.SaveUInt64(ioId.mTimeLastSave);
    ioArchive.SaveText(ioId.mSavedWithVersion);
    ioArchive.SaveUInt8(ioId.mAttribute1);
    ioArchive.SaveUInt8(ioId.mAttribute2);
    ioArchive.SaveUInt8(ioId.mAttribute3);
    ioArchive.SaveInt32(ioId.mMode);
    ioArchive.SaveInt32(ioId.mVariationIndex);
    SaveIntList(ioArchive, ioId.mExtraIds);
    ioArchive.SaveText(ioId.mExtraText);
    SaveTextMap(ioArchive, ioId.mMetadata);
}

// Fills the fields that the archived version holds and leaves the others as they were, so a caller
// that wants initial values there has to pass a fresh id.
void LoadPresetDataId(PresetTextIArchive& ioArchive, PresetDataId& ioId)
{
    const uint32_t version = ioArchive.LoadClassInfo(kPresetDataIdClass);
    CheckVersion("PresetDataId", version);
    ioArchive.LoadText(ioId.mName);
    // Version 0 ends after the factory flag. It stores no pack name, so the flag chooses between
    // the two fixed names.
    if (version == 0)
    {
        ioArchive.LoadText(ioId.mSoundDesigner);
        ioArchive.LoadText(ioId.mType);
        ioId.mIsFactory = ioArchive.LoadBool();
        ioId.mPackName = ioId.mIsFactory ? kFactoryText : kUserText;
        return;
    }
    ioArchive.LoadText(ioId.mPackName);
    ioId.mInstrumentIndex = ioArchive.LoadInt32();
    ioArchive.LoadText(ioId.mSoundDesigner);
    ioArchive.LoadText(ioId.mType);
    LoadTextList(ioArchive, ioId.mStyles);
    ioId.mIsFactory = ioArchive.LoadBool();
    ioId.mIsFavorite = ioArchive.LoadBool();
    ioArchive.LoadText(ioId.mComment);
    ioId.mTimeLastSave = ioArchive.LoadUInt64();
    ioArchive.LoadText(ioId.mSavedWithVersion);
    // From here on each version adds to the one before. An id of version 3, for example, reads the
    // attributes and the mode, then matches none of the later conditions and is complete.
    if (version >= 2)
    {
        ioId.mAttribute1 = ioArchive.LoadUInt8();
        ioId.mAttribute2 = ioArchive.LoadUInt8();
        ioId.mAttribute3 = ioArchive.LoadUInt8();
        ioId.mMode = ioArchive.LoadInt32();
    }
    if (version >= 4)
        ioId.mVariationIndex = ioArchive.LoadInt32();
    if (version >= 5)
    {
        LoadIntList(ioArchive, ioId.mExtraIds);
        ioArchive.LoadText(ioId.mExtraText);
    }
    // Only version 6 has this number. It is placed in the metadata map as text, so 48000 becomes
    // "48000"; a zero adds no entry, and an entry already present is kept.
    if (version == 6)
    {
        const uint64_t sampleDuration = ioArchive.LoadUInt64();
        if (sampleDuration != 0)
            ioId.mMetadata.emplace(kMetadataSampleDuration, std::to_string(sampleDuration));
    }
    // The map has to be loaded before the fields are updated from it. This is the counterpart of
    // the refresh at the start of SavePresetDataId.
    if (version >= 7)
    {
        LoadTextMap(ioArchive, ioId.mMetadata);
        ioId.UpdateFieldsFromMetadata();
    }
    // Tested for equality because the written version 7 has neither field: version 8 ends after
    // the tags, version 9 has one more integer.
    if (version == 8 || version == 9)
        LoadTextList(ioArchive, ioId.mTags);
    if (version == 9)
        ioId.mPlaylistPreset = ioArchive.LoadInt32();
}

// ---------------------------------------------------------------------------------------------
// PresetData

void SavePresetData(PresetTextOArchive& ioArchive, PresetData& ioPreset)
{
    // The main id goes directly after the class information, so LoadPresetDataParseHelper can stop
    // there without passing over the lists and maps.
    ioArchive.SaveClassInfo(kPresetDataClass, kPresetDataClassVersion);
    SavePresetDataId(ioArchive, ioPreset.mId);
    SaveIdList(ioArchive, ioPreset.mChildIds);
    // The outer list is written in place and SaveIdList handles each inner one. An empty inner
    // list is still written, so the later ones keep their positions.
    ioArchive.SaveClassInfo(kIdListListClass, kContainerClassVersion);
    ioArchive.SaveCount(ioPreset.mChildParts.size());
    ioArchive.SaveItemVersion(kContainerClassVersion);
    for (std::vector<PresetDataId>& parts : ioPreset.mChildParts)
        SaveIdList(ioArchive, parts);
    SaveFloatMap(ioArchive, ioPreset.mFloatMap);
    SaveTextMap(ioArchive, ioPreset.mDataMap);
}

// Loads straight into ioPreset: when a read throws, the preset keeps whatever was loaded up to
// then.
void LoadPresetData(PresetTextIArchive& ioArchive, PresetData& ioPreset)
{
    const uint32_t version = LoadPresetDataHead(ioArchive, ioPreset);
    LoadIdList(ioArchive, ioPreset.mChildIds);
    // Older presets have no child parts, and mChildParts is then left as it was passed in.
    if (version >= 3)
    {
        ioArchive.LoadClassInfo(kIdListListClass);
        ioPreset.mChildParts.clear();
        const uint64_t count = ioArchive.LoadCount();
        ioArchive.LoadItemVersion();
        for (uint64_t i = 0; i < count; ++i)
        {
            std::vector<PresetDataId> parts;
            LoadIdList(ioArchive, parts);
            ioPreset.mChildParts.push_back(std::move(parts));
        }
    }
    LoadFloatMap(ioArchive, ioPreset.mFloatMap);
    LoadTextMap(ioArchive, ioPreset.mDataMap);
    // Has to wait for both maps: LoadFloatMap clears mFloatMap, so values moved any earlier would
    // be lost.
    if (version == 0)
        MoveNumbersToFloatMap(ioPreset);
}

// Shares the head with LoadPresetData, so the version check and the version 0 conversion give the
// same id on both ways.
void LoadPresetDataParseHelper(PresetTextIArchive& ioArchive, PresetDataParseHelper& ioPreset)
{
    LoadPresetDataHead(ioArchive, ioPreset);
}

// ---------------------------------------------------------------------------------------------
// Small records

void SavePresetDataFactoryModified(PresetTextOArchive& ioArchive, const PresetDataFactoryModified& inRecord)
{
    ioArchive.SaveClassInfo(kFactoryModifiedClass, kPresetDataFactoryModifiedClassVersion);
    ioArchive.SaveBool(inRecord.mIsFavorite);
}

void LoadPresetDataFactoryModified(PresetTextIArchive& ioArchive, PresetDataFactoryModified& ioRecord)
{
    ioArchive.LoadClassInfo(kFactoryModifiedClass);
    ioRecord.mIsFavorite = ioArchive.LoadBool();
}

void SaveFilesToImport(PresetTextOArchive& ioArchive, const std::vector<FileToImport>& inFiles)
{
    ioArchive.SaveClassInfo(kFileListClass, kContainerClassVersion);
    ioArchive.SaveCount(inFiles.size());
    ioArchive.SaveItemVersion(kFileToImportClassVersion);
    for (const FileToImport& file : inFiles)
    {
        ioArchive.SaveClassInfo(kFileToImportClass, kFileToImportClassVersion);
        ioArchive.SaveText(WidePathToArchive(file.mPath));
        ioArchive.SaveText(file.mContent);
    }
}

void LoadFilesToImport(PresetTextIArchive& ioArchive, std::vector<FileToImport>& ioFiles)
{
    ioArchive.LoadClassInfo(kFileListClass);
    ioFiles.clear();
    const uint64_t count = ioArchive.LoadCount();
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        ioArchive.LoadClassInfo(kFileToImportClass);
        FileToImport file;
        std::string path;
        ioArchive.LoadText(path);
        file.mPath = ArchivePathToWide(path);
        ioArchive.LoadText(file.mContent);
        ioFiles.push_back(std::move(file));
    }
}

void SavePresetState(PresetTextOArchive& ioArchive, PresetData& ioPreset, bool inModified)
{
    ioArchive.SaveClassInfo(kPresetStateClass, kPresetStateClassVersion);
    SavePresetData(ioArchive, ioPreset);
    ioArchive.SaveBool(inModified);
}

// outModified is set only after the whole preset has been read; if that throws, it keeps its old
// value.
void LoadPresetState(PresetTextIArchive& ioArchive, PresetData& ioPreset, bool& outModified)
{
    ioArchive.LoadClassInfo(kPresetStateClass);
    LoadPresetData(ioArchive, ioPreset);
    outModified = ioArchive.LoadBool();
}

// ---------------------------------------------------------------------------------------------
// Whole archives

void WritePresetDataToStream(std::ostream& outStream, PresetData& ioPreset)
{
    PresetTextOArchive archive(outStream);
    SavePresetData(archive, ioPreset);
    // Not reached when the save throws, so a failed save can leave an incomplete archive in
    // outStream.
    archive.Close();
}

void ReadPresetDataFromStream(PresetData& outPreset, std::istream& inStream)
{
    PresetTextIArchive archive(inStream);
    LoadPresetData(archive, outPreset);
}

void ReadPresetDataFromBuffer(PresetData& outPreset, const char* inData, std::size_t inSize)
{
    // A null pointer counts as an empty range whatever inSize says, so the archive meets the end
    // of the stream instead of reading through null.
    ReadOnlyBuffer buffer(inData != nullptr ? inData : "", inData != nullptr ? inSize : 0);
    std::istream stream(&buffer);
    ReadPresetDataFromStream(outPreset, stream);
}

void ReadPresetDataParseHelperFromStream(PresetDataParseHelper& outPreset, std::istream& inStream)
{
    PresetTextIArchive archive(inStream);
    LoadPresetDataParseHelper(archive, outPreset);
}

void WritePresetDataFactoryModifiedToStream(std::ostream& outStream, const PresetDataFactoryModified& inRecord)
{
    PresetTextOArchive archive(outStream);
    SavePresetDataFactoryModified(archive, inRecord);
    archive.Close();
}

void ReadPresetDataFactoryModifiedFromStream(PresetDataFactoryModified& outRecord, std::istream& inStream)
{
    PresetTextIArchive archive(inStream);
    LoadPresetDataFactoryModified(archive, outRecord);
}

void WriteFilesToImportToStream(std::ostream& outStream, const std::vector<FileToImport>& inFiles)
{
    PresetTextOArchive archive(outStream);
    SaveFilesToImport(archive, inFiles);
    archive.Close();
}

void ReadFilesToImportFromStream(std::vector<FileToImport>& outFiles, std::istream& inStream)
{
    PresetTextIArchive archive(inStream);
    LoadFilesToImport(archive, outFiles);
}

// Catches everything, failed allocations included, because an exception that leaves a noexcept
// function ends the program. After false, outPreset may hold part of a preset.
bool TryReadPresetDataFromBuffer(const char* inData, std::size_t inSize, PresetData& outPreset) noexcept
{
    try
    {
        ReadPresetDataFromBuffer(outPreset, inData, inSize);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Answers only whether the bytes can be read as a preset and drops the result. The try block
// covers the construction of the PresetData, since the overload it calls lets nothing out.
bool TryReadPresetDataFromBuffer(const char* inData, std::size_t inSize) noexcept
{
    try
    {
        PresetData preset;
        return TryReadPresetDataFromBuffer(inData, inSize, preset);
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Norvane::JuceNorvaneLib
