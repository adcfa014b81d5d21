#pragma once

#include "Common/ModuleIdentity.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace Norvane::WrapperLib {

// Creates one object of a class and returns its main interface holding one reference, or null.
using CreateInstanceFunction = Steinberg::FUnknown* (*)(void* context);

// The creation functions of the module's two classes (the audio component's and the edit
// controller's createInstance). A null function leaves that class listed but not creatable.
struct ModuleClassCreators
{
    CreateInstanceFunction mProcessor = nullptr;
    CreateInstanceFunction mController = nullptr;
};

// The module's factory: made on the first call with the product's information and its two
// classes, processor first; every later call while it lives gives it again with one more
// reference. Once its last reference is released, the next call makes a new one. Concurrent
// first calls make one factory. The identity (which must live as long as the module) and the
// creators of the first call hold for the life of the module. Null when the factory cannot be made; never throws.
Steinberg::IPluginFactory* GetModuleFactory(const ProductIdentity& inIdentity, const ModuleClassCreators& inCreators);

// The records the factory holds (each text copied up to its field size and zero padded; a text
// longer than its field is cut at the field size with no terminating zero).
Steinberg::PFactoryInfo MakeFactoryInfo(const ProductIdentity& inIdentity);
Steinberg::PClassInfo2 MakeProcessorClassInfo(const ProductIdentity& inIdentity);
Steinberg::PClassInfo2 MakeControllerClassInfo(const ProductIdentity& inIdentity);

} // namespace Norvane::WrapperLib
