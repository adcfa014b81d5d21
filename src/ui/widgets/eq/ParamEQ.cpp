/*
 * Edits five bands with handles and draws their combined response, with the bound parameters as
 * the source of its state. Mouse handlers write normalised values to the parameters; FullUpdate
 * then reads them back, derives filter coefficients, builds the curve and fill paths and asks for
 * a repaint, and painting draws the stored paths over the grid. Small tables turn normalised
 * values into frequency, gain and Q, with XToNorm as the way back from a pixel. The coefficients
 * must be current before the curve is computed, and a drag writes only within the gesture that its
 * press opened.
 */
#include "widgets/eq/ParamEQ.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NColour.h"
#include "widgets/BoundController.h"
#include "widgets/curves/PointEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// The second constant is twice the first, to within rounding: the coefficients use the tangent of
// the half angle, while BandMagnitude uses the full angle of the same frequency. They have to
// change together, or a band would be drawn away from its own frequency.
constexpr double kPrewarp = 7.123792734561627e-05;
constexpr double kAngularStep = 0.00014247585730565955;
constexpr int kFrequencyRatio = ParamEQ::kMaxFrequency / ParamEQ::kMinFrequency; // 1666
// Entries are evenly spaced in the normalised value, so eleven entries make ten steps of 0.1. They
// must ascend: XToNorm searches them for the step that holds a frequency.
constexpr std::array<float, 11> kFrequencyTable = {20.0f,    130.105f,  319.81f,   661.677f,  1204.197f, 2018.0f,
                                                   3242.058f, 5129.896f, 8095.801f, 12761.026f, 20000.0f};
// Amplitudes, not decibels. The middle entry is 1.0, so a normalised gain of 0.5 is exactly 0 dB,
// which the double click and the flat-curve test rely on; the ends are -20 and +20 dB.
constexpr std::array<float, 19> kGainTable = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                                              2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
constexpr std::array<float, 6> kQTable = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 20.0f};
// Table indices around the axis limits: below the first entry, and the last entry.
// The most dB or frequency lines a grid draws: each is a dashed line (a frequency line also a
// label) drawn in every paint, and more than this is more lines than a plot has room for.
constexpr double kMaxGridLines = 256.0;
constexpr int kLo = -1;
constexpr int kHi = 10;

// With a ratio of 1666 the exponent is 1 - 3.222 / 3 = -0.074 and the result about 0.95.
// ComputeCoefficients multiplies a peak's Q by it; being static, it is computed once.
double QScale()
{
    static const double scale = std::pow(2.0, 1.0 - std::log10(static_cast<double>(kFrequencyRatio)) /
                                                        std::log10(static_cast<double>(20000 / 20)));
    return scale;
}

// Leading decimal integer of a text; 0 without a number.
int LeadingInteger(const std::string& inText)
{
    // strtol stops at the first character that isn't part of the number, so "10px" gives 10. The
    // clamp also catches its overflow result and makes the cast to int fit.
    return static_cast<int>(std::clamp(std::strtol(inText.c_str(), nullptr, 10), -100000L, 100000L));
}

} // namespace

// ---- Construction ----

ParamEQAttributes ParamEQ::GetParamEQAttribute(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    const Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                ioContext.mPredefinedStyles, ioContext.mStringConstants);
    ParamEQAttributes attributes;
    if (const auto* colour = Utils::GetAttribute("color", inNode, style))
        attributes.mColour = NColour::GetColourFromAttribute(colour, ioContext);
    const auto integer = [&](const char* inName, int inDefault) {
        const auto* attribute = Utils::GetAttribute(inName, inNode, style);
        return attribute ? LeadingInteger(attribute->value()) : inDefault;
    };
    const auto flag = [&](const char* inName, bool inDefault) {
        const auto* attribute = Utils::GetAttribute(inName, inNode, style);
        return attribute ? std::string(attribute->value()) == "1" : inDefault;
    };
    // A handle's diameter: drawn at every band, bounded so that a paint stays short.
    attributes.mPointSize = static_cast<int>(Utils::CheckedInRange("point-size", integer("point-size", 10), 0, 1024));
    // The grid draws every line (and a label at each frequency line) in every paint: its counts are
    // held to what a frame can draw.
    attributes.mDbLines = static_cast<int>(Utils::CheckedInRange("dB-lines", integer("dB-lines", 2), 0, kMaxGridLines));
    attributes.mFreqLines =
        static_cast<int>(Utils::CheckedInRange("freq-lines", integer("freq-lines", 1), 0, kMaxGridLines));
    attributes.mDrawGrid = flag("draw-grid", true);
    attributes.mDrawGlow = flag("draw-glow", false);
    attributes.mInvertedQ = flag("inverted-q", false);
    attributes.mPinImage = Utils::GetStringAttribute("pin-image", inNode, style, std::string(), ioContext.mStringConstants);
    return attributes;
}

