/*
 * Reads the parameter bindings of a widget's XML element into a record and later applies that
 * record to the finished widget. The short constructor resolves one attribute to a name and an id;
 * the full constructor uses it for the steps of a "multi-param" range and for the main attribute,
 * and ReadChildren uses it for "multiple_params" children. Range, children, main attribute is a
 * fixed order: list entries are appended in it, and the main attribute has the last word on mId.
 * The full constructor also changes constants in the shared context and does not restore them.
 * InitFromParametersAttributes runs afterwards, once the widget exists.
 */
#include "DeclarativeUI/ParametersAttributes.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <limits>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

const char* const kLocation = "DeclarativeUI/ParametersAttributes";
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

std::string Value(const XmlAttribute* inAttribute)
{
    // rapidxml may leave a value unterminated inside the document's buffer, so the copy goes by
    // value_size() and not by a closing zero. The attribute must not be null.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// The text read as a decimal integer (leading blanks and a sign accepted, the rest ignored);
// false when it does not start with a number.
bool LeadingInteger(const std::string& inText, int64_t& outValue)
{
    const char* start = inText.c_str();
    char* end = nullptr;
    // strtoll leaves end behind the last digit it used: "12abc" gives 12, while "abc" and empty
    // text leave end at start and count as no number. A value beyond 64 bits is clamped to the
    // nearest limit and still accepted.
    const long long value = std::strtoll(start, &end, 10);
    if (end == start)
        return false;
    outValue = value;
    return true;
}

// A bound of a multi-param range: a whole decimal integer is taken as written (saturated at the
// 64-bit limits); any other text is a number read by name (an exponent, an expression) within the
// 32-bit range, so that junk is refused rather than read as the digits it starts with.
int64_t RangeBound(const XmlAttribute& inAttribute, const UIBuilderContext& inContext)
{
    // The copy gives strtoll the terminated text it needs.
    const std::string text(inAttribute.value(), inAttribute.value_size());
    const char* start = text.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    // The number must reach the end of the text to be taken here: "12" returns 12, but "1e3" stops
    // at the e, so it goes on to ReadIntInRange, as does empty text.
    if (end != start && *end == '\0')
        return value;
    return UIBuilderUtils::ReadIntInRange(inAttribute, inContext, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
}

// Callers test the result for > 0, so "1" switches on, while "0" and text without a leading number
// switch off.
int64_t IntegerOrZero(const std::string& inText)
{
    int64_t value = 0;
    return LeadingInteger(inText, value) ? value : 0;
}

// The style node goes along with the element when the tooltip attributes are looked up; the range,
// main and macro attributes are read from the element itself.
XmlNode* StyleOf(const XmlNode* inElement, const UIBuilderContext& inContext)
{
    return UIBuilderUtils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                  inContext.mPredefinedStyles, inContext.mStringConstants);
}

// Nested "params" groups are entered recursively with the same record, so their parameters land in
// the same flat lists, behind those already there.
void ReadChildren(XmlNode* inElement, const std::string& inComponentName, UIBuilderContext& ioContext,
                  ParametersAttributes& ioRecord)
{
    UIBuilderUtils::ForEachChildNode(
        inElement, ioContext,
        [&](XmlNode* inChild) {
            const std::string name(inChild->name(), inChild->name_size());
            if (name == "multiple_params")
            {
                XmlAttribute* param = inChild->first_attribute("param");
                xml_tools::CheckRequiredAttribute(param, kLocation, __LINE__, "param");
                const ParametersAttributes one(inChild, inComponentName, param, ioContext);
                ioRecord.mIds.push_back(one.mId);
                // The id is added with or without a title, so mNames can be shorter than mIds.
                // With two children of which the second alone has a title, mIds gains two entries
                // and mNames one, and the positions no longer match.
                if (const XmlAttribute* title = inChild->first_attribute("title"))
                    ioRecord.mNames.push_back(ApplyStringConstants(Value(title), ioContext.mStringConstants));
            }
            else if (name == "params")
                ReadChildren(inChild, inComponentName, ioContext, ioRecord);
        },
        0);
}

} // namespace

ParametersAttributes::ParametersAttributes(XmlNode* inElement, const std::string& inComponentName,
                                           XmlAttribute* inAttribute, UIBuilderContext& ioContext)
{
    // inElement may be null, which leaves mInternal false, but the attribute is required.
    if (!inAttribute)
        throw CException("No parameter attribute for node " + inComponentName, kLocation, __LINE__);
    mName = ApplyStringConstants(Value(inAttribute), ioContext.mStringConstants);
    if (const XmlAttribute* internal = inElement ? inElement->first_attribute("internal") : nullptr)
        mInternal = IntegerOrZero(Value(internal)) > 0;
    // mInternal has to be read before this call because the lookup takes it as an argument.
    mId = ioContext.mParamNameToId(inComponentName, mName, mInternal);
    // An unknown name throws in strict mode. Otherwise a name that starts with a number serves as
    // the id itself: "12" becomes 12, and a name without a leading number keeps -1.
    if (mId == -1)
    {
        if (ioContext.mStrict)
            throw CException("Param id not found " + mName, kLocation, __LINE__);
        int64_t number = 0;
        if (LeadingInteger(mName, number))
            mId = static_cast<int32_t>(number);
    }
}

ParametersAttributes::ParametersAttributes(XmlNode* inElement, const std::string& inComponentName,
                                           UIBuilderContext& ioContext, const std::string& inMainAttribute)
{
    if (XmlAttribute* multi = inElement->first_attribute("multi-param"))
    {
        const XmlAttribute* minimum = inElement->first_attribute("param-idx-min");
        xml_tools::CheckRequiredAttribute(minimum, kLocation, __LINE__, "param-idx-min");
        const XmlAttribute* maximum = inElement->first_attribute("param-idx-max");
        xml_tools::CheckRequiredAttribute(maximum, kLocation, __LINE__, "param-idx-max");
        const int64_t first = RangeBound(*minimum, ioContext);
        const int64_t last = RangeBound(*maximum, ioContext);
        // Both bounds stay in the context after this constructor returns. They are stored as
        // doubles, which hold whole numbers exactly up to 2^53.
        ioContext.mNumericConstants["PARAM_MIN"] = static_cast<double>(first);
        ioContext.mNumericConstants["PARAM_MAX"] = static_cast<double>(last);
        // The loop supplies a new PARAM_IDX before each reading of the attribute, but the constant
        // must be defined before this constructor runs or the range is refused.
        if (ioContext.mStringConstants.count("PARAM_IDX") == 0)
            throw CException(std::string("PARAM_IDX") + " need to be defined as string when using multi-param",
                             kLocation, __LINE__);
        // A range is read one parameter at a time: a huge one would stall the build. The count is
        // taken in unsigned arithmetic, which holds the distance between any two 64-bit bounds.
        const uint64_t count =
            last < first ? 0 : static_cast<uint64_t>(last) - static_cast<uint64_t>(first) + 1;
        // The size check sits inside the callback so that its exception names the range attributes
        // as well.
        NamingMultiParamRange(inElement, [&] {
            // Bounds 3 and 5 give a count of 3; bounds 5 and 3 give 0 and the loop does nothing.
            // The full 64-bit span wraps to 0 too, and last >= first tells it apart from an empty
            // range. A count of 4096 passes, 4097 throws.
            if (count > static_cast<uint64_t>(kMaxMultiParamCount) || (last >= first && count == 0))
                throw CException("multi-param range of " + inComponentName + " too large: " + std::to_string(first) +
                                     " to " + std::to_string(last) + " (max " + std::to_string(kMaxMultiParamCount) +
                                     " parameters)",
                                 kLocation, __LINE__);
            for (uint64_t step = 0; step < count; ++step)
            {
                // Wrapping unsigned addition also gives the right index below zero: first -2 with
                // step 3 gives 1.
                const int64_t index = static_cast<int64_t>(static_cast<uint64_t>(first) + step);
                UIBuilderUtils::ApplyAliasMap({{"PARAM_IDX", std::to_string(index)}}, ioContext.mStringConstants);
                ParametersAttributes one(inElement, inComponentName, multi, ioContext);
                // The single fields are overwritten in each pass, while the lists keep the whole
                // range.
                mName = std::move(one.mName);
                mId = one.mId;
                mInternal = one.mInternal;
                mIds.push_back(mId);
                mNames.push_back(mName);
            }
        });
    }
    ReadChildren(inElement, inComponentName, ioContext, *this);
    // The main attribute sets the single name and id but is not added to the lists. Without it the
    // first listed id is taken: a range with ids 5, 6 and 7 left 7 in mId, and this puts 5 there.
    if (XmlAttribute* main = inElement->first_attribute(inMainAttribute.c_str()))
    {
        ParametersAttributes one(inElement, inComponentName, main, ioContext);
        mName = std::move(one.mName);
        mId = one.mId;
        mInternal = one.mInternal;
    }
    else if (!mIds.empty())
        mId = mIds.front();
    const XmlNode* style = StyleOf(inElement, ioContext);
    if (const XmlAttribute* tooltip = UIBuilderUtils::GetAttribute("param-tooltip", inElement, style))
        mTooltip = IntegerOrZero(ApplyStringConstants(Value(tooltip), ioContext.mStringConstants)) > 0;
    if (const XmlAttribute* popup = UIBuilderUtils::GetAttribute("param-tooltip-popup", inElement, style))
        mTooltipPopup = xml_tools::GetBoolAttributeWithAllConstants(popup, inComponentName,
                                                                    ioContext.mNumericConstants,
                                                                    ioContext.mStringConstants)
                            ? 1
                            : 0;
}

