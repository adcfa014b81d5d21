/*
 * Draws the combined response of a set of equaliser bands and lets the mouse edit them. Layout
 * fills one frequency per pixel column and hands that list to the bands; each band turns its
 * parameter values into one linear gain per column, and the widget multiplies the active ones and
 * converts the product to pixel rows. A changed parameter and a drag both end in
 * ComputeMagnitudes(true), which calls back BandChanged to rebuild the curve, move the handle and
 * repaint. Bands and handles share one index, and column frequencies must be set before magnitudes
 * are computed.
 */
#include "widgets/eq/MultiBandEQ.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "math/mapping/PotardMappingUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr const char* kMultiBandEQLocation = "jucenorvanelib/src/widgets/MultiBandEQ";
constexpr float kMinDb = -15.0f;
constexpr float kMaxDb = 15.0f;
// The lowest frequency and Q a magnitude is computed with: a parameter range starting at 0
// would divide by 0.
constexpr float kLowestFrequency = 1e-3f;
constexpr float kLowestQ = 1e-3f;

} // namespace

// ---- Band ----

Band::Band(int32_t inType, Owner* inOwner, int64_t inIndex, IParameterControllerGenerator* inGenerator,
           const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inNames)
    : IViewControlled(inGenerator, inParamIds, nullptr)
    , mOwner(inOwner)
    , mType(inType)
    , mIndex(inIndex)
{
    // Identifiers and names are paired by position, so the order of the two lists matters and an
    // identifier without a name gets no role. If a name comes twice, the later one wins. Without a
    // Q or Active parameter the band keeps its Q of 0.7 and stays active.
    if (inParamIds.size() > 4)
        throw CException("[MultiBandEQ] Too many parameters for a band.", kMultiBandEQLocation, __LINE__);
    for (std::size_t i = 0; i < inParamIds.size() && i < inNames.size(); ++i)
    {
        if (inNames[i] == "Freq")
            mFreqId = inParamIds[i];
        else if (inNames[i] == "Gain")
            mGainId = inParamIds[i];
        else if (inNames[i] == "Q")
            mQId = inParamIds[i];
        else if (inNames[i] == "Active")
            mActiveId = inParamIds[i];
    }
    if (mFreqId == -1)
        throw CException("[MultiBandEQ] Unable to find mandatory parameter(s) : Freq.", kMultiBandEQLocation, __LINE__);
    if (mGainId == -1)
        throw CException("[MultiBandEQ] Unable to find mandatory parameter(s) : Gain.", kMultiBandEQLocation, __LINE__);
    mFreqMapping = GetParameterController(mFreqId)->GetMapping();
    mFreqMin = mFreqMapping.mMin;
    mFreqMax = mFreqMapping.mMax;
    mGainMapping = GetParameterController(mGainId)->GetMapping();
    mGainMin = mGainMapping.mMin;
    mGainMax = mGainMapping.mMax;
    if (mQId != -1)
    {
        mQMapping = GetParameterController(mQId)->GetMapping();
        mQMin = mQMapping.mMin;
        mQMax = mQMapping.mMax;
    }
    // The band shows its parameters from the start, not from their first change.
    for (int32_t id : {mFreqId, mGainId, mQId, mActiveId})
        if (id != -1)
            ReadParam(id);
}

// Converts through the mapping of the matching role and compares with the stored value, so that
// callers can skip work when nothing moved. It doesn't recompute magnitudes: UpdateViewFromModel
// does that on a true result, while the constructor ignores the result because the band has no
// columns yet.
bool Band::ReadParam(int32_t inParamId)
{
    const float value = GetParameterController(inParamId)->GetValue();
    float* target = nullptr;
    float plain = 0.0f;
    if (inParamId == mFreqId)
        target = &mFrequency, plain = mFreqMapping.NormalizedToPlain(value);
    else if (inParamId == mGainId)
        target = &mGain, plain = mGainMapping.NormalizedToPlain(value);
    else if (inParamId == mQId)
        target = &mQ, plain = mQMapping.NormalizedToPlain(value);
    else if (inParamId == mActiveId)
    {
        const bool active = value > 0.5f;
        const bool changed = active != mActive;
        mActive = active;
        return changed;
    }
    // An identifier without a role leaves target null, and a value that converts to NaN or
    // infinity is dropped, so the last good value stays on screen.
    if (!target || !std::isfinite(plain))
        return false;
    const bool changed = *target != plain;
    *target = plain;
    return changed;
}

