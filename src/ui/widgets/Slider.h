#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "NTextEditor.h"
#include "math/mapping/Mapping.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// What the older slider draws and how it is dragged ("style" of "knob" and "fader" elements).
enum SliderStyle : int32_t
{
    kRotaryKnob = 0, // image strip, one frame per value step (default; no attribute text names it)
    kVerticalFader = 1,
    kVerticalBar = 2,
    kVerticalFaderAndBar = 3,
    kHorizontalFader = 4,
    kHorizontalBar = 5,
    kHorizontalFaderAndBar = 6,
    kDraggableText = 7,
    kDraggableIcon = 8,
};

// The attributes of a "knob" or "fader" element, read once and copied into the slider.
struct SSliderAttribute
{
    std::string mImage;
    int32_t mImageNb = 0;
    SliderStyle mStyle = kRotaryKnob;
    Norvane::MappingTools::Mapping mMapping;
    int32_t mMappingPrecision = -1;
    int32_t mMappingPrecisionFineTune = -1;
    int32_t mAutomaticResetMs = -1;
    int32_t mFaderCursorSize = 0;
    bool mReverse = false;
    bool mHasMapping = false;
    int32_t mDiscreteValueOffset = 0;
    float mOrigin = 0.0f;
    bool mFineTune = true;
    bool mFollowMouse = false;
    bool mUnboundedDrag = true; // the pointer hidden and free while dragging; the value is always clamped
    bool mCircular = false;
    bool mShowGhost = false;
    float mInnerWidth = 1.0f;
    int32_t mShiftPx = 0;
    int32_t mCroppingMin = 0;
    int32_t mCroppingMax = 0;
};

class Slider;

// Glides a released slider back to its parameter's default in 10 ms ticks.
class TimerReset : public juce::Timer
{
public:
    explicit TimerReset(Slider* inOwner) : mOwner(inOwner) {}
    ~TimerReset() override { stopTimer(); }
    void timerCallback() override;

    Slider* mOwner = nullptr;
    int32_t mDurationMs = -1;
    int32_t mTicksLeft = 0;
    float mStartValue = 0.0f;
};