// The result is a position in mNames, not a parameter id, and the comparison is exact, case
// included.
int32_t ParametersAttributes::FindParamName(const std::string& inTitle) const
{
    for (std::size_t index = 0; index < mNames.size(); ++index)
        if (mNames[index] == inTitle)
            return static_cast<int32_t>(index);
    return -1;
}

// When inUseList is false or the record has no ids, the widget keeps the entries it has.
void InitFromParametersAttributes(XmlNode* inElement, const std::string& /*inComponentName*/,
                                  UIBuilderContext& ioContext, const ParametersAttributes& inAttributes,
                                  IViewControlled* ioWidget, bool inUseList)
{
    if (inUseList && !inAttributes.mIds.empty())
    {
        // The front entry's id must be taken before ClearEntries, because it is read from the
        // entries themselves.
        const int32_t remembered = ioWidget->GetEntries().empty() ? -1 : ioWidget->GetEntries().front().mParamId;
        ioWidget->ClearEntries();
        ioWidget->Init(inAttributes.mIds);
        // A widget whose remembered parameter is found again stays on it; a lookup that gives -1
        // falls back to the first of the new list.
        int32_t index = ioWidget->GetParamIdxFromId(remembered);
        if (index == -1)
            index = 0;
        ioWidget->SwitchParam(index);
    }
    const XmlNode* style = StyleOf(inElement, ioContext);
    // The macro's text goes to the lookup as written, without string constants, under the
    // component's name or an empty one when there is no component. Without a generator no macro
    // controller is set.
    if (const XmlAttribute* macro = inElement->first_attribute("macro-param-id"))
    {
        bool internal = false;
        const int32_t id = ioContext.mParamNameToId(ioWidget->GetComponent()
                                                        ? ioWidget->GetComponent()->getName().toStdString()
                                                        : std::string(),
                                                    Value(macro), internal);
        if (IParameterControllerGenerator* generator = ioWidget->GetGenerator())
            ioWidget->SetMacroController(generator->CreateParameterController(id, ioWidget->GetComponent(), ioWidget));
    }
    if (const XmlAttribute* name = UIBuilderUtils::GetAttribute("param-tooltip-name", inElement, style))
        ioWidget->mTooltipName = ApplyStringConstants(Value(name), ioContext.mStringConstants);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
