/*
 * Holds named numbers, data blocks and GUI values in memory and exchanges them with an XML file
 * that several instances may write. Load fills the four collections and snapshots them in mBase;
 * the setters then edit the collections, and mDefaults remembers which names only hold a default.
 * Save takes the store lock, loads the file into a second object, merges it three ways (own
 * values, mBase, disk) and writes the result. A Load or a successful Save renews the base and
 * empties mDefaults, so later edits are judged against what the file held.
 */
#include "Params/Preferences.h"

#include "CLog.h"
#include "FileTools.h"
#include "Params/NumberText.h"
#include "StoreLock.h"
#include "xml_tools.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <unistd.h>

namespace Norvane::WrapperLib {

namespace {

bool IsBase64Character(char inCharacter)
{
    return (inCharacter >= 'A' && inCharacter <= 'Z') || (inCharacter >= 'a' && inCharacter <= 'z') ||
           (inCharacter >= '0' && inCharacter <= '9') || inCharacter == '+' || inCharacter == '/';
}

// Standard Base64 with "=" padding: whole groups of four characters, padding only at the end.
bool DecodeBase64(const char* inText, std::vector<uint8_t>& outBytes)
{
    const size_t length = std::strlen(inText);
    if (length % 4 != 0)
        return false;
    size_t padding = 0;
    // At most two "=" count as padding, so "QQ==" has two characters left to check, while "A==="
    // fails because its second character is still a "=" in the checked part.
    while (padding < 2 && padding < length && inText[length - 1 - padding] == '=')
        ++padding;
    for (size_t i = 0; i < length - padding; ++i)
        if (!IsBase64Character(inText[i]))
            return false;
    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64(decoded, juce::StringRef(inText)))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(decoded.getData());
    outBytes.assign(bytes, bytes + decoded.getDataSize());
    return true;
}

std::string EncodeBase64(const std::vector<uint8_t>& inBytes)
{
    return juce::Base64::toBase64(inBytes.data(), inBytes.size()).toStdString();
}

float ReadNumber(const char* inText)
{
    double value = 0.0;
    NumberText::ParseLeadingDouble(inText, value);
    return static_cast<float>(value);
}

std::string FloatText(float inValue)
{
    return NumberText::FormatFixed(inValue, 6);
}

// The inOccurrence-th entry (from 0) named inName of a list; null when it has fewer.
template <typename Value>
const std::pair<std::string, Value>* FindOccurrence(const std::vector<std::pair<std::string, Value>>& inList,
                                                    const std::string& inName, std::size_t inOccurrence)
{
    // The counter drops only on a name match, since && skips its right side otherwise: with
    // inOccurrence 1 the first match is passed over and the second is returned.
    for (const auto& entry : inList)
        if (entry.first == inName && inOccurrence-- == 0)
            return &entry;
    return nullptr;
}

// Merges what another instance wrote (inDisk) into this object's list (ioOwn), whose base is
// inBase: a name listed twice is matched occurrence by occurrence. An entry that differs from its
// base (or has none) is this object's change and stays; an unchanged one takes the disk's value, or
// goes when the disk lost it; the disk's entries that neither ioOwn nor inBase has are appended.
// An entry without a base that only holds a default (its name in inDefaults) takes the disk's value
// when the disk has one. Entries are changed in place: the list is only shortened or grown by what
// the other instance removed or added.
template <typename Value>
void MergeByKey(std::vector<std::pair<std::string, Value>>& ioOwn,
                const std::vector<std::pair<std::string, Value>>& inBase,
                const std::vector<std::pair<std::string, Value>>& inDisk, const std::set<std::string>& inDefaults)
{
    std::map<std::string, std::size_t> occurrences;
    std::vector<bool> gone(ioOwn.size(), false);
    bool anyGone = false;
    for (std::size_t index = 0; index < ioOwn.size(); ++index)
    {
        auto& entry = ioOwn[index];
        // Counted before any continue, so that the numbers stay in step with the order of equal
        // names even when an entry is skipped.
        const std::size_t occurrence = occurrences[entry.first]++;
        const auto* base = FindOccurrence(inBase, entry.first, occurrence);
        if (!base && occurrence == 0 && inDefaults.count(entry.first) != 0)
        {
            if (const auto* disk = FindOccurrence(inDisk, entry.first, occurrence))
                entry.second = disk->second;
            continue;
        }
        // Example with base 1: own 1 and disk 3 give 3; own 2 and disk 3 keep 2; own 1 with
        // nothing on disk goes.
        if (!base || !(base->second == entry.second))
            continue;
        const auto* disk = FindOccurrence(inDisk, entry.first, occurrence);
        if (!disk)
            gone[index] = anyGone = true;
        else if (!(disk->second == entry.second))
            entry.second = disk->second;
    }
    std::vector<std::pair<std::string, Value>> added;
    occurrences.clear();
    for (const auto& entry : inDisk)
    {
        const std::size_t occurrence = occurrences[entry.first]++;
        // An entry found in inBase but no longer in ioOwn was removed by this object, so the
        // disk's copy must not bring it back.
        if (!FindOccurrence(ioOwn, entry.first, occurrence) && !FindOccurrence(inBase, entry.first, occurrence))
            added.push_back(entry);
    }
    if (anyGone)
    {
        std::size_t kept = 0;
        for (std::size_t index = 0; index < ioOwn.size(); ++index)
            if (!gone[index])
            {
                // Closes the gaps in order: with index 1 of four gone, 2 moves to 1 and 3 to 2,
                // then the list shrinks to three. Index 0 is already in place and is not moved
                // onto itself.
                if (kept != index)
                    ioOwn[kept] = std::move(ioOwn[index]);
                ++kept;
            }
        ioOwn.resize(kept);
    }
    for (auto& entry : added)
        ioOwn.push_back(std::move(entry));
}

// The same for a map: only the entries the other instance changed or removed are touched.
template <typename Value>
void MergeByKey(std::map<std::string, Value>& ioOwn, const std::map<std::string, Value>& inBase,
                const std::map<std::string, Value>& inDisk)
{
    for (auto entry = ioOwn.begin(); entry != ioOwn.end();)
    {
        const auto base = inBase.find(entry->first);
        if (base == inBase.end() || !(base->second == entry->second))
        {
            ++entry;
            continue;
        }
        const auto disk = inDisk.find(entry->first);
        if (disk == inDisk.end())
        {
            // erase returns the next entry, so this branch must not advance the iterator again.
            entry = ioOwn.erase(entry);
            continue;
        }
        if (!(disk->second == entry->second))
            entry->second = disk->second;
        ++entry;
    }
    // A name both sides added since the base keeps this object's value, because emplace does not
    // replace an existing entry. A name this object removed is still in inBase and stays out.
    for (const auto& [name, value] : inDisk)
        if (inBase.count(name) == 0)
            ioOwn.emplace(name, value);
}

} // namespace

