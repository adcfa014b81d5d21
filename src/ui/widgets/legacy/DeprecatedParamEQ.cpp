/*
 * Draws and edits the combined response of four filter bands whose frequency, gain, width and on
 * state live in bound parameters. ReadBand copies the parameters into members, ComputeFilters
 * turns them into coefficients, RebuildResponsePaths turns those into pixel paths, and
 * PaintBackground draws them with a pin for each enabled band. Mouse input runs the other way:
 * HitTest picks a band and opens edit gestures, WriteBand sets the parameters, and
 * UpdateViewFromModel reads them back. Gestures have to be closed by EndGestures on release,
 * disabling or destruction. NormToX and XToNorm have to stay inverses, or a pin leaves the
 * pointer.
 */
#include "widgets/legacy/DeprecatedParamEQ.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "widgets/curves/PointEditing.h"
#include "widgets/eq/ParamEQ.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// Frequencies in hertz at evenly spaced parameter values, interpolated linearly between entries.
// The values have to rise, as the searches in the constructor and in XToNorm rely on it.
constexpr std::array<double, 11> kAnchors{20.0,      130.105,   319.81,    661.677,    1204.197, 2018.0,
                                          3242.0581, 5129.896, 8095.8008, 12761.026, 20000.0};
// Linear gain factors from 0.1 to 10, that is -20 to +20 dB. The middle entry is 1.0, so a
// parameter of 0.5 means exactly 0 dB; the flat test in RebuildResponsePaths depends on this.
constexpr std::array<double, 19> kGains{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0,
                                        2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
// Divisors of the bandwidth term in the peak filters: a larger value gives a narrower peak. A
// parameter of 0.5 falls halfway between 4 and 8, giving 6.
constexpr std::array<double, 6> kWidths{1.0, 2.0, 4.0, 8.0, 16.0, 20.0};
// Filters are computed below this frequency: at half the sample rate the designs have no value.
constexpr double kHighestFilterFrequency = 0.49 * DeprecatedParamEQ::kSampleRate;
constexpr int kNyquist = static_cast<int>(DeprecatedParamEQ::kSampleRate / 2.0);

// Parameter positions by band: frequency, gain, width (or none), on.
struct BandPositions
{
    size_t mFrequency, mGain;
    int mWidth;
    size_t mOn;
};
// The numbers index mIds and kDefaults. The first and last bands have no width, marked by -1,
// which has to be tested before the cast to size_t.
constexpr std::array<BandPositions, 4> kBands{{{0, 1, -1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}, {11, 12, -1, 13}}};
constexpr std::array<float, 14> kDefaults{0.0f, 0.6f, 0.0f, 0.3f, 0.6f, 0.5f, 0.0f,
                                          0.5f, 0.6f, 0.5f, 0.0f, 0.7f, 0.6f, 0.0f};

template <size_t N>
double Table(const std::array<double, N>& inTable, double inValue)
{
    if (inValue >= 1.0)
        return inTable.back();
    if (inValue < 0.0)
        return inTable.front();
    // A gain parameter of 0.6 gives position 18 * 0.6 = 10.8, so the result is 2.0 + 0.8 * (3.0 -
    // 2.0) = 2.8.
    const double position = static_cast<double>(N - 1) * inValue;
    const auto k = static_cast<size_t>(position);
    const double fraction = position - static_cast<double>(k);
    return k + 1 < N ? inTable[k] + (inTable[k + 1] - inTable[k]) * fraction : inTable[k];
}

int LeadingInt(const char* inText)
{
    // Text without a leading number gives 0, and trailing characters are ignored. The clamp keeps
    // the long within int. A flag is thus on for \"1\" and off for \"true\".
    return static_cast<int>(std::clamp(std::strtol(inText, nullptr, 10), -1000000L, 1000000L));
}

} // namespace

// ---- Construction ----

