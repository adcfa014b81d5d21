#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class TutorialAction;
class ZoomableComponent;

namespace DeclarativeUI {

// The overlay of a running tutorial, laid over the whole editor: it darkens everything but the
// zones of the current step, draws a soft glow around each zone, lets the mouse through only inside
// them, and holds the bubble with the step's texts and its Restart, Back, Close and Next buttons;
// Left goes one step back as Back does. On the last step Next reads "Close" and the Close button
// gives it its place.
// The zones are computed on the message thread into a frame; the OpenGL pass and the software
// painting draw that frame only.
class TutoFocusComp : public SmartComponent, public ISmartComponentListener
{
public:
    // What one picture of the overlay draws, in overlay coordinates.
    struct Frame
    {
        int mWidth = 0;
        int mHeight = 0;
        std::vector<juce::Rectangle<int>> mHoles;
        std::vector<juce::Rectangle<int>> mShade;
        juce::Rectangle<int> mClip;
        // The shade outside the clip rectangle (the viewport's area) while it is set.
        std::vector<juce::Rectangle<int>> mOutsideClip;
        std::vector<std::vector<juce::Point<float>>> mInnerOutlines;
        std::vector<std::vector<juce::Point<float>>> mOuterOutlines;
    };

    // The creator of "tuto_focus_component". Throws CException for a viewport that is missing, of
    // another kind, or whose "IsScrolling" cannot be connected.
    static TutoFocusComp* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                 UIBuilderContext& ioContext);

    explicit TutoFocusComp(const std::string& inTitle);
    ~TutoFocusComp() override;

    // Finds the bubble's children (all but Restart are required: CException) and listens to its buttons.
    void UpdateAfterChildrenLoading() override;
    void resized() override;

    // The zone sources and flags, as the tutorial sets them before UpdateFocusRegion.
    void SetZones(SmartComponent* inFocused, const std::vector<SmartComponent*>& inComponents, bool inDim,
                  bool inSplit);
    // Recomputes the zones and publishes the frame (message thread).
    void UpdateFocusRegion();
    void SetNextIsClose(bool inLast);
    void ShowNextButton(bool inShow);
    void ShowBackButton(bool inShow);
    bool keyPressed(const juce::KeyPress& inKey) override;
    void SetOwner(TutorialAction* inOwner) { mOwner = inOwner; }
    TutorialAction* GetOwner() const { return mOwner; }

    // The copy the drawing reads (any thread).
    Frame GetFrame() const;
    const std::vector<juce::Rectangle<int>>& GetHoles() const { return mHoles; }
    const juce::RectangleList<int>& GetShadeRegion() const { return mShadeRegion; }
    juce::Rectangle<int> GetClipRectangle() const { return mClip; }
    SmartComponent* GetFocused() const { return mFocused; }

    bool hitTest(int inX, int inY) override;
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel) override;
    void PaintBackground(juce::Graphics& g) override;
    void RenderOpenGL(juce::Point<int> inOffset) override;
    void RenderOpenGLContent() override;

    void onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(SmartComponent* inComponent) override;

    // The bubble's parts (null until loaded; Restart may stay null).
    SmartComponent* GetTextBox() const { return mTextBox; }
    SmartComponent* GetBubble() const { return mBubble; }
    SmartComponent* GetTitleComponent() const { return mTitleText; }
    SmartComponent* GetTextComponent() const { return mText; }
    SmartComponent* GetSteps() const { return mSteps; }
    SmartComponent* GetNext() const { return mNext; }
    SmartComponent* GetClose() const { return mClose; }
    SmartComponent* GetRestart() const { return mRestart; }
    SmartComponent* GetBack() const { return mBack; }

private:
    void AddFocusZone(juce::Rectangle<int> inZone);
    void OnButtonClicked(SmartComponent* inComponent);
    // One close label at a time: Close hides while Next shows and reads "Close".
    void UpdateCloseButton();
    static void PaintFrame(juce::Graphics& g, const Frame& inFrame);

    TutorialAction* mOwner = nullptr;
    ZoomableComponent* mViewport = nullptr;
    SmartComponent* mTextBox = nullptr;
    SmartComponent* mRestart = nullptr;
    SmartComponent* mBack = nullptr;
    SmartComponent* mSteps = nullptr;
    SmartComponent* mClose = nullptr;
    SmartComponent* mNext = nullptr;
    SmartComponent* mTitleText = nullptr;
    SmartComponent* mText = nullptr;
    SmartComponent* mBubble = nullptr;
    std::string mNextText;
    bool mNextIsClose = false;

    juce::Component::SafePointer<SmartComponent> mFocused;
    std::vector<juce::Component::SafePointer<SmartComponent>> mComponents;
    bool mDim = false;
    bool mSplit = false;

    std::vector<juce::Rectangle<int>> mHoles;
    juce::RectangleList<int> mShadeRegion;
    juce::Rectangle<int> mClip;
    std::vector<std::vector<juce::Point<float>>> mInnerOutlines;
    std::vector<std::vector<juce::Point<float>>> mOuterOutlines;

    mutable std::mutex mFrameLock;
    Frame mFrame;
    juce::Point<int> mGLOffset;
};

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib
