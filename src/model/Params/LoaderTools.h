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

// The attribute's value read as a float when it is a plain integer: an optional '-' and one to nine
// decimal digits, nothing else. Such a number is exact before the one rounding to float, so the value
// is the one the standard conversions (std::stof, std::atof then a cast) give, -0 included. False
// for any other text, which the caller reads with its standard conversion.
bool ReadPlainInteger(const XmlAttribute* inAttribute, float& outValue);
// std::stof of the attribute's value (the same value, the same exceptions).
float ReadStof(const XmlAttribute* inAttribute);
// std::atof of the attribute's value, cast to float.
float ReadAtofAsFloat(const XmlAttribute* inAttribute);

// The attributes of one element, for many look-ups by name. One pass over the element's attributes
// files each under a slot worked out from its name (length and end letters): a name asked for is
// then answered from its slot, and the list is walked only when two attributes share the slot and
// the first is not the one asked for. A look-up finds exactly what FindAttribute on the element finds.
class AttributeLookup
{
public:
    explicit AttributeLookup(const XmlNode* inNode)
        : mNode(inNode)
    {
        for (XmlAttribute* attribute = inNode->first_attribute(); attribute; attribute = attribute->next_attribute())
        {
            const unsigned slot = Slot(attribute->name(), attribute->name_size());
            const uint64_t bit = uint64_t{1} << slot;
            if ((mPresent & bit) == 0)
            {
                mPresent |= bit;
                mFirst[slot] = attribute;
            }
            else
                mShared |= bit;
        }
    }

    const XmlNode* Node() const { return mNode; }

    // Always inline: the names asked for are literals, whose length and slot are then worked out
    // when compiling.
    [[gnu::always_inline]] XmlAttribute* Find(const char* inName) const
    {
        const size_t size = std::strlen(inName);
        const unsigned slot = Slot(inName, size);
        const uint64_t bit = uint64_t{1} << slot;
        if ((mPresent & bit) == 0)
            return nullptr;
        // The first attribute of the slot comes before every other one of the same name.
        XmlAttribute* first = mFirst[slot];
        if (first->name_size() == size && std::memcmp(first->name(), inName, size) == 0)
            return first;
        return (mShared & bit) != 0 ? FindInList(inName, size) : nullptr;
    }

private:
    [[gnu::noinline]] XmlAttribute* FindInList(const char* inName, size_t inSize) const
    {
        return mNode->first_attribute(inName, inSize);
    }
    [[gnu::always_inline]] static unsigned Slot(const char* inName, size_t inSize)
    {
        const size_t first = inSize > 0 ? static_cast<unsigned char>(inName[0]) : 0;
        const size_t last = inSize > 0 ? static_cast<unsigned char>(inName[inSize - 1]) : 0;
        return static_cast<unsigned>((inSize * 7 + first + last * 3) & 63);
    }

    const XmlNode* mNode;
    // The slots that hold an attribute, and those that hold more than one.
    uint64_t mPresent = 0;
    uint64_t mShared = 0;
    // The first attribute of each slot in mPresent (the others are never read).
    XmlAttribute* mFirst[64];
};

[[gnu::always_inline]] inline XmlAttribute* FindAttribute(const AttributeLookup& inAttributes, const char* inName)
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