// The older self-contained slider of the "knob" and "fader" elements: nine styles drawn from an
// image strip, a cap image, bars, a value text or an icon; one bound parameter; drags, clicks and
// double-clicks turned into quantised normalised values; an optional glide back to the default
// after release; an optional ghost value. Message thread only.
class Slider : public DeclarativeUI::SmartComponent,
               public DeclarativeUI::IViewControlled,
               public juce::TextEditor::Listener
{
public:
    Slider(const std::string& inName, const SSliderAttribute& inAttributes,
           DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~Slider() override;

    // The creator of the "knob" and "fader" elements.
    static Slider* Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                          IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);
    // The attribute record of an element (its predefined style as fallback).
    static SSliderAttribute InitFromXml(rapidxml::xml_node<char>* inElement,
                                        DeclarativeUI::UIBuilderContext& ioContext);
    // Loads the record's "image" (a strip from two frames on); throws CException naming the
    // widget (inWhat, e.g. "slider") when it cannot be found.
    void LoadImage(const SSliderAttribute& inAttributes, const std::string& inWhat);

    // Writes a slider value (quantised, reversed back) to the notified parameters.
    virtual void SetParamValueNormalized(float& ioValue);
    // Pixels of drag that cover the full range; sets the fine mode.
    virtual float GetDragRange(const juce::MouseEvent& inEvent);

    // A normalised value as the slider sees it: snapped to an item, then reversed.
    float SnapNormalizedValue(float inValue) const;
    // The current parameter's value as a slider value.
    float GetSliderValue();

    // JUCE callbacks (each guarded: an exception is logged, never passed on).
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    bool hitTest(int inX, int inY) override;
    void inputAttemptWhenModal() override;

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    void SetSizeFromImage(const std::string& inKey) override;

    void UpdateViewFromModel(int32_t inParamId) override;
    void SetGhostValue(int32_t inParamId, float inValue) override;
    std::string GetValueText(int32_t inParamId) override;

    void textEditorReturnKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& inEditor) override;
    void textEditorFocusLost(juce::TextEditor& inEditor) override;

    // One tick of the glide back to the default (the reset timer's work).
    void ResetTick();

    // The focused colours of the value editor (both set, or neither).
    void SetFocusedColours(juce::Colour inBackground, juce::Colour inBorder);
    void SetTypeValue(bool inOn) { mTypeValue = inOn; }
    // Driven by a listener (the step sequencer): presses and drags only reach the listeners, which
    // set the value and own the edit gesture. Direct editing hands the gestures back to the slider.
    void SetListenerDriven(bool inOn) { mListenerDriven = inOn; }
    void SetDirectEdit(bool inOn) { mDirectEdit = inOn; }
    bool IsListenerDriven() const { return mListenerDriven; }
    bool IsDirectEdit() const { return mDirectEdit; }
    bool LeavesGestureToListener() const { return mListenerDriven && !mDirectEdit; }

    // Set for the rest of a gesture by a row drag that moved on to another slider: drag movements
    // are passed to the listeners but no longer move the value.
    void SetDragPassive(bool inOn) { mDragPassive = inOn; }
    bool IsDragPassive() const { return mDragPassive; }
    // When set (the default), a press near a fader's cursor keeps the value and a fader without a
    // cursor size never moves on a press; when cleared, every press moves a fader or bar's value
    // to the pointer.
    void SetNoJumpOnPress(bool inOn) { mNoJumpOnPress = inOn; }
    bool IsNoJumpOnPress() const { return mNoJumpOnPress; }
    void SetUnboundedDrag(bool inOn) { mAttributes.mUnboundedDrag = inOn; }

    SliderStyle GetStyle() const { return mStyle; }
    const SSliderAttribute& GetSliderAttributes() const { return mAttributes; }
    const Norvane::MappingTools::Mapping& GetMapping() const { return mMapping; }
    int32_t GetCurrentFrame() const { return mCurrentFrame; }
    int32_t GetGhostFrame() const { return mGhostFrame; }
    bool IsFineMode() const { return mFineMode; }
    bool IsEditBegun() const { return mEditController != nullptr; }
    bool IsEditingText() const { return mTextEditor && mTextEditor->isVisible(); }
    juce::TextEditor* GetTextEditor() const { return mTextEditor.get(); }
    TimerReset& GetResetTimer() { return mResetTimer; }

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

    // Whether the first binding entry shows a MIDI-learn or mapping highlight state.
    bool ShowsLearnHighlight() const;
    // The fine remainder of a plain value: its text at the fine precision minus its text at the
    // main precision, read back as numbers.
    float FineRemainderOf(float inPlain) const;
    void StartTextEditing();
    void StopTextEditing();
    // Closes the edit gesture the press opened, on the parameter it was opened on.
    void EndMouseGesture();
    // Runs a write to the current parameter inside an edit gesture: the press's when it is open on
    // that parameter, else one of its own.
    void InGesture(const std::function<void()>& inWrite);
    // The cap rectangle of a fader with a single cap image, for a slider value.
    juce::Rectangle<int> GetCapBounds(float inValue);
    // The tint pass of the MIDI-learn highlight over an image drawn in an area.
    void PaintHighlightOver(juce::Graphics& g, const juce::Image* inImage, juce::Rectangle<int> inArea);

    SSliderAttribute mAttributes;
    SliderStyle mStyle = kRotaryKnob;
    Norvane::MappingTools::Mapping mMapping;
    bool mHasMoved = false;
    int32_t mNbDiscreteValues = -1;
    int32_t mNbDiscretizationSteps = -1;
    float mGuiOldValueNormalized = 0.0f;
    juce::Point<float> mDragAnchor;
    float mFineRemainder = 0.0f;
    bool mFineMode = false;
    TimerReset mResetTimer{this};
    int32_t mCurrentFrame = 1;
    std::unique_ptr<DeclarativeUI::Signal<void(double, double)>> mValueScaledChanged;
    std::unique_ptr<NTextEditor> mTextEditor;
    juce::Colour mFocusedBgColour{0x00ffffffu};
    juce::Colour mFocusedBorderColour{0x00ffffffu};
    bool mTypeValue = false;
    float mGhostValue = -1.0f;
    int32_t mGhostFrame = 1;
    int32_t mHeightAtLoad = 0;
    // The controller whose edit gesture the press opened (null when none).
    IParameterController* mEditController = nullptr;
    bool mListenerDriven = false;
    bool mDirectEdit = false;
    bool mDragPassive = false;
    bool mNoJumpOnPress = true;
};

} // namespace Norvane::JuceNorvaneLib