void Band::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == -1)
        return;
    if (ReadParam(inParamId))
        ComputeMagnitudes(true);
}

void Band::SetFromPoint(float inFrequency, float inGain)
{
    // The limits are sorted first because std::clamp is undefined when its lower bound exceeds its
    // upper one, as with a mapping that runs downwards. Each parameter is written only if its
    // normalised value differs, and the caller has to hold the edit gesture open around this.
    mFrequency = std::clamp(inFrequency, std::min(mFreqMin, mFreqMax), std::max(mFreqMin, mFreqMax));
    mGain = std::clamp(inGain, std::min(mGainMin, mGainMax), std::max(mGainMin, mGainMax));
    const float frequency = mFreqMapping.PlainToNormalized(mFrequency);
    if (GetParameterController(mFreqId)->GetValue() != frequency)
        SetParamValue(mFreqId, frequency, false);
    const float gain = mGainMapping.PlainToNormalized(mGain);
    if (GetParameterController(mGainId)->GetValue() != gain)
        SetParamValue(mGainId, gain, false);
    ComputeMagnitudes(true);
}

void Band::SetQNormalized(float inNormalized)
{
    if (mQId == -1)
        return;
    const float q = std::clamp(inNormalized, 0.0f, 1.0f);
    mQ = mQMapping.NormalizedToPlain(q);
    if (GetParameterController(mQId)->GetValue() != q)
        SetParamValue(mQId, q, false);
    ComputeMagnitudes(true);
}

void Band::SetColumnFrequencies(const std::vector<float>& inFrequencies)
{
    mColumnFrequencies = inFrequencies;
}

void Band::ComputeMagnitudes(bool inNotify)
{
    // A is the square root of the linear gain: at 12 dB the exponent is 0.691, A is 1.995 and A
    // squared is 3.98. The shelf formulas reach A squared far out on the side they act on, 1 on
    // the other side and A at the band's own frequency; the peak reaches A squared at its centre
    // and falls to 1 away from it.
    const double A = std::exp(static_cast<double>(mGain) * 0.057564627);
    const double frequency = std::max(static_cast<double>(mFrequency), static_cast<double>(kLowestFrequency));
    const double q = std::max(static_cast<double>(mQ), static_cast<double>(kLowestQ));
    const double q2 = q * q;
    mMagnitudes.resize(mColumnFrequencies.size());
    for (std::size_t i = 0; i < mColumnFrequencies.size(); ++i)
    {
        const double ratio = static_cast<double>(mColumnFrequencies[i]) / frequency;
        const double x = ratio * ratio;
        double magnitude = 1.0;
        switch (mType)
        {
        case kLowShelf:
            magnitude = A * std::sqrt(((A - x) * (A - x) + A * x / q2) / ((1.0 - A * x) * (1.0 - A * x) + A * x / q2));
            break;
        case kHighShelf:
            magnitude = A * std::sqrt(((1.0 - A * x) * (1.0 - A * x) + A * x / q2) / ((A - x) * (A - x) + A * x / q2));
            break;
        case kPeak:
        {
            const double p = x / q2;
            magnitude = std::sqrt(((1.0 - x) * (1.0 - x) + A * A * p) / ((1.0 - x) * (1.0 - x) + p / (A * A)));
            break;
        }
        default: break;
        }
        // 1 is the neutral factor in the product, so a column whose formula overflows leaves the
        // total response unchanged there instead of spreading NaN or infinity.
        mMagnitudes[i] = std::isfinite(magnitude) ? static_cast<float>(magnitude) : 1.0f;
    }
    // UpdateRelativeChildBounds passes false: it refreshes the bands in a row and rebuilds the
    // total once afterwards, so a callback for each band would be repeated work.
    if (inNotify && mOwner)
        mOwner->BandChanged(this, mIndex);
}

