#include "Params/VstParam.h"

#include "Params/NumberText.h"
#include "Params/ValueText.h"

#include <utf8.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

namespace Norvane::WrapperLib {

namespace {

using Steinberg::Vst::String128;
using Steinberg::Vst::TChar;

constexpr size_t kMaxTextLength = 127; // String128 holds 127 characters and the terminator

// Writes UTF-8 text as terminated UTF-16 of at most 127 units; invalid sequences are replaced and
// a surrogate pair is never cut in half.
void CopyToString128(const std::string& inText, String128 outString)
{
    std::string valid;
    utf8::replace_invalid(inText.begin(), inText.end(), std::back_inserter(valid));
    std::u16string wide;
    utf8::utf8to16(valid.begin(), valid.end(), std::back_inserter(wide));
    size_t length = std::min(wide.size(), kMaxTextLength);
    if (length > 0 && length < wide.size() && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF)
        --length;
    for (size_t i = 0; i < length; ++i)
        outString[i] = static_cast<TChar>(wide[i]);
    outString[length] = 0;
}

// The first 127 units of a terminated UTF-16 text as 8-bit text; units above 7 bits become '?'.
std::string NarrowAscii(const TChar* inString)
{
    std::string text;
    for (size_t i = 0; i < kMaxTextLength && inString[i] != 0; ++i)
        text += inString[i] < 0x80 ? static_cast<char>(inString[i]) : '?';
    return text;
}

size_t Length(const TChar* inString)
{
    size_t length = 0;
    while (inString[length] != 0)
        ++length;
    return length;
}

// Compares each UTF-16 unit with the item text's byte at the same place: only 7-bit item texts
// can match.
bool MatchesItemText(const TChar* inString, size_t inLength, const std::string& inItemText)
{
    if (inLength != inItemText.size())
        return false;
    for (size_t i = 0; i < inLength; ++i)
    {
        const auto byte = static_cast<unsigned char>(inItemText[i]);
        if (byte >= 0x80 || inString[i] != static_cast<TChar>(byte))
            return false;
    }
    return true;
}

} // namespace

VstParam::VstParam(uint32_t inId, bool inIsDiscrete, const std::string& inName, const std::string& inUnit,
                   float inDefaultValue, int32_t inVstFlags, const std::vector<std::string>& inItemTexts,
                   int32_t inUnitId, const ::Norvane::MappingTools::Mapping& inMapping)
    : VstParam(inId, inIsDiscrete, std::make_shared<const ParamTexts>(ParamTexts{inName, inUnit, inItemTexts}),
               inDefaultValue, inVstFlags, inUnitId, inMapping)
{
}

VstParam::VstParam(uint32_t inId, bool inIsDiscrete, std::shared_ptr<const ParamTexts> inTexts, float inDefaultValue,
                   int32_t inVstFlags, int32_t inUnitId, const ::Norvane::MappingTools::Mapping& inMapping)
    : BaseParameter(inId, std::move(inTexts), inIsDiscrete, ParamValue(0.0f), inDefaultValue)
    , mMapping(inMapping)
    , mFlags(inVstFlags)
    , mUnitId(inUnitId)
{
    // Hosts take only normalized values: a default outside [0, 1] (the MIDI CC helpers' "unassigned"
    // -1) is shown to the host as the value the parameter starts with; GetDefaultValue keeps it.
    const double start = std::isnan(inDefaultValue) ? 0.0 : std::clamp(static_cast<double>(inDefaultValue), 0.0, 1.0);
    mNormalized.store(start, std::memory_order_relaxed);
    mDefaultNormalized.store(static_cast<float>(start), std::memory_order_relaxed);
}

VstParam::~VstParam() = default;

Steinberg::Vst::ParameterInfo VstParam::getInfo() const
{
    Steinberg::Vst::ParameterInfo info{};
    const std::shared_ptr<const ParamTexts> texts = LoadTexts();
    info.id = mId;
    CopyToString128(texts->mName, info.title);
    CopyToString128(texts->mName, info.shortTitle);
    CopyToString128(ShownUnitText(texts->mUnit), info.units);
    info.stepCount = std::max<int32_t>(static_cast<int32_t>(texts->mItemTexts.size()) - 1, 0);
    info.defaultNormalizedValue = mDefaultNormalized.load(std::memory_order_relaxed);
    info.unitId = mUnitId;
    info.flags = GetFlags();
    return info;
}

bool VstParam::setNormalized(Steinberg::Vst::ParamValue inValue)
{
    const double value = inValue > 1.0 ? 1.0 : inValue < 0.0 ? 0.0 : inValue;
    if (value == getNormalized())
        return false;
    mNormalized.store(value, std::memory_order_relaxed);
    changed();
    return true;
}

const ParamValue* VstParam::GetValue()
{
    mValue = ParamValue(static_cast<float>(getNormalized()));
    return &mValue;
}

void VstParam::OnValueSet(const ParamValue& inValue, uint32_t inOrigin)
{
    const double value = inValue.GetFloat();
    if (std::isnan(value))
        return;
    // A delivered host edit is that edit's own revision; any other change makes a new one.
    if (inOrigin != 0)
        ++mRevision;
    if (inOrigin == 0 || inOrigin == 1)
    {
        // A delivery overtaken by a newer host edit leaves that edit's value in place, also when
        // the edit comes while the value is being written.
        const bool delivering = inOrigin == 0 && mDeliveredRevision != 0;
        if (delivering && mRevision.load() != mDeliveredRevision)
            return;
        mNormalized.store(std::clamp(value, 0.0, 1.0), std::memory_order_relaxed);
        if (delivering && mRevision.load() != mDeliveredRevision)
            RestoreLatestHostEdit();
    }
    else
        setNormalized(value);
}

uint32_t VstParam::StoreHostEdit(double inValue)
{
    const double value = std::clamp(inValue, 0.0, 1.0);
    // The new revision first: a delivery under way sees it before it could write over the value.
    const uint32_t revision = ++mRevision;
    mLatestHostEdit = value;
    mNormalized.store(value, std::memory_order_relaxed);
    return revision;
}

void VstParam::SetDefaultValue(float inDefaultValue)
{
    BaseParameter::SetDefaultValue(inDefaultValue);
    mDefaultNormalized.store(inDefaultValue, std::memory_order_relaxed);
}

Steinberg::Vst::ParamValue VstParam::toPlain(Steinberg::Vst::ParamValue inValueNormalized) const
{
    if (!mIsDiscrete)
        return mMapping.NormalizedToPlain(static_cast<float>(inValueNormalized));
    const size_t count = GetItemTexts().size();
    if (count == 0)
        return 0.0;
    const float scaled = static_cast<float>(count) * static_cast<float>(inValueNormalized);
    if (!(scaled > 0.0f)) // negative, zero or not a number
        return 0.0;
    if (scaled >= static_cast<float>(count - 1))
        return static_cast<double>(count - 1);
    return std::trunc(scaled);
}

Steinberg::Vst::ParamValue VstParam::toNormalized(Steinberg::Vst::ParamValue inPlainValue) const
{
    if (!mIsDiscrete)
        return mMapping.PlainToNormalized(static_cast<float>(inPlainValue));
    const size_t count = GetItemTexts().size();
    if (count <= 1)
        return 0.0;
    return static_cast<float>(std::trunc(inPlainValue)) / static_cast<float>(count - 1);
}

void VstParam::toString(Steinberg::Vst::ParamValue inValueNormalized, String128 outString) const
{
    std::memset(outString, 0, sizeof(String128));
    if (mIsDiscrete)
    {
        const std::vector<std::string>& items = GetItemTexts();
        if (items.empty())
            return;
        const auto index = static_cast<size_t>(toPlain(inValueNormalized));
        CopyToString128(items[std::min(index, items.size() - 1)], outString);
        return;
    }
    const double plain = toPlain(inValueNormalized);
    const double magnitude = std::fabs(plain);
    const int decimals = magnitude >= 100.0 ? 0 : magnitude >= 10.0 ? 1 : magnitude >= 1.0 ? 2 : 3;
    std::string text = NumberText::FormatFixed(plain, decimals);
    if (text.size() > kMaxTextLength)
        text.resize(kMaxTextLength);
    CopyToString128(text, outString);
}

bool VstParam::fromString(const TChar* inString, Steinberg::Vst::ParamValue& outValueNormalized) const
{
    if (!inString)
        return false;
    if (!mIsDiscrete)
    {
        double plain = 0.0;
        if (!NumberText::ParseLeadingDouble(NarrowAscii(inString).c_str(), plain))
            return false;
        outValueNormalized = toNormalized(plain);
        return true;
    }
    const size_t length = Length(inString);
    if (length == 0)
        return false;
    const std::vector<std::string>& items = GetItemTexts();
    const size_t stepCount = items.empty() ? 0 : items.size() - 1;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (MatchesItemText(inString, length, items[i]))
        {
            outValueNormalized = toNormalized(static_cast<double>(i));
            return true;
        }
    }
    long long index = 0;
    if (!NumberText::ParseLeadingInteger(NarrowAscii(inString).c_str(), index))
        return false;
    // Negative numbers name no item either.
    if (index < 0 || index > static_cast<long long>(stepCount))
        return false;
    outValueNormalized = toNormalized(static_cast<double>(index));
    return true;
}

} // namespace Norvane::WrapperLib
