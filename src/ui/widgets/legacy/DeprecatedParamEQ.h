#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

struct DeprecatedParamEQAttributes
{
    juce::Colour mColour{0x00000000u};
    int mPointSize = 10;
    int mMinFrequency = 12;
    int mMaxFrequency = 20000;
    int mDbLines = 2;
    int mFreqLines = 11;
    std::array<int, 4> mBandMin{-1, -1, -1, -1};
    std::array<int, 4> mBandMax{-1, -1, -1, -1};
    bool mDrawGrid = true;
    bool mDrawGlow = false;
    std::string mPinImage;
};

// The first-generation four-band equaliser editor (element "param-eq" in slot views of the
// first-generation instrument): low shelf, two peaks, high shelf on a logarithmic frequency axis
// from the lowest to the highest frequency and -40..+40 dB, the response computed at 44.1 kHz.
// A handle per enabled band: left press or drag sets frequency and gain, a right drag on a peak
// its width. Binding, in order: band 1 frequency, gain, on; band 2 frequency, gain, width, on;
// band 3 the same; band 4 frequency, gain, on. Message thread only.
class DeprecatedParamEQ : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr std::size_t kNbBoundParams = 14;
    static constexpr double kSampleRate = 44100.0;
    static constexpr int kDbRange = 40;

    // Throws when the binding is shorter than 14.
    DeprecatedParamEQ(const std::string& inName, const DeprecatedParamEQAttributes& inAttributes,
                      DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~DeprecatedParamEQ() override;

    static DeprecatedParamEQ* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext);
    // Throws on one of "min-freq"/"max-freq" alone, a lowest frequency of 0 or less, or a highest
    // frequency not at least twice the lowest; line counts below 1 become 1, band limits stay
    // below half the sample rate.
    static DeprecatedParamEQAttributes GetParamEQAttribute(rapidxml::xml_node<char>* inNode,
                                                           DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void enablementChanged() override;

    // Axis and response arithmetic (bands numbered 1..4).
    double NormToFreq(double inValue) const;
    double BandFrequency(double inValue, int inBand) const;
    int FreqToX(double inHertz) const;
    int NormToX(double inValue, int inBand) const;
    double XToFreq(double inX) const;
    double XToNorm(double inX, int inBand) const;
    void ReadBand(int inBand);
    void WriteBand(int inBand, float inFrequency, float inValue, bool inRightButton);
    void ComputeFilters();
    double BandMagnitude(int inBand, double inHertz) const;
    double TotalMagnitude(double inHertz) const;
    bool HitTest(int inX, int inY);
    void RebuildResponsePaths();

    int GetSelectedBand() const { return mSelectedBand; }
    float GetBandGain(int inBand) const { return mGain.at(static_cast<size_t>(inBand - 1)); }
    float GetBandFrequency(int inBand) const { return mFrequency.at(static_cast<size_t>(inBand - 1)); }
    float GetBandWidth(int inBand) const { return inBand == 2 ? mWidth[0] : inBand == 3 ? mWidth[1] : 0.0f; }
    bool IsBandOn(int inBand) const { return mOn.at(static_cast<size_t>(inBand - 1)) != 0; }
    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetAreaPath() const { return mAreaPath; }
    bool IsCurveFlat() const { return mCurveFlat; }
    int GetLeftMargin() const { return mLeft; }
    int GetTopMargin() const { return mTop; }
    int GetRightMargin() const { return mRight; }
    int GetBottomMargin() const { return mBottom; }
    int PlotHeight() const { return getHeight() - mBottom - mTop; }
    // The vertical position of a level in dB, limited to the plot.
    double LevelToY(double inDb) const;

private:
    float ValueAt(size_t inPosition, float inDefault);
    void SetValueAt(size_t inPosition, float inValue);
    std::vector<size_t> GesturePositions(int inBand) const;
    void EndGestures();
    void DrawFrequencyGrid(juce::Graphics& g);
    void DrawGainGrid(juce::Graphics& g);
    int PlotWidth() const;

    std::vector<int32_t> mIds;
    std::array<float, 4> mFrequency{};
    std::array<float, 4> mGain{};
    std::array<float, 2> mWidth{};
    std::array<int, 4> mOn{};
    // b0, b1, b2, a1, a2 of each band, divided by a0.
    std::array<std::array<double, 5>, 4> mCoefficients{};
    float mWidthAtPress = 0.0f;
    juce::Colour mColour;
    juce::Colour mMinorColour;
    juce::Path mCurvePath;
    juce::Path mAreaPath;
    int mSelectedBand = -1;
    std::vector<size_t> mOpenGestures;
    int mPointSize;
    int mDbLines;
    int mFreqLines;
    int mMinFrequency;
    int mMaxFrequency;
    int mLeft, mRight, mTop, mBottom;
    bool mDrawGrid;
    bool mDrawGlow;
    std::array<int, 4> mBandMin;
    std::array<int, 4> mBandMax;
    int mReferenceHeight = 0;
    int mPinWidth = 0;
    bool mCurveFlat = false;
    int mFirstAnchor = 0; // the first anchor in use
    int mLastAnchor = 10; // the last anchor in use
};

} // namespace Norvane::JuceNorvaneLib