ParamEQ* ParamEQ::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    return PointEditing::Create<ParamEQ, ParamEQAttributes>(
        inNode, inName, ioContext, "param-eq", kNbBoundParams, &ParamEQ::GetParamEQAttribute,
        [&](ParamEQ& ioWidget, const ParamEQAttributes& inAttributes) {
            if (!inAttributes.mPinImage.empty() && !ioWidget.AddImage("pin-image", inAttributes.mPinImage, false))
                throw CException("Can't find image " + inAttributes.mPinImage + " for param-eq " + inName,
                                 "Norvane::JuceNorvaneLib::ParamEQ::GetParamEQAttribute", __LINE__);
        });
}

ParamEQ::ParamEQ(const std::string& inName, const ParamEQAttributes& inAttributes, IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mColour(inAttributes.mColour)
    , mPointSize(inAttributes.mPointSize)
    , mDbLines(inAttributes.mDbLines)
    , mFreqLines(inAttributes.mFreqLines)
    , mDrawGrid(inAttributes.mDrawGrid)
    , mDrawGlow(inAttributes.mDrawGlow)
    , mInvertedQ(inAttributes.mInvertedQ)
{
    PointEditing::RequireParameters("param-eq", inName, inParamIds.size(), kNbBoundParams);
    if (mFreqLines < 1)
        throw std::runtime_error("mNumGridLines must be greater than 0. widgets/ParamEQEditor");
    for (int band = 0; band < kNbBands; ++band)
    {
        IParameterController* controller = PointEditing::ControllerAt(*this, static_cast<std::size_t>(FrequencyEntry(band)));
        if (!controller)
            continue;
        const auto mapping = controller->GetMapping();
        // A mapping of 0 to 1 carries no range in Hz, so the band's default limits stay. Another
        // mapping is taken as the band's own range, which BandFrequency and XToNorm apply.
        if (mapping.mMin != 0.0f || mapping.mMax != 1.0f)
        {
            mRangeMin[static_cast<std::size_t>(band)] = mapping.mMin;
            mRangeMax[static_cast<std::size_t>(band)] = mapping.mMax;
        }
    }
    for (int band = 0; band < kNbBands; ++band)
    {
        // The widget owns these raw pointers and deletes them in its destructor. The handle's
        // index is the band number that comes back in the mouse callbacks, and the place set here
        // lasts only until FullUpdate.
        auto* point = new DraggablePoint("Point " + std::to_string(band), this, band, {0, 0});
        point->setSize(GetPointSize(), GetPointSize());
        point->SetPointColour(mColour);
        mPoints[static_cast<std::size_t>(band)] = point;
        point->setVisible(true);
        addAndMakeVisible(point);
        point->SetCenterPosition(100, 100);
    }
    // One parameter beyond the bound ones is optional and holds the selected band; without it
    // ShowSelectedBand does nothing.
    if (inParamIds.size() > kNbBoundParams)
        mSelectedBandParam = inParamIds[kNbBoundParams];
    mGridColour = mColour.withAlpha(static_cast<juce::uint8>(0x33));
    FullUpdate();
}

ParamEQ::~ParamEQ()
{
    for (DraggablePoint*& point : mPoints)
    {
        delete point;
        point = nullptr;
    }
}

// Position of a band's frequency in the parameter list. Bands 0 and 4 take three entries
// (frequency, gain, on) and bands 1 to 3 take four, with Q before on: band 1 holds 3, 4, 5 and 6.
// The four functions must agree on this layout, and they don't check the band number, so callers
// must pass 0 to 4.
int ParamEQ::FrequencyEntry(int inBand)
{
    static constexpr int entries[kNbBands] = {0, 3, 7, 11, 15};
    return entries[inBand];
}
int ParamEQ::GainEntry(int inBand)
{
    static constexpr int entries[kNbBands] = {1, 4, 8, 12, 16};
    return entries[inBand];
}
// -1 marks the two shelves, which have no Q: EntryValue reads it as 0 and WriteEntry ignores it.
int ParamEQ::QEntry(int inBand)
{
    static constexpr int entries[kNbBands] = {-1, 5, 9, 13, -1};
    return entries[inBand];
}
int ParamEQ::OnEntry(int inBand)
{
    static constexpr int entries[kNbBands] = {2, 6, 10, 14, 17};
    return entries[inBand];
}

float ParamEQ::EntryValue(int inEntry)
{
    return inEntry < 0 ? 0.0f : PointEditing::ValueAt(*this, static_cast<std::size_t>(inEntry));
}

// Skips a value the parameter already has. It opens no edit itself, so it has to run between the
// BeginEdit of a press and the EndEdit of the release.
void ParamEQ::WriteEntry(int inEntry, float inValue)
{
    if (inEntry < 0)
        return;
    IParameterController* controller = PointEditing::ControllerAt(*this, static_cast<std::size_t>(inEntry));
    if (controller && controller->GetValue() != inValue)
        controller->SetValue(inValue, true);
}

int ParamEQ::GetPointSize() const
{
    const ViewRenderState* state = GetRenderState();
    return static_cast<int>(static_cast<float>(mPointSize) * (state ? state->mScale : 1.0f));
}

double ParamEQ::PlotWidth() const
{
    return static_cast<double>(getWidth() - kRightMargin - kLeftMargin);
}

double ParamEQ::PlotHeight() const
{
    return static_cast<double>(getHeight() - kBottomMargin - kTopMargin);
}

double ParamEQ::Scale() const
{
    return mReferenceHeight > 0 ? static_cast<double>(getHeight()) / mReferenceHeight : 1.0;
}

void ParamEQ::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
}

