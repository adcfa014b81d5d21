/*
 * Describes the known instruments in one fixed table and derives names, web addresses, slot
 * prefixes and variation positions from it. The row number is the instrument's identity
 * throughout: lookups by name or key return it, and the other functions take it. GetInstrumentName
 * builds the full name and GetInstrumentIndexFromName searches by building it again, so the two
 * always agree. The variation functions take indices as texts, reduce them to a sorted set and add
 * up the counts held by InstrumentVariationTable.
 */
#include "Params/InstrumentIds.h"

#include "StringTools.h"
#include "Params/InstrumentVariationTable.h"

#include <set>
#include <stdexcept>

#ifndef BRISQUEL_PRODUCT_PAGE_BASE
// Used when the build defines no base. A replacement must end with a slash too, as the web name is
// appended directly.
#define BRISQUEL_PRODUCT_PAGE_BASE "PRODUCT_PAGE_BASE/"
#endif

namespace Norvane::WrapperLib::InstrumentIds {

// name, generation, identifier, type, suffix, web name
const InstrumentRow kInstrumentRows[kNbInstruments] = {
    {"", 0, "", 0, "", ""},
    {"Tonebay", 4, "tonebay4", 4, " ", "tonebay"},
    {"Calvora", 1, "calvora", 1, "", "calvora"},
    {"Dunmere", 2, "dunmere2", 1, " ", "dunmere-2"},
    {"Pellith", 1, "pellith", 2, "", "pellith"},
    {"Orsk", 1, "orsk", 0, "", "orsk"},
    {"Vantelle", 3, "vantelle3", 1, " ", "vantelle-3"},
    {"Quorelle", 1, "quorelle", 3, "", "quorelle"},
    {"Istrane", 1, "istrane", 1, "", "istrane"},
    {"Fennick", 1, "fennick", 0, "", "fennick"},
    {"Morrendel", 2, "morrendel2", 1, " ", "morrendel-2"},
    {"Ketterly", 1, "ketterly", 1, "", "ketterly"},
    {"Salvique", 1, "salvique", 1, "", "salvique"},
    {"Tressim", 1, "tressim", 2, "", "tressim"},
    {"Ombrelle", 1, "ombrelle", 0, "", "ombrelle"},
    {"Yarrowen", 2, "yarrowens", 1, " S", "yarrowen-s"},
    {"Brisquel", 1, "brisquel", 1, "", "brisquel"},
    {"Loftan", 1, "loftan", 1, "", "loftan"},
    {"Pimbrel", 1, "pimbrel", 0, "", "pimbrel"},
    {"Rusken", 2, "ruskenx2", 1, " X", "rusken-x2"},
    {"Velquist", 1, "velquist", 1, "", "velquist"},
    {"Annoray", 1, "annoray", 1, "", "annoray"},
    {"Corvath", 1, "corvath", 0, "", "corvath"},
    {"Tillane", 1, "tillane", 1, "", "tillane"},
    {"Hesperal", 1, "hesperal", 1, "", "hesperal"},
    {"Mordane", 1, "mordane", 1, "", "mordane"},
    {"Wyncourt", 1, "wyncourt", 2, "", "wyncourt"},
    {"Elsker", 1, "elsker", 0, "", "elsker"},
    {"Brisquel", 2, "brisquel2", 1, " ", "brisquel-v"},
    {"Ostrev", 1, "ostrev", 1, "", "ostrev"},
    {"Lunvale", 1, "lunvale", 1, "", "lunvale"},
    {"Fernholt", 1, "fernholt", 1, "", "fernholt"},
    {"Quenby", 1, "quenby", 1, "", "quenby"},
    {"Darrowmere", 1, "darrowmere", 1, "", "darrowmere"},
    {"Sorvik", 1, "sorvik", 1, "", "sorvik"},
    {"Tamblin", 1, "tamblin", 0, "", "tamblin"},
    {"Gorsedge", 1, "gorsedge", 1, "", "gorsedge"},
    {"Ivrelle", 2, "ivrelle2", 1, " ", "ivrelle-2"},
    {"Nembury", 1, "nembury", 1, "", "nembury"},
    {"Prestwyn", 1, "prestwyn", 0, "", "prestwyn"},
    {"Urquill", 1, "urquill", 1, "", "urquill"},
    {"Jessamor", 1, "jessamor", 1, "", "jessamor"},
    {"Kilvaro", 1, "kilvaro", 1, "", "kilvaro"},
    {"Marquent", 1, "marquent", 1, "", "marquent"},
    {"Noverra", 1, "noverra", 1, "", "noverra"},
    {"Orlewin", 1, "orlewin", 1, "", "orlewin"},
    {"Pastelle", 1, "pastelle", 1, "", "pastelle"},
    {"Quiltane", 1, "quiltane", 1, "", "quiltane"},
    {"Strellan", 1, "strellan", 1, "", "strellan"},
    {"Tuvessa", 1, "tuvessa", 1, "", "tuvessa"},
};

namespace {

const char* const kProductPageBase = BRISQUEL_PRODUCT_PAGE_BASE;

// Rows whose own name and suffix make the whole full name, without the generation.
constexpr uint32_t kFullNameWithoutGenerationRow = 15;

// Slot-naming kinds of their own besides the multi-instrument host.
constexpr uint32_t kPatchNamingKind = 4;
constexpr uint32_t kUpperLowerNamingKind = 7;
// Two instruments, rows 13 and 26, share the same voice naming.
constexpr uint32_t kVoiceNamingKind = 13;
constexpr uint32_t kVoiceNamingKind2 = 26;


// The set sorts and removes duplicates, and index 0 is in it even for an empty list: "5", "2", "5"
// gives 0, 2, 5.
std::set<int> CollectInstrumentIndices(const std::vector<std::string>& inInstrumentIndices)
{
    std::set<int> indices{0};
    for (const std::string& text : inInstrumentIndices)
        indices.insert(Norvane::StoiWithFixedTexts(text));
    return indices;
}

// The pointer refers to an entry owned by the table. Null covers a negative index, an unlisted one
// and an entry marked as having no variations.
const InstrumentVariationTable::Entry* FindVariations(int inIndex)
{
    if (inIndex < 0)
        return nullptr;
    const auto& entries = InstrumentVariationTable::GetInstance()->mEntries;
    auto found = entries.find(static_cast<uint32_t>(inIndex));
    if (found == entries.end() || !found->second.mHasVariations)
        return nullptr;
    return &found->second;
}

int CountVariations(int inIndex)
{
    const InstrumentVariationTable::Entry* variations = FindVariations(inIndex);
    // An instrument without variations still takes one place, whereas one marked as having them
    // but with an empty list takes none.
    return variations ? static_cast<int>(variations->mVariationNames.size()) : 1;
}

} // namespace

uint32_t GetCurrentInstrumentIndex()
{
    // Each call builds and compares names row by row, so the result is worth keeping where it is
    // needed often.
    return GetInstrumentIndexFromName(kProductFullName);
}

uint32_t GetInstrumentIndexFromName(const std::string& inFullName)
{
    // An empty name matches row 0, whose full name is empty.
    for (uint32_t index = 0; index < kNbInstruments; ++index)
        if (GetInstrumentName(index) == inFullName)
            return index;
    return kNoInstrument;
}

uint32_t GetInstrumentIndexFromKey(const std::string& inName)
{
    // The first match wins. Rows 16 and 28 share the key "Brisquel", so this gives 16; only the
    // full name "Brisquel 2" leads to 28.
    for (uint32_t index = 0; index < kNbInstruments; ++index)
        if (inName == kInstrumentRows[index].mName)
            return index;
    return kNoInstrument;
}

std::string GetInstrumentName(uint32_t inIndex)
{
    if (inIndex == kNoInstrument || inIndex >= kNbInstruments)
        return {};
    const InstrumentRow& row = kInstrumentRows[inIndex];
    // The suffix carries the space or letter before the generation: row 3 gives "Dunmere 2", row
    // 19 "Rusken X2" and row 2, of generation 1, plain "Calvora". Row 15 stays "Yarrowen S"
    // although its generation is 2.
    std::string name = std::string(row.mName) + row.mSuffix;
    if (inIndex != kFullNameWithoutGenerationRow && row.mGeneration >= 2)
        name += std::to_string(row.mGeneration);
    return name;
}

std::string GetInstrumentKey(uint32_t inIndex)
{
    return inIndex < kNbInstruments ? kInstrumentRows[inIndex].mName : "";
}

std::string GetInstrumentWebName(uint32_t inIndex)
{
    return inIndex < kNbInstruments ? kInstrumentRows[inIndex].mWebName : "";
}

std::string GetProductResourcesUrl(uint32_t inIndex)
{
    // Row 3 gives the base followed by "dunmere-2/resources". An index beyond the table has an
    // empty web name, so the base is followed directly by "/resources".
    return kProductPageBase + GetInstrumentWebName(inIndex) + "/resources";
}

std::string GetProductFaqUrl(uint32_t inIndex)
{
    return kProductPageBase + GetInstrumentWebName(inIndex) + "/faq";
}

bool IsCurrentInstrumentInBrowserGroup()
{
    const uint32_t index = GetCurrentInstrumentIndex();
    // These are row positions in kInstrumentRows, so inserting or moving a row means changing them
    // here; row 48 lies outside the group.
    return index == 24 || (index >= 29 && index <= 33) || (index >= 40 && index <= 47) || index == 49;
}

std::pair<std::string, std::string> GetSlotNaming(uint32_t inSlotId, uint32_t inKind)
{
    const std::string slot = std::to_string(inSlotId);
    // Widened before adding, so the largest 32-bit slot does not wrap to 0.
    const std::string nextSlot = std::to_string(static_cast<uint64_t>(inSlotId) + 1);
    switch (inKind)
    {
    case kTonebayIndex:
        // The first text is the prefix of parameter names, the second the displayed name. The
        // host's slot 0 has neither, so its parts are numbered as the slots are: slot 1 is "Part
        // 1".
        if (inSlotId == 0)
            return {};
        return {"_Slot" + slot + "_", "Part " + slot};
    case kPatchNamingKind:
        // The prefix counts from 0 and the displayed name from 1: slot 0 gives "Patch0_" and
        // "Patch 1".
        return {"Patch" + slot + "_", "Patch " + nextSlot};
    case kUpperLowerNamingKind:
        return {"PROG" + slot + "_", inSlotId == 0 ? "Upper" : "Lower"};
    case kVoiceNamingKind:
    case kVoiceNamingKind2:
        return {"Voice" + slot + "_", "Voice " + nextSlot};
    default:
        return {};
    }
}

std::string GetSlotParamName(uint32_t inSlotId, const std::string& inName)
{
    // The host's prefix ("_Slot<n>_", none for slot 0), made here without the display name:
    // every parameter a preset loads or saves asks for its name.
    if (inSlotId == 0)
        return inName;
    // Must stay equal to the prefix GetSlotNaming gives for kTonebayIndex, or names built by the
    // two would differ.
    std::string name = "_Slot";
    name += std::to_string(inSlotId);
    name += '_';
    name += inName;
    return name;
}

int CountInstrumentVariations(const std::vector<std::string>& inInstrumentIndices)
{
    int count = 0;
    // An instrument listed twice counts once, and index 0 adds its share even when the list is
    // empty.
    for (int index : CollectInstrumentIndices(inInstrumentIndices))
        count += CountVariations(index);
    return count;
}

std::pair<int, std::string> GetInstrumentVariationStart(const std::vector<std::string>& inInstrumentIndices,
                                                        int32_t inInstrumentIndex)
{
    int position = 0;
    for (int index : CollectInstrumentIndices(inInstrumentIndices))
    {
        if (index == inInstrumentIndex)
        {
            // With variations the first one's name is returned, otherwise the instrument's key.
            if (const InstrumentVariationTable::Entry* variations = FindVariations(index))
                return {position, variations->mVariationNames.empty() ? std::string() : variations->mVariationNames.front()};
            return {position, index >= 0 ? GetInstrumentKey(static_cast<uint32_t>(index)) : std::string()};
        }
        // Uses the same counts as CountInstrumentVariations. For 0, 2 and 5, where only 2 has
        // variations and has three, instrument 5 starts at 1 + 3 = 4.
        position += CountVariations(index);
    }
    // An index outside the set gets position 0 and no name, the same answer as index 0 gets when
    // it has no variations and comes first.
    return {0, {}};
}

} // namespace Norvane::WrapperLib::InstrumentIds