DeprecatedParamEQAttributes DeprecatedParamEQ::GetParamEQAttribute(rapidxml::xml_node<char>* inNode,
                                                                   UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    const Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                ioContext.mPredefinedStyles, ioContext.mStringConstants);
    DeprecatedParamEQAttributes a;
    if (const auto* colour = Utils::GetAttribute("color", inNode, style))
        a.mColour = NColour::GetColourFromAttribute(colour, ioContext);
    // Sizes and frequencies within the plain limit; the grid's line counts are counts.
    const auto integer = [&](const std::string& inName, int inDefault) {
        const bool count = inName == "dB-lines" || inName == "freq-lines";
        return Utils::GetIntInRange(inName, inNode, style, inDefault, ioContext,
                                    count ? 0 : -static_cast<int32_t>(Utils::kMaxMagnitude),
                                    static_cast<int32_t>(count ? Utils::kMaxCount : Utils::kMaxMagnitude));
    };
    const auto flag = [&](const char* inName, bool inDefault) {
        const auto* attribute = Utils::GetAttribute(inName, inNode, style);
        return attribute ? LeadingInt(attribute->value()) == 1 : inDefault;
    };
    a.mPointSize = integer("point-size", 10);
    const bool hasMin = Utils::GetAttribute("min-freq", inNode, style) != nullptr;
    const bool hasMax = Utils::GetAttribute("max-freq", inNode, style) != nullptr;
    // Both limits or neither: hasMin alone stands for the pair from here on.
    if (hasMin != hasMax)
        NTHROW("One of the attributes (freq-min or freq-max) is not defined");
    if (hasMin)
    {
        a.mMinFrequency = integer("min-freq", 12);
        a.mMaxFrequency = integer("max-freq", 20000);
    }
    if (a.mMinFrequency <= 0)
        NTHROW("param-eq: \"min-freq\" must be above 0 Hz (" + std::to_string(a.mMinFrequency) + ")");
    // This is an integer division, so 23 / 12 gives 1 and is refused while 24 / 12 gives 2 and
    // passes. A ratio of 1 would make its logarithm zero, and FreqToX divides by that.
    if (a.mMaxFrequency / a.mMinFrequency < 2)
        NTHROW("param-eq: \"max-freq\" (" + std::to_string(a.mMaxFrequency) + ") must be at least twice \"min-freq\" (" +
               std::to_string(a.mMinFrequency) + ")");
    // The grid loops divide by these counts, so zero is raised to one.
    a.mDbLines = std::max(1, integer("dB-lines", 2));
    a.mFreqLines = std::max(1, integer("freq-lines", 11));
    a.mDrawGrid = flag("draw-grid", true);
    a.mDrawGlow = flag("draw-glow", false);
    a.mPinImage = Utils::GetStringAttribute("pin-image", inNode, style, std::string(), ioContext.mStringConstants);
    for (size_t i = 0; i < 4; ++i)
    {
        // The default of -1 means the band has no range of its own: BandFrequency and XToNorm use
        // a range only when its minimum is not negative and lies below its maximum.
        a.mBandMin[i] = std::min(integer("min" + std::to_string(i + 1), -1), kNyquist);
        a.mBandMax[i] = std::min(integer("max" + std::to_string(i + 1), -1), kNyquist);
    }
    return a;
}

DeprecatedParamEQ* DeprecatedParamEQ::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                             UIBuilderContext& ioContext)
{
    return PointEditing::Create<DeprecatedParamEQ, DeprecatedParamEQAttributes>(
        inNode, inName, ioContext, "param-eq", kNbBoundParams, &DeprecatedParamEQ::GetParamEQAttribute,
        [&](DeprecatedParamEQ& ioWidget, const DeprecatedParamEQAttributes& inAttributes) {
            // Without a pin image the bands are painted as numbered dots, so an empty name is
            // accepted, whereas a named image that cannot be added is an error.
            if (inAttributes.mPinImage.empty())
                return;
            if (!ioWidget.AddImage("pin-image", inAttributes.mPinImage, false))
                NTHROW("Can't find image " + inAttributes.mPinImage + " for param-eq ");
            ioWidget.UpdateViewFromModel(0);
        });
}

DeprecatedParamEQ::DeprecatedParamEQ(const std::string& inName, const DeprecatedParamEQAttributes& inAttributes,
                                     IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName),
      IViewControlled(inGenerator, inParamIds, this),
      mIds(inParamIds),
      mColour(inAttributes.mColour),
      mMinorColour(inAttributes.mColour.withAlpha(static_cast<juce::uint8>(0x7F))),
      mPointSize(inAttributes.mPointSize),
      mDbLines(std::max(1, inAttributes.mDbLines)),
      mFreqLines(std::max(1, inAttributes.mFreqLines)),
      mMinFrequency(std::max(1, inAttributes.mMinFrequency)),
      mMaxFrequency(std::max(2 * std::max(1, inAttributes.mMinFrequency), inAttributes.mMaxFrequency)),
      mDrawGrid(inAttributes.mDrawGrid),
      mDrawGlow(inAttributes.mDrawGlow),
      mBandMin(inAttributes.mBandMin),
      mBandMax(inAttributes.mBandMax)
{
    // The parameter count is checked before ReadBand indexes mIds, which it does up to position
    // 13.
    PointEditing::RequireParameters("param-eq", inName, inParamIds.size(), kNbBoundParams);
    // The grid needs room for gain labels on the left and frequency labels at the bottom; without
    // it the plot takes almost the full size.
    mLeft = mDrawGrid ? 35 : 0;
    mBottom = mDrawGrid ? 14 : 0;
    mRight = mDrawGrid ? mPointSize : 1;
    mTop = mDrawGrid ? mPointSize / 2 : 1;
    // The usable anchors run from the first above the minimum to the last at or below the maximum.
    // For 100 to 10000 Hz these are 130.105 and 8095.8008, indices 1 and 8, which leaves seven
    // intervals.
    mFirstAnchor = 0;
    for (int i = 0; i < static_cast<int>(kAnchors.size()); ++i)
        if (kAnchors[static_cast<size_t>(i)] <= mMinFrequency)
            mFirstAnchor = i + 1;
    mLastAnchor = 0;
    for (int i = 0; i < static_cast<int>(kAnchors.size()); ++i)
        if (kAnchors[static_cast<size_t>(i)] <= mMaxFrequency)
            mLastAnchor = i;
    // A minimum at or above the last anchor would leave the index one past the end of the table.
    mFirstAnchor = std::min(mFirstAnchor, static_cast<int>(kAnchors.size()) - 1);
    for (int band = 1; band <= 4; ++band)
        ReadBand(band);
    RebuildResponsePaths();
    repaint();
}

