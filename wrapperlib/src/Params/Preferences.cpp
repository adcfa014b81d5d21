/*
 * Keeps named preferences in memory and moves them to and from an XML file. The path in mFilePath,
 * set by SetFolder or SetUserFolder, must be in place before Load or Save. Load empties the four
 * containers and sorts the XML elements into them by attribute and tag; Save walks the same
 * containers and writes the elements back. Numbers travel as text and data blocks as Base64.
 */
#include "Params/Preferences.h"

#include "CLog.h"
#include "FileTools.h"
#include "Params/NumberText.h"
#include "xml_tools.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <exception>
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
    // The test against length keeps the index from wrapping for an empty text, since 0 is also a
    // multiple of four.
    while (padding < 2 && padding < length && inText[length - 1 - padding] == '=')
        ++padding;
    // "QUI=" has one padding character, so three are checked; in "Q===" only two count as padding
    // and the remaining "=" is rejected here.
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

} // namespace

Preferences::Preferences() = default;

Preferences::~Preferences() = default;

void Preferences::SetFolder(const std::string& inFolder)
{
    mFilePath = GetDirectoryOfPath(inFolder) + "/tmp/plugin.pref.xml";
}

void Preferences::SetUserFolder(const std::string& inUserFolder)
{
    // With an empty folder the joined path would be "/tmp/plugin.pref.xml", which is absolute and
    // would pass the test in Save; an empty path is refused there.
    mFilePath = inUserFolder.empty() ? std::string() : inUserFolder + "/tmp/plugin.pref.xml";
}

void Preferences::SetParamValue(const std::string& inName, float inValue)
{
    // Load appends without looking for duplicates, so a name may occur twice; only its first entry
    // changes here.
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
    const auto* bytes = static_cast<const uint8_t*>(inData);
    std::vector<uint8_t> copy;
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

bool Preferences::Load()
{
    // Clearing comes before the file is opened, so a failed load does not bring back the old
    // values; entries read before an exception stay in place.
    mParamValues.clear();
    mDataValues.clear();
    mGuiValues.clear();
    mGuiStrings.clear();

    try
    {
        // rapidxml nodes point into the parsed text, so document and buffer must live as long as
        // root and its children are used. What the containers keep is copied out of them.
        xml_tools::Document document;
        std::string buffer;
        xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(mFilePath, &document, buffer);
        if (!root)
        {
            NLOG("gui", kLogError, NLOG_LOCATION, " Error on opening preferences XML file : ", mFilePath);
            return false;
        }
        for (xml_tools::Node* child = root->first_node(); child; child = child->next_sibling())
        {
            if (child->type() != rapidxml::node_element)
                continue;
            const xml_tools::Attribute* nameAttribute = child->first_attribute("name");
            xml_tools::CheckRequiredAttribute(nameAttribute, NLOG_FILE, __LINE__, "name");
            const std::string name = nameAttribute->value();

            // The attribute decides, not the tag, because Save writes numbers and data blocks both
            // as "param". An element with both attributes is read as data.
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
            // A repeated name overwrites the earlier entry in the maps, while mParamValues keeps
            // both. Other tags are ignored.
            if (element == "guiStr")
                mGuiStrings[name] = valueAttribute->value();
            else if (element == "param")
                mParamValues.emplace_back(name, ReadNumber(valueAttribute->value()));
            else if (element == "gui")
                mGuiValues[name] = ReadNumber(valueAttribute->value());
        }
        return true;
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "[XML] Error on parse preferences file ", mFilePath, " : ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "[XML] Error on parse preferences file ", mFilePath);
    }
    return false;
}

bool Preferences::Save()
{
    // The lists keep their order and the maps iterate by name, so equal content gives the same
    // XML, which the test for an unchanged file needs.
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
    // Never relative to the host's working folder.
    const bool absolute = !mFilePath.empty() && mFilePath.front() == '/';
    // Replacing by rename needs write permission for the folder, not for the old file, so the
    // file's own protection has to be tested first. The tests stop at the first failure, so
    // SaveFile is not called for a relative path or a protected file.
    if (!absolute || protectedFile || !xml_tools::SaveFile(mFilePath, &document, true))
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Failed to save preferences on file ", mFilePath);
        return false;
    }
    return true;
}

} // namespace Norvane::WrapperLib
