#pragma once

#include <cstdint>

namespace Norvane::WrapperLib {

class ParamValue;

// Hears every change of the parameter objects it is registered with. The origin is the number the
// change was made with; a listener that made a change recognises its own origin and ignores the echo.
class IParamListener
{
public:
    virtual ~IParamListener() = default;
    virtual void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) = 0;
};

} // namespace Norvane::WrapperLib