// ---- MultiBandEQ ----

MultiBandEQ* MultiBandEQ::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 UIBuilderContext& ioContext)
{
    ParametersAttributes parameters(inNode, inName, ioContext, "param");
    if (parameters.mIds.empty())
    {
        // No EditedBand: one unbound entry in its role.
        parameters.mIds = {-1};
        parameters.mNames = {"EditedBand"};
    }
    // The smart pointer owns the widget until the end, so an exception from reading the bands
    // frees it. The point style is read before the bands, so it is in place when the handles are
    // created.
    auto eq = std::make_unique<MultiBandEQ>(inName, ioContext.mGenerator, ParamListInfo(std::move(parameters)));
    if (const auto* grid = inNode->first_attribute("grid-color"))
        eq->mGridColour = NColour::GetColourFromAttribute(grid, ioContext);
    DraggablePoint::GetPointStyleAttribute(eq->mPointStyle, inNode, ioContext);
    eq->GetMultiBandEQAttribute(inNode, inName, ioContext);
    return eq.release();
}

MultiBandEQ::MultiBandEQ(const std::string& inName, IParameterControllerGenerator* inGenerator,
                         ParamListInfo&& inInfo)
    : SmartComponent(inName)
    , IViewControlledWithParamList(inGenerator, this, ParamListInfo::CopyWithLeadingNames(inInfo, {"EditedBand"}))
    , mFrequencyAxis(10.0f, 30000.0f, MappingTools::GetPotardMapping("linear"))
    , mGainAxis(kMinDb, kMaxDb, nullptr)
{
    Slots::RegisterSlot("SetPointsColor",
                        std::function<void(const std::string&)>([this](const std::string& inText) {
                            SetPointsColor(inText);
                        }));
}

MultiBandEQ::~MultiBandEQ()
{
    // Slot connections end first because the registered slot holds this object's address. The
    // handles are then taken out of the component before they are destroyed.
    ExpireSlotConnections();
    for (auto& handle : mHandles)
        removeChildComponent(handle.get());
    mHandles.clear();
    mBands.clear();
}

// Appends a band and its handle together for each child, so entry i of both lists belongs to the
// same band and to index i. An exception for an unknown type or a bad band leaves through Create,
// which discards the widget.
void MultiBandEQ::GetMultiBandEQAttribute(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                          UIBuilderContext& ioContext)
{
    int64_t index = 0;
    for (auto* child = inNode->first_node("band"); child; child = child->next_sibling("band"), ++index)
    {
        const ParametersAttributes parameters(child, inName, ioContext, "param");
        const auto* typeAttribute = child->first_attribute("type");
        xml_tools::CheckRequiredAttribute(typeAttribute, kMultiBandEQLocation, __LINE__, "type");
        const std::string type = UIBuilderUtils::GetStringAttribute("type", child, nullptr, std::string(),
                                                                    ioContext.mStringConstants);
        int32_t kind = 0;
        if (type == "LowShelf")
            kind = Band::kLowShelf;
        else if (type == "HiShelf")
            kind = Band::kHighShelf;
        else if (type == "Peak")
            kind = Band::kPeak;
        else
            throw CException("[MultiBandEQ] Unknown band type : " + type + ".", kMultiBandEQLocation, __LINE__);
        std::vector<int32_t> ids = parameters.mIds;
        if (ids.empty() && parameters.mId != -1)
            ids.push_back(parameters.mId);
        mBands.push_back(
            std::make_unique<Band>(kind, this, index, ioContext.mGenerator, ids, parameters.mNames));
        auto handle = std::make_unique<DraggablePoint>(inName + std::to_string(index), this, static_cast<int>(index),
                                                       juce::Point<int>(0, 0));
        addChildComponent(handle.get());
        mHandles.push_back(std::move(handle));
        UpdatePointPosition(mHandles.size() - 1);
    }
    // OnPointPressed turns a band index into a value of this parameter, so each band needs exactly
    // one value. A mismatch is refused while building.
    const int32_t edited = GetRoleParamId(0);
    if (edited != -1)
    {
        const int32_t count = GetParameterController(edited)->GetNbDiscreteValues();
        if (count != static_cast<int32_t>(mBands.size()))
            throw CException("multibandeq " + inName + ": the number of bands (" + std::to_string(mBands.size()) +
                                 ") must match the number of values in the EditedBand param (" +
                                 std::to_string(count) + ").",
                             kMultiBandEQLocation, __LINE__);
    }
}