void ParamEQ::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    for (DraggablePoint* point : mPoints)
        if (point)
        {
            const juce::Point<int> centre = point->getBounds().getCentre();
            point->setSize(GetPointSize(), GetPointSize());
            point->setCentrePosition(centre);
        }
    FullUpdate();
}

void ParamEQ::FullUpdate()
{
    for (int band = 0; band < kNbBands; ++band)
        UpdateBandFromParams(band);
    ComputeCurve();
    repaint();
}

void ParamEQ::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId != -1 && inParamId == mSelectedBandParam)
    {
        // A change made elsewhere only moves the selection: writing it back would be an edit
        // nobody made.
        ShowSelectedBand(GetParameterController(inParamId)->GetDiscreteIndex());
        return;
    }
    FullUpdate();
}

// The five bands lie 0.25 apart, so band 2 is written as 0.5. If ShowSelectedBand refuses, nothing
// is written.
void ParamEQ::SelectBand(int64_t inBand)
{
    if (!ShowSelectedBand(inBand))
        return;
    // The user's selection is an edit of its own.
    WriteInGesture(*this, mSelectedBandParam, static_cast<float>(inBand) * 0.25f, false);
}

// Moves the circle without writing a parameter, so both the user's choice and a change from the
// model can use it. False means that there is no selection parameter or that the band is out of
// range.
bool ParamEQ::ShowSelectedBand(int64_t inBand)
{
    if (mSelectedBandParam == -1 || inBand < 0 || inBand >= kNbBands)
        return false;
    if (mSelectedBand >= 0 && mSelectedBand < kNbBands)
    {
        DraggablePoint* previous = mPoints[static_cast<std::size_t>(mSelectedBand)];
        if (previous->IsCircled())
            previous->SetCircled(false);
    }
    mSelectedBand = inBand;
    DraggablePoint* point = mPoints[static_cast<std::size_t>(inBand)];
    if (!point->IsCircled())
        point->SetCircled(true);
    return true;
}

void ParamEQ::UpdateBandFromParams(int inBand)
{
    const auto b = static_cast<std::size_t>(inBand);
    mFrequency[b] = EntryValue(FrequencyEntry(inBand));
    mGain[b] = EntryValue(GainEntry(inBand));
    mQ[b] = EntryValue(QEntry(inBand));
    const float on = EntryValue(OnEntry(inBand));
    // Rounding up makes a value just above 0, such as 0.01, count as on. NaN and infinity are
    // treated as off, since converting them to int is undefined.
    mOn[b] = std::isfinite(on) ? static_cast<int>(std::ceil(on)) : 0;
    const double x = BandNormToX(mFrequency[b], inBand);
    const double y = kTopMargin + std::trunc((1.0 - mGain[b]) * PlotHeight());
    if (DraggablePoint* point = mPoints[b])
    {
        // A band below the axis (a range reaching down to 0 Hz) keeps its handle at the plot's edge.
        point->SetCenterPosition(static_cast<int>(std::clamp(x, 0.0, double(std::max(getWidth(), 0)))),
                                 static_cast<int>(std::clamp(y, 0.0, double(std::max(getHeight(), 0)))));
        point->setVisible(mOn[b] > 0);
    }
    ComputeCoefficients();
}

// ---- Mouse ----

