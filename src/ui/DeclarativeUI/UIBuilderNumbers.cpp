// The numbers of GUI files: decimals with an optional exponent or expressions, finite, within the
// limits their reader states; refusals that name the attribute, its value and the element.
#include "DeclarativeUI/UIBuilderUtils.h"

#include "DeclarativeUI/UIBuilderUtilsInternal.h"

#include "CException.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils {

using namespace Internal;

namespace {

// A decimal that carries an exponent: [sign] digits [. digits] (e|E) [sign] digits, nothing else.
// Every other text goes to the expression evaluator, whose grammar has no exponent.
bool IsDecimalWithExponent(const std::string& inText)
{
    std::size_t i = 0;
    const std::size_t n = inText.size();
    auto digits = [&] {
        const std::size_t start = i;
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // may hold for non-ASCII bytes.
        while (i < n && std::isdigit(static_cast<unsigned char>(inText[i])))
            ++i;
        return i - start;
    };
    if (i < n && (inText[i] == '-' || inText[i] == '+'))
        ++i;
    // Digits on both sides of the point are added up, so "5.e2" and ".5e2" pass with one digit
    // each, while ".e5" has none and is turned down.
    std::size_t mantissa = digits();
    if (i < n && inText[i] == '.')
    {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0 || i >= n || (inText[i] != 'e' && inText[i] != 'E'))
        return false;
    ++i;
    if (i < n && (inText[i] == '-' || inText[i] == '+'))
        ++i;
    // digits() must run first, because it moves i to the end of the exponent. "1.5e3" ends exactly
    // there and passes; "1e3+2" has text left and goes to the evaluator.
    return digits() > 0 && i == n;
}

// Expects text that IsDecimalWithExponent has accepted, so there is a first character and an
// exponent letter to find.
double DecimalWithExponent(const std::string& inText)
{
    std::istringstream stream(inText);
    // The classic locale fixes '.' as the decimal point, whatever global locale the host has set.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    // Out of the double's range the stream fails: the value is then an infinity or zero.
    if (stream.fail())
    {
        // The sign is searched from the exponent letter on, so that of the mantissa is not
        // mistaken for it: "-1e400" gives minus infinity, "1e-400" gives 0. The caller refuses the
        // infinity but accepts the zero.
        const std::size_t e = inText.find_first_of("eE");
        const bool tiny = inText.find('-', e) != std::string::npos;
        const bool negative = inText[0] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
        if (negative)
            value = -value;
    }
    return value;
}

std::string Quoted(const std::string& inName, const std::string& inText)
{
    // ThrowNamingAttribute searches for this "attribute name=" form to tell that a message already
    // names its attribute, so the two must change together.
    return "attribute " + inName + "=\"" + inText + "\"";
}

std::string Plain(double inValue)
{
    char text[64];
    // Seventeen significant digits tell any two doubles apart, so a value just past a limit does
    // not print as the limit itself.
    std::snprintf(text, sizeof(text), "%.17g", inValue);
    return text;
}

} // namespace

namespace {

// inVariables, when given, are read before the constants (a variable hides a constant's name).
double ReadNumberOver(const std::string& inName, const std::string& inText, const NumericConstants* inConstants,
                      const NumericConstants* inVariables)
{
    double value = 0.0;
    if (IsDecimalWithExponent(inText))
    {
        value = DecimalWithExponent(inText);
    }
    else
    {
        try
        {
            // Stands in for missing constants, so the evaluator is given a valid map even when the
            // caller passes null.
            static const NumericConstants kNone;
            const NumericConstants& constants = inConstants ? *inConstants : kNone;
            value = inVariables ? ArithmeticExpression::evaluate(inText, *inVariables, constants)
                                : ArithmeticExpression::evaluate(inText, constants);
        }
        catch (const std::exception& error)
        {
            Fail(Quoted(inName, inText) + ": " + error.what(), __LINE__);
        }
    }
    // Covers both routes: an exponent too large for a double and an expression whose result is
    // infinite or NaN.
    if (!std::isfinite(value))
        Fail(Quoted(inName, inText) + " is not a finite number", __LINE__);
    return value;
}

} // namespace

// Null constants are allowed; an expression may then use no names.
double ReadNumber(const std::string& inName, const std::string& inText, const NumericConstants* inConstants)
{
    return ReadNumberOver(inName, inText, inConstants, nullptr);
}

// An empty set of variables is passed as null, which selects the evaluation over the constants
// alone.
double ReadNumber(const std::string& inName, const std::string& inText, const UIBuilderContext& inContext)
{
    return ReadNumberOver(inName, inText, &inContext.mNumericConstants,
                          inContext.mVariables.empty() ? nullptr : &inContext.mVariables);
}

