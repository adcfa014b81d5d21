// The child walk of the GUI XML with its <for>, <with> and <if> templates.
#include "DeclarativeUI/UIBuilderUtils.h"

#include "DeclarativeUI/UIBuilderUtilsInternal.h"

#include "CLog.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cctype>
#include <memory>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

using namespace Internal;

namespace {

constexpr const char* kForOnlyMessage =
    "<array> and <replace> nodes are not supported in this context. Use <for> instead.";

bool IsLetter(char inChar)
{
    return std::isalpha(static_cast<unsigned char>(inChar)) != 0;
}

// The first member of a numbered family carries no number: src, src2, src3.
std::string Suffix(int inIndex)
{
    return inIndex == 1 ? std::string() : std::to_string(inIndex);
}

// Refuses a new template constant that exists or whose name overlaps another one's.
template <typename Map>
void CheckNewConstant(const Map& inConstants, const std::string& inName, const std::string& inTemplate,
                      const char* inSameNameEnd)
{
    // Overlap is refused in both directions: with "row" defined, "rowIndex" is refused, and the
    // reverse. The search covers the one map passed in, so string and numeric constants are
    // checked separately.
    const std::string* other = FindOverlappingName(inConstants, inName);
    if (!other)
        return;
    if (*other == inName)
        Fail("<" + inTemplate + ">: constant " + inName + " must not exist " + inSameNameEnd, __LINE__);
    Fail("Conflict in constant names in <" + inTemplate + "> node (one is a substring of the other): " + inName +
             " vs " + *other + " ",
         __LINE__);
}

// Erasing an absent name does nothing, so ExpandFor may call this for a source that has already
// ended itself. A letter source sets no numeric constant and therefore removes none.
void EndForLoopSource(const ForLoopSource& inSource, StringConstants& ioStringConstants,
                      NumericConstants* ioNumericConstants)
{
    ioStringConstants.erase(inSource.mConstantName);
    if (ioNumericConstants && !inSource.IsLetterMode())
        ioNumericConstants->erase(inSource.mConstantName);
}

// Letters step by character code, so b follows a. The text must not be empty, and std::stoll
// throws on text that does not begin with a number.
int64_t ValueOfStep(const ForLoopSource& inSource, const std::string& inText)
{
    return inSource.IsLetterMode() ? static_cast<unsigned char>(inText[0]) : std::stoll(inText);
}

// Reads the template's title unchecked, which relies on the test in StartTiming; the parent may
// lack one.
std::string TimedTitle(const XmlNode* inTemplate, const XmlNode* inParent)
{
    const XmlAttribute* parentTitle = OwnAttribute(inParent, "title");
    return "Build Array " + ValueOf(OwnAttribute(inTemplate, "title")) +
           " - parent : " + (parentTitle ? ValueOf(parentTitle) : std::string());
}

// A timer for a titled <for> or <array> when the walk is timed, else null.
std::unique_ptr<CTiming> StartTiming(const XmlNode* inTemplate, const XmlNode* inParent, uint32_t inOptions)
{
    if (!(inOptions & kExpandTimed) || !OwnAttribute(inTemplate, "title"))
        return nullptr;
    // The timer lives as long as the returned pointer, so the caller has to keep it in a local
    // variable across the expansion.
    return std::make_unique<CTiming>(TimedTitle(inTemplate, inParent), kLogNotice, true);
}

// The sources advance side by side and are not nested: one from 1 to 3 and a second from a to c
// give three rounds, 1 with a, 2 with b, 3 with c. The ranges are read once, before the first
// round. A for node inside is read afresh in each outer round, so its range may depend on the
// outer constants.
void ExpandFor(XmlNode* inFor, UIBuilderContext& ioContext, const std::string& inChildName,
               const ChildCallback& inCallback, uint32_t inOptions)
{
    std::vector<ForLoopSource> sources = ReadForLoopSources(inFor, ioContext);
    NumericConstants* numeric = (inOptions & kExpandNumericConstants) ? &ioContext.mNumericConstants : nullptr;
    for (;;)
    {
        bool goesOn = true;
        for (ForLoopSource& source : sources)
            if (!StepForLoopSource(source, ioContext.mStringConstants, numeric))
                goesOn = false;
        if (!goesOn)
        {
            // A source that stepped on in the last round loses its constant too.
            for (const ForLoopSource& source : sources)
                EndForLoopSource(source, ioContext.mStringConstants, numeric);
            return;
        }
        // A round costs a step even when it yields no child, so nested loops with empty bodies run
        // into the limit too.
        ExpansionBudget::Charge();
        BuildExpandedChildren(inFor, ioContext, inChildName, inCallback, inOptions);
    }
}

void ExpandIf(XmlNode* inIf, UIBuilderContext& ioContext, const std::string& inChildName,
              const ChildCallback& inCallback, uint32_t inOptions)
{
    const XmlAttribute* constant = OwnAttribute(inIf, "constant");
    xml_tools::CheckRequiredAttribute(constant, kLocation, __LINE__, "constant", "if");
    const std::string text = ApplyStringConstants(ValueOf(constant), ioContext.mStringConstants);
    // String constants are put in first, then the result is truncated: 1.9 counts as 1 and 0.9 as
    // 0.
    const int32_t value = TruncatedInt(EvaluateExpression(text, ioContext), "<if>: constant");
    bool expand = false;
    // The presence of the attribute switches the rule; its value is not read. With it, -3 and 0
    // skip the children and 5 expands them. Without it, both -3 and 5 throw.
    if (OwnAttribute(inIf, "positive_or_negative"))
        expand = value >= 1;
    else if (value == 1)
        expand = true;
    else if (value != 0)
        Fail("<if>: constant must evaluate to 0 or 1.", __LINE__);
    if (expand)
        BuildExpandedChildren(inIf, ioContext, inChildName, inCallback, inOptions);
}

// The definitions exist while the children are expanded. Erasing them by name removes no outer
// constant, because InstallWithDefinitions refuses a name that already exists.
void ExpandWith(XmlNode* inWith, UIBuilderContext& ioContext, const std::string& inChildName,
                const ChildCallback& inCallback, uint32_t inOptions)
{
    const WithDefinitions definitions = ReadWithDefinitions(inWith, ioContext);
    InstallWithDefinitions(definitions, ioContext);
    BuildExpandedChildren(inWith, ioContext, inChildName, inCallback, inOptions);
    for (const auto& definition : definitions.mStrings)
        ioContext.mStringConstants.erase(definition.first);
    for (const auto& definition : definitions.mNumbers)
        ioContext.mNumericConstants.erase(definition.first);
}

// Kept per thread, so walks on different threads neither share a count nor need a lock.
thread_local int tWalkDepth = 0;
thread_local int64_t tWalkSteps = 0;

} // namespace

namespace Internal {

ExpansionBudget::ExpansionBudget()
{
    // The outermost walk alone resets the count. If nested walks did so too, each inner loop would
    // get a full allowance and the total would have no limit.
    if (tWalkDepth++ == 0)
        tWalkSteps = 0;
}

ExpansionBudget::~ExpansionBudget()
{
    // This also runs while an exception unwinds, so a walk that was broken off does not leave the
    // depth raised and keep the next one from resetting the count.
    --tWalkDepth;
}

void ExpansionBudget::Charge()
{
    // The count rises before the test: step number kMaxExpansionSteps still passes and the next
    // one throws.
    if (++tWalkSteps > kMaxExpansionSteps)
        Fail("The templates expand to more than " + std::to_string(kMaxExpansionSteps) +
                 " elements and loop rounds: loops nest too deep or run too long.",
             __LINE__);
}

} // namespace Internal

// Decided by mFirst alone. A single digit is no letter, so from="5" stays numeric.
bool ForLoopSource::IsLetterMode() const
{
    return mFirst.size() == 1 && IsLetter(mFirst[0]);
}

// Turns the attributes into loops that StepForLoopSource can rely on: an increment of 1 or more,
// both ends in the same written form, and a distance that is a whole number of steps.
std::vector<ForLoopSource> ReadForLoopSources(const XmlNode* inFor, const UIBuilderContext& inContext)
{
    std::vector<ForLoopSource> sources;
    // One inclusive attribute governs all sources of the node, and without it the last value is
    // part of the loop.
    const bool inclusive = GetBoolAttribute("inclusive", inFor, nullptr, true, inContext);
    int64_t previousCount = 0;
    for (int index = 1;; ++index)
    {
        const std::string suffix = Suffix(index);
        const XmlAttribute* source = OwnAttribute(inFor, "src" + suffix);
        if (!source)
        {
            if (index == 1)
                Fail("<for>: requires at least one src.", __LINE__);
            break;
        }
        const XmlAttribute* from = OwnAttribute(inFor, "from" + suffix);
        const XmlAttribute* to = OwnAttribute(inFor, "to" + suffix);
        if (!from || !to)
            Fail("<for>: src" + suffix + " needs from" + suffix + " and to" + suffix + ".", __LINE__);

        ForLoopSource loop;
        loop.mConstantName = ValueOf(source);
        loop.mInclusive = inclusive;
        loop.mIncrement = GetIntAttributeBounded("inc" + suffix, inFor, nullptr, int32_t{1}, inContext);
        // The increment is a size without direction; the direction follows from comparing the two
        // ends. A range from 5 to 1 therefore takes inc="1", and inc="-1" is refused.
        if (loop.mIncrement < 1)
            Fail("<for>: inc" + suffix + " must be 1 or more: " + ValueOf(OwnAttribute(inFor, "inc" + suffix)),
                 __LINE__);
        const std::string fromText = ValueOf(from);
        const std::string toText = ValueOf(to);
        int64_t first = 0;
        int64_t last = 0;
        if (fromText.size() == 1 && toText.size() == 1 && IsLetter(fromText[0]) && IsLetter(toText[0]))
        {
            const unsigned char firstLetter = static_cast<unsigned char>(fromText[0]);
            const unsigned char toLetter = static_cast<unsigned char>(toText[0]);
            // The last letter takes the case of the first, since the loop steps through character
            // codes: from="A" to="d" runs from A to D. With the d kept, it would pass through the
            // signs between Z and a.
            const char lastLetter = static_cast<char>(std::isupper(firstLetter) ? std::toupper(toLetter)
                                                                                 : std::tolower(toLetter));
            loop.mFirst = fromText;
            loop.mLast = std::string(1, lastLetter);
            first = firstLetter;
            last = static_cast<unsigned char>(lastLetter);
        }
        else
        {
            const std::string what = "<for>: src" + suffix + " (" + loop.mConstantName + ")";
            // The ends are evaluated with the numeric constants and written back as plain
            // integers, because the loop later compares them as text: "2*3" becomes "6".
            first = TruncatedInt(ArithmeticExpression::evaluate(fromText, inContext.mNumericConstants), what);
            last = TruncatedInt(ArithmeticExpression::evaluate(toText, inContext.mNumericConstants), what);
            loop.mFirst = std::to_string(first);
            loop.mLast = std::to_string(last);
        }
        loop.mDescending = last < first;
        const int64_t distance = last > first ? last - first : first - last;
        // The loop ends only on its last value: a range that steps over it would never end.
        if (distance % loop.mIncrement != 0)
            Fail("<for>: src" + suffix + " (" + loop.mConstantName + ") never reaches its last value: from " +
                     loop.mFirst + " to " + loop.mLast + " is no whole number of steps of " +
                     std::to_string(loop.mIncrement) + ".",
                 __LINE__);
        // Both ends are counted, even for an exclusive loop: 0 to 10 by 5 makes 10 / 5 + 1 = 3
        // values.
        if (distance / loop.mIncrement + 1 > kMaxForValues)
            Fail("<for>: src" + suffix + " (" + loop.mConstantName + ") runs over more than " +
                     std::to_string(kMaxForValues) + " values: from " + fromText + " to " + toText,
                 __LINE__);
        const int64_t count = (distance + 1) / loop.mIncrement;
        if (previousCount >= 1 && count != previousCount)
            Fail("<for>: All src must have the same number of values (" + std::to_string(count) + " values for " +
                     loop.mConstantName + " conflicts with " + std::to_string(previousCount) + " for previous srcs.",
                 __LINE__);
        previousCount = count;
        sources.push_back(std::move(loop));
    }
    return sources;
}

