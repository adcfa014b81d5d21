/*
 * Keeps component and action creators in two separate tables keyed by element name, so one name
 * may appear in both. Both kinds share the same insertion and lookup helpers. Lookups hand out
 * pointers into the tables, which later additions do not invalidate.
 */
#include "DeclarativeUI/ElementCatalog.h"

#include "CException.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

template <typename Table, typename Creator>
void AddEntry(Table& ioTable, const std::string& inName, Creator inCreator, int inLine)
{
    // The empty name is tested first, so it is never inserted; for a duplicate, emplace fails and
    // the first creator stays. The line passed in tells which Add method threw.
    if (inName.empty() || !ioTable.emplace(inName, std::move(inCreator)).second)
        throw CException("Element catalog: \"" + inName + "\" is empty or listed twice",
                         "jucenorvanelib/src/DeclarativeUI/ElementCatalog", inLine);
}

template <typename Table>
const typename Table::mapped_type* FindEntry(const Table& inTable, const std::string& inName)
{
    const auto found = inTable.find(inName);
    return found == inTable.end() ? nullptr : &found->second;
}

} // namespace

void ElementCatalog::AddComponent(const std::string& inName, ComponentCreator inCreator)
{
    AddEntry(mComponents, inName, std::move(inCreator), __LINE__);
}

void ElementCatalog::AddAction(const std::string& inName, ActionCreator inCreator)
{
    AddEntry(mActions, inName, std::move(inCreator), __LINE__);
}

const ElementCatalog::ComponentCreator* ElementCatalog::FindComponent(const std::string& inName) const
{
    return FindEntry(mComponents, inName);
}

const ElementCatalog::ActionCreator* ElementCatalog::FindAction(const std::string& inName) const
{
    return FindEntry(mActions, inName);
}

std::vector<std::string> ElementCatalog::ComponentNames() const
{
    std::vector<std::string> names;
    names.reserve(mComponents.size());
    for (const auto& entry : mComponents)
        names.push_back(entry.first);
    // The hash table has no useful order; sorting makes the result repeatable, with ASCII capitals
    // before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
