/*
 * Builds converter actions from an XML element. Create reads the type and the value list through
 * GetTypeAndChildrenInfo, then passes them to the constructors, which all end in
 * RegisterInputsAndOutput. The type selects one of five output signals, registered under the name
 * GetSignalName returns for it, so wiring code can find the output from the type alone.
 */
#include "GUIActions/WiringActions.h"

#include "DeclarativeUI/UIBuilderUtils.h"

#include "math/ArithmeticExpression.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {
// The position is the converter type, so the order must match the cases of RegisterInputsAndOutput
// and the bounds in GetSignalName.
const char* const kOutputSignals[] = {"StringChanged", "ColorChanged", "IntChanged", "StringIntChanged",
                                      "IntIntChanged"};
} // namespace

DiscreteSignalConverter::DiscreteSignalConverter(const std::string& inTitle, int inType,
                                                 std::vector<std::string> inValues)
    : DiscreteSignalConverter(inTitle, "DiscreteSignalConverter", inType, std::move(inValues))
{
}

DiscreteSignalConverter::DiscreteSignalConverter(const std::string& inTitle, const char* inClassName, int inType,
                                                 std::vector<std::string> inValues)
    : PendingAction(inTitle, inClassName), mType(inType), mValues(std::move(inValues))
{
    RegisterInputsAndOutput();
}

DiscreteSignalConverter::~DiscreteSignalConverter()
{
    // Done in the destructor body, while the signal members still exist; they are destroyed after
    // it ends.
    ExpireSlotConnections();
}

void DiscreteSignalConverter::RegisterInputsAndOutput()
{
    RegisterSlot<void()>("ConvertVoid", std::function<void()>([] {}));
    RegisterSlot<void(int)>("Convert", std::function<void(int)>([](int) {}));
    switch (mType)
    {
    case 0: RegisterSignal(kOutputSignals[0], &mStringChanged); break;
    case 1: RegisterSignal(kOutputSignals[1], &mColorChanged); break;
    case 2: RegisterSignal(kOutputSignals[2], &mIntChanged); break;
    case 3: RegisterSignal(kOutputSignals[3], &mStringIntChanged); break;
    case 4: RegisterSignal(kOutputSignals[4], &mIntIntChanged); break;
    // A type out of range still gets both input slots but has no output signal to connect to.
    default: break;
    }
}

void DiscreteSignalConverter::GetTypeAndChildrenInfo(rapidxml::xml_node<char>* inElement, const std::string&,
                                                     DeclarativeUI::UIBuilderContext& ioContext, int& outType,
                                                     std::vector<std::string>& outValues)
{
    outType = 0;
    outValues.clear();
    const std::string type = DeclarativeUI::UIBuilderUtils::GetStringAttribute("type", inElement, nullptr, std::string(), ioContext.mStringConstants);
    // An absent or empty type keeps 0. The text is an expression, with string constants already
    // substituted, and its result is cut toward zero: 2.9 gives 2 and -0.5 gives 0.
    if (!type.empty())
        outType = static_cast<int>(
            std::trunc(ArithmeticExpression::evaluate(type, ioContext.GetConstantsAndVariables())));
    // Comments and text between the elements are skipped, and the element name is not checked. A
    // child without a value still adds an empty string, so list positions keep matching child
    // positions.
    for (rapidxml::xml_node<char>* child = inElement->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element)
            outValues.push_back(DeclarativeUI::UIBuilderUtils::GetStringAttribute("value", child, nullptr, std::string(), ioContext.mStringConstants));
}

std::string DiscreteSignalConverter::GetSignalName(int inType)
{
    if (inType < 0 || inType > 4)
        return std::string();
    return kOutputSignals[inType];
}

DiscreteParamConverter* DiscreteParamConverter::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle)
{
    DeclarativeUI::UIBuilderContext context;
    int type = 0;
    std::vector<std::string> values;
    GetTypeAndChildrenInfo(inElement, inTitle, context, type, values);
    return new DiscreteParamConverter(inTitle, type, std::move(values));
}

} // namespace Norvane::JuceNorvaneLib