DeprecatedParamEQ::~DeprecatedParamEQ()
{
    // A widget deleted in the middle of a drag still has to end the edits it began.
    EndGestures();
}

float DeprecatedParamEQ::ValueAt(size_t inPosition, float inDefault)
{
    // An id of -1 marks an unbound position. It reads as the default, as does an id without a
    // controller, and SetValueAt drops writes to either.
    const int32_t id = mIds[inPosition];
    if (id == -1)
        return inDefault;
    IParameterController* controller = GetParameterController(id);
    return controller != nullptr ? controller->GetValue() : inDefault;
}

void DeprecatedParamEQ::SetValueAt(size_t inPosition, float inValue)
{
    const int32_t id = mIds[inPosition];
    if (id != -1 && GetParameterController(id) != nullptr)
        SetParamValue(id, inValue, true);
}

// ---- Axis ----

int DeprecatedParamEQ::PlotWidth() const
{
    // XToFreq divides by this width, so it stays at least 1 even when the margins are wider than
    // the widget.
    return std::max(1, getWidth() - mRight - mLeft);
}

int DeprecatedParamEQ::FreqToX(double inHertz) const
{
    const double ratio = static_cast<double>(mMaxFrequency / mMinFrequency);
    // The logarithm needs a value above zero. On a 20 to 20000 Hz axis with left margin 35 and
    // plot width 300, 100 Hz gives 35 + 69.9, floored to 104.
    const double f = std::max(inHertz, 1.0e-9);
    return static_cast<int>(std::floor(mLeft + PlotWidth() * std::log(f / mMinFrequency) / std::log(ratio)));
}

double DeprecatedParamEQ::XToFreq(double inX) const
{
    const double ratio = static_cast<double>(mMaxFrequency / mMinFrequency);
    // Inverse of FreqToX apart from its rounding down; both have to use the same ratio, margin and
    // width.
    return mMinFrequency * std::pow(10.0, std::log10(ratio) * (inX - mLeft) / PlotWidth());
}

double DeprecatedParamEQ::NormToFreq(double inValue) const
{
    // The top value gives the maximum frequency itself, which may lie above the last usable
    // anchor.
    if (inValue >= 1.0)
        return mMaxFrequency;
    const int last = static_cast<int>(kAnchors.size()) - 1;
    if (inValue < 0.0)
        return kAnchors[static_cast<size_t>(mFirstAnchor)];
    const int intervals = std::max(0, mLastAnchor - mFirstAnchor);
    // With all ten intervals in use, 0.55 gives t = 5.5, halfway between 2018 and 3242.0581, about
    // 2630 Hz. The indices are capped so that k + 1 cannot leave the table.
    const double t = intervals * inValue;
    const int k = static_cast<int>(t);
    const int from = std::min(mFirstAnchor + k, last), to = std::min(mFirstAnchor + k + 1, last);
    return kAnchors[static_cast<size_t>(from)] + (kAnchors[static_cast<size_t>(to)] - kAnchors[static_cast<size_t>(from)]) * (t - k);
}

double DeprecatedParamEQ::BandFrequency(double inValue, int inBand) const
{
    const auto i = static_cast<size_t>(inBand - 1);
    const double f = NormToFreq(inValue);
    // A band with its own range maps 20..20000 Hz linearly onto it. For a range of 100 to 500,
    // 2018 Hz is a tenth of the way and becomes 140 Hz.
    if (mBandMin[i] >= 0 && mBandMin[i] < mBandMax[i])
        return mBandMin[i] + (mBandMax[i] - mBandMin[i]) * std::clamp((f - 20.0) / (20000.0 - 20.0), 0.0, 1.0);
    return f;
}

