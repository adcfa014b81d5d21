#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// The names of the MIDI-CC helper parameters, "MIDI CC helper <controller> [<channel>]" (channels
// 1 to 16, controllers 0 to 129). They follow from the helper's place, so the name tables do not
// hold them: a name is made or read back by rule.
std::string MakeMIDICCHelperName(uint32_t inChannel, uint32_t inController);
// The helper's offset from the first helper ((channel - 1) x 130 + controller) for a name that is
// exactly one of those names; false for any other text.
bool ParseMIDICCHelperName(const std::string& inName, uint32_t& outOffset);

} // namespace Norvane::WrapperLib