// Moves a source to its next value and sets its constants, so it must be called once before the
// first round too. False means that the range is used up and the constants are removed; mCurrent
// then stays on the last value, and further calls return false again.
bool StepForLoopSource(ForLoopSource& ioSource, StringConstants& ioStringConstants,
                       NumericConstants* ioNumericConstants)
{
    // This compares text, not numbers, so mLast must be spelled the way std::to_string writes it:
    // "3" ends the loop, "03" would not.
    if (ioSource.mCurrent == ioSource.mLast)
    {
        EndForLoopSource(ioSource, ioStringConstants, ioNumericConstants);
        return false;
    }
    const bool letters = ioSource.IsLetterMode();
    // An empty mCurrent marks a source that has not begun. The names are checked at this point
    // alone, because from the second step on the constant found would be the loop's own.
    if (ioSource.mCurrent.empty())
    {
        ioSource.mCurrent = ioSource.mFirst;
        CheckNewConstant(ioStringConstants, ioSource.mConstantName, "for", "!!");
        if (ioNumericConstants)
        {
            CheckNewConstant(*ioNumericConstants, ioSource.mConstantName, "for", "!");
            if (!letters)
                (*ioNumericConstants)[ioSource.mConstantName] = static_cast<double>(std::stoll(ioSource.mCurrent));
        }
    }
    else
    {
        const int64_t current = ValueOfStep(ioSource, ioSource.mCurrent);
        const int64_t last = ValueOfStep(ioSource, ioSource.mLast);
        const int64_t step = ioSource.mIncrement;
        const int64_t next = ioSource.mDescending ? current - step : current + step;
        // A source made elsewhere than by ReadForLoopSources may still step over its last value.
        if (step < 1 || (ioSource.mDescending ? next < last : next > last))
            Fail("<for>: " + ioSource.mConstantName + " never reaches its last value " + ioSource.mLast +
                     " by steps of " + std::to_string(step) + ".",
                 __LINE__);
        ioSource.mCurrent = letters ? std::string(1, static_cast<char>(next)) : std::to_string(next);
        if (ioNumericConstants && !letters)
            (*ioNumericConstants)[ioSource.mConstantName] = static_cast<double>(next);
    }
    // An exclusive loop from 1 to 3 gives 1 and 2, and one with equal ends gives no round at all.
    // The numeric constant may already hold the last value here, so it has to be removed again.
    if (!ioSource.mInclusive && ioSource.mCurrent == ioSource.mLast)
    {
        EndForLoopSource(ioSource, ioStringConstants, ioNumericConstants);
        return false;
    }
    ioStringConstants[ioSource.mConstantName] = ioSource.mCurrent;
    return true;
}

