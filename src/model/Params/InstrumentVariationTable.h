#pragma once

#include "CSingleton.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The variations of the instruments, by instrument index: filled once at start-up by the preset
// code, read by the instrument table's variation counting.
class InstrumentVariationTable : public CSingleton<InstrumentVariationTable>
{
public:
    struct Entry
    {
        bool mHasVariations = false;
        std::vector<std::string> mVariationNames;
        // The float parameter whose value selects the variation.
        std::string mSelectorParamName;
        // The preset browser shows a variations filter for the instrument.
        bool mShowFilter = false;
    };

    std::map<uint32_t, Entry> mEntries;
};

} // namespace Norvane::WrapperLib