void ParamEQ::OnPointPressed(DraggablePoint*, int inIndex, juce::Point<int>, const juce::MouseEvent& inEvent)
{
    // An empty list means that no gesture is open. Clearing it first makes the drag after a
    // refused press do nothing.
    mOpenGesture.clear();
    if (PointEditing::AnyMidiLearnHighlight(*this) || inIndex < 0 || inIndex >= kNbBands)
        return;
    SelectBand(inIndex);
    if (QEntry(inIndex) >= 0)
        mQAtPress = EntryValue(QEntry(inIndex));
    // The number of entries tells OnPointDragged what was chosen: one for Q, two for frequency and
    // gain. A right press on a shelf leaves the list empty.
    if (inEvent.mods.isRightButtonDown())
    {
        if (QEntry(inIndex) >= 0)
            mOpenGesture = {QEntry(inIndex)};
    }
    else
        mOpenGesture = {FrequencyEntry(inIndex), GainEntry(inIndex)};
    for (int entry : mOpenGesture)
        if (IParameterController* controller = PointEditing::ControllerAt(*this, static_cast<std::size_t>(entry)))
            controller->BeginEdit();
}

void ParamEQ::OnPointReleased(DraggablePoint*, int, juce::Point<int>, const juce::MouseEvent&)
{
    // Ends exactly the entries that the press began, whatever the button or band at release.
    for (int entry : mOpenGesture)
        if (IParameterController* controller = PointEditing::ControllerAt(*this, static_cast<std::size_t>(entry)))
            controller->EndEdit();
    mOpenGesture.clear();
}

void ParamEQ::OnPointDragged(DraggablePoint*, int inIndex, juce::Point<int> inPosition, const juce::MouseEvent& inEvent)
{
    // Only a drag whose press opened a gesture writes (none under a MIDI-learn highlight).
    if (mOpenGesture.empty() || inIndex < 0 || inIndex >= kNbBands)
        return;
    const double ph = PlotHeight();
    // What the press chose, not the buttons held now: a second button pressed or let go during
    // the drag would write parameters outside the gesture the press opened.
    const bool qDrag = mOpenGesture.size() == 1;
    if (qDrag)
    {
        if (QEntry(inIndex) < 0 || ph <= 0.0)
            return;
        // Measured from the start of the drag, not from the last event, so it is applied to the Q
        // held at the press. With a plot 200 high, 50 pixels down give 0.25 and take 0.6 to 0.35.
        const double d = std::clamp(std::round(static_cast<double>(inEvent.getDistanceFromDragStartY())) / ph, -1.0, 1.0);
        WriteEntry(QEntry(inIndex), static_cast<float>(std::clamp(mQAtPress - d, 0.0, 1.0)));
    }
    else
    {
        const double frequency = std::clamp(XToNorm(inPosition.x, inIndex), 0.0, 1.0);
        const double gain = ph > 0.0 ? std::clamp(1.0 - (inPosition.y - kTopMargin) / ph, 0.0, 1.0) : 0.5;
        WriteEntry(FrequencyEntry(inIndex), static_cast<float>(frequency));
        WriteEntry(GainEntry(inIndex), static_cast<float>(gain));
    }
    FullUpdate();
}

void ParamEQ::OnPointDoubleClicked(DraggablePoint*, int inIndex, const juce::MouseEvent& inEvent)
{
    if (inEvent.mods.isRightButtonDown() || inIndex < 0 || inIndex >= kNbBands || PointEditing::AnyMidiLearnHighlight(*this))
        return;
    IParameterController* controller = PointEditing::ControllerAt(*this, static_cast<std::size_t>(GainEntry(inIndex)));
    if (!controller || controller->GetValue() == 0.5f)
        return;
    controller->BeginEdit();
    controller->SetValue(0.5f, true);
    controller->EndEdit();
}

// ---- Response arithmetic ----

float ParamEQ::NormToFrequency(double inValue)
{
    // The ends are handled first, since 1.0 would index past the last entry; the negated test also
    // sends NaN to the first one. Between them, 0.25 gives t = 2.5, so i = 2, u = 0.5 and the
    // result lies midway between 319.81 and 661.677, at about 490.7 Hz.
    if (inValue >= 1.0)
        return static_cast<float>(kMaxFrequency);
    if (!(inValue >= 0.0))
        return kFrequencyTable[kLo + 1];
    const double t = (kHi - kLo - 1) * inValue;
    const int i = static_cast<int>(t);
    const double u = t - i;
    return static_cast<float>((1.0 - u) * kFrequencyTable[static_cast<std::size_t>(kLo + 1 + i)] +
                              u * kFrequencyTable[static_cast<std::size_t>(kLo + 2 + i)]);
}

float ParamEQ::GainToDb(double inValue)
{
    float amplitude;
    if (inValue >= 1.0)
        amplitude = kGainTable[18];
    else if (!(inValue >= 0.0))
        amplitude = kGainTable[0];
    else
    {
        // 0.75 gives t = 13.5, midway between 5.0 and 6.0, so the amplitude is 5.5 and the result
        // about 14.8 dB. The interpolation is done in amplitude, before the logarithm.
        const double t = 18.0 * inValue;
        const int i = static_cast<int>(t);
        const double u = t - i;
        amplitude = static_cast<float>((1.0 - u) * kGainTable[static_cast<std::size_t>(i)] +
                                       u * kGainTable[static_cast<std::size_t>(i + 1)]);
    }
    return 20.0f * std::log10(amplitude);
}

float ParamEQ::QValueToQ(double inValue) const
{
    // Inversion mirrors the input before the lookup: 0.3 gives t = 1.5 and a Q of 3 or, inverted,
    // t = 3.5 and a Q of 12.
    const double q = mInvertedQ ? 1.0 - inValue : inValue;
    if (q >= 1.0)
        return kQTable[5];
    if (!(q >= 0.0))
        return kQTable[0];
    const double t = 5.0 * q;
    const int i = static_cast<int>(t);
    const double u = t - i;
    return static_cast<float>((1.0 - u) * kQTable[static_cast<std::size_t>(i)] + u * kQTable[static_cast<std::size_t>(i + 1)]);
}

double ParamEQ::BandFrequency(double inValue, int inBand) const
{
    const double f = NormToFrequency(inValue);
    if (inBand < 0 || inBand >= kNbBands)
        return f;
    const double lo = mRangeMin[static_cast<std::size_t>(inBand)];
    const double hi = mRangeMax[static_cast<std::size_t>(inBand)];
    if (!(lo >= 0.0 && lo < hi))
        return f;
    // The table frequency's place between 20 and 20000 Hz is carried over to the band's range in
    // proportion: 10010 Hz is halfway, so a range of 100 to 1100 Hz gives 600 Hz. A range that is
    // negative, empty or reversed was ignored above.
    const double p = std::clamp((f - kFrequencyTable[0]) / (kFrequencyTable[10] - kFrequencyTable[0]), 0.0, 1.0);
    return (1.0 - p) * lo + p * hi;
}

double ParamEQ::FrequencyToX(double inHertz) const
{
    // A band may sit at 0 Hz (a range starting at 0): it is left of the axis, never at -inf.
    const double hertz = std::max(inHertz, 1.0e-3);
    return std::floor(kLeftMargin + PlotWidth() * std::log(hertz / kMinFrequency) / std::log(double(kFrequencyRatio)));
}

double ParamEQ::BandNormToX(double inValue, int inBand) const
{
    return FrequencyToX(BandFrequency(inValue, inBand));
}

// Undoes BandNormToX step by step: pixel to frequency, the band's range back to the table's range,
// then table step to normalised value. Whole pixels make the round trip approximate.
double ParamEQ::XToNorm(double inColumn, int inBand) const
{
    const double pw = PlotWidth();
    if (pw <= 0.0)
        return 0.0;
    double f = kMinFrequency * std::pow(10.0, std::log10(double(kFrequencyRatio)) * (std::trunc(inColumn) - kLeftMargin) / pw);
    if (inBand >= 0 && inBand < kNbBands)
    {
        const double lo = mRangeMin[static_cast<std::size_t>(inBand)];
        const double hi = mRangeMax[static_cast<std::size_t>(inBand)];
        if (lo >= 0.0 && lo < hi)
        {
            const double p = std::clamp((f - lo) / (hi - lo), 0.0, 1.0);
            f = (1.0 - p) * kFrequencyTable[0] + p * kFrequencyTable[10];
        }
    }
    int idx = -1;
    // The search runs from the top for the highest entry not above f. 490.7 Hz stops at index 2,
    // halfway through its step, and gives (0.5 + 2) / 10 = 0.25, the inverse of the example in
    // NormToFrequency.
    for (int j = kHi; j >= kLo + 1; --j)
        if (f >= kFrequencyTable[static_cast<std::size_t>(j)])
        {
            idx = j;
            break;
        }
    if (idx < 0)
        return 0.0;
    if (idx == kHi)
        return 1.0;
    const double low = kFrequencyTable[static_cast<std::size_t>(idx)];
    const double high = kFrequencyTable[static_cast<std::size_t>(idx + 1)];
    return ((f - low) / (high - low) + (idx - kLo - 1)) / (kHi - kLo - 1);
}

