#pragma once

#include "widgets/cables/CableManager.h"

namespace Norvane::JuceNorvaneLib {

// The stacking bookkeeping of a jack: how many cables it holds and whether it takes another.
class IStackableCableIO
{
public:
    virtual ~IStackableCableIO() = default;
    // Takes one more cable; the place it got.
    virtual int AddCable() = 0;
    virtual void RemoveCable() = 0;
    virtual bool CanAddCable() = 0;
    virtual int GetNbCables() = 0;
};

// An input jack that takes one cable (element "stackable_cableinput"); binds the connection
// parameter and the stack parameter. Draws a ring only while its indicator is on.
class StackableCableInput : public CableInput, public IStackableCableIO
{
public:
    StackableCableInput(const std::string& inName, int32_t inConnectionParamId, int32_t inStackParamId,
                        int inNoneIndex, int inBypassIndex);
    ~StackableCableInput() override;

    // Throws when the element binds fewer than two parameters.
    static StackableCableInput* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext);

    int AddCable() override;
    void RemoveCable() override;
    bool CanAddCable() override { return mFree; }
    int GetNbCables() override { return mFree ? 0 : 1; }
    void PaintBackground(juce::Graphics& g) override;

    bool mIndicatorShown = false;
    bool mHover = false;
    bool mFree = true;
    int32_t mStackParamId = -1;
};

// An output jack that takes up to "stack-max" cables (element "stackable_cableoutput").
class StackableCableOutput : public CableOutput, public IStackableCableIO
{
public:
    StackableCableOutput(const std::string& inName, const std::string& inTarget, juce::Colour inCableColour,
                         int inStackMax);
    ~StackableCableOutput() override;

    static StackableCableOutput* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                        DeclarativeUI::UIBuilderContext& ioContext);

    int AddCable() override { return mCount++; }
    void RemoveCable() override { --mCount; }
    bool CanAddCable() override { return mCount < mStackMax; }
    int GetNbCables() override { return mCount; }
    void PaintBackground(juce::Graphics& g) override;

    bool mIndicatorShown = false;
    bool mHover = false;
    int mCount = 0;
    int mStackMax = 1;
};

// The ring of a stackable jack in the hue given, brighter and thicker while hovered.
void PaintStackIndicator(juce::Graphics& g, int inWidth, int inHeight, float inHue, bool inHover);

} // namespace Norvane::JuceNorvaneLib
