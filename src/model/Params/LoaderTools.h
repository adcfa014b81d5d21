#pragma once

// Small helpers shared by the parameter-file loader's sources.

#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace Norvane::WrapperLib::LoaderTools {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// The element's attribute of that name, or null. Inline: the loader asks for dozens of names per
// element, and the length of a literal name is then known when compiling.
inline XmlAttribute* FindAttribute(const XmlNode* inNode, const char* inName)
{
    return inNode ? inNode->first_attribute(inName, std::strlen(inName)) : nullptr;
}
// The attribute's value as a string (the attribute must exist).
std::string ValueOf(const XmlAttribute* inAttribute);
// Whether the attribute's value is exactly inText.
inline bool ValueIs(const XmlAttribute* inAttribute, const char* inText)
{
    const size_t size = std::strlen(inText);
    return inAttribute->value_size() == size && std::memcmp(inAttribute->value(), inText, size) == 0;
}
// Whether the node's name is exactly inName.
inline bool NameIs(const XmlNode* inNode, const char* inName)
{
    const size_t size = std::strlen(inName);
    return inNode->name_size() == size && std::memcmp(inNode->name(), inName, size) == 0;
}
// The value of a required attribute; a missing one throws the attribute message, prefixed by
// inContext + ": " when the context is not empty. inFile may be a full source path (__FILE__):
// the message names its file name only, and it is worked out only when the attribute is missing.
std::string RequiredValue(const XmlNode* inNode, const char* inName, const std::string& inContext,
                          const char* inFile, int inLine);
// A "0"/"1" attribute read as xml_tools::GetBoolAttribute reads it (same messages), without
// building texts when the value is "0" or "1".
bool ReadBoolValue(const XmlAttribute* inAttribute, const std::string& inContext);
// The value of an optional attribute, or inDefault.
std::string OptionalValue(const XmlNode* inNode, const char* inName, const std::string& inDefault = {});

// The attributes of one element, for many look-ups by name. Most names asked for are absent: a
// mask of the names present (by length and end letters) answers those without walking the list.
// A look-up finds exactly what FindAttribute on the element finds.
class AttributeLookup
{
public:
    explicit AttributeLookup(const XmlNode* inNode)
        : mNode(inNode)
    {
        for (const XmlAttribute* attribute = inNode->first_attribute(); attribute;
             attribute = attribute->next_attribute())
            mPresent |= Bit(attribute->name(), attribute->name_size());
    }

    const XmlNode* Node() const { return mNode; }

    XmlAttribute* Find(const char* inName) const
    {
        const size_t size = std::strlen(inName);
        return (mPresent & Bit(inName, size)) != 0 ? mNode->first_attribute(inName, size) : nullptr;
    }

private:
    static uint64_t Bit(const char* inName, size_t inSize)
    {
        const size_t first = inSize > 0 ? static_cast<unsigned char>(inName[0]) : 0;
        const size_t last = inSize > 0 ? static_cast<unsigned char>(inName[inSize - 1]) : 0;
        return uint64_t{1} << ((inSize * 7 + first + last * 3) & 63);
    }

    const XmlNode* mNode;
    uint64_t mPresent = 0;
};

inline XmlAttribute* FindAttribute(const AttributeLookup& inAttributes, const char* inName)
{
    return inAttributes.Find(inName);
}
std::string RequiredValue(const AttributeLookup& inAttributes, const char* inName, const std::string& inContext,
                          const char* inFile, int inLine);
std::string OptionalValue(const AttributeLookup& inAttributes, const char* inName, const std::string& inDefault = {});

// The longest attribute value a parameter file may hold. Attributes of parameters in blocks are
// copied for every parameter of the block: a huge one would cost time and memory many times over.
constexpr size_t kMaxAttributeSize = 4096;
// Throws CException naming the attribute and the file when an element below inRoot (included) has
// an attribute value longer than kMaxAttributeSize.
void CheckAttributeSizes(const XmlNode* inRoot, const std::string& inPath);

// Evaluates an arithmetic expression over the double constants.
double EvaluateExpression(const std::string& inText, const std::map<std::string, double>& inConstants);
// Truncates toward zero; a value outside the int32 range (or not a number) becomes INT32_MIN.
int32_t TruncateToInt32(double inValue);

} // namespace Norvane::WrapperLib::LoaderTools