// All definitions are resolved before one is installed, so a definition cannot refer to another of
// the same node; for that, the with nodes must be nested. The numbering ends at the first gap.
WithDefinitions ReadWithDefinitions(const XmlNode* inWith, const UIBuilderContext& inContext)
{
    WithDefinitions definitions;
    for (int index = 1;; ++index)
    {
        const std::string suffix = Suffix(index);
        const XmlAttribute* source = OwnAttribute(inWith, "src" + suffix);
        if (!source)
            break;
        const XmlAttribute* text = OwnAttribute(inWith, "string" + suffix);
        const XmlAttribute* number = OwnAttribute(inWith, "double" + suffix);
        if (text && number)
            Fail("<with>: src" + suffix + " can't have both string" + suffix + " and double" + suffix + ".", __LINE__);
        if (!text && !number)
            Fail("<with>: src" + suffix + " needs string" + suffix + " or double" + suffix + ".", __LINE__);
        if (text)
            definitions.mStrings.emplace_back(ValueOf(source),
                                              ApplyStringConstants(ValueOf(text), inContext.mStringConstants));
        else
            definitions.mNumbers.emplace_back(
                ValueOf(source), ArithmeticExpression::evaluate(ValueOf(number), inContext.mNumericConstants));
    }
    return definitions;
}