int DeprecatedParamEQ::NormToX(double inValue, int inBand) const
{
    return FreqToX(BandFrequency(inValue, inBand));
}

double DeprecatedParamEQ::XToNorm(double inX, int inBand) const
{
    const auto i = static_cast<size_t>(inBand - 1);
    // Undoes NormToX step by step: pixel to frequency, then out of the band's own range, then to a
    // place among the anchors.
    double f = XToFreq(std::trunc(inX));
    if (mBandMin[i] >= 0 && mBandMin[i] < mBandMax[i])
        f = 20.0 + (20000.0 - 20.0) * std::clamp((f - mBandMin[i]) / (mBandMax[i] - mBandMin[i]), 0.0, 1.0);
    const int intervals = mLastAnchor - mFirstAnchor;
    // Without an interval there is nothing to interpolate, and the division at the end would be by
    // zero.
    if (intervals <= 0 || f < kAnchors[static_cast<size_t>(mFirstAnchor)])
        return 0.0;
    if (f >= kAnchors[static_cast<size_t>(mLastAnchor)])
        return 1.0;
    int j = mFirstAnchor;
    // The search stops at the last usable interval, so j + 1 stays a valid anchor. About 2630 Hz
    // ends at j = 5 of ten intervals, giving (5 + 0.5) / 10 = 0.55.
    while (j + 1 < mLastAnchor && f >= kAnchors[static_cast<size_t>(j + 1)])
        ++j;
    const double a = kAnchors[static_cast<size_t>(j)], b = kAnchors[static_cast<size_t>(j + 1)];
    return (static_cast<double>(j - mFirstAnchor) + (f - a) / (b - a)) / intervals;
}

// ---- Parameters and filters ----

void DeprecatedParamEQ::ReadBand(int inBand)
{
    const auto i = static_cast<size_t>(inBand - 1);
    const BandPositions& p = kBands[i];
    mFrequency[i] = ValueAt(p.mFrequency, kDefaults[p.mFrequency]);
    mGain[i] = ValueAt(p.mGain, kDefaults[p.mGain]);
    // Widths are stored for the two middle bands, so band 2 uses entry 0 and band 3 entry 1.
    if (p.mWidth >= 0)
        mWidth[i - 1] = ValueAt(static_cast<size_t>(p.mWidth), kDefaults[static_cast<size_t>(p.mWidth)]);
    // The on states of the four bands are refreshed whichever band is read. Rounding up turns a
    // value such as 0.2 into 1.
    for (size_t b = 0; b < 4; ++b)
        mOn[b] = static_cast<int>(std::ceil(ValueAt(kBands[b].mOn, kDefaults[kBands[b].mOn])));
    ComputeFilters();
}

void DeprecatedParamEQ::ComputeFilters()
{
    const double ratio = static_cast<double>(mMaxFrequency / mMinFrequency);
    // This is 1 when the axis spans a factor of 1000, which leaves the peak widths unscaled. A
    // factor of 100 gives 2/3 and multiplies the width value by 2^(1/3), about 1.26.
    const double octaves = std::log10(ratio) / std::log10(1000.0);
    for (size_t i = 0; i < 4; ++i)
    {
        const int band = static_cast<int>(i) + 1;
        const double g = Table(kGains, mGain[i]);
        const double dB = 20.0 * std::log10(g);
        auto& c = mCoefficients[i];
        // A factor of exactly 1 gives exactly 0 dB, and the band becomes a pass-through. The five
        // values are b0, b1, b2, a1 and a2, with a0 taken as 1.
        if (dB == 0.0)
        {
            c = {1.0, 0.0, 0.0, 0.0, 0.0};
            continue;
        }
        // The tangent below grows without limit as the frequency nears half the sample rate, so
        // the frequency is capped first.
        const double fc = std::clamp(BandFrequency(mFrequency[i], band), 1.0, kHighestFilterFrequency);
        const double K = std::tan(juce::MathConstants<double>::pi * fc / kSampleRate);
        // V is the size of the boost or cut as a factor of at least 1: both +20 and -20 dB give
        // 10. The sign is handled by the swap below.
        const double V = std::pow(10.0, std::abs(dB) / 20.0);
        const double K2 = K * K, s2 = std::sqrt(2.0), s2V = std::sqrt(2.0 * V);
        std::array<double, 3> b{}, a{};
        // Band 1 is a low shelf, with gain V at 0 Hz and 1 at the top; band 4 is the mirrored high
        // shelf. The others are peaks that reach V at their centre frequency.
        if (band == 1)
        {
            b = {1.0 + s2V * K + V * K2, 2.0 * (V * K2 - 1.0), 1.0 - s2V * K + V * K2};
            a = {1.0 + s2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - s2 * K + K2};
        }
        else if (band == 4)
        {
            b = {V + s2V * K + K2, 2.0 * (K2 - V), V - s2V * K + K2};
            a = {1.0 + s2 * K + K2, 2.0 * (K2 - 1.0), 1.0 - s2 * K + K2};
        }
        else
        {
            const double q = Table(kWidths, mWidth[i - 1]) * std::pow(2.0, 1.0 - octaves);
            b = {1.0 + V / q * K + K2, 2.0 * (K2 - 1.0), 1.0 - V / q * K + K2};
            a = {1.0 + K / q + K2, 2.0 * (K2 - 1.0), 1.0 - K / q + K2};
        }
        // A cut is the exact inverse of the boost of the same size, so swapping numerator and
        // denominator turns a gain of 10 into 0.1.
        if (dB < 0.0)
            std::swap(a, b);
        // Dividing by a0 lets BandMagnitude use a leading 1 in its denominator. It has to follow
        // the swap, which changes which polynomial supplies a0.
        c = {b[0] / a[0], b[1] / a[0], b[2] / a[0], a[1] / a[0], a[2] / a[0]};
    }
}

