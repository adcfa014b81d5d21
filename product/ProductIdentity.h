#pragma once

#include "VST3/PluginFactoryEntry.h"

// The product's identity, compiled into its module. Everything else that makes the instrument
// comes from its resource files at run time.
namespace Norvane::Product {

inline constexpr char kProductName[] = "Brisquel 2";
inline constexpr char kClassVersion[] = "2.5.0.3410";
inline constexpr char kSdkVersion[] = "VST 3.6.13";
inline constexpr char kVendor[] = "Norvane";
inline constexpr char kVendorUrl[] = "https://www.norvane.example";
inline constexpr char kVendorEmail[] = "mailto:support@norvane.example";
// 16 characters each, used as raw bytes.
inline constexpr char kProcessorClassId[] = "qzeXVASIBrq2Proc";
inline constexpr char kControllerClassId[] = "qzeXVASIBrq2Ctrl";
inline constexpr char kProcessorSubCategories[] = "Instrument|Synth";

// The VST2 entry: the effect's unique identifier (four characters), its names and its version.
inline constexpr char kVst2UniqueId[] = "Brq2";
inline constexpr char kVst2EffectName[] = "Brisquel 2";
inline constexpr char kVst2ProductString[] = "Brisquel 2";
inline constexpr int kVst2VendorVersion = 2500;
constexpr int MakeVst2UniqueId(const char* inCode)
{
    return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(inCode[0])) << 24) |
                            (static_cast<unsigned>(static_cast<unsigned char>(inCode[1])) << 16) |
                            (static_cast<unsigned>(static_cast<unsigned char>(inCode[2])) << 8) |
                            static_cast<unsigned>(static_cast<unsigned char>(inCode[3])));
}

inline constexpr WrapperLib::ProductIdentity kIdentity{
    kVendor,
    kVendorUrl,
    kVendorEmail,
    kProcessorClassId,
    kControllerClassId,
    kProductName,
    kClassVersion,
    kSdkVersion,
    kProcessorSubCategories,
};

static_assert(sizeof(kVst2UniqueId) == 5, "the VST2 unique identifier is four characters");
static_assert(sizeof(kProcessorClassId) == 17 && sizeof(kControllerClassId) == 17,
              "class identifiers are 16 characters");

} // namespace Norvane::Product
