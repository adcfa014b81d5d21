/*
 * Turns an element's binding attributes into the id list a widget's constructor takes, rejecting a
 * partial binding but letting a wholly unbound element through.
 */
#include "widgets/pads/PadBinding.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"

#include <utility>

namespace Norvane::JuceNorvaneLib {

std::vector<int32_t> ReadBoundParamIds(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext, const char* inClassName,
                                       std::size_t inMinimum, DeclarativeUI::ParametersAttributes* outAttributes)
{
    DeclarativeUI::ParametersAttributes read(inNode, inName, ioContext, "param");
    if (outAttributes)
        *outAttributes = std::move(read);
    // After the move above, read no longer holds the attributes, so the code below goes through
    // whichever object does.
    const DeclarativeUI::ParametersAttributes& parameters = outAttributes ? *outAttributes : read;
    if (parameters.mIds.empty() && parameters.mId < 0)
        return {parameters.mId}; // unbound: the widget shows nothing
    std::vector<int32_t> ids = parameters.mIds.empty() ? std::vector<int32_t>{parameters.mId} : parameters.mIds;
    // A single default parameter counts as one, so it fails a minimum of 2.
    if (ids.size() < inMinimum)
        NTHROW(std::string(inClassName) + " " + inName + ": " + std::to_string(inMinimum) +
               " parameters needed, " + std::to_string(ids.size()) + " bound");
    return ids;
}

} // namespace Norvane::JuceNorvaneLib
