/*
 * Turns texts such as "Exp(2,0.3)" into shared curve objects, making one per distinct text.
 * GetPotardMapping looks the text up under a lock and, on a miss, splits off the kind, reads and
 * checks the parameters where the kind takes them, and creates the curve. The cache keeps
 * ownership, so callers must not delete the pointers they get. Errors are thrown before anything
 * is stored, so a refused text is examined again on the next request.
 */
#include "math/mapping/PotardMappingUtils.h"

#include "math/mapping/PotardMappings.h"

#include "CException.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Norvane {
namespace MappingTools {

namespace {

// Curves created from texts, by the full text as given. Owns its curves until the program ends.
struct NamedCurveCache
{
    // Guards mCurves, for lookups as well as insertions.
    std::mutex mMutex;
    // Holding curves by pointer keeps their addresses fixed when the map rehashes. Keys are
    // compared as text, so "X(2)" and "X(2.0)" get separate curves.
    std::unordered_map<std::string, std::unique_ptr<IPotardMapping>> mCurves;
};

NamedCurveCache& GetNamedCurveCache()
{
    static NamedCurveCache sCache;
    return sCache;
}

[[noreturn]] void ThrowNotWellFormed(const std::string& inText)
{
    throw CException("Not well formed mapping tag " + inText +
                         " - Expected: Type(Order,Center), where order is a float and type can be "
                         "X,InvX,Exp,BipolarExp,BipolarX",
                     "Norvane::MappingTools::ParseMappingParameters", __LINE__);
}

// Reads a float from the start of inPart (leading blanks allowed, trailing text ignored).
// No number, a value out of float range or a value that is not finite is a failure.
bool ReadFloat(const std::string& inPart, float& outValue)
{
    const char* begin = inPart.c_str();
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const float value = std::strtof(begin, &end);
    // isfinite is needed because strtof also accepts texts such as "inf" and "nan".
    if (end == begin || errno == ERANGE || !std::isfinite(value))
        return false;
    outValue = value;
    return true;
}

// Creates the curve for a kind; null for an unknown kind.
std::unique_ptr<IPotardMapping> CreateCurve(const std::string& inKind, float inP1, float inP2)
{
    // Kinds match exactly, including case. Parameters a kind does not use are dropped without an
    // error.
    if (inKind == "linear")
        return std::make_unique<LinearPotardMapping>();
    if (inKind == "reverse")
        return std::make_unique<ReversePotardMapping>();
    if (inKind == "X")
        return std::make_unique<PolynomialPotardMapping>(inP1);
    if (inKind == "InvX")
        return std::make_unique<InvPolynomialPotardMapping>(inP1);
    if (inKind == "Exp")
        return std::make_unique<ExponentialPotardMapping>(inP1);
    if (inKind == "BipolarExp")
        return std::make_unique<BipolarExpPotardMapping>(inP1);
    if (inKind == "BipolarX")
        return std::make_unique<BipolarPolynomialPotardMapping>(inP1);
    if (inKind == "BipolarVariableCenterInvPow")
        return std::make_unique<BipolarVariableCenterInvPowPotardMapping>(inP1, inP2);
    if (inKind == "Harmonic")
        return std::make_unique<HarmonicMapping>(inP1);
    if (inKind == "PiecewiseLinear")
        return std::make_unique<PiecewiseLinearPotardMapping>(inP1);
    if (inKind == "Inverse")
        return std::make_unique<InversePotardMapping>(inP1, inP2);
    if (inKind == "StToFreq")
        return std::make_unique<SemiToneToFreqMapping>(inP1, inP2);
    return nullptr;
}

// Parameters with which a curve gives no finite value anywhere (a zero exponent or power, a fractional
// power of a negative base) are refused instead of filling a parameter with NaN.
void RefuseDegenerateParameters(const std::string& inText, const std::string& inKind, float inP1)
{
    const bool zeroPower = inP1 == 0.f && (inKind == "Exp" || inKind == "BipolarExp" || inKind == "X" ||
                                          inKind == "InvX" || inKind == "BipolarVariableCenterInvPow");
    // A BipolarX power must be whole: 3 passes, while 2.5 truncates to 2 and is refused.
    const bool fractionalBipolar = inKind == "BipolarX" && std::trunc(inP1) != inP1;
    if (zeroPower || fractionalBipolar)
        throw CException("Mapping parameters give no finite value " + inText,
                         "Norvane::MappingTools::GetPotardMapping", __LINE__);
}

} // namespace

IPotardMapping* GetDefaultLinearMapping()
{
    // A local static is built on first use, so it is ready even for a Mapping constructed during
    // static initialisation.
    static LinearPotardMapping sLinear;
    return &sLinear;
}

std::string GetMappingKind(const std::string& inText)
{
    const auto open = inText.find('(');
    return open == std::string::npos ? inText : inText.substr(0, open);
}

void ParseMappingParameters(const std::string& inText, float& outP1, float& outP2)
{
    const auto open = inText.find('(');
    if (open == std::string::npos)
    {
        outP1 = 1.f;
        outP2 = 0.5f;
        return;
    }
    // Everything after the first "(" but the text's last character (normally the ")").
    const std::size_t start = open + 1;
    // For "Exp(2,0.3)", start is 4 and the size 10, so 5 characters remain: "2,0.3". A text ending
    // in "(" gets length 0 instead of wrapping below zero, and is then refused as having no
    // number.
    const std::size_t length = inText.size() > start ? inText.size() - start - 1 : 0;
    const std::string parameters = inText.substr(start, length);

    // Parsed into locals, so the outputs stay untouched when a number is refused.
    float p1 = 0.f;
    float p2 = 0.5f;
    const auto comma = parameters.find(',');
    if (comma == std::string::npos)
    {
        if (!ReadFloat(parameters, p1))
            ThrowNotWellFormed(inText);
    }
    else
    {
        // Only the first comma separates; ReadFloat stops at a second one and ignores the rest.
        if (!ReadFloat(parameters.substr(0, comma), p1) || !ReadFloat(parameters.substr(comma + 1), p2))
            ThrowNotWellFormed(inText);
    }
    outP1 = p1;
    outP2 = p2;
}

IPotardMapping* GetPotardMapping(const std::string& inText)
{
    NamedCurveCache& cache = GetNamedCurveCache();
    // Held through creation, so two threads asking for the same new text get the same curve.
    std::lock_guard<std::mutex> lock(cache.mMutex);

    const auto found = cache.mCurves.find(inText);
    if (found != cache.mCurves.end())
        return found->second.get();

    const std::string kind = GetMappingKind(inText);
    std::unique_ptr<IPotardMapping> curve;
    // These four kinds skip the parameter parsing, so text in parentheses after them is ignored,
    // though it still makes a separate cache entry.
    if (kind == "PotA")
        curve = std::make_unique<ExponentialPotardMapping>(4.429489f, 0.012064393f);
    else if (kind == "EnveloppeTime")
        curve = std::make_unique<EnveloppeTimeMapping>();
    else if (kind == "MixerTime")
        curve = std::make_unique<MixerTimeMapping>();
    else if (kind == "VuMeter")
        curve = std::make_unique<VuMeterMapping>();
    else
    {
        float p1 = 1.f;
        float p2 = 0.5f;
        ParseMappingParameters(inText, p1, p2);
        RefuseDegenerateParameters(inText, kind, p1);
        curve = CreateCurve(kind, p1, p2);
        if (!curve)
            throw CException("Potard Mapping not found " + inText, "Norvane::MappingTools::GetPotardMapping",
                             __LINE__);
    }

    // Taken before the move, which leaves curve empty.
    IPotardMapping* result = curve.get();
    cache.mCurves.emplace(inText, std::move(curve));
    return result;
}

} // namespace MappingTools
} // namespace Norvane