// Fills one second-order section per band, divided through so that the leading denominator term is
// 1 and needn't be stored. V is the linear size of the gain without its sign; boost and cut swap
// numerator and denominator, so equal amounts mirror each other. For a boost these filters
// attenuate by V, and the minus sign in LevelDb turns the curve the right way up.
void ParamEQ::ComputeCoefficients()
{
    auto& [b0, b1, b2, a1, a2] = mCoefficients;
    const double sqrt2 = std::sqrt(2.0);
    for (int band = 0; band < kNbBands; ++band)
    {
        const auto k = static_cast<std::size_t>(band);
        const double K = std::tan(BandFrequency(mFrequency[k], band) * kPrewarp);
        const double g = GainToDb(mGain[k]);
        const double V = std::pow(10.0, std::abs(g) * 0.05);
        const double K2 = K * K;
        const double S = sqrt2 * K;
        const double T = std::sqrt(2.0 * V) * K;
        double D;
        if (band == 0)
        {
            if (g > 0)
            {
                D = 1 + T + V * K2;
                b0[k] = (1 + S + K2) / D, b1[k] = 2 * (K2 - 1) / D, b2[k] = (1 - S + K2) / D;
                a1[k] = 2 * (V * K2 - 1) / D, a2[k] = (1 - T + V * K2) / D;
            }
            else
            {
                D = 1 + S + K2;
                b0[k] = (1 + T + V * K2) / D, b1[k] = 2 * (V * K2 - 1) / D, b2[k] = (1 - T + V * K2) / D;
                a1[k] = 2 * (K2 - 1) / D, a2[k] = (1 - S + K2) / D;
            }
        }
        else if (band < 4)
        {
            // Q is at least 1 by its table, so this division has no zero case. The bandwidth term
            // P is multiplied by V on the side that has to be larger: the denominator for a boost,
            // the numerator for a cut.
            const double P = K / (QValueToQ(mQ[k]) * QScale());
            if (g > 0)
            {
                D = 1 + V * P + K2;
                b0[k] = (1 + P + K2) / D, b1[k] = a1[k] = 2 * (K2 - 1) / D, b2[k] = (1 - P + K2) / D;
                a2[k] = (1 - V * P + K2) / D;
            }
            else
            {
                D = 1 + P + K2;
                b0[k] = (1 + V * P + K2) / D, b1[k] = a1[k] = 2 * (K2 - 1) / D, b2[k] = (1 - V * P + K2) / D;
                a2[k] = (1 - P + K2) / D;
            }
        }
        else if (g >= 0)
        {
            D = V + T + K2;
            b0[k] = (1 + S + K2) / D, b1[k] = 2 * (K2 - 1) / D, b2[k] = (1 - S + K2) / D;
            const double W = 1 / V, U = W * K2, B = std::sqrt(2 * W) * K, E = 1 + B + U;
            a1[k] = 2 * (U - 1) / E, a2[k] = (1 - B + U) / E;
        }
        else
        {
            D = 1 + S + K2;
            b0[k] = (V + T + K2) / D, b1[k] = 2 * (K2 - V) / D, b2[k] = (V - T + K2) / D;
            a1[k] = 2 * (K2 - 1) / D, a2[k] = (1 - S + K2) / D;
        }
    }
}

// Evaluates numerator and denominator at the point z of the unit circle for this frequency, each
// multiplied by z squared so that cosines and sines of w and 2w are enough. That factor has size 1
// and doesn't change the result.
double ParamEQ::BandMagnitude(int inBand, double inHertz) const
{
    const auto k = static_cast<std::size_t>(inBand);
    const auto& [b0, b1, b2, a1, a2] = mCoefficients;
    const double w = inHertz * kAngularStep;
    const double sn = std::sin(w), cs = std::cos(w);
    const double c2 = cs * cs - sn * sn;
    const double nr = b0[k] * c2 + b1[k] * cs + b2[k], ni = (2 * b0[k] * cs + b1[k]) * sn;
    const double mr = c2 + a1[k] * cs + a2[k], mi = (2 * cs + a1[k]) * sn;
    const double denominator = std::hypot(mr, mi);
    // A band at 0 Hz is 0/0 at 0 Hz: it passes the signal unchanged there.
    if (denominator == 0.0)
        return 1.0;
    return std::hypot(nr, ni) / denominator;
}

double ParamEQ::Response(double inHertz) const
{
    double response = 1.0;
    for (int band = 0; band < kNbBands; ++band)
        if (mOn[static_cast<std::size_t>(band)] != 0)
            response *= BandMagnitude(band, inHertz);
    return response;
}

