#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "DeclarativeUI/SmartComponent.h"
#include "math/mapping/Log10Mapping.h"
#include "math/mapping/Mapping.h"
#include "widgets/curves/DraggablePoint.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct UIBuilderContext;
}

// One band of the multi-band equaliser: its parameters by role (Freq and Gain required, Q and
// Active optional), their plain values and the band's magnitude at every pixel column.
class Band : public DeclarativeUI::IViewControlled
{
public:
    enum Type
    {
        kLowShelf = 0,
        kHighShelf = 1,
        kPeak = 2
    };
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual void BandChanged(Band* inBand, int64_t inIndex) = 0;
    };

    // Throws CException with more than four parameters or without Freq or Gain. Takes the bound
    // parameters' current values.
    Band(int32_t inType, Owner* inOwner, int64_t inIndex, DeclarativeUI::IParameterControllerGenerator* inGenerator,
         const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inNames);

    void UpdateViewFromModel(int32_t inParamId) override;
    // A handle's place: frequency and gain clamped to their ranges, written to their parameters.
    void SetFromPoint(float inFrequency, float inGain);
    // Q from a normalised position of the Q parameter; nothing without a Q parameter.
    void SetQNormalized(float inNormalized);
    void SetColumnFrequencies(const std::vector<float>& inFrequencies);
    void ComputeMagnitudes(bool inNotify);

    int32_t GetType() const { return mType; }
    float GetFrequency() const { return mFrequency; }
    float GetGain() const { return mGain; }
    float GetQ() const { return mQ; }
    bool IsActive() const { return mActive; }
    int32_t GetFreqId() const { return mFreqId; }
    int32_t GetGainId() const { return mGainId; }
    int32_t GetQId() const { return mQId; }
    const MappingTools::Mapping& GetQMapping() const { return mQMapping; }
    const std::vector<float>& GetMagnitudes() const { return mMagnitudes; }

private:
    // Stores the plain value of a role from its parameter; true when it changed.
    bool ReadParam(int32_t inParamId);

    Owner* mOwner = nullptr;
    int32_t mType = kPeak;
    int64_t mIndex = 0;
    float mFreqMin = 0.0f, mFreqMax = 1.0f;
    MappingTools::Mapping mFreqMapping;
    float mFrequency = 1.0f;
    float mGainMin = 0.0f, mGainMax = 1.0f;
    MappingTools::Mapping mGainMapping;
    float mGain = 0.0f;
    float mQMin = 0.0f, mQMax = 1.0f;
    MappingTools::Mapping mQMapping;
    float mQ = 0.7f;
    bool mActive = true;
    int32_t mFreqId = -1;
    int32_t mGainId = -1;
    int32_t mQId = -1;
    int32_t mActiveId = -1;
    std::vector<float> mColumnFrequencies;
    std::vector<float> mMagnitudes;
};

// An equaliser of any number of shelf and peak bands (element "multibandeq", one child "band"
// per band): the product of the active bands' magnitudes drawn over a logarithmic 10 Hz .. 30 kHz
// grid and a -15 .. +15 dB range, with a handle per band (left drag: frequency and gain; right
// drag: Q; double click: 0 dB). An optional "EditedBand" parameter follows the handle last
// pressed. Message thread only.
class MultiBandEQ : public DeclarativeUI::SmartComponent,
                    public DeclarativeUI::IViewControlledWithParamList,
                    public DraggablePoint::Owner,
                    public Band::Owner
{
public:
    MultiBandEQ(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                DeclarativeUI::ParamListInfo&& inInfo);
    ~MultiBandEQ() override;

    static MultiBandEQ* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               DeclarativeUI::UIBuilderContext& ioContext);
    // Reads the "band" children: one band and one handle each.
    void GetMultiBandEQAttribute(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateViewFromModel(int32_t /*inParamId*/) override {}
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;

    void BandChanged(Band* inBand, int64_t inIndex) override;
    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointPressed(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointReleased(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                         const juce::MouseEvent& inEvent) override;
    void OnPointDoubleClicked(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;

    // The handles' colour from ARGB hexadecimal text; bad text is logged and changes nothing.
    void SetPointsColor(const std::string& inText);

    std::size_t GetBandCount() const { return mBands.size(); }
    Band& GetBand(std::size_t inIndex) { return *mBands[inIndex]; }
    DraggablePoint& GetHandle(std::size_t inIndex) { return *mHandles[inIndex]; }
    const std::vector<float>& GetColumnFrequencies() const { return mColumnFrequencies; }
    // The curve's row per column.
    const std::vector<float>& GetResponseRows() const { return mTotalResponse; }
    const MappingTools::Log10Mapping& GetFrequencyAxis() const { return mFrequencyAxis; }

private:
    void ComputeTotalResponse();
    void UpdatePointPosition(std::size_t inIndex);
    void BeginBandEdit(std::size_t inIndex, bool inBegin);

    std::vector<std::unique_ptr<DraggablePoint>> mHandles;
    juce::Point<int> mRightPress;
    std::vector<std::unique_ptr<Band>> mBands;
    std::vector<float> mColumnFrequencies;
    std::vector<float> mTotalResponse;
    std::vector<int> mMinorColumns;
    std::vector<int> mDecadeColumns;
    MappingTools::Log10Mapping mFrequencyAxis;
    MappingTools::Mapping mGainAxis;
    juce::Colour mGridColour{0xFF000000u};
    int mGestureBand = -1;
};

} // namespace Norvane::JuceNorvaneLib
