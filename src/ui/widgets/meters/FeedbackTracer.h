#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A scrolling line of the recent values of one data parameter that the engine fills with feedback
// (element "feedbacktracer"): each change appends the parameter's data block (floats or bytes) to a
// history of "feedback-history-size" samples, drawn over graduation bars. Runs of samples on one
// straight line are kept as one segment. No timer: it redraws on parameter changes and slot calls.
// Message thread only.
class FeedbackTracer : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    enum class DataType
    {
        kFloat = 0,
        kByte = 1
    };

    // The end of a straight segment covering mWeight samples.
    struct TracePoint
    {
        float mWeight = 0.0f;
        float mValue = 0.0f;
    };

    FeedbackTracer(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   int32_t inParamId);
    ~FeedbackTracer() override;

    static FeedbackTracer* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateMappingFromParam(int32_t inIndex, int32_t inParamId) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // Appends samples to the history; true when the widget repaints.
    bool Append(const std::vector<float>& inSamples);
    // The samples of a data block in the tracer's data type.
    std::vector<float> DecodeBlock(const void* inData, uint32_t inSize) const;
    // The vertical position of a value inside the inner height.
    float Level(float inValue, float inInnerHeight) const;

    void SetFeedbackColor(const std::string& inText);
    void SetBipolar(int inOn);
    void SetUnipolar(int inOn);
    void ShowFeedback(int inOn);

    // Line thickness in pixels until the element is loaded, then as a fraction of the width.
    float LineThicknessPixels() const;

    juce::Colour mFeedbackColour{0xFFFF0000u};
    juce::Colour mCenterColour{0x00FFFFFFu};
    juce::Colour mGraduationColour{0x00FFFFFFu};
    float mLineThickness = 1.0f;
    bool mThicknessIsFraction = false;
    DataType mDataType = DataType::kFloat;
    uint64_t mTotal = 0;
    std::deque<TracePoint> mHistory;
    uint64_t mHistorySize = 0;
    float mFlatValue = -1.0f;
    bool mPretty = true;
    bool mBipolar = false;
    bool mShowFeedback = true;
    bool mWithAlpha = false;
    // Repaints asked (each append that changed the picture, each slot call).
    uint64_t mRepaints = 0;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;

private:
    void Redraw();
};

} // namespace Norvane::JuceNorvaneLib
