#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A horizontal time scale from 0 to a maximum time that is also the zoom and scroll control: a
// horizontal drag scrolls, a vertical drag zooms, a double-click may reset. At zoom z the ruler is
// z times as wide as the window onto it and sits at x <= 0. Others follow it through
// "ZoomChanged"(visible fraction, offset fraction) and drive it through "NewZoom" and "AutoZoom".
class TimeRuler : public DeclarativeUI::SmartComponent
{
public:
    TimeRuler(const std::string& inName, float inMaxTime, int inRulerHeight, float inDefaultZoom);
    ~TimeRuler() override;

    static TimeRuler* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                             DeclarativeUI::UIBuilderContext& ioContext);

    void SetMaxTime(float inTime);
    void ZoomBy(float inFactor);
    void ScrollBy(int inDx);
    void EmitZoomChanged();
    int GetScrollOffset(int inPosition, int inMargin) const;
    void NewZoom(double inVisible, double inOffset);
    void AutoZoom(double inVisible);

    float GetMaxTime() const { return mMaxTime; }
    float GetZoom() const { return mZoom; }
    int GetMaxZoom() const { return mMaxZoom; }
    void SetMaxZoom(int inMaxZoom) { mMaxZoom = std::max(1, inMaxZoom); }
    void SetMinTimeInterval(float inInterval);
    int GetVisibleWidth() const { return mVisibleWidth; }
    void SetZoomReset(bool inReset, bool inAutoReset)
    {
        mZoomReset = inReset;
        mAutoZoomReset = inAutoReset;
    }

    // The tick layout for a zoomed width and a label width: minor step, major step, whether only
    // the major ticks carry labels.
    struct TickSteps
    {
        float mMinor = 1.0f;
        float mMajor = 1.0f;
        bool mMajorLabelsOnly = false;
    };
    static TickSteps ComputeTickSteps(float inPixelsPerUnit, float inLabelWidth);
    // The time label: "%.f" for whole numbers, "%.2f" for quarters, else "%.3f".
    static std::string FormatTime(float inTime);
    // The tick times drawn for a clip range [inClipX, inClipX + inClipW), in order.
    std::vector<float> TicksInClip(int inClipX, int inClipW, float inLabelWidth, TickSteps& outSteps) const;

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    bool CreateSignalOnDemand(const std::string& inName) override;
    int BandHeight() const;
    float LabelWidth() const;
    // Called after the resize hook lays the ruler out again.
    virtual void OnLayoutChanged() {}

    float mMaxTime;
    int mRulerHeight;
    float mBandRatio = 1.0f;
    int mVisibleWidth = 0;
    float mZoom = 1.0f;
    int mMaxZoom = 256;
    float mMinTimeInterval = -1.0f;
    float mDefaultZoom = 1.0f;
    float mAnchorRatio = 0.0f;
    int mAnchorX = 0;
    bool mDragging = false;
    bool mZoomStarted = false;
    int mLastScreenX = 0;
    int mLastY = 0;
    int mLastWidth = 0;
    int mLastHeight = 0;
    bool mChangingBounds = false;
    bool mZoomReset = false;
    bool mAutoZoomReset = false;
    std::unique_ptr<DeclarativeUI::Signal<void(double, double)>> mSignalZoomChanged;
    std::unique_ptr<DeclarativeUI::Signal<void()>> mSignalAutoZoomReset;
};

// The musical-time ruler: ticks at a resolution R per bar, labelled bar.beat.subdivision, with the
// beat grid drawn as faint lines below the band. Its max time is the number of ticks.
class SyncedTimeRuler : public TimeRuler
{
public:
    SyncedTimeRuler(const std::string& inName, int inRulerHeight, float inDefaultZoom, int inResolution, int inLength);

    // Builds a plain, a controlled or a syncable ruler from the attributes.
    static SyncedTimeRuler* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    // The resolution of a discrete index of a rate parameter: 32, 24, 16, 12, 8, 6, 4.
    static int ResolutionOfIndex(int inIndex);
    static bool IsValidResolution(int inResolution);
    static std::string FormatQuarterLabel(int inTick);
    static std::string FormatEighthLabel(int inTick, bool inTriplet);
    static std::string FormatSixteenthLabel(int inTick, bool inTriplet);
    static std::string FormatThirtySecondLabel(int inTick, bool inTriplet);
    std::string GetTickLabel(int inTick) const;
    int GetTickLevel(int inTick) const;
    void UpdateLabelLevels();
    void GetTickDisplayFlags();
    int GetResolution() const { return mResolution; }
    int GetLength() const { return mLength; }
    bool GetLabelFlag(int inLevel) const { return mLabelFlags[static_cast<size_t>(inLevel)]; }
    bool GetTickFlag(int inLevel) const { return mTickFlags[static_cast<size_t>(inLevel)]; }
    // Sets the resolution (refusing one outside 4, 6, 8, 12, 16, 24, 32) and the tick count.
    void SetResolution(int inResolution, int inTicks);

    void PaintBackground(juce::Graphics& g) override;

protected:
    void OnLayoutChanged() override;
    void PaintSynced(juce::Graphics& g);

    int mResolution;
    int mLength;
    std::array<bool, 5> mLabelFlags{};
    std::array<bool, 5> mTickFlags{true, false, false, false, false};
};

// A synced ruler whose resolution follows a discrete parameter (rate division).
class SyncedTimeRulerControlled : public SyncedTimeRuler, public DeclarativeUI::IViewControlled
{
public:
    SyncedTimeRulerControlled(const std::string& inName, int inRulerHeight, float inDefaultZoom, int inLength,
                              DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~SyncedTimeRulerControlled() override;
    void UpdateViewFromModel(int32_t inParamId) override;
};

// A ruler that shows plain time or musical time as the first bound parameter says.
class SyncableTimeRuler : public SyncedTimeRuler, public DeclarativeUI::IViewControlled
{
public:
    SyncableTimeRuler(const std::string& inName, int inRulerHeight, float inDefaultZoom, int inResolution, int inLength,
                      DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~SyncableTimeRuler() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void PaintBackground(juce::Graphics& g) override;
    bool IsSynced() const { return mSynced; }

private:
    bool mSynced = false;
    std::vector<int32_t> mParamIds;
};

} // namespace Norvane::JuceNorvaneLib
