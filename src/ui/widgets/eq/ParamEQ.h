#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/curves/DraggablePoint.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

struct ParamEQAttributes
{
    juce::Colour mColour{0x00000000u};
    int mPointSize = 10;
    int mDbLines = 2;
    int mFreqLines = 1;
    bool mDrawGrid = true;
    bool mDrawGlow = false;
    bool mInvertedQ = false;
    std::string mPinImage;
};

// The five-band equaliser editor (element "param-eq"): a low shelf, three peaks and a high shelf,
// each with a handle (left drag: frequency and gain; right drag on a peak: Q; double click: 0 dB)
// over the combined magnitude response. Binding, in order: low shelf frequency, gain, on; for each
// peak frequency, gain, Q, on; high shelf frequency, gain, on; optionally the selected band (five
// items). Message thread only.
class ParamEQ : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public DraggablePoint::Owner
{
public:
    static constexpr int kNbBands = 5;
    static constexpr std::size_t kNbBoundParams = 18;

    // Throws when fewer than one frequency line is asked for or the binding is shorter than 18.
    ParamEQ(const std::string& inName, const ParamEQAttributes& inAttributes,
            DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~ParamEQ() override;

    static ParamEQ* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                           DeclarativeUI::UIBuilderContext& ioContext);
    static ParamEQAttributes GetParamEQAttribute(rapidxml::xml_node<char>* inNode,
                                                 DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    virtual void SelectBand(int64_t inBand);
    void UpdateBandFromParams(int inBand);
    int GetPointSize() const;

    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointPressed(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointReleased(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                         const juce::MouseEvent& inEvent) override;
    void OnPointDoubleClicked(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;

    // The response arithmetic.
    static float NormToFrequency(double inValue);
    static float GainToDb(double inValue);
    float QValueToQ(double inValue) const;
    double BandFrequency(double inValue, int inBand) const;
    double FrequencyToX(double inHertz) const;
    double BandNormToX(double inValue, int inBand) const;
    double XToNorm(double inColumn, int inBand) const;
    void ComputeCoefficients();
    double BandMagnitude(int inBand, double inHertz) const;
    double Response(double inHertz) const;
    // The response in dB as the curve shows it (positive for a boost).
    double LevelDb(double inHertz) const;
    double LevelToRow(double inDb) const;
    void ComputeCurve();
    static std::vector<double> SmoothCurve(const std::vector<double>& inValues);
    static std::string FormatFrequency(double inValue);

    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetFillPath() const { return mFillPath; }
    DraggablePoint* GetPoint(int inBand) const { return mPoints[static_cast<std::size_t>(inBand)]; }
    int64_t GetSelectedBand() const { return mSelectedBand; }
    bool IsCurveFlat() const { return mCurveFlat; }

    // Plot geometry.
    static constexpr int kLeftMargin = 0;
    static constexpr int kBottomMargin = 0;
    static constexpr int kRightMargin = 1;
    static constexpr int kTopMargin = 1;
    static constexpr int kDbRange = 30;
    static constexpr int kMaxFrequency = 20000;
    static constexpr int kMinFrequency = 12;

private:
    // Marks the band as the selected one, writing nothing; false when there is no such band.
    bool ShowSelectedBand(int64_t inBand);

    // List positions of a band's parameters (-1: none).
    static int FrequencyEntry(int inBand);
    static int GainEntry(int inBand);
    static int QEntry(int inBand);
    static int OnEntry(int inBand);
    float EntryValue(int inEntry);
    void WriteEntry(int inEntry, float inValue);
    void FullUpdate();
    double PlotWidth() const;
    double PlotHeight() const;
    double Scale() const;
    void DrawFrequencyGrid(juce::Graphics& g);
    void DrawDbGrid(juce::Graphics& g);

    std::array<float, kNbBands> mFrequency{};
    std::array<float, kNbBands> mGain{};
    std::array<float, kNbBands> mQ{};
    std::array<int, kNbBands> mOn{};
    std::array<std::array<double, kNbBands>, 5> mCoefficients{}; // b0, b1, b2, a1, a2 by band
    std::array<DraggablePoint*, kNbBands> mPoints{};
    int32_t mSelectedBandParam = -1;
    int64_t mSelectedBand = 0;
    float mQAtPress = 0.0f;
    std::vector<int> mOpenGesture;
    juce::Colour mColour;
    juce::Colour mGridColour;
    juce::Path mCurvePath;
    juce::Path mFillPath;
    int mPointSize = 10;
    int mDbLines = 2;
    int mFreqLines = 1;
    bool mDrawGrid = true;
    bool mDrawGlow = false;
    std::array<float, kNbBands> mRangeMin{20.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, kNbBands> mRangeMax{20000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    int mReferenceHeight = 0;
    bool mInvertedQ = false;
    bool mCurveFlat = false;
};

} // namespace Norvane::JuceNorvaneLib
