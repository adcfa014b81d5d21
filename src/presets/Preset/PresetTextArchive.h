#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The text archive that every stored preset form uses. Its bytes are those of the serialization
// library's text archive at library version 10: the header "22 serialization::archive 10", items
// separated by one blank, texts as their byte length, one blank and the bytes, floats with
// 8 significant digits in default notation, class information (tracking flag 0 and class version)
// before the first object of each class, and a line end when the archive is closed.
//
// Errors are the archive errors of the binary archive (Norvane::PortableArchiveException, a
// standard exception) with the library's texts: "invalid signature", "unsupported version",
// "input stream error" and "output stream error". Throwing them needs no serialization library,
// so the module loads none.
constexpr uint32_t kArchiveLibraryVersion = 10;

// A float as the archive writes it: at most 8 significant digits, laid out like a classic-locale
// stream's default notation at precision 8 ("0.5", "0.33333334", "20", "1e-05"). A float whose
// shortest exact text has fewer digits is written with those ("1e-05", not "9.9999997e-06"); the
// others are rounded to 8 digits.
std::string FormatFloat(float inValue);

class PresetTextOArchive
{
public:
    // Writes the header.
    explicit PresetTextOArchive(std::ostream& inStream);
    // Closes the archive when Close was not called and no exception is in flight; never throws.
    ~PresetTextOArchive();
    PresetTextOArchive(const PresetTextOArchive&) = delete;
    PresetTextOArchive& operator=(const PresetTextOArchive&) = delete;

    // Writes the closing line end (once).
    void Close();

    void SaveBool(bool inValue);
    void SaveUInt8(uint8_t inValue);
    void SaveInt32(int32_t inValue);
    void SaveUInt32(uint32_t inValue);
    void SaveUInt64(uint64_t inValue);
    void SaveFloat(float inValue);
    void SaveText(const std::string& inText);

    // The class information of an object of the class named by the key: written before the first
    // object of that class only.
    void SaveClassInfo(const std::string& inClassKey, uint32_t inClassVersion);
    // The element count and the item version of a list or map.
    void SaveCount(uint64_t inCount);
    void SaveItemVersion(uint32_t inItemVersion);

private:
    void PutToken(const char* inBegin, const char* inEnd);
    void Check();

    std::ostream& mStream;
    bool mFirstToken = true;
    bool mClosed = false;
    std::set<std::string> mSeenClasses;
};

class PresetTextIArchive
{
public:
    // Reads and checks the header: a foreign signature is refused with invalid_signature, a library
    // version above 10 with unsupported_version.
    explicit PresetTextIArchive(std::istream& inStream);
    PresetTextIArchive(const PresetTextIArchive&) = delete;
    PresetTextIArchive& operator=(const PresetTextIArchive&) = delete;

    uint32_t GetLibraryVersion() const { return mLibraryVersion; }

    bool LoadBool();
    uint8_t LoadUInt8();
    int32_t LoadInt32();
    uint32_t LoadUInt32();
    uint64_t LoadUInt64();
    float LoadFloat();
    // Reads a text; memory grows with the bytes actually read, never with the announced length.
    void LoadText(std::string& outText);

    // Reads the class information before the first object of the class named by the key and
    // answers that class's version in this archive (the version read with the first object).
    uint32_t LoadClassInfo(const std::string& inClassKey);
    // A list's or map's element count; a count no container could hold raises std::length_error.
    // Elements are appended one by one, so a count larger than the input ends at the input's end.
    uint64_t LoadCount();
    // The item version of a list or map (absent before library version 4: 0).
    uint32_t LoadItemVersion();

private:
    // The next blank-separated item; fails at the end of the input.
    std::string NextToken();
    uint64_t LoadUnsigned(uint64_t inMax);
    int64_t LoadSigned(int64_t inMin, int64_t inMax);

    std::istream& mStream;
    uint32_t mLibraryVersion = 0;
    std::map<std::string, uint32_t> mClassVersions;
};

} // namespace Norvane::JuceNorvaneLib
