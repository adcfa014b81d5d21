/*
 * Draws a float curve read from a parameter as a thin line, with two optional layers: fading
 * trails behind moving positions, and a line whose opacity shows where a tracked position passed
 * lately. The constructor maps parameter names to roles, and later code asks for its data by role.
 * Loading fixes the sample count; after that each model update turns the current data into paths
 * and a gradient, and painting uses what was prepared. The helpers that convert between position,
 * index and pixel also serve the derived editor, so a change to them moves drawing and editing
 * together.
 */
#include "widgets/curves/CurveSmallView.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// The place of a name in this list is its index into mRoleParamIds, so the order has to match the
// Role enumerators.
const char* const kRoleNames[CurveSmallView::kRoleCount] = {"Curve", "Remanence", "Quantization", "Tracking",
                                                            "Active"};
// Steps per 48 samples for the quantisation items 1 ... 7.
constexpr int kQuantizationSteps[] = {16, 12, 8, 6, 4, 3, 2};

// Moves each channel 2/7 of the way to white and keeps the alpha: 45 is 210 below white, 210 * 5 /
// 7 is 150, so the result is 105. The arithmetic runs in int, so the product does not overflow.
juce::Colour LightColourOf(juce::Colour inColour)
{
    const auto lighten = [](uint8_t c) { return static_cast<uint8_t>(255 - (255 - c) * 5 / 7); };
    return juce::Colour(lighten(inColour.getRed()), lighten(inColour.getGreen()), lighten(inColour.getBlue()),
                        inColour.getAlpha());
}

// Copies the bytes because the block is untyped and may not be aligned for float. No bounds are
// tested here: the caller has to check the size first.
float FloatAt(const ParamDataView& inData, size_t inIndex)
{
    float value = 0.0f;
    std::memcpy(&value, static_cast<const uint8_t*>(inData.mData) + inIndex * sizeof(float), sizeof(float));
    return value;
}

// Age 0 is opaque and kMaxAge fully transparent. UpdateTrackingAges caps the ages at kMaxAge, so
// the result stays within 0 ... 1.
float AlphaOfAge(int inAge)
{
    return 1.0f - static_cast<float>(inAge) / static_cast<float>(CurveSmallView::kMaxAge);
}

} // namespace

CurveSmallView::CurveSmallView(const std::string& inName, const std::vector<int32_t>& inParamIds,
                               const std::vector<std::string>& inParamNames, juce::Colour inColour,
                               IParameterControllerGenerator* inGenerator)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mColour(inColour)
    , mLightColour(LightColourOf(inColour))
    , mTrackingGradient(inColour, 0.0f, 0.0f, inColour, 1.0f, 0.0f, false)
{
    for (size_t index = 0; index < inParamIds.size(); ++index)
    {
        // With fewer names than ids, the surplus ids get an empty name, match no role and are
        // logged and skipped like any unknown name.
        const std::string name = index < inParamNames.size() ? inParamNames[index] : std::string();
        const auto* role = std::find(std::begin(kRoleNames), std::end(kRoleNames), name);
        if (role == std::end(kRoleNames))
        {
            NLOG("parameters", kLogError, "Invalid param name for curve view");
            continue;
        }
        int32_t& bound = mRoleParamIds[static_cast<size_t>(role - std::begin(kRoleNames))];
        // -1 marks a role without a parameter, and the first id given for a role wins.
        if (bound == -1)
            bound = inParamIds[index];
    }
}

CurveSmallView::~CurveSmallView() = default;

juce::Colour CurveSmallView::GetCurveSmallViewAttribute(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    const UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const auto* colour = UIBuilderUtils::GetAttribute("color", inNode, style);
    return colour ? NColour::GetColourFromAttribute(colour, ioContext) : juce::Colour(0xFFFFFFFFu);
}

ParametersAttributes CurveSmallView::ReadCurveParameters(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                                         UIBuilderContext& ioContext)
{
    ParametersAttributes parameters(inNode, inTitle, ioContext, "param");
    // When the lists are empty but a single parameter was read, it becomes a list of one, so the
    // constructors deal with lists alone.
    if (parameters.mIds.empty() && parameters.mId != -1)
    {
        parameters.mIds.push_back(parameters.mId);
        parameters.mNames.push_back(parameters.mName);
    }
    return parameters;
}

// The new view belongs to the caller.
CurveSmallView* CurveSmallView::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                       UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters = ReadCurveParameters(inNode, inTitle, ioContext);
    const juce::Colour colour = GetCurveSmallViewAttribute(inNode, ioContext);
    return new CurveSmallView(inTitle, parameters.mIds, parameters.mNames, colour, ioContext.mGenerator);
}

// An unbound role or a missing controller gives an empty view, so callers check the data and need
// no separate test for the binding.
ParamDataView CurveSmallView::RoleData(Role inRole)
{
    if (!HasRole(inRole))
        return {};
    IParameterController* controller = GetParameterController(GetRoleParamId(inRole));
    return controller ? controller->GetData() : ParamDataView{};
}

// Fixes the sizes the rest of the code relies on; a curve block that later has another size is
// refused by IsCurveParamDataValid. A view without a curve parameter cannot work, so that case
// throws.
void CurveSmallView::UpdateAfterChildrenLoading()
{
    if (!HasRole(kCurveRole))
        NTHROW("Not curve param id for curve-small-view " + getName().toStdString());
    mNbSamples = static_cast<int>(RoleData(kCurveRole).mSize / sizeof(float));
    // Half the distance between first and last index, which maps -1 ... 1 to indices: 49 samples
    // give 24, so -1 is index 0, 0 is 24 and 1 is 48.
    mHalfSpan = mNbSamples > 0 ? static_cast<float>(mNbSamples - 1) / 2.0f : 0.0f;
    // The block holds kRemanenceRows rows of equal length, so its size gives the entries per row.
    if (HasRole(kRemanenceRole))
        mRemanenceLength = static_cast<int>(RoleData(kRemanenceRole).mSize / (kRemanenceRows * sizeof(float)));
    if (HasRole(kTrackingRole))
    {
        // Age 0 is opaque, so the whole line shows until the tracked position starts to move.
        mAges.assign(static_cast<size_t>(mNbSamples), 0);
        mLastTrackingIndex = 0;
    }
    mReferenceHeight = getHeight();
    // Set before the update, which returns at once while mLoaded is false. The call is virtual, so
    // a derived view builds its own paths here.
    mLoaded = true;
    UpdateViewFromModel(-1);
}

// Guards each read of the curve: the block must exist, hold at least one float and have exactly
// the size found at load. Anything else is logged, and the drawing code then has no samples.
bool CurveSmallView::IsCurveParamDataValid()
{
    const ParamDataView data = RoleData(kCurveRole);
    if (data.mData == nullptr)
    {
        NLOG("parameters", kLogError, "Data not found for parameter");
        return false;
    }
    if (data.mSize <= 3 || mNbSamples <= 0 || data.mSize != static_cast<uint32_t>(mNbSamples) * sizeof(float))
    {
        NLOG("parameters", kLogError, "Data number incorrect ", GetParameterController(GetRoleParamId(kCurveRole))->GetName());
        return false;
    }
    return true;
}

// Returns a copy of the samples, or an empty vector for invalid data; callers take empty as
// nothing to draw or edit. The copy length is covered by the size check before it.
std::vector<float> CurveSmallView::ReadCurve()
{
    if (!IsCurveParamDataValid())
        return {};
    const ParamDataView data = RoleData(kCurveRole);
    std::vector<float> samples(static_cast<size_t>(mNbSamples));
    std::memcpy(samples.data(), data.mData, samples.size() * sizeof(float));
    return samples;
}

void CurveSmallView::UpdateQuantization()
{
    if (!HasRole(kQuantizationRole))
        return;
    const int item = GetParameterController(GetRoleParamId(kQuantizationRole))->GetDiscreteIndex();
    // Item 3, for example, gives 8 steps per 48 samples. An item outside 1 ... 7 gives 0, which
    // ShownIndex takes as no quantisation.
    mQuantizationSteps = item >= 1 && item <= 7 ? kQuantizationSteps[item - 1] : 0;
}

// Returns the first index of the step that holds inIndex, so a step shows one value throughout.
// With 8 steps d is 6 and index 17 becomes 12. The result is not above inIndex, so a valid index
// stays valid; the step counts all divide 48 evenly.
int CurveSmallView::ShownIndex(int inIndex) const
{
    const int d = mQuantizationSteps > 0 ? 48 / mQuantizationSteps : 1;
    return inIndex / d * d;
}

// Maps 1 to the top and -1 to the bottom: at height 100, a value of 0.5 lands on 25. Values beyond
// the range stick to an edge, and one that is not finite is drawn on the middle line.
float CurveSmallView::ValueToY(float inValue) const
{
    const float h = static_cast<float>(getHeight());
    if (!std::isfinite(inValue))
        return std::floor(h / 2.0f);
    const float y = (1.0f - inValue) * h / 2.0f;
    return std::floor(std::clamp(y, 0.0f, std::max(h, 0.0f)));
}

// Ratio of the current height to the height at load, by which sizes grow with the widget. It is 1
// before load or without a height, which also avoids a division by zero.
float CurveSmallView::Scale() const
{
    if (mReferenceHeight <= 0 || getHeight() <= 0)
        return 1.0f;
    return static_cast<float>(getHeight()) / static_cast<float>(mReferenceHeight);
}

int CurveSmallView::IndexOfPosition(float inPosition) const
{
    if (mNbSamples <= 0)
        return 0;
    // Clamped before the conversion to int, which is undefined for a value out of range. A
    // position that is not finite counts as the left edge.
    const float position = std::isfinite(inPosition) ? std::clamp(inPosition, -1.0f, 1.0f) : -1.0f;
    // With 49 samples, position 0.5 gives 1.5 * 24, so index 36.
    const int index = static_cast<int>(std::roundf((position + 1.0f) * mHalfSpan));
    return std::clamp(index, 0, mNbSamples - 1);
}

// Builds the path with the sample index as x and stretches it to the width afterwards. Each of the
// n samples takes width / n pixels, so the last point lies one such step before the right edge.
void CurveSmallView::RebuildCurvePath(const std::vector<float>& inSamples)
{
    mCurvePath.clear();
    if (inSamples.empty())
        return;
    mCurvePath.startNewSubPath(0.0f, ValueToY(inSamples[0]));
    const int n = static_cast<int>(inSamples.size());
    for (int i = 0; i < n; ++i)
        mCurvePath.lineTo(static_cast<float>(i), ValueToY(inSamples[static_cast<size_t>(ShownIndex(i))]));
    mCurvePath.applyTransform(juce::AffineTransform::scale(static_cast<float>(getWidth()) / static_cast<float>(n), 1.0f));
}

// The quantisation comes first because the path builders use it. With a tracking role, each call
// that gets as far as the gradient ages the line by one step while the view is active, so the fade
// advances with the number of calls, not with time.
void CurveSmallView::UpdateViewFromModel(int32_t /*inParamId*/)
{
    if (!mLoaded)
        return;
    UpdateQuantization();
    mCurvePath.clear();
    const std::vector<float> samples = ReadCurve();
    if (samples.empty())
        return;
    RebuildCurvePath(samples);
    UpdateRemanence();
    UpdateTrackingGradient();
    repaint();
}

void CurveSmallView::resized()
{
    SmartComponent::resized();
    Guard("resized", [this] {
        if (!mLoaded)
            return;
        // Invalid data gives an empty vector, which simply clears the path.
        RebuildCurvePath(ReadCurve());
        UpdateRemanence();
    });
}

// Each row describes one moving point: its first entry is the current position, the following ones
// are older. The heads become circles and the way between successive entries becomes trails, both
// following the curve as drawn.
void CurveSmallView::UpdateRemanence()
{
    if (!HasRole(kRemanenceRole))
        return;
    mRemanenceTrails.clear();
    mRemanenceHeads.clear();
    if (mRemanenceLength <= 0)
        return;
    const ParamDataView data = RoleData(kRemanenceRole);
    if (data.mData == nullptr)
    {
        NLOG("parameters", kLogError, "Data not found for parameter");
        return;
    }
    // The block may have changed size since the length was fixed at load.
    const size_t entries = static_cast<size_t>(kRemanenceRows) * static_cast<size_t>(mRemanenceLength);
    if (data.mSize < entries * sizeof(float))
    {
        NLOG("parameters", kLogError, "Remanence data too small: ", data.mSize, " bytes for ", mRemanenceLength,
             " positions per voice");
        return;
    }
    const std::vector<float> samples = ReadCurve();
    if (samples.empty())
        return;
    const int n = mNbSamples;
    // A position from the engine as an index on the curve (a value that is no number stays put).
    const auto indexOf = [n](float inEntry, int inFallback) {
        if (!std::isfinite(inEntry))
            return inFallback;
        // Cut to a valid index before the conversion, so an entry beyond the curve ends on its
        // first or last sample.
        return static_cast<int>(std::clamp(std::trunc(inEntry), 0.0f, static_cast<float>(n - 1)));
    };
    const auto yAt = [&](int inIndex) { return ValueToY(samples[static_cast<size_t>(ShownIndex(inIndex))]); };
    const float sc = Scale();
    const float f = static_cast<float>(getWidth()) / static_cast<float>(n);
    // One path per age, shared by the rows, so painting can fade by place in the list. Path 0
    // stays empty because the inner loop starts at 1.
    mRemanenceTrails.resize(static_cast<size_t>(mRemanenceLength));
    for (int r = 0; r < kRemanenceRows; ++r)
    {
        const size_t row = static_cast<size_t>(r) * static_cast<size_t>(mRemanenceLength);
        const float head = FloatAt(data, row);
        // A row whose head truncates to 0 or -1, or is not finite, draws neither circle nor trail.
        if (!std::isfinite(head) || std::trunc(head) == 0.0f || std::trunc(head) == -1.0f)
            continue;
        int j = indexOf(head, 0);
        const float d = 16.0f * sc;
        // Already in pixels, as the heads are not part of the scaling at the end; scaling them
        // would also stretch the circles.
        mRemanenceHeads.addEllipse(static_cast<float>(j) * f - d / 2.0f, yAt(j) - d / 2.0f, d, d);
        for (int k = 1; k < mRemanenceLength; ++k)
        {
            const int t = indexOf(FloatAt(data, row + static_cast<size_t>(k)), j);
            juce::Path& trail = mRemanenceTrails[static_cast<size_t>(k)];
            // An older position to the right of the newer one gets just a start point, so no line
            // runs across the curve. Otherwise the trail walks back sample by sample: from 30 to
            // 27 it passes 30, 29, 28, 27.
            if (t > j)
                trail.startNewSubPath(static_cast<float>(t), yAt(t));
            else
            {
                trail.startNewSubPath(static_cast<float>(j), yAt(j));
                for (int m = j; m >= t; --m)
                    trail.lineTo(static_cast<float>(m), yAt(m));
            }
            // The older position becomes the start of the next segment, and also the fallback for
            // an entry that is not finite.
            j = t;
        }
    }
    // The trails were built with sample indices as x; this brings them to pixels.
    for (juce::Path& trail : mRemanenceTrails)
        trail.applyTransform(juce::AffineTransform::scale(f, 1.0f));
}

// Ages every sample by one, then resets those the tracked position has passed since the last call,
// so the age tells how many calls ago a sample was touched. The size test keeps the indices below
// within mAges.
void CurveSmallView::UpdateTrackingAges()
{
    if (!HasRole(kTrackingRole) || mNbSamples <= 0 || mAges.size() != static_cast<size_t>(mNbSamples))
        return;
    for (int& age : mAges)
        age = std::min(age + 1, kMaxAge);
    const float v = GetParameterController(GetRoleParamId(kTrackingRole))->GetValue();
    const int last = std::clamp(mLastTrackingIndex, 0, mNbSamples - 1);
    int n = last;
    if (!std::isfinite(v))
        mTrackingDirection = 0;
    else
    {
        // The value carries a direction besides the position: 100 is added when moving right and
        // subtracted when moving left. So 100.5 means position 0.5 moving right, -99.5 means 0.5
        // moving left, and values within -50 ... 50 have no direction.
        float p = v;
        if (v > 50.0f)
        {
            mTrackingDirection = 1;
            p = v - 100.0f;
        }
        else if (v < -50.0f)
        {
            mTrackingDirection = -1;
            p = v + 100.0f;
        }
        else
            mTrackingDirection = 0;
        n = IndexOfPosition(p);
    }
    const auto zero = [this](int inFirst, int inLast) {
        for (int i = std::max(inFirst, 0); i <= inLast && i < mNbSamples; ++i)
            mAges[static_cast<size_t>(i)] = 0;
    };
    // Without a direction the whole line is kept fresh, and the gradient becomes one solid colour.
    if (mTrackingDirection == 0)
        zero(0, mNbSamples - 1);
    else if (n == last)
        zero(last, last);
    else if (last < n)
    {
        if (mTrackingDirection > 0)
            zero(last, n);
        else
        {
            // Moving left but landing further right means the position wrapped at the left edge,
            // so the passed samples lie in two pieces. With 49 samples, from 3 to 45 these are 0
            // ... 2 and 45 ... 48.
            zero(0, last - 1);
            zero(n, mNbSamples - 1);
        }
    }
    else if (mTrackingDirection < 0)
        zero(n, last);
    else
    {
        // The same wrap at the right edge: from 45 to 3, samples 45 ... 48 and 0 ... 2 are reset.
        zero(last, mNbSamples - 1);
        zero(0, n - 1);
    }
    // The start of the stretch to be reset by the next call.
    mLastTrackingIndex = n;
}

void CurveSmallView::UpdateTrackingGradient()
{
    if (!HasRole(kTrackingRole))
        return;
    if (HasRole(kActiveRole))
    {
        mActive = GetParameterController(GetRoleParamId(kActiveRole))->GetValue() > 0.0f;
        // Returns before the ages move on, so the fade stands still while inactive.
        if (!mActive)
            return;
    }
    UpdateTrackingAges();
    const int n = mNbSamples;
    if (n <= 0 || mAges.size() != static_cast<size_t>(n))
        return;
    const float w = static_cast<float>(getWidth());
    const auto at = [this](int inIndex) { return mColour.withAlpha(AlphaOfAge(mAges[static_cast<size_t>(inIndex)])); };
    const auto proportion = [n](int inIndex) { return static_cast<double>(inIndex) / static_cast<double>(n); };
    if (mTrackingDirection == 0)
    {
        mTrackingGradient = juce::ColourGradient(mColour, 0.0f, 0.0f, mColour, w, 0.0f, false);
        return;
    }
    // Sets the two end colours. The loops below add stops just where the ages call for them, since
    // the gradient blends between stops by itself.
    mTrackingGradient = juce::ColourGradient(at(0), 0.0f, 0.0f, at(n - 1), w, 0.0f, false);
    const auto age = [this](int inIndex) { return mAges[static_cast<size_t>(inIndex)]; };
    // flag is true while a fade is running, and counter holds the samples since the last stop.
    // Stops inside a fade are therefore at least eleven samples apart instead of one per sample.
    bool flag = false;
    int counter = 0;
    if (mTrackingDirection > 0)
    {
        // Moving right, ages fall towards the tracked position, so a sample older than its right
        // neighbour belongs to the fade.
        for (int i = 0; i + 1 < n; ++i)
        {
            if (!flag && age(i + 1) < age(i))
            {
                mTrackingGradient.addColour(proportion(i), at(i));
                flag = true;
                counter = 0;
            }
            else if (counter > 10 && age(i + 1) < age(i))
            {
                mTrackingGradient.addColour(proportion(i), at(i + 1));
                counter = 0;
            }
            // An older right neighbour marks the edge just ahead of the position. Two stops one
            // sample apart keep that edge sharp, and the next fade starts anew.
            if (age(i) < age(i + 1))
            {
                mTrackingGradient.addColour(proportion(i), at(i));
                mTrackingGradient.addColour(proportion(i + 1), at(i + 1));
                counter = 0;
                flag = false;
            }
            ++counter;
        }
        return;
    }
    // Mirror image for moving left: ages fall towards the left, so the scan runs from the right
    // end. The stops arrive in descending order, which is fine because JUCE sorts them by
    // position.
    for (int i = n - 2; i >= 0; --i)
    {
        if (!flag && age(i) < age(i + 1))
        {
            mTrackingGradient.addColour(proportion(i + 1), at(i + 1));
            flag = true;
            counter = 0;
        }
        else if (counter > 10 && age(i) < age(i + 1))
        {
            mTrackingGradient.addColour(proportion(i + 1), at(i));
            counter = 0;
        }
        if (age(i + 1) < age(i))
        {
            mTrackingGradient.addColour(proportion(i + 1), at(i + 1));
            mTrackingGradient.addColour(proportion(i), at(i));
            counter = 0;
            flag = false;
        }
        ++counter;
    }
}

// The trails go first so that the curve lies on top of them.
void CurveSmallView::PaintBackground(juce::Graphics& g)
{
    if (HasRole(kRemanenceRole))
    {
        const juce::PathStrokeType stroke(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        int alpha = 255;
        for (const juce::Path& trail : mRemanenceTrails)
        {
            g.setColour(mLightColour.withAlpha(static_cast<uint8_t>(std::min(alpha, 255))));
            g.strokePath(trail, stroke);
            alpha = static_cast<int>(std::lround(static_cast<float>(alpha) * 0.8f));
        }
    }
    const juce::PathStrokeType line(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    if (HasRole(kTrackingRole))
    {
        // An inactive tracking view shows no curve line, just the trails already drawn.
        if (!mActive)
            return;
        g.setGradientFill(mTrackingGradient);
        g.strokePath(mCurvePath, line);
        return;
    }
    g.setColour(mColour);
    g.strokePath(mCurvePath, line);
}

} // namespace Norvane::JuceNorvaneLib