void MultiBandEQ::UpdateRelativeChildBounds()
{
    const int W = std::max(getWidth(), 0);
    mColumnFrequencies.assign(static_cast<std::size_t>(W), 0.0f);
    mTotalResponse.assign(static_cast<std::size_t>(W), 0.0f);
    mMinorColumns.clear();
    mDecadeColumns.clear();
    const int size = static_cast<int>(64.0f * GetScale());
    for (auto& handle : mHandles)
        handle->setBounds(handle->getX(), handle->getY(), size, size);
    float previous = 10.0f;
    float decade = 10.0f;
    int exponent = 1;
    for (int a = 0; a < W; ++a)
    {
        // A width of 1 has one column at the bottom of the axis.
        const float n = W > 1 ? static_cast<float>(a) / static_cast<float>(W - 1) : 0.0f;
        const float f = mFrequencyAxis.NormalizedToPlain(n);
        mColumnFrequencies[static_cast<std::size_t>(a)] = f;
        // A grid line falls where the leading multiple of the current decade changes. Going from
        // 19.8 to 20.1 Hz moves the floor from 1 to 2 and gives a minor line; going from 99 to 101
        // Hz moves it from 9 to 10, which also records a decade line and raises decade to 100. A
        // column enters each list at most once, even if it steps over several multiples.
        if (std::floor(f / decade) != std::floor(previous / decade))
        {
            mMinorColumns.push_back(a);
            if (f / decade >= 10.0f)
            {
                mDecadeColumns.push_back(a);
                ++exponent;
                decade = std::pow(10.0f, static_cast<float>(exponent));
            }
        }
        previous = f;
    }
    for (auto& band : mBands)
    {
        band->SetColumnFrequencies(mColumnFrequencies);
        band->ComputeMagnitudes(false);
    }
    ComputeTotalResponse();
    for (std::size_t i = 0; i < mHandles.size(); ++i)
        UpdatePointPosition(i);
}

// mTotalResponse first holds the linear product and is then overwritten with pixel rows, so it
// must be refilled with 1 on each run. The bands' magnitudes have to be up to date. With no active
// band the product stays 1, that is 0 dB, and the curve is a straight line at half height.
void MultiBandEQ::ComputeTotalResponse()
{
    const int H = getHeight();
    std::fill(mTotalResponse.begin(), mTotalResponse.end(), 1.0f);
    for (auto& band : mBands)
    {
        if (!band->IsActive())
            continue;
        const std::vector<float>& magnitudes = band->GetMagnitudes();
        for (std::size_t i = 0; i < mTotalResponse.size() && i < magnitudes.size(); ++i)
            mTotalResponse[i] *= magnitudes[i];
    }
    for (float& t : mTotalResponse)
    {
        // The lower bound keeps log10 away from 0. +15 dB gives row 0, 0 dB half of H - 1, and -15
        // dB row H - 1; a total beyond that range gives a row outside the widget, which isn't
        // clamped.
        const float db = 20.0f * std::log10(std::max(t, 1e-6f));
        t = (1.0f - (db - kMinDb) / (kMaxDb - kMinDb)) * static_cast<float>(std::max(H - 1, 0));
    }
}