Preferences::Preferences() = default;

Preferences::~Preferences() = default;

void Preferences::SetFolder(const std::string& inFolder)
{
    mFilePath = GetDirectoryOfPath(inFolder) + "/tmp/plugin.pref.xml";
}

void Preferences::SetUserFolder(const std::string& inUserFolder)
{
    // An empty path is not absolute, so Save refuses it instead of building "/tmp/plugin.pref.xml"
    // from an empty folder.
    mFilePath = inUserFolder.empty() ? std::string() : inUserFolder + "/tmp/plugin.pref.xml";
}

void Preferences::SetParamValue(const std::string& inName, float inValue)
{
    // An explicit set makes the entry this object's own choice, even when the value equals the
    // default, so the merge keeps it when it has no base.
    mDefaults.erase(inName);
    for (auto& entry : mParamValues)
    {
        if (entry.first == inName)
        {
            entry.second = inValue;
            return;
        }
    }
    mParamValues.emplace_back(inName, inValue);
}

void Preferences::SetDataValue(const std::string& inName, const void* inData, size_t inSize)
{
    mDefaults.erase(inName);
    const auto* bytes = static_cast<const uint8_t*>(inData);
    std::vector<uint8_t> copy;
    // Null or zero-sized input stores an empty block; the entry still exists and HasDataValue
    // answers true for it.
    if (bytes && inSize > 0)
        copy.assign(bytes, bytes + inSize);
    for (auto& entry : mDataValues)
    {
        if (entry.first == inName)
        {
            entry.second = std::move(copy);
            return;
        }
    }
    mDataValues.emplace_back(inName, std::move(copy));
}