double CheckedInRange(const std::string& inName, double inValue, double inMin, double inMax)
{
    // Both limits are included. The test is written as a negation so that NaN, for which every
    // comparison is false, is refused too.
    if (!(inValue >= inMin && inValue <= inMax))
        Fail("attribute " + inName + " out of range: " + Plain(inValue) + " (min " + Plain(inMin) + ", max " +
                 Plain(inMax) + ")",
             __LINE__);
    return inValue;
}

double ReadNumberInRange(const std::string& inName, const std::string& inText, const UIBuilderContext& inContext,
                         double inMin, double inMax)
{
    return CheckedInRange(inName, ReadNumber(inName, inText, inContext), inMin, inMax);
}

// The limits apply before the fraction is cut off: with 0 to 10, "2.7" gives 2, but "10.5" and
// "-0.5" are refused although they would truncate to 10 and 0.
int32_t ReadIntInRange(const std::string& inName, const std::string& inText, const UIBuilderContext& inContext,
                       int32_t inMin, int32_t inMax)
{
    // Within [min, max] of a 32-bit type, the truncation is defined.
    return static_cast<int32_t>(ReadNumberInRange(inName, inText, inContext, inMin, inMax));
}

double ReadNumberInRange(const XmlAttribute& inAttribute, const UIBuilderContext& inContext, double inMin, double inMax)
{
    return ReadNumberInRange(std::string(inAttribute.name(), inAttribute.name_size()), ValueOf(&inAttribute), inContext,
                             inMin, inMax);
}

int32_t ReadIntInRange(const XmlAttribute& inAttribute, const UIBuilderContext& inContext, int32_t inMin,
                       int32_t inMax)
{
    return ReadIntInRange(std::string(inAttribute.name(), inAttribute.name_size()), ValueOf(&inAttribute), inContext,
                          inMin, inMax);
}

// The default is returned as it is, without a range check, so a caller can pass a value outside
// the limits to recognise a missing attribute.
double GetNumberInRange(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, double inDefault,
                        const UIBuilderContext& inContext, double inMin, double inMax)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return inDefault;
    return ReadNumberInRange(inName, ValueOf(attribute), inContext, inMin, inMax);
}

// As with GetNumberInRange, the limits bind only a value that was written, not the default.
int32_t GetIntInRange(const std::string& inName, const XmlNode* inElement, const XmlNode* inStyle, int32_t inDefault,
                      const UIBuilderContext& inContext, int32_t inMin, int32_t inMax)
{
    const XmlAttribute* attribute = GetAttribute(inName, inElement, inStyle);
    if (!attribute)
        return inDefault;
    return ReadIntInRange(inName, ValueOf(attribute), inContext, inMin, inMax);
}

// Builds text such as <slider title="Cutoff">, with the source place and a colon in front when the
// place is known. A null element gives an empty string.
std::string DescribeElement(const XmlNode* inElement)
{
    if (!inElement)
        return std::string();
    std::string text;
    const std::string place = xml_tools::SourcePlace(inElement->name());
    if (!place.empty())
        text = place + ": ";
    text += "<" + NameOf(inElement);
    if (const XmlAttribute* title = inElement->first_attribute("title"))
        text += " title=\"" + ValueOf(title) + "\"";
    return text + ">";
}

void ThrowLocatedAt(const XmlNode* inElement, const std::exception& inError, const std::string& inLocation, int inLine)
{
    const std::string where = DescribeElement(inElement);
    const std::string message = inError.what();
    // A message that already starts with this element's description is not prefixed again when it
    // passes through a second handler. For a null element the description is empty, the comparison
    // matches, and the message goes on without a stray colon.
    if (message.compare(0, where.size(), where) == 0)
        throw CException(message, inLocation, inLine);
    throw CException(where + ": " + message, inLocation, inLine);
}

// The bare throw keeps the original exception's type, but outside a handler it would end the
// program. The '=' or space after the name in the search keeps "x" from matching a message about
// "xOffset".
void ThrowNamingAttribute(const std::string& inName, const std::string& inValue, const std::exception& inError)
{
    const std::string message = inError.what();
    // Called in the handler of inError: a text that names the attribute goes on unchanged.
    if (message.find("attribute " + inName + "=") != std::string::npos ||
        message.find("attribute " + inName + " ") != std::string::npos)
        throw;
    Fail(Quoted(inName, inValue) + ": " + message, __LINE__);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils
