/*
 * Draws one cycle of a waveform chosen and shifted by parameters. The constructor maps each bound
 * id to its name, and UpdateViewFromModel uses that name to decide whether a value sets the shape
 * or the phase. Paint then asks ComputeSamples for one value per pixel column, builds a path from
 * them and strokes and fills it over the axes. Line widths scale with the height relative to the
 * one stored by UpdateAfterChildrenLoading.
 */
#include "widgets/meters/WaveformDisplay.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// The binding's parameters; a single "param" when no list is given.
std::vector<int32_t> IdsOf(const ParametersAttributes& inParameters)
{
    return inParameters.mIds.empty() ? std::vector<int32_t>{inParameters.mId} : inParameters.mIds;
}

std::vector<std::string> NamesOf(const ParametersAttributes& inParameters)
{
    // Tests mIds just as IdsOf does, so both fall back to a single entry together and the
    // constructor gets lists of equal length.
    return inParameters.mIds.empty() ? std::vector<std::string>{inParameters.mName} : inParameters.mNames;
}

} // namespace

WaveformDisplay::WaveformDisplay(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
{
    // Checked before the loop, which indexes both lists with the same counter.
    if (inParamIds.size() != inParamNames.size())
        throw std::runtime_error("The lists of param id and param name must have the same size");
    for (std::size_t i = 0; i < inParamIds.size(); ++i)
        mParamNames[inParamIds[i]] = inParamNames[i];
}

WaveformDisplay::~WaveformDisplay()
{
    ExpireSlotConnections();
}

WaveformDisplay* WaveformDisplay::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    auto display = std::make_unique<WaveformDisplay>(inName, ioContext.mGenerator, IdsOf(parameters),
                                                     NamesOf(parameters));
    // The element's own attributes, not its style's.
    if (const auto* wave = inNode->first_attribute("wave-color"))
        display->mWaveColour = NColour::GetColourFromAttribute(wave, ioContext);
    if (const auto* centred = inNode->first_attribute("centered"))
        display->mCentred = xml_tools::GetBoolAttribute(centred, inName);
    if (const auto* axis = inNode->first_attribute("axis-color"))
        display->mAxisColour = NColour::GetColourFromAttribute(axis, ioContext);
    return display.release();
}

void WaveformDisplay::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
    UpdateRelativeChildBounds();
}

void WaveformDisplay::UpdateViewFromModel(int32_t inParamId)
{
    const auto found = mParamNames.find(inParamId);
    if (found != mParamNames.end())
    {
        const float value = GetParameterController(inParamId)->GetValue();
        if (found->second == "WaveForm")
            mWaveform = static_cast<int32_t>(value * 4.0f);
        else if (found->second == "Phase")
            mPhase = value;
    }
    repaint();
}

std::vector<float> WaveformDisplay::ComputeSamples(int inWaveform, float inPhase, bool inCentred, int inWidth)
{
    std::vector<float> samples;
    if (inWidth < 1)
        return samples;
    samples.reserve(static_cast<std::size_t>(inWidth));
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    for (int i = 0; i < inWidth; ++i)
    {
        // Position in cycles: the width spans exactly one, and the phase is added as a fraction of
        // a cycle, so 0.25 shifts the wave by a quarter of the width.
        const double u = static_cast<double>(i) / static_cast<double>(inWidth) + static_cast<double>(inPhase);
        double v = 0.0;
        switch (inWaveform)
        {
            // Centring flips the sign: at a quarter of the width, with phase 0, the value is 1
            // when centred and -1 otherwise.
            case kSine: v = std::sin((inCentred ? twoPi : -twoPi) * u); break;
            case kTriangle:
            {
                // The value runs from -1 at c = 0 to 1 at c = 0.5 and back. Centred, that puts the
                // 1 in the middle of the width; otherwise the half cycle offset puts it at the
                // left edge.
                const double c = std::fmod(u + (inCentred ? 0.0 : 0.5), 1.0);
                v = c >= 0.5 ? 3.0 - 4.0 * c : 4.0 * c - 1.0;
                break;
            }
            // The offset is the other way round for the ramps: centred, they start at 0 and jump
            // in the middle; otherwise the jump is at the edges.
            case kRampUp: v = 2.0 * std::fmod(u + (inCentred ? 0.5 : 0.0), 1.0) - 1.0; break;
            case kRampDown: v = 1.0 - 2.0 * std::fmod(u + (inCentred ? 0.5 : 0.0), 1.0); break;
            case kSquare: v = std::fmod(u + (inCentred ? 0.0 : 0.5), 1.0) >= 0.5 ? -1.0 : 1.0; break;
            // An unknown shape yields no samples, and Paint stops after the axes.
            default: return {};
        }
        samples.push_back(static_cast<float>(v));
    }
    return samples;
}

void WaveformDisplay::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void WaveformDisplay::Paint(juce::Graphics& g)
{
    PaintBackground(g);
    const int width = getWidth();
    const int height = getHeight();
    juce::Graphics::ScopedSaveState state(g);
    g.setColour(mAxisColour);
    g.fillRect(0, height / 2, width, 1);
    if (mCentred)
        g.fillRect(width / 2, 0, 1, height);

    const std::vector<float> samples = ComputeSamples(mWaveform, mPhase, mCentred, width);
    if (samples.empty())
        return;
    // Before the height at load time is known the widths are the design ones.
    const float scale = mReferenceHeight > 0 ? static_cast<float>(height) / static_cast<float>(mReferenceHeight) : 1.0f;
    // Starting at 1 means samples are never enlarged, and the division in y is never by zero.
    float largest = 1.0f;
    for (float v : samples)
        largest = std::max(largest, std::fabs(v));
    // Leaves 5 pixels free above and below. Since y grows downwards, 1 is drawn at the bottom: at
    // height 110 the values -1, 0 and 1 land on 5, 55 and 105.
    const float h = static_cast<float>(height - 10) * 0.5f;
    auto y = [&](float inValue) { return static_cast<float>(static_cast<int>(h + inValue / largest * h) + 5); };
    juce::Path path;
    // The path enters from well outside the left edge, so its rise from the bottom corner stays
    // out of view.
    path.startNewSubPath(-100.0f, static_cast<float>(height));
    path.lineTo(-50.0f, y(samples.front()));
    for (std::size_t i = 0; i < samples.size(); ++i)
        path.lineTo(static_cast<float>(i), y(samples[i]));
    NLookAndFeel::GetInstance()->StrokePathWithGlow(g, path, 6.0f * scale, 32.0f * scale, mWaveColour);
    // Added after the stroke on purpose: the corner closes the area for the fill, and stroking it
    // would draw a line down the right edge.
    path.lineTo(static_cast<float>(width), static_cast<float>(height));
    g.setColour(mWaveColour.withAlpha(static_cast<juce::uint8>(38)));
    g.fillPath(path);
}

} // namespace Norvane::JuceNorvaneLib