bool Preferences::HasParamValue(const std::string& inName) const
{
    return FindOccurrence(mParamValues, inName, 0) != nullptr;
}

bool Preferences::HasDataValue(const std::string& inName) const
{
    return FindOccurrence(mDataValues, inName, 0) != nullptr;
}

void Preferences::SetParamDefault(const std::string& inName, float inValue)
{
    if (HasParamValue(inName))
        return;
    mParamValues.emplace_back(inName, inValue);
    mDefaults.insert(inName);
}

void Preferences::SetDataDefault(const std::string& inName, const void* inData, size_t inSize)
{
    if (HasDataValue(inName))
        return;
    // SetDataValue takes the name out of mDefaults, so the insert has to follow it.
    SetDataValue(inName, inData, inSize);
    mDefaults.insert(inName);
}

bool Preferences::Load()
{
    // Emptied before reading, so after a failed load only the entries read before the error
    // remain, and none of the earlier content.
    mParamValues.clear();
    mDataValues.clear();
    mGuiValues.clear();
    mGuiStrings.clear();

    bool read = false;
    try
    {
        xml_tools::Document document;
        std::string buffer;
        xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(mFilePath, &document, buffer);
        if (!root)
            NLOG("gui", kLogError, NLOG_LOCATION, " Error on opening preferences XML file : ", mFilePath);
        for (xml_tools::Node* child = root ? root->first_node() : nullptr; child; child = child->next_sibling())
        {
            if (child->type() != rapidxml::node_element)
                continue;
            const xml_tools::Attribute* nameAttribute = child->first_attribute("name");
            xml_tools::CheckRequiredAttribute(nameAttribute, NLOG_FILE, __LINE__, "name");
            const std::string name = nameAttribute->value();

            // The attribute decides, not the element name: Save writes both numbers and blocks as
            // "param". A block that does not decode is dropped, and the load still counts as
            // complete.
            if (const xml_tools::Attribute* dataAttribute = child->first_attribute("data"))
            {
                std::vector<uint8_t> bytes;
                if (DecodeBase64(dataAttribute->value(), bytes))
                    mDataValues.emplace_back(name, std::move(bytes));
                else
                    NLOG("Preferences ", kLogError, NLOG_LOCATION,
                         " Error while reading preference (bad data for data pref ", name, ")");
                continue;
            }

            const xml_tools::Attribute* valueAttribute = child->first_attribute("value");
            xml_tools::CheckRequiredAttribute(valueAttribute, NLOG_FILE, __LINE__, "value");
            const std::string element(child->name(), child->name_size());
            // Repeated names overwrite each other in the two maps, so the last one wins, while the
            // lists keep each occurrence. Elements with another name are ignored, and Save does
            // not write them back.
            if (element == "guiStr")
                mGuiStrings[name] = valueAttribute->value();
            else if (element == "param")
                mParamValues.emplace_back(name, ReadNumber(valueAttribute->value()));
            else if (element == "gui")
                mGuiValues[name] = ReadNumber(valueAttribute->value());
        }
        read = root != nullptr;
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "[XML] Error on parse preferences file ", mFilePath, " : ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "[XML] Error on parse preferences file ", mFilePath);
    }
    // The snapshot is taken after a failed load too, so what was read before the error is not
    // mistaken for a change of this object.
    mBase = Content{mParamValues, mDataValues, mGuiValues, mGuiStrings};
    mBasePath = mFilePath;
    mDefaults.clear();
    return read;
}