double ParamEQ::LevelDb(double inHertz) const
{
    // The minus sign belongs to ComputeCoefficients, whose filters are the inverse of the gain
    // asked for. A peak boosted by 6 dB has a response of about 0.5 at its centre and comes out as
    // +6.
    return -20.0 * std::log10(Response(inHertz));
}

double ParamEQ::LevelToRow(double inDb) const
{
    const double ph = PlotHeight();
    // A level that is no number (a zero or infinite response) draws at the nearer edge.
    const double level = std::isnan(inDb) ? 0.0 : std::clamp(inDb, -1.0e6, 1.0e6);
    const double y = (getHeight() - kBottomMargin) - (kDbRange + level) * (ph / (2.0 * kDbRange));
    return std::clamp(y, double(kTopMargin), kTopMargin + std::max(ph, 0.0));
}

void ParamEQ::ComputeCurve()
{
    mCurvePath.clear();
    mFillPath.clear();
    const double pw = PlotWidth();
    const double ph = PlotHeight();
    const double span = FrequencyToX(kMaxFrequency) - kLeftMargin - 0.5;
    mCurvePath.startNewSubPath(float(kLeftMargin), float(LevelToRow(LevelDb(kMinFrequency))));
    mFillPath.startNewSubPath(0.0f, float(ph * 0.5));
    std::vector<double> columns;
    std::vector<double> rows;
    // If no active band has a gain other than exactly 0.5, the response is 1 at every frequency,
    // so one row is computed and reused for the remaining columns.
    mCurveFlat = true;
    for (int band = 0; band < kNbBands; ++band)
        if (mOn[static_cast<std::size_t>(band)] != 0 && mGain[static_cast<std::size_t>(band)] != 0.5f)
            mCurveFlat = false;
    double flatRow = 0.0;
    for (double x = kLeftMargin + 1; x < kLeftMargin + span && pw > 0.0; x += 1.0)
    {
        double row;
        if (mCurveFlat && !rows.empty())
            row = flatRow;
        else
        {
            const double f = kMinFrequency * std::pow(10.0, (x - kLeftMargin) * std::log10(double(kFrequencyRatio)) / pw);
            row = flatRow = LevelToRow(LevelDb(f));
        }
        columns.push_back(x);
        rows.push_back(row);
    }
    if (!mCurveFlat)
        rows = SmoothCurve(rows);
    // The fill runs on to both edges of the widget at the height of the first and last rows, then
    // closes along half the plot height, so the area between the curve and that line is painted.
    if (!rows.empty())
        mFillPath.lineTo(0.0f, float(rows.front()));
    for (std::size_t j = 0; j < rows.size(); ++j)
    {
        mCurvePath.lineTo(float(columns[j]), float(rows[j]));
        mFillPath.lineTo(float(columns[j]), float(rows[j]));
    }
    if (!rows.empty())
        mFillPath.lineTo(float(getWidth()), float(rows.back()));
    mFillPath.lineTo(float(getWidth()), float(ph * 0.5));
    mFillPath.closeSubPath();
}

std::vector<double> ParamEQ::SmoothCurve(const std::vector<double>& inValues)
{
    const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(inValues.size());
    std::vector<double> out(inValues.size());
    for (std::ptrdiff_t i = 0; i < m; ++i)
    {
        // The window shrinks near the ends so that it stays centred: the first and last values are
        // kept, their neighbours average three values and the inner ones five. A lone 10 among
        // zeros becomes 2 there. The output goes to a second vector, so averaged values don't feed
        // later ones.
        const std::ptrdiff_t half = std::min({i, m - 1 - i, std::ptrdiff_t(2)});
        double sum = 0.0;
        for (std::ptrdiff_t j = i - half; j <= i + half; ++j)
            sum += inValues[static_cast<std::size_t>(j)];
        out[static_cast<std::size_t>(i)] = sum / static_cast<double>(2 * half + 1);
    }
    return out;
}

std::string ParamEQ::FormatFrequency(double inValue)
{
    const bool kilo = inValue >= 1000.0;
    double v = kilo ? inValue / 1000.0 : inValue;
    // Cuts to one decimal without rounding: 1666 becomes 1.666, then 1.6 and "1.6K". The product
    // with 0.1 isn't exact, so the test for a whole number allows a tiny error.
    v = std::floor(v * 10.0) * 0.1;
    char text[48];
    if (std::abs(v - std::round(v)) < 1.0e-9)
        std::snprintf(text, sizeof(text), "%.0f", std::round(v));
    else
        std::snprintf(text, sizeof(text), "%.1f", v);
    return std::string(text) + (kilo ? "K" : "");
}

