#pragma once

#include <string>
#include <vector>

namespace Norvane::WrapperLib::InstrumentIds {

// The preset types and styles this product declares for its own presets: its factory presets use
// these and no others, and the sound design tool accepts them beside its family's lists.
inline const std::vector<std::string> kProductPresetTypes = {"Grand", "Upright", "Electric", "Experimental"};
inline const std::vector<std::string> kProductPresetStyles = {"Bright", "Dark", "Soft", "Warm"};

} // namespace Norvane::WrapperLib::InstrumentIds