bool Preferences::Save()
{
    // Never relative to the host's working folder.
    const bool absolute = !mFilePath.empty() && mFilePath.front() == '/';
    // The lock object lives until Save returns, so reading, merging and replacing the file happen
    // as one step for instances that use the same lock.
    const StoreLock lock(absolute ? std::filesystem::path(mFilePath).parent_path().string() : std::string());
    if (lock.IsLinkedFolder())
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Failed to save preferences on file ", mFilePath,
             " (its folder is a symbolic link; the preferences are kept in memory)");
        return false;
    }
    if (lock.IsBusy())
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Failed to save preferences on file ", mFilePath,
             " (the store is locked by another instance)");
        return false;
    }
    // The file as another instance may have written it since this object's load or save.
    if (absolute && ::access(mFilePath.c_str(), F_OK) == 0)
    {
        // A separate object reads the file because Load clears its own collections, which here
        // would destroy the unsaved changes.
        Preferences onDisk;
        onDisk.mFilePath = mFilePath;
        if (onDisk.Load())
        {
            static const Content kNoBase;
            // A base from another path says nothing about this file. With an empty one, own
            // entries count as changes and win, except defaults, and the file's other names are
            // added.
            const Content& base = mBasePath == mFilePath ? mBase : kNoBase;
            MergeByKey(mParamValues, base.mParamValues, onDisk.mParamValues, mDefaults);
            MergeByKey(mDataValues, base.mDataValues, onDisk.mDataValues, mDefaults);
            MergeByKey(mGuiValues, base.mGuiValues, onDisk.mGuiValues);
            MergeByKey(mGuiStrings, base.mGuiStrings, onDisk.mGuiStrings);
        }
        else
        {
            // An unreadable file is kept beside the new one, as the user's only copy of its content.
            std::error_code error;
            std::filesystem::copy_file(mFilePath, mFilePath + ".bck",
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (error)
                NLOG("gui", kLogError, NLOG_LOCATION, " The unreadable preferences file ", mFilePath,
                     " could not be kept as .bck: ", error.message());
        }
    }

    // Built only now, so that the document holds the merged content.
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    for (const auto& [name, value] : mParamValues)
        xml_tools::CreateNodeWithAttributes(&document, "param", root, "name", name, "value", FloatText(value));
    for (const auto& [name, value] : mGuiValues)
        xml_tools::CreateNodeWithAttributes(&document, "gui", root, "name", name, "value", FloatText(value));
    for (const auto& [name, text] : mGuiStrings)
        xml_tools::CreateNodeWithAttributes(&document, "guiStr", root, "name", name, "value", text);
    for (const auto& [name, bytes] : mDataValues)
        xml_tools::CreateNodeWithAttributes(&document, "param", root, "name", name, "data", EncodeBase64(bytes));

    // The file is replaced by renaming a completed temporary file over it, and only when its
    // content changes; a file the user made read-only keeps its protection.
    const bool protectedFile = ::access(mFilePath.c_str(), F_OK) == 0 && ::access(mFilePath.c_str(), W_OK) != 0;
    // Renaming needs write access to the folder, not to the file, so without the protectedFile
    // test a read-only file would be replaced. SaveFile runs only when both tests before it pass.
    if (!absolute || protectedFile || !xml_tools::SaveFile(mFilePath, &document, true))
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Failed to save preferences on file ", mFilePath);
        return false;
    }
    // Reached only after a successful write. After a failure the old base and defaults stay, so
    // this object's changes are still recognised as changes at the next Save.
    mBase = Content{mParamValues, mDataValues, mGuiValues, mGuiStrings};
    mBasePath = mFilePath;
    mDefaults.clear();
    return true;
}

} // namespace Norvane::WrapperLib
