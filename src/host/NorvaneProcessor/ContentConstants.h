#pragma once

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane::WrapperLib {

// A named item list of a parameter file ("item_list" under "rootnode").
struct ItemList
{
    rapidxml::xml_node<char>* mNode = nullptr; // the definition element (valid while the file is read)
    std::vector<std::string> mTexts;
    std::vector<int32_t> mProcessorValues;
    bool mHasAutomaticValues = true; // no item of the list (nor of a list it refers to) gave a value
};

// What one parameter file defines for the rest of it: item lists, double and string constants.
struct ContentConstants
{
    std::unordered_map<std::string, ItemList> mItemLists;
    std::map<std::string, double> mDoubleConstants;      // ordered by name, byte-wise
    std::map<std::string, std::string> mStringConstants; // ordered by name, byte-wise
};

// True when a key of the map contains inName or is contained in it (an equal key counts); the
// first such key in ascending order goes to outOtherName. Constants are substituted by text, so
// such a pair of names cannot both be defined.
template <class NameMap>
bool FindNameOverlap(const std::string& inName, const NameMap& inMap, std::string& outOtherName)
{
    outOtherName.clear();
    for (const auto& entry : inMap)
    {
        const std::string& key = entry.first;
        if (key.find(inName) != std::string::npos || inName.find(key) != std::string::npos)
        {
            outOtherName = key;
            return true;
        }
    }
    return false;
}

} // namespace Norvane::WrapperLib
