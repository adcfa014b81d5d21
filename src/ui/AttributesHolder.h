#pragma once

#include "DeclarativeUI/AttributeValue.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib {

class AttributesHolder;

// The declared type of an attribute.
enum AttributeType : int32_t
{
    kAttributeBool = 0,
    kAttributeInt = 1,
    kAttributeUnsigned = 2,
    kAttributeFloat = 3,
    kAttributeString = 4,
    kAttributeColour = 5,
};

// Flags of an attribute entry.
constexpr uint32_t kAttributeNotCopied = 2;
constexpr uint32_t kAttributeImage = 4;

// One attribute of a class's table.
struct AttributeEntry
{
    AttributeType mType = kAttributeBool;
    AttributeValue mDefaultValue;
    std::function<AttributeValue(const AttributesHolder&)> mGetter;
    std::function<void(AttributesHolder&, const AttributeValue&)> mSetter;
    std::function<AttributeValue(const std::string&, const std::string&)> mParser;
    uint32_t mFlags = 0;
};

// The attribute table of one class: its set name and its entries by name.
class AttributeRegistry
{
public:
    explicit AttributeRegistry(std::string inName);

    const std::string& GetName() const { return mName; }
    const std::unordered_map<std::string, AttributeEntry>& GetEntries() const { return mEntries; }
    const AttributeEntry* Find(const std::string& inName) const;

    // Adds the entry or replaces the one of that name; returns the table so declarations chain.
    AttributeRegistry& Set(const std::string& inName, AttributeEntry inEntry);
    // A copy of the entries under another set name, for a derived class's table.
    AttributeRegistry Derive(std::string inName) const;

    template <class Holder>
    AttributeRegistry& AddBoolAttribute(const std::string& inName, bool Holder::*inMember, bool inDefault)
    {
        return Set(inName, {kAttributeBool, inDefault,
                            [inMember](const AttributesHolder& h) { return AttributeValue(Cast<Holder>(h).*inMember); },
                            [inMember](AttributesHolder& h, const AttributeValue& v) { Cast<Holder>(h).*inMember = v.TruthValue(); },
                            {}, 0});
    }
    // A flag kept in a byte member: read as a flag, written as the truth value (0 or 1).
    template <class Holder>
    AttributeRegistry& AddCharAttribute(const std::string& inName, uint8_t Holder::*inMember, uint8_t inDefault)
    {
        return Set(inName, {kAttributeBool, inDefault != 0,
                            [inMember](const AttributesHolder& h) { return AttributeValue(Cast<Holder>(h).*inMember != 0); },
                            [inMember](AttributesHolder& h, const AttributeValue& v) {
                                Cast<Holder>(h).*inMember = v.TruthValue() ? 1 : 0;
                            },
                            {}, 0});
    }
    template <class Holder>
    AttributeRegistry& AddIntAttribute(const std::string& inName, int Holder::*inMember, int inDefault)
    {
        return Set(inName, {kAttributeInt, inDefault,
                            [inMember](const AttributesHolder& h) { return AttributeValue(Cast<Holder>(h).*inMember); },
                            [inMember](AttributesHolder& h, const AttributeValue& v) { Cast<Holder>(h).*inMember = v.ToInt(); },
                            {}, 0});
    }
    template <class Holder>
    AttributeRegistry& AddFloatAttribute(const std::string& inName, float Holder::*inMember, float inDefault)
    {
        return Set(inName, {kAttributeFloat, static_cast<double>(inDefault),
                            [inMember](const AttributesHolder& h) { return AttributeValue(static_cast<double>(Cast<Holder>(h).*inMember)); },
                            [inMember](AttributesHolder& h, const AttributeValue& v) { Cast<Holder>(h).*inMember = v.ToFloat(); },
                            {}, 0});
    }
    template <class Holder>
    AttributeRegistry& AddStringAttribute(const std::string& inName, std::string Holder::*inMember)
    {
        return Set(inName, {kAttributeString, std::string(),
                            [inMember](const AttributesHolder& h) { return AttributeValue(&(Cast<Holder>(h).*inMember)); },
                            [inMember](AttributesHolder& h, const AttributeValue& v) {
                                const std::string& text = v.ToString();
                                std::string& member = Cast<Holder>(h).*inMember;
                                if (&text != &member)
                                    member = text;
                            },
                            {}, 0});
    }
    template <class Holder>
    AttributeRegistry& AddColourAttribute(const std::string& inName, juce::Colour Holder::*inMember, juce::Colour inDefault)
    {
        return Set(inName, {kAttributeColour, inDefault,
                            [inMember](const AttributesHolder& h) { return AttributeValue(Cast<Holder>(h).*inMember); },
                            [inMember](AttributesHolder& h, const AttributeValue& v) { Cast<Holder>(h).*inMember = v.ToColour(); },
                            {}, 0});
    }

    // The font style flags of a drawable's effective font, and its upper-case drawing ("bold",
    // "italic", "underline", "uppercase", all false by default).
    AttributeRegistry& AddBoldAttribute();
    AttributeRegistry& AddItalicAttribute();
    AttributeRegistry& AddUnderlineAttribute();
    AttributeRegistry& AddUppercaseAttribute();

    template <class Holder>
    static const Holder& Cast(const AttributesHolder& inHolder)
    {
        return dynamic_cast<const Holder&>(inHolder);
    }
    template <class Holder>
    static Holder& Cast(AttributesHolder& inHolder)
    {
        return dynamic_cast<Holder&>(inHolder);
    }

private:
    std::string mName;
    std::unordered_map<std::string, AttributeEntry> mEntries;
};

// The entry of that name; throws std::out_of_range "attribute " name " not found." when none.
const AttributeEntry& GetAttributeEntry(const AttributeRegistry& inTable, const std::string& inName);

// The base of every object with an attribute table; all objects of one class share one table.
class AttributesHolder
{
public:
    virtual ~AttributesHolder() = default;
    virtual const AttributeRegistry& GetAttributes() const = 0;

    // Copies every copyable attribute of the source whose value differs from this holder's.
    void CopyAttributesFrom(const AttributesHolder& inSource);
};

} // namespace Norvane::JuceNorvaneLib
