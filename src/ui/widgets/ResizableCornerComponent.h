#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// A drag handle in its parent's bottom-right corner that resizes the parent: free, keeping the
// parent's aspect ratio ("uniform"), height only ("vertical") or width only ("horizontal"), within
// minimum and maximum sizes and never below the bottom of the screens. When the parent is the
// editor's view, the editor window and the host follow its size. Message thread only.
class ResizableCornerComponent : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr int32_t kNoLimit = 1073741823;

    struct SizeLimits
    {
        int32_t mMinWidth = 0;
        int32_t mMaxWidth = kNoLimit;
        int32_t mMinHeight = 0;
        int32_t mMaxHeight = kNoLimit;
        double mAspectRatio = 0.0;
    };

    explicit ResizableCornerComponent(const std::string& inName);
    ~ResizableCornerComponent() override;

    static ResizableCornerComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                            DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;

    // Clamps a wanted size (w, h) into the limits, keeping their aspect ratio when it is set; the
    // current size (cw, ch) decides whether the width or the height leads. Leaves the size as
    // clamped when it is empty or when there is no aspect ratio.
    static void ApplySizeLimits(const SizeLimits& inLimits, int inCurrentWidth, int inCurrentHeight, int& ioWidth,
                                int& ioHeight);

    const SizeLimits& GetSizeLimits() const { return mLimits; }
    // The limits a resize of the parent from its present size is held to: the minimum and maximum
    // at the editor's scale, the space below the parent's top on the screen, and in "uniform" mode
    // the parent's present aspect ratio. A host that sizes the editor is held to the same.
    SizeLimits GetLimitsFromPresentSize() const;
    // Whether the corner changes the parent's width, its height.
    bool ResizesWidth() const { return !mWidthFixed; }
    bool ResizesHeight() const { return !mHeightFixed; }
    // Where the space below the parent's top on the screen is measured; by default the displays.
    void SetScreenRoomSource(std::function<int(const juce::Component&)> inSource) { mRoomSource = std::move(inSource); }

private:
    // The bottom of all displays' user areas less the parent's top on the screen; no limit when
    // there is no display.
    static int ScreenRoomBelow(const juce::Component& inParent);
    void ToCorner();

    int32_t mStartX = 0;
    int32_t mStartY = 0;
    int32_t mStartWidth = 0;
    int32_t mStartHeight = 0;
    bool mKeepAspect = false;
    bool mWidthFixed = false;
    bool mHeightFixed = false;
    int32_t mMinWidth = 0;
    int32_t mMinHeight = 0;
    int32_t mMaxHeight = kNoLimit;
    SizeLimits mLimits;
    std::function<int(const juce::Component&)> mRoomSource;
    DeclarativeUI::SmartComponent* mListenedParent = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
