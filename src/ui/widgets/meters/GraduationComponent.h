#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "math/mapping/Mapping.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A ruler (element "graduation"): tick marks and value labels along one edge for the range of a
// mapping, copied once from a parameter or read from the element's own mapping attributes. Ticks
// fall at each multiple of the step inside the range and at both ends; a tick closer than the
// minimum distance to the previous one is dropped. Scales with the component. Message thread only.
class GraduationComponent : public DeclarativeUI::SmartComponent
{
public:
    enum Style : int32_t
    {
        kBottomToTop = 0,
        kTopToBottom = 1,
        kLeftToRight = 2,
        kRightToLeft = 3
    };

    struct Tick
    {
        float mPosition; // pixels along the scale
        float mLabel;    // plain value times the factor
    };

    GraduationComponent(const std::string& inName, int32_t inPadding, const Norvane::MappingTools::Mapping& inMapping,
                        float inStep, int32_t inStyle, float inFactor, int32_t inMinDistance, bool inDrawText);

    static GraduationComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void ComputeTicks();
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    const std::vector<Tick>& GetTicks() const { return mTicks; }
    const Norvane::MappingTools::Mapping& GetMapping() const { return mMapping; }

    int32_t mPadding;
    Norvane::MappingTools::Mapping mMapping;
    float mStep;
    int32_t mStyle;
    float mFactor;
    int32_t mMinDistance;
    int32_t mReferenceHeight = 0;
    int32_t mReferenceWidth = 0;
    bool mDrawText;

private:
    bool IsVertical() const { return mStyle == kBottomToTop || mStyle == kTopToBottom; }
    // Length now over length at the reference size; 1 without a reference size.
    float Scale() const;

    std::vector<Tick> mTicks;
};

} // namespace Norvane::JuceNorvaneLib
