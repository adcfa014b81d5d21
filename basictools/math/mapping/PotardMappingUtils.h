#pragma once

#include "math/mapping/IPotardMapping.h"

#include <string>

namespace Norvane {
namespace MappingTools {

// The shared curve for a curve text such as "Exp(3)" or "BipolarVariableCenterInvPow(2,0.3)".
// Never null; an unknown kind or malformed parameters throw CException. The curve stays valid
// until the program ends. Safe to call from several threads.
IPotardMapping* GetPotardMapping(const std::string& inText);

// The shared default linear curve.
IPotardMapping* GetDefaultLinearMapping();

// The part of a curve text before the first "(", or the whole text.
std::string GetMappingKind(const std::string& inText);

// Reads the two parameters of a curve text: "Kind" gives 1 and 0.5, "Kind(a)" gives a and 0.5,
// "Kind(a,b)" gives a and b. Throws CException on a malformed parameter.
void ParseMappingParameters(const std::string& inText, float& outP1, float& outP2);

} // namespace MappingTools
} // namespace Norvane