// ---- Painting ----

void ParamEQ::PaintBackground(juce::Graphics& g)
{
    try
    {
        SmartComponent::PaintBackground(g);
        if (getWidth() <= 0 || getHeight() <= 0)
            return;
        if (mDrawGrid)
        {
            DrawFrequencyGrid(g);
            DrawDbGrid(g);
        }
        const float s = static_cast<float>(Scale());
        g.setColour(mColour);
        if (mDrawGlow)
        {
            // A soft halo of widening, fading strokes under the line.
            for (int pass = 4; pass >= 1; --pass)
            {
                // The strokes share one alpha and differ in width, from 31 down to 10 at scale 1,
                // so their overlap builds up towards the line.
                g.setColour(mColour.withMultipliedAlpha(0.12f));
                g.strokePath(mCurvePath, juce::PathStrokeType(3.0f * s + 7.0f * s * static_cast<float>(pass)));
            }
            g.setColour(mColour);
        }
        g.strokePath(mCurvePath, juce::PathStrokeType(3.0f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        // A fifth of the line's opacity: 255 gives 51. withAlpha takes 0 to 255 for an 8-bit
        // integer but 0 to 1 for a float, so the cast matters.
        const int alpha = std::min(static_cast<int>(std::lround(mColour.getAlpha() * 0.2)), 255);
        g.setColour(mColour.withAlpha(static_cast<juce::uint8>(alpha)));
        if (!g.getClipBounds().isEmpty() && !mFillPath.isEmpty())
            g.fillPath(mFillPath);
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "ParamEQ ", getName().toStdString(), " paint: ", e.what());
    }
}

void ParamEQ::DrawFrequencyGrid(juce::Graphics& g)
{
    const float s = static_cast<float>(Scale());
    juce::Font font = GetEffectiveFont();
    g.setFont(font);
    const float h = font.getHeight();
    const int hi = static_cast<int>(h);
    const int n = mFreqLines;
    const float dashes[] = {5.0f * s, 2.0f * s};
    for (int i = 0; i <= n; ++i)
    {
        // Positions are spaced evenly in the logarithm. The last one uses kMaxFrequency itself
        // because the ratio was cut to a whole number. With n = 2 the one inner line is at about
        // 40.8 times kMinFrequency.
        const double f = i == n ? double(kMaxFrequency) : kMinFrequency * std::pow(double(kFrequencyRatio), double(i) / n);
        const float x = static_cast<float>(FrequencyToX(f));
        g.setColour(mGridColour);
        std::string label = FormatFrequency(f);
        if (i == 0)
            label += "Hz";
        const float w = font.getStringWidthFloat(label);
        int left = static_cast<int>(x - w / 2.0f);
        int width = static_cast<int>(w);
        if (i > 0 && i < n)
        {
            g.drawDashedLine(juce::Line<float>(x, float(kTopMargin), x, float(getHeight() - kBottomMargin)), dashes, 2, s);
            left = static_cast<int>(x - 3.0f - w / 2.0f);
        }
        else if (i == n)
        {
            left = static_cast<int>(x - w / 2.0f - 12.0f);
            width += kRightMargin;
        }
        g.drawText(label, juce::Rectangle<int>(left, static_cast<int>(getHeight() - h), width, hi),
                   juce::Justification::centred, false);
    }
}

void ParamEQ::DrawDbGrid(juce::Graphics& g)
{
    // No line count (or a negative one) draws no dB line rather than dividing by it.
    if (mDbLines < 1)
        return;
    const float s = static_cast<float>(Scale());
    const float dashes[] = {5.0f * s, 2.0f * s};
    const int n = mDbLines;
    const double ph = PlotHeight();
    const float right = static_cast<float>(std::trunc(FrequencyToX(kMaxFrequency) - 0.5));
    g.setColour(mGridColour);
    // The outermost levels get no line, which leaves 2n - 1 of them: with n = 2 these are minus
    // half the range, 0 and plus half the range. The 0 dB line is solid.
    for (int i = -n + 1; i < n; ++i)
    {
        const float y = static_cast<float>(
            std::floor((getHeight() - kBottomMargin) - (i * (kDbRange / n) + kDbRange) * (ph / (2.0 * kDbRange))));
        const juce::Line<float> line(float(kLeftMargin), y, right, y);
        if (i == 0)
            g.drawLine(line);
        else
            g.drawDashedLine(line, dashes, 2, s);
    }
    // dB labels sit left of the plot, in the left margin (none with the fixed margin of 0).
}

} // namespace Norvane::JuceNorvaneLib