double DeprecatedParamEQ::BandMagnitude(int inBand, double inHertz) const
{
    const auto& c = mCoefficients.at(static_cast<size_t>(inBand - 1));
    const double w = 2.0 * juce::MathConstants<double>::pi * inHertz / kSampleRate;
    // The transfer function is evaluated on the unit circle, where z^-1 is a unit vector turned by
    // -w.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
    const std::complex<double> numerator = c[0] + c[1] * z1 + c[2] * z2;
    const std::complex<double> denominator = 1.0 + c[3] * z1 + c[4] * z2;
    return std::abs(numerator) / std::max(std::abs(denominator), 1.0e-300);
}

double DeprecatedParamEQ::TotalMagnitude(double inHertz) const
{
    // The bands act in series, so their gains multiply. With no band on the result stays 1, which
    // is 0 dB.
    double total = 1.0;
    for (int band = 1; band <= 4; ++band)
        if (IsBandOn(band))
            total *= BandMagnitude(band, inHertz);
    return total;
}

double DeprecatedParamEQ::LevelToY(double inDb) const
{
    const int ph = PlotHeight();
    const double y = (getHeight() - mBottom) - (kDbRange + inDb) * ph / (2.0 * kDbRange);
    // Levels outside the plotted range are held at its edge, so the curve cannot run over the
    // labels.
    return std::clamp(y, static_cast<double>(mTop), static_cast<double>(mTop + std::max(0, ph)));
}

void DeprecatedParamEQ::RebuildResponsePaths()
{
    // Cleared before the size test, so a widget too small to plot is left with empty paths and not
    // with those of an earlier size.
    mCurvePath.clear();
    mAreaPath.clear();
    const int ph = PlotHeight();
    if (ph <= 0 || getWidth() <= 0)
        return;
    const auto level = [this](double inHertz) {
        // The floor keeps the logarithm finite: a magnitude of zero reads as -240 dB.
        return 20.0 * std::log10(std::max(TotalMagnitude(inHertz), 1.0e-12));
    };
    mCurvePath.startNewSubPath(static_cast<float>(mLeft), static_cast<float>(LevelToY(level(mMinFrequency))));
    // The filled area lies between the curve and a line at half the plot height, from x = 0 to the
    // full width, and so continues past the plot margins.
    mAreaPath.startNewSubPath(0.0f, static_cast<float>(ph / 2.0));
    // The curve is flat exactly when every enabled band is at 0 dB.
    bool flat = true;
    for (int band = 1; band <= 4; ++band)
        if (IsBandOn(band) && GetBandGain(band) != 0.5f)
            flat = false;
    const double xmax = FreqToX(mMaxFrequency);
    std::vector<double> columns, rows;
    double flatRow = 0.0;
    // The response is sampled once per pixel column. A flat curve needs a single evaluation, which
    // is repeated for the remaining columns.
    for (int x = mLeft + 1; x < xmax - 0.5; ++x)
    {
        columns.push_back(x);
        if (!flat)
            rows.push_back(LevelToY(level(XToFreq(x))));
        else
        {
            if (rows.empty())
                flatRow = LevelToY(level(XToFreq(x)));
            rows.push_back(flatRow);
        }
    }
    // The loop below indexes columns by the length of rows, so smoothing must not return more rows
    // than it was given.
    if (!flat)
        rows = ParamEQ::SmoothCurve(rows);
    mCurveFlat = flat;
    if (!rows.empty())
        mAreaPath.lineTo(0.0f, static_cast<float>(rows.front()));
    for (size_t j = 0; j < rows.size(); ++j)
    {
        mCurvePath.lineTo(static_cast<float>(columns[j]), static_cast<float>(rows[j]));
        mAreaPath.lineTo(static_cast<float>(columns[j]), static_cast<float>(rows[j]));
    }
    if (!rows.empty())
        mAreaPath.lineTo(static_cast<float>(getWidth()), static_cast<float>(rows.back()));
    mAreaPath.lineTo(static_cast<float>(getWidth()), static_cast<float>(ph / 2.0));
    mAreaPath.closeSubPath();
}

