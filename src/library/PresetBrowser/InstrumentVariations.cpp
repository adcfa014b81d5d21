/*
 * Assigns the entries of the shared variation table by instrument index, each built by one helper
 * from a parameter name, the variation names and the filter flag. The work runs once per process.
 */
#include "PresetBrowser/InstrumentVariations.h"

#include "Params/InstrumentVariationTable.h"

#include <mutex>

namespace Norvane::JuceNorvaneLib {

namespace {

using Norvane::WrapperLib::InstrumentVariationTable;

InstrumentVariationTable::Entry MakeEntry(const std::string& inParameter, std::vector<std::string> inNames,
                                          bool inShowFilter)
{
    InstrumentVariationTable::Entry entry;
    // An empty parameter name means no variations, whatever names are given: entry 0 lists
    // "Undefined" and still has mHasVariations false.
    entry.mHasVariations = !inParameter.empty();
    entry.mSelectorParamName = inParameter;
    entry.mVariationNames = std::move(inNames);
    entry.mShowFilter = inShowFilter;
    return entry;
}

} // namespace

void InstallInstrumentVariations()
{
    static std::once_flag once;
    // Callers arriving together wait here until the table is filled, so none returns to a
    // half-filled one.
    std::call_once(once, [] {
        // Indexes not named below keep what the table already holds.
        auto& entries = InstrumentVariationTable::GetInstance()->mEntries;
        entries[0] = MakeEntry("", {"Undefined"}, false);
        for (uint32_t index : {16u, 28u})
            entries[index] = MakeEntry("Mic Setup Type", {"Piano Upright", "Piano Grand"}, true);
        for (uint32_t index : {29u, 30u, 33u, 40u, 41u, 42u, 44u, 45u, 46u, 49u})
            entries[index] = MakeEntry("Variations", {"Stereo", "Mono"}, false);
        entries[47] = MakeEntry("Variations", {"Stereo", "Mono", "MonoToStereo"}, false);
        entries[6] = MakeEntry("Model", {"Classic", "Vintage", "Modern"}, true);
        entries[17] = MakeEntry("Edition", {"Standard", "Extended"}, true);
        entries[26] = MakeEntry("Model", {"Classic", "Vintage", "Modern"}, false);
    });
}

} // namespace Norvane::JuceNorvaneLib
