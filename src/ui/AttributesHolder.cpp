/*
 * Keeps the per-class tables that map attribute names to typed getters and setters, and copies
 * attribute values between two objects through them. A table is filled with Set, optionally
 * starting from Derive, and CopyAttributesFrom then walks the target's own table.
 */
#include "AttributesHolder.h"

#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

AttributeRegistry::AttributeRegistry(std::string inName)
    : mName(std::move(inName))
    , mEntries(8)
{
    mEntries.max_load_factor(1.0f);
}

// The pointer stays valid when entries are added later, since unordered_map does not move its
// elements on a rehash.
const AttributeEntry* AttributeRegistry::Find(const std::string& inName) const
{
    const auto found = mEntries.find(inName);
    return found == mEntries.end() ? nullptr : &found->second;
}

AttributeRegistry& AttributeRegistry::Set(const std::string& inName, AttributeEntry inEntry)
{
    mEntries[inName] = std::move(inEntry);
    return *this;
}

AttributeRegistry AttributeRegistry::Derive(std::string inName) const
{
    AttributeRegistry derived(std::move(inName));
    derived.mEntries = mEntries;
    return derived;
}

const AttributeEntry& GetAttributeEntry(const AttributeRegistry& inTable, const std::string& inName)
{
    if (const AttributeEntry* entry = inTable.Find(inName))
        return *entry;
    throw std::out_of_range("attribute " + inName + " not found.");
}

namespace {

// The kinds are compared first because Equals throws when the other value cannot be converted.
bool SameValue(const AttributeValue& inSource, const AttributeValue& inTarget)
{
    return inSource.GetComparedKind() == inTarget.GetComparedKind() && inTarget.Equals(inSource);
}

} // namespace

void AttributesHolder::CopyAttributesFrom(const AttributesHolder& inSource)
{
    const AttributeRegistry& mine = GetAttributes();
    const AttributeRegistry& theirs = inSource.GetAttributes();
    // The map has no defined order, so a setter must not rely on another attribute having been
    // copied before it.
    for (const auto& [name, entry] : mine.GetEntries())
    {
        if (entry.mFlags & kAttributeNotCopied)
            continue;
        const AttributeEntry* sourceEntry = &entry;
        if (&mine != &theirs)
        {
            // With different tables, an attribute the source lacks or declares with another type
            // is skipped.
            sourceEntry = theirs.Find(name);
            if (!sourceEntry || sourceEntry->mType != entry.mType)
                continue;
        }
        const AttributeValue value = sourceEntry->mGetter(inSource);
        if (!SameValue(value, entry.mGetter(*this)))
            entry.mSetter(*this, value);
    }
}

} // namespace Norvane::JuceNorvaneLib
