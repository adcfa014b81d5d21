#pragma once

#include "actions/IParamActionHost.h"

#include "Params/IParamListener.h"
#include "xml_tools.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// A behaviour declared in an instrument's actions file: it listens to parameters and changes
// others through the controller (origin 2). Owned by the controller's slot record that declared
// it; built, notified and destroyed on the message thread.
class IParamAction : public IParamListener
{
public:
    using XmlNode = rapidxml::xml_node<char>;
    // A parameter name of the slot to its full identifier; 0xFFFFFFFF when the slot has none.
    using NameResolver = std::function<uint32_t(const std::string&)>;
    // The constants and the template walk of the actions file being read.
    using Context = xml_tools::ITemplateReader;

    explicit IParamAction(IParamActionHost* inController)
        : mController(inController)
    {
    }
    // Stops listening to every parameter Listen registered with.
    ~IParamAction() override;

    IParamAction(const IParamAction&) = delete;
    IParamAction& operator=(const IParamAction&) = delete;

    // The parameters the action listens to, in registration order.
    const std::vector<uint32_t>& GetListenedParamIds() const { return mListenedParamIds; }

protected:
    // Registers the action as listener of the parameter; throws std::out_of_range when the
    // parameter has no object.
    void Listen(uint32_t inParamId);

    IParamActionHost* mController; // not owned

private:
    std::vector<uint32_t> mListenedParamIds;
};

} // namespace Norvane::WrapperLib