void InstallWithDefinitions(const WithDefinitions& inDefinitions, UIBuilderContext& ioContext)
{
    // Checking right before each insertion also catches two definitions of one node that share a
    // name or overlap.
    for (const auto& [name, value] : inDefinitions.mStrings)
    {
        CheckNewConstant(ioContext.mStringConstants, name, "with", "!!");
        ioContext.mStringConstants[name] = value;
    }
    for (const auto& [name, value] : inDefinitions.mNumbers)
    {
        CheckNewConstant(ioContext.mNumericConstants, name, "with", "!");
        ioContext.mNumericConstants[name] = value;
    }
}

// The recursive core of the walk. Template nodes met here are not handed to the callback; their
// children are, under the same name filter, as if they stood directly in inElement. The callback
// must leave its child linked in the tree, since the next sibling is read from that child
// afterwards. A null element is an empty walk.
void BuildExpandedChildren(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                           const ChildCallback& inCallback, uint32_t inOptions)
{
    if (!inElement)
        return;
    const ExpansionBudget budget;
    // A replace or group directly below makes the whole element an alias block: ExpandReplaceNode
    // then repeats its children, and the loop below is not reached.
    if (inElement->first_node("replace") || inElement->first_node("group"))
    {
        if (inOptions & kExpandForOnly)
            Fail(kForOnlyMessage, __LINE__);
        if (inElement->first_node("for"))
            Fail("Can't mix <for> and <replace> inside the same node", __LINE__);
        ExpandReplaceNode(inElement, ioContext, inChildName, inCallback, (inOptions & kExpandNumericConstants) != 0);
        return;
    }
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name = NameOf(child);
        if (name == "for")
        {
            const std::unique_ptr<CTiming> timing = StartTiming(child, inElement, inOptions);
            ExpandFor(child, ioContext, inChildName, inCallback, inOptions);
        }
        else if (name == "if")
            ExpandIf(child, ioContext, inChildName, inCallback, inOptions);
        else if (name == "with")
            ExpandWith(child, ioContext, inChildName, inCallback, inOptions);
        else if (name == "array")
        {
            if (inOptions & kExpandForOnly)
                Fail(kForOnlyMessage, __LINE__);
            const std::unique_ptr<CTiming> timing = StartTiming(child, inElement, inOptions);
            ExpandReplaceNode(child, ioContext, inChildName, inCallback, (inOptions & kExpandNumericConstants) != 0);
        }
        else if (inChildName.empty() || inChildName == name)
        {
            // Charged ahead of the callback, so an expansion past the limit throws before the
            // surplus child is built.
            ExpansionBudget::Charge();
            inCallback(child);
        }
    }
}

void ForEachChildNode(XmlNode* inElement, UIBuilderContext& ioContext, const ChildCallback& inCallback,
                      uint32_t inOptions)
{
    // The empty name switches the filter off, so elements of any name reach the callback.
    BuildExpandedChildren(inElement, ioContext, std::string(), inCallback, inOptions);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
