/*
 * Rebuilds or empties the record as a whole, so the flag and the list change together.
 */
#include "Params/InternalParamValues.h"

#include "Params/ParamDescriptor.h"

namespace Norvane::WrapperLib {

void InternalParamValues::Reset()
{
    mInitialized = false;
    mValues.clear();
    mValues.shrink_to_fit();
}

void InternalParamValues::Init(const std::vector<ParamDescriptor>& inDescriptors)
{
    std::vector<ParamValue> values;
    values.reserve(inDescriptors.size());
    for (const ParamDescriptor& descriptor : inDescriptors)
        values.push_back(descriptor.mDefaultValue);
    // Swapped in only once complete, so a copy that throws leaves the old values.
    mValues.swap(values);
    mInitialized = true;
}

} // namespace Norvane::WrapperLib