// ---- View ----

void DeprecatedParamEQ::UpdateAfterChildrenLoading()
{
    // Line thickness, pin size and hit radius scale from this height. A pin width of 0 means no
    // usable image and makes HitTest fall back to the dot size.
    mReferenceHeight = getHeight();
    int w = 0, h = 0;
    mPinWidth = HasImage("pin-image") && GetImageSize("pin-image", w, h) ? w : 0;
}

void DeprecatedParamEQ::UpdateViewFromModel(int32_t)
{
    // The changed parameter's id is ignored and the four bands are read again, since the curve
    // combines them.
    for (int band = 1; band <= 4; ++band)
        ReadBand(band);
    RebuildResponsePaths();
    repaint();
}

void DeprecatedParamEQ::UpdateRelativeChildBounds()
{
    // The paths hold pixel coordinates, so a new size requires rebuilding them.
    UpdateViewFromModel(0);
}

void DeprecatedParamEQ::PaintBackground(juce::Graphics& g)
{
    const int h = getHeight(), ph = PlotHeight();
    if (ph <= 0)
        return;
    const float r = mReferenceHeight > 0 ? static_cast<float>(h) / static_cast<float>(mReferenceHeight) : 1.0f;
    const int xmax = FreqToX(mMaxFrequency);
    if (mDrawGrid)
    {
        DrawFrequencyGrid(g);
        DrawGainGrid(g);
        g.setColour(mColour);
        g.drawRoundedRectangle(static_cast<float>(mLeft), static_cast<float>(mTop),
                               static_cast<float>(xmax - mLeft) - 1.5f, static_cast<float>(ph - 1), 4.0f, 2.0f);
    }
    auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel());
    // The glow needs both the attribute and the library's own look and feel; otherwise the same
    // path gets a plain stroke.
    if (mDrawGlow && look != nullptr)
        look->StrokePathWithGlow(g, mCurvePath, 3.0f * r, 30.0f * r, mColour);
    else
    {
        g.setColour(mColour);
        g.strokePath(mCurvePath, juce::PathStrokeType(3.0f * r));
    }
    if (!g.getClipBounds().isEmpty() && !mAreaPath.isEmpty())
    {
        const juce::Colour fill = mForegroundColour;
        const auto half = static_cast<juce::uint8>(std::min(255, (fill.getAlpha() + 1) / 2));
        // Opacity is half the colour's own at a quarter and three quarters of the height and zero
        // in the middle, so the fill grows stronger away from the centre.
        juce::ColourGradient gradient(fill.withAlpha(half), 0.0f, 0.75f * h, fill.withAlpha(half), 0.0f, 0.25f * h, false);
        gradient.addColour(0.5, fill.withAlpha(static_cast<juce::uint8>(0)));
        g.setGradientFill(gradient);
        g.fillPath(mAreaPath);
    }
    juce::Image pin = HasImage("pin-image") ? GetImage("pin-image", 0) : juce::Image();
    // Pins are drawn square from the image width: 24 at reference height 200 becomes 12 at height
    // 100. Dots keep their fixed size.
    const int m = pin.isValid() && mReferenceHeight > 0 ? mPinWidth * h / mReferenceHeight : mPointSize;
    for (int band = 1; band <= 4; ++band)
    {
        if (!IsBandOn(band))
            continue;
        const int x = NormToX(GetBandFrequency(band), band);
        // The pin's height follows the gain parameter and not the curve, so it need not lie on the
        // line. With top 5 and plot height 200, a gain of 0.75 gives 5 + 0.25 * 200 = 55. HitTest
        // and the mouse handlers use the same mapping.
        const int y = static_cast<int>(mTop + (1.0f - GetBandGain(band)) * ph);
        if (pin.isValid())
            g.drawImage(pin, juce::Rectangle<float>(static_cast<float>(x - m / 2), static_cast<float>(y - m / 2),
                                                    static_cast<float>(m), static_cast<float>(m)));
        else
        {
            g.setColour(mColour);
            const float s = static_cast<float>(mPointSize);
            g.fillEllipse(static_cast<float>(x) - s / 2.0f, static_cast<float>(y) - s / 2.0f, s, s);
            g.drawText(juce::String(band), juce::Rectangle<int>(x - mPointSize / 2, y + mPointSize / 2 + 2, mPointSize, 10),
                       juce::Justification::centred, false);
        }
    }
}

