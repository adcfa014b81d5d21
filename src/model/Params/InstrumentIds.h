#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib::InstrumentIds {

// One row of the compiled-in instrument table.
struct InstrumentRow
{
    const char* mName;       // base name; the row's key
    int32_t mGeneration;     // appended to the full name from 2 on
    const char* mIdentifier; // lower case, no spaces
    int32_t mType;           // 0: plays no notes; 4: the multi-instrument host
    const char* mSuffix;     // between the name and the generation in the full name
    const char* mWebName;    // product page path component and preset instrument key
};

constexpr uint32_t kNbInstruments = 50;
constexpr uint32_t kNoInstrument = 0;
constexpr uint32_t kTonebayIndex = 1;       // the multi-instrument host
constexpr uint32_t kBrisquelIndex = 16;     // this product's first generation
constexpr uint32_t kBrisquel2Index = 28;    // this product
constexpr const char* kProductFullName = "Brisquel 2";

extern const InstrumentRow kInstrumentRows[kNbInstruments];

// The index of the row whose full name is this product's own.
uint32_t GetCurrentInstrumentIndex();
// The first row whose full name (or name column) equals the text; 0 when none.
uint32_t GetInstrumentIndexFromName(const std::string& inFullName);
uint32_t GetInstrumentIndexFromKey(const std::string& inName);

// Full name: empty for row 0, name + suffix for row 15, else name + suffix + the generation from 2
// on. All three answer an empty text from 50 on.
std::string GetInstrumentName(uint32_t inIndex);
std::string GetInstrumentKey(uint32_t inIndex);
std::string GetInstrumentWebName(uint32_t inIndex);

// Product page base + web name + "/resources" or "/faq".
std::string GetProductResourcesUrl(uint32_t inIndex);
std::string GetProductFaqUrl(uint32_t inIndex);

bool IsCurrentInstrumentInBrowserGroup();

// The parameter-name prefix and the display name of a slot, by slot-naming kind (an instrument row).
std::pair<std::string, std::string> GetSlotNaming(uint32_t inSlotId, uint32_t inKind);
// A parameter's name in a slot: the multi-instrument host's prefix of the slot + the name.
std::string GetSlotParamName(uint32_t inSlotId, const std::string& inName);

// The number of variations of the distinct instruments of a list of decimal indices (index 0
// always counted). Throws std::invalid_argument or std::out_of_range for a text that is no int.
int CountInstrumentVariations(const std::vector<std::string>& inInstrumentIndices);
// The position of an instrument's first variation among those counted, and its first variation's
// name (or its key); 0 and an empty name for an index that is not in the list.
std::pair<int, std::string> GetInstrumentVariationStart(const std::vector<std::string>& inInstrumentIndices,
                                                        int32_t inInstrumentIndex);

} // namespace Norvane::WrapperLib::InstrumentIds
