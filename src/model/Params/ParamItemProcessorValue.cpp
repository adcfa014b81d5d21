/*
 * Picks a processor value by cutting the normalized range into equal steps, one per value.
 */
#include "Params/ParamDescriptor.h"

namespace Norvane::WrapperLib {

int32_t ParamDescriptor::GetItemProcessorValue(const ParamDescriptor& inDescriptor, float inNormalizedValue)
{
    const std::vector<int32_t>& values = inDescriptor.mDiscreteProcessorValues;
    if (values.empty())
        return 0;
    // With 4 values, 0.5 scales to 2.0 and gives index 2; 1.0 scales to 4.0 and is held at index
    // 3.
    const float scaled = static_cast<float>(values.size()) * inNormalizedValue;
    size_t index = 0;
    if (scaled >= static_cast<float>(values.size() - 1))
        index = values.size() - 1;
    else if (scaled > 0.0f) // negative, zero and not-a-number values give the first entry
        index = static_cast<size_t>(scaled);
    return values[index];
}

} // namespace Norvane::WrapperLib
