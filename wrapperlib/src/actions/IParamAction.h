#pragma once

#include "Params/IParamListener.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
struct UIBuilderContext;
}

namespace Norvane::WrapperLib {

class BaseController;

// A behaviour declared in an instrument's actions file: it listens to parameters and changes
// others through the controller. Owned by the controller's slot record that declared it.
class IParamAction : public IParamListener
{
public:
    using XmlNode = rapidxml::xml_node<char>;
    // A parameter name of the slot to its full identifier; 0xFFFFFFFF when the slot has none.
    using NameResolver = std::function<uint32_t(const std::string&)>;

    explicit IParamAction(BaseController* inController)
        : mController(inController)
    {
    }
    ~IParamAction() override = default;

    IParamAction(const IParamAction&) = delete;
    IParamAction& operator=(const IParamAction&) = delete;

protected:
    BaseController* mController; // not owned
};

} // namespace Norvane::WrapperLib