void MultiBandEQ::UpdatePointPosition(std::size_t inIndex)
{
    if (inIndex >= mBands.size() || inIndex >= mHandles.size())
        return;
    const Band& band = *mBands[inIndex];
    DraggablePoint& handle = *mHandles[inIndex];
    handle.setVisible(band.IsActive());
    if (!band.IsActive())
        return;
    const float W1 = static_cast<float>(std::max(getWidth() - 1, 0));
    const float H1 = static_cast<float>(std::max(getHeight() - 1, 0));
    const int x = static_cast<int>(W1 * mFrequencyAxis.PlainToNormalized(band.GetFrequency()));
    const int y = static_cast<int>((1.0f - (band.GetGain() - kMinDb) / (kMaxDb - kMinDb)) * H1);
    handle.SetCenterPosition(x, y);
}

void MultiBandEQ::BandChanged(Band* /*inBand*/, int64_t inIndex)
{
    ComputeTotalResponse();
    UpdatePointPosition(static_cast<std::size_t>(inIndex));
    repaint();
}

void MultiBandEQ::PaintBackground(juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    g.fillAll(mBgColour);
    if (W <= 0 || H <= 0 || mTotalResponse.size() != static_cast<std::size_t>(W))
        return;
    g.setColour(mGridColour);
    g.fillRect(0, H / 2 - 1, W, 2);
    const juce::Colour minor =
        mGridColour.withAlpha(static_cast<uint8_t>(std::min(std::lround(mGridColour.getAlpha() * 0.5), 255L)));
    juce::Path path;
    path.startNewSubPath(0.0f, mTotalResponse[0]);
    std::size_t nextMinor = 0;
    std::size_t nextDecade = 0;
    // Both column lists ascend, so one cursor in each is enough for a single pass. A decade column
    // is also in the minor list, and the decade test comes first so that it gets the stronger
    // colour.
    for (int k = 1; k < W; ++k)
    {
        while (nextDecade < mDecadeColumns.size() && mDecadeColumns[nextDecade] < k)
            ++nextDecade;
        while (nextMinor < mMinorColumns.size() && mMinorColumns[nextMinor] < k)
            ++nextMinor;
        if (nextDecade < mDecadeColumns.size() && mDecadeColumns[nextDecade] == k)
        {
            g.setColour(mGridColour);
            g.fillRect(k, 0, 1, H);
        }
        else if (nextMinor < mMinorColumns.size() && mMinorColumns[nextMinor] == k)
        {
            g.setColour(minor);
            g.fillRect(k, 0, 1, H);
        }
        path.lineTo(static_cast<float>(k), mTotalResponse[static_cast<std::size_t>(k)]);
    }
    g.setColour(mForegroundColour);
    g.strokePath(path, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// Opens or closes the edit on frequency, gain and Q together, whichever button is used. Each call
// with true needs one with false for the same band.
void MultiBandEQ::BeginBandEdit(std::size_t inIndex, bool inBegin)
{
    if (inIndex >= mBands.size())
        return;
    Band& band = *mBands[inIndex];
    for (int32_t id : {band.GetFreqId(), band.GetGainId(), band.GetQId()})
    {
        if (id == -1)
            continue;
        if (inBegin)
            band.GetParameterController(id)->BeginEdit();
        else
            band.GetParameterController(id)->EndEdit();
    }
}

void MultiBandEQ::OnPointPressed(DraggablePoint* /*inPoint*/, int inIndex, juce::Point<int> inPosition,
                                 const juce::MouseEvent& inEvent)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mBands.size())
        return;
    if (inEvent.mods.isRightButtonDown())
        mRightPress = inPosition;
    // A second button pressed during a gesture doesn't open another one, which keeps BeginEdit and
    // EndEdit paired.
    if (mGestureBand == -1)
    {
        mGestureBand = inIndex;
        BeginBandEdit(static_cast<std::size_t>(inIndex), true);
    }
    const int32_t edited = GetRoleParamId(0);
    if (edited != -1)
    {
        IParameterController* controller = GetParameterController(edited);
        const int32_t count = controller->GetNbDiscreteValues();
        // With 5 bands, index 2 gives 2 / 4 = 0.5. A parameter with one value would divide by 0,
        // hence the fixed 0. The comparison below avoids an empty edit when the band is already
        // selected.
        const float value = count > 1 ? static_cast<float>(inIndex) / static_cast<float>(count - 1) : 0.0f;
        if (controller->GetValue() != value)
        {
            controller->BeginEdit();
            SetParamDiscreteIndex(edited, inIndex, false);
            controller->EndEdit();
        }
    }
}

