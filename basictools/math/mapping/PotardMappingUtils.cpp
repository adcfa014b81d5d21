#include "math/mapping/PotardMappingUtils.h"

#include "math/mapping/PotardMappings.h"

#include "CException.h"

namespace Norvane {
namespace MappingTools {

IPotardMapping* GetDefaultLinearMapping()
{
    static LinearPotardMapping sLinear;
    return &sLinear;
}

std::string GetMappingKind(const std::string& inText)
{
    const auto open = inText.find('(');
    return open == std::string::npos ? inText : inText.substr(0, open);
}

IPotardMapping* GetPotardMapping(const std::string& inText)
{
    if (GetMappingKind(inText) == "linear")
        return GetDefaultLinearMapping();
    throw CException("Potard Mapping not found " + inText, "Norvane::MappingTools::GetPotardMapping", __LINE__);
}

} // namespace MappingTools
} // namespace Norvane
