/*
 * Unless changed, a descriptor is saved in states and presets and sent to the processor.
 */
#include "Params/ParamDescriptor.h"

namespace Norvane::WrapperLib {

ParamDescriptor::Flags ParamDescriptor::DefaultFlags()
{
    Flags flags;
    flags.set(kSavedInState);
    flags.set(kSavedInPreset);
    flags.set(kTransmittedToProcessor);
    return flags;
}

} // namespace Norvane::WrapperLib