void MultiBandEQ::OnPointReleased(DraggablePoint* /*inPoint*/, int /*inIndex*/, juce::Point<int> /*inPosition*/,
                                  const juce::MouseEvent& /*inEvent*/)
{
    if (mGestureBand != -1)
        BeginBandEdit(static_cast<std::size_t>(mGestureBand), false);
    mGestureBand = -1;
}

void MultiBandEQ::OnPointDragged(DraggablePoint* /*inPoint*/, int inIndex, juce::Point<int> inPosition,
                                 const juce::MouseEvent& inEvent)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mBands.size() || mGestureBand != inIndex)
        return;
    Band& band = *mBands[static_cast<std::size_t>(inIndex)];
    const int W = getWidth();
    const int H = getHeight();
    if (inEvent.mods.isLeftButtonDown())
    {
        if (W <= 0 || H <= 0 || mColumnFrequencies.size() != static_cast<std::size_t>(W))
            return;
        // A drag outside the widget holds the nearest edge. The frequency comes from the same
        // column table that the curve is computed from.
        const int column = std::clamp(inPosition.x, 0, W - 1);
        const int row = std::clamp(inPosition.y, 0, H - 1);
        const float n = H > 1 ? 1.0f - static_cast<float>(row) / static_cast<float>(H - 1) : 0.5f;
        band.SetFromPoint(mColumnFrequencies[static_cast<std::size_t>(column)], mGainAxis.NormalizedToPlain(n));
    }
    else if (inEvent.mods.isRightButtonDown() && band.GetQId() != -1)
    {
        // Each event adds its own movement since the previous one.
        const float q = band.GetQMapping().PlainToNormalized(band.GetQ()) +
                        static_cast<float>(inPosition.y - mRightPress.y) * 0.0004f;
        // Without this the next event would count the same movement again. A drag of 250 pixels
        // downwards raises the normalised Q by 0.1; as Q is clamped on each event, a drag that
        // went past the end takes effect again as soon as the mouse turns back.
        mRightPress = inPosition;
        band.SetQNormalized(q);
    }
}

void MultiBandEQ::OnPointDoubleClicked(DraggablePoint* /*inPoint*/, int inIndex, const juce::MouseEvent& /*inEvent*/)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mBands.size())
        return;
    Band& band = *mBands[static_cast<std::size_t>(inIndex)];
    const bool ownGesture = mGestureBand == -1;
    if (ownGesture)
        BeginBandEdit(static_cast<std::size_t>(inIndex), true);
    // 0 dB is clamped to the gain range, so a range without 0 takes its nearest limit. ownGesture
    // keeps this from opening a second edit when a press already holds one.
    band.SetFromPoint(band.GetFrequency(), 0.0f);
    if (ownGesture)
        BeginBandEdit(static_cast<std::size_t>(inIndex), false);
}

void MultiBandEQ::SetPointsColor(const std::string& inText)
{
    unsigned long value = 0;
    try
    {
        std::size_t used = 0;
        value = std::stoul(inText, &used, 16);
        // unsigned long has 64 bits on some platforms, so a longer number wouldn't fail in stoul
        // itself. The exception is caught just below and reported like unreadable text.
        if (value > 0xFFFFFFFFul)
            throw std::out_of_range("colour above FFFFFFFF");
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "MultiBandEQ ", getName().toStdString(), ": bad colour \"", inText,
             "\" for SetPointsColor (", e.what(), ")");
        return;
    }
    const juce::Colour colour(static_cast<uint32_t>(value));
    mPointStyle.mColour = colour;
    for (auto& handle : mHandles)
        if (handle->GetPointColour() != colour)
        {
            handle->SetPointColour(colour);
            handle->repaint();
        }
}

} // namespace Norvane::JuceNorvaneLib