void DeprecatedParamEQ::DrawFrequencyGrid(juce::Graphics& g)
{
    g.setFont(juce::Font(8.0f));
    const int n = mFreqLines, h = getHeight();
    const double ratio = static_cast<double>(mMaxFrequency / mMinFrequency);
    const int a = mLeft - 2;
    for (int i = 0; i <= n; ++i)
    {
        // Equal steps in the exponent give equal distances on the logarithmic axis: 20 to 20000 Hz
        // in three steps gives 20, 200, 2000 and 20000.
        const double f = mMinFrequency * std::pow(ratio, static_cast<double>(i) / n);
        const int x = FreqToX(f);
        // The outermost positions get a label and no line, as the frame drawn by PaintBackground
        // marks those edges.
        if (i > 0 && i < n)
        {
            g.setColour(mMinorColour);
            g.drawLine(static_cast<float>(x), static_cast<float>(mTop), static_cast<float>(x),
                       static_cast<float>(h - mBottom));
            g.setColour(mColour);
            g.drawText(ParamEQ::FormatFrequency(f), x - 3 - a / 2, h - 8, a, 8, juce::Justification::centred, false);
        }
        else if (i == n)
        {
            g.setColour(mColour);
            g.drawText(ParamEQ::FormatFrequency(mMaxFrequency), x - a / 2 - 12, h - 8, a + mRight, 8,
                       juce::Justification::centred, false);
        }
        else
        {
            g.setColour(mColour);
            g.drawText(ParamEQ::FormatFrequency(f) + "Hz", x - a / 2, h - 8, a, 8, juce::Justification::centred, false);
        }
    }
}

void DeprecatedParamEQ::DrawGainGrid(juce::Graphics& g)
{
    g.setFont(juce::Font(8.0f));
    const int n = mDbLines, ph = PlotHeight();
    const int xmax = FreqToX(mMaxFrequency);
    // The count applies to each side of 0 dB, so 2 gives five labels and three inner lines, the
    // middle one in the full colour.
    for (int i = -n; i <= n; ++i)
    {
        const double value = (static_cast<double>(kDbRange) / n) * i;
        const int y = static_cast<int>(std::floor((getHeight() - mBottom) -
                                                  static_cast<double>((i * (kDbRange / n) + kDbRange) * ph) / 80.0));
        if (i > -n && i < n)
        {
            g.setColour(i == 0 ? mColour : mMinorColour);
            g.drawLine(static_cast<float>(mLeft), static_cast<float>(y), static_cast<float>(static_cast<int>(xmax - 0.5)),
                       static_cast<float>(y));
        }
        g.setColour(mColour);
        g.drawText(ParamEQ::FormatFrequency(value) + " db", 0, y - 4, mLeft - 4, 8, juce::Justification::centred, false);
    }
}

// ---- Mouse ----

std::vector<size_t> DeprecatedParamEQ::GesturePositions(int inBand) const
{
    const BandPositions& p = kBands.at(static_cast<size_t>(inBand - 1));
    // The on switch is left out because dragging does not change it. The width is included for
    // either button, so a single gesture set covers both kinds of drag.
    std::vector<size_t> positions{p.mFrequency, p.mGain};
    if (p.mWidth >= 0)
        positions.push_back(static_cast<size_t>(p.mWidth));
    return positions;
}

bool DeprecatedParamEQ::HitTest(int inX, int inY)
{
    // More than a test: a hit leaves the band selected and its edits begun, so the caller's later
    // writes fall inside the gesture. A miss leaves no selection.
    mSelectedBand = -1;
    const int ph = PlotHeight();
    double best = 0.0;
    for (int band = 1; band <= 4; ++band)
    {
        if (!IsBandOn(band))
            continue;
        const double dx = NormToX(GetBandFrequency(band), band) - inX;
        const double dy = (1.0 - GetBandGain(band)) * ph + mTop - inY;
        const double squared = dx * dx + dy * dy;
        // The nearest enabled pin wins, and on equal distance the lower band number stays.
        // Distances are compared squared, so 100000 stands for about 316 pixels.
        if ((mSelectedBand == -1 && (band != 1 || squared < 100000.0)) || (mSelectedBand != -1 && squared < best))
        {
            mSelectedBand = band;
            best = squared;
        }
    }
    if (mSelectedBand == -1)
        return false;
    // The limit is a squared distance as well. A pin 24 wide at the reference height gives 12 * 12
    // = 144; a dot of size 10 gives 30, about 5.5 pixels.
    const double radius = mPinWidth > 0 && mReferenceHeight > 0
                              ? std::pow(mPinWidth * 0.5 * getHeight() / mReferenceHeight, 2.0)
                              : 3.0 * mPointSize;
    if (best > radius)
    {
        mSelectedBand = -1;
        return false;
    }
    // Gestures left open by an earlier press are ended first, so that their begin and end calls
    // stay paired.
    EndGestures();
    for (size_t position : GesturePositions(mSelectedBand))
    {
        const int32_t id = mIds[position];
        if (id == -1)
            continue;
        if (IParameterController* controller = GetParameterController(id))
        {
            // Just the positions whose controller was told of the edit are recorded, so
            // EndGestures ends those and no others.
            controller->BeginEdit();
            mOpenGestures.push_back(position);
        }
    }
    mWidthAtPress = mSelectedBand == 2 || mSelectedBand == 3 ? GetBandWidth(mSelectedBand) : 0.0f;
    return true;
}

