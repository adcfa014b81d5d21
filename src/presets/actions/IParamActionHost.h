#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib {
class IPresetManager;
}

namespace Norvane::WrapperLib {

class BaseParameter;
class IParamManager;
class IParametersModifier;

// What the parameter actions and the samples manager need of the edit controller that owns them:
// its parameter services (listeners, edit gestures, descriptions), its parameter values and
// descriptors, the live parameter objects and the instrument's preset manager. Message thread only.
class IParamActionHost
{
public:
    virtual ~IParamActionHost() = default;

    virtual IParamManager& GetParamManager() = 0;
    virtual IParametersModifier& GetParametersModifier() = 0;
    // The live parameter object of any slot; null when there is none.
    virtual BaseParameter* GetParameter(uint32_t inParamId) = 0;
    // The instrument's preset manager; null before the controller made it.
    virtual Norvane::JuceNorvaneLib::IPresetManager* GetActionsPresetManager() = 0;
};

} // namespace Norvane::WrapperLib