void DeprecatedParamEQ::EndGestures()
{
    // The list is emptied before the calls go out, so a nested EndGestures finds nothing left and
    // cannot end an edit twice.
    const std::vector<size_t> open = std::move(mOpenGestures);
    mOpenGestures.clear();
    for (size_t position : open)
        if (IParameterController* controller = GetParameterController(mIds[position]))
            controller->EndEdit();
}

void DeprecatedParamEQ::WriteBand(int inBand, float inFrequency, float inValue, bool inRightButton)
{
    const BandPositions& p = kBands.at(static_cast<size_t>(inBand - 1));
    if (!inRightButton)
    {
        SetValueAt(p.mFrequency, inFrequency);
        SetValueAt(p.mGain, inValue);
        return;
    }
    // For a right drag inValue is the distance moved since the press, hence the width stored then:
    // 0.5 with a drag down of a quarter of the plot gives 0.25, a broader peak. Bands without a
    // width ignore it.
    if (p.mWidth >= 0)
        SetValueAt(static_cast<size_t>(p.mWidth), std::clamp(mWidthAtPress - inValue, 0.0f, 1.0f));
}

void DeprecatedParamEQ::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        const int ph = PlotHeight();
        // HitTest comes last because it opens gestures, which must not happen on a disabled or
        // flattened widget.
        if (!isEnabled() || ph <= 0 || !HitTest(inEvent.x, inEvent.y))
            return;
        const bool right = inEvent.mods.isRightButtonDown();
        const auto frequency = static_cast<float>(std::clamp(XToNorm(inEvent.x, mSelectedBand), 0.0, 1.0));
        // A left press moves the band to the pointer at once. A right press passes a distance of
        // 0, which writes back the width it already had.
        const float value = right ? 0.0f
                                  : std::clamp(1.0f - static_cast<float>(inEvent.y - mTop) / static_cast<float>(ph),
                                               0.0f, 1.0f);
        WriteBand(mSelectedBand, frequency, value, right);
        UpdateViewFromModel(0);
    });
    SmartComponent::mouseDown(inEvent);
}

void DeprecatedParamEQ::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        const int ph = PlotHeight();
        // No band is selected if the press missed or the widget was disabled during the drag.
        if (!isEnabled() || mSelectedBand == -1 || ph <= 0)
            return;
        const bool right = inEvent.mods.isRightButtonDown();
        const auto frequency = static_cast<float>(std::clamp(XToNorm(inEvent.x, mSelectedBand), 0.0, 1.0));
        float value = 0.0f;
        if (right)
            value = std::clamp(static_cast<float>(juce::roundToInt(inEvent.getDistanceFromDragStartY())) /
                                   static_cast<float>(ph),
                               -1.0f, 1.0f);
        else
            value = std::clamp(1.0f - static_cast<float>(inEvent.y - mTop) / static_cast<float>(ph), 0.0f, 1.0f);
        WriteBand(mSelectedBand, frequency, value, right);
        UpdateViewFromModel(0);
    });
    SmartComponent::mouseDrag(inEvent);
}

void DeprecatedParamEQ::mouseUp(const juce::MouseEvent& inEvent)
{
    // Gestures close on every release, even of a disabled editor.
    Guard("mouseUp", [&] {
        EndGestures();
        mSelectedBand = -1;
    });
    SmartComponent::mouseUp(inEvent);
}

void DeprecatedParamEQ::enablementChanged()
{
    if (!isEnabled())
    {
        // No further drag will be handled once disabled, so the open edits end now and the
        // selection is dropped; the later release then finds nothing to close.
        EndGestures();
        mSelectedBand = -1;
    }
    SmartComponent::enablementChanged();
}

} // namespace Norvane::JuceNorvaneLib
