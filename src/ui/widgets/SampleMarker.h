#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_graphics/juce_graphics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The marker overlay of a sample display (element "samplemarker"): the trim points (sample start
// and end) and the loop points (loop start and end) over the sample's length, each bound to a
// parameter whose normalised value is its position as a fraction of the sample, dragged by their
// handles. The markers keep their order (start before end, the loop inside the trims and at least
// the minimum loop length long) whichever way they move, and the parameters it had to correct are
// written back. It also shows a tune position and a feedback position (read only) and dims the
// loop markers while the loop is off. It follows the display's zoom ("NewZoom") and learns the
// sample's length in frames ("SampleLength").
//
// It draws in the view's OpenGL pass and paints the same picture in software (a view without
// OpenGL, snapshots, and the context's component layer, which covers the pass).
// Message thread only, but for the OpenGL pass, which draws a copy of the last picture.
class SampleMarker : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Marker indices; kNoMarker is "no hover".
    enum Marker : int32_t
    {
        kSampleStart = 0,
        kSampleEnd = 1,
        kLoopStart = 2,
        kLoopEnd = 3,
        kNoMarker = 4,
    };
    // The roles of the bound parameters, in the order of the role indices.
    enum Role : int32_t
    {
        kRoleSampleStart = 0,
        kRoleSampleEnd = 1,
        kRoleLoopActive = 2,
        kRoleLoopStart = 3,
        kRoleLoopEnd = 4,
        kRoleTunePosition = 5,
        kRoleFeedback = 6,
        kRoleCount = 7,
        kNoRole = 7,
    };
    // The index of a role that no bound parameter takes.
    static constexpr uint64_t kUnsetRole = 0xFFFFFFFFu;
    using RoleIndices = std::array<uint64_t, kRoleCount>;

    // The parameter name of each role (role order).
    static const std::array<const char*, kRoleCount>& RoleNames();

    struct MarkerValue
    {
        int32_t mIndex = 0;
        float mValue = 0.0f;
    };
    using Triangle = std::array<juce::Point<float>, 3>;

    // What one picture shows, in the widget's pixels: made on the message thread, drawn by the
    // software painting or (a copy) by the OpenGL pass.
    struct Frame
    {
        struct Line
        {
            float mX = 0.0f;
            juce::Colour mColour;
            std::vector<Triangle> mHandles;
        };
        int mWidth = 0;
        int mHeight = 0;
        // The trimmed-off parts: [0, mShadeLeft] and [mShadeRight, width].
        float mShadeLeft = 0.0f;
        float mShadeRight = 0.0f;
        std::array<Line, 4> mMarkers;
        bool mShowTune = false;
        float mTuneX = 0.0f;
        bool mShowFeedback = false;
        float mFeedbackX = 0.0f;
    };

    static constexpr uint32_t kShadeColour = 0xFFD3D3D3u;
    static constexpr uint8_t kShadeAlpha = 0x33;
    static constexpr uint8_t kLoopOffAlpha = 0x66;
    static constexpr uint8_t kTuneAlpha = 0x66;
    static constexpr uint8_t kFeedbackAlpha = 0xCC;

    SampleMarker(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds);
    ~SampleMarker() override;

    // Throws CException without a bound parameter or with one whose name is not a role's.
    static SampleMarker* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::UIBuilderContext& ioContext);

    // Mouse: the hover follows the handles and lines; a hovered marker is dragged; a double click
    // returns it to its parameter's default.
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    void enablementChanged() override;
    void visibilityChanged() override;

    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void RenderOpenGL(juce::Point<int> inOffset) override;
    void RenderOpenGLContent() override;

    // Moves a marker to a value under the order rules (the role of the parameter decides which);
    // writes the parameter when the rules changed the value, or always when forced.
    void ApplyMarkerValue(int32_t inParamId, float inValue, bool inForced);
    // The handle of a marker, rebuilt from its value, the zoom and the size.
    void RebuildMarkerShape(int32_t inMarker);

    void SetRoleIndices(const RoleIndices& inIndices) { mRoleIndices = inIndices; }
    const RoleIndices& GetRoleIndices() const { return mRoleIndices; }
    float GetMarkerValue(int32_t inMarker) const;
    const std::vector<Triangle>& GetMarkerShape(int32_t inMarker) const;
    int32_t GetHover() const { return mHover; }
    bool IsLoopActive() const { return mLoopActive; }
    bool IsUpdateLocked() const { return mUpdateLock; }
    float GetMinimumLoopFraction() const { return mMinLoopFraction; }
    float GetZoomStart() const { return mZoomStart; }
    float GetZoomRange() const { return mZoomRange; }
    float GetTunePosition() const { return mTunePosition; }
    float GetFeedbackPosition() const { return mFeedbackPosition; }
    juce::Colour GetMarkerColour(int32_t inMarker) const;

    // The picture of the current state.
    Frame MakeFrame() const;
    static void PaintFrame(juce::Graphics& g, const Frame& inFrame);

    int32_t mMinLoopWidth = 0;
    float mHandleRatio = 0.15f;

private:
    float X(float inValue) const;
    void SetMarkerValue(int32_t inMarker, float inValue);
    // The bound entry of a role; null when the role is unset or past the list.
    DeclarativeUI::ParamControllerEntry* RoleEntry(int32_t inRole);
    int32_t RoleAtPosition(int32_t inPosition) const;
    int32_t PositionOfParam(int32_t inParamId) const;
    // Writes a role's parameter when its value differs, inside an edit gesture: the drag's, which
    // lasts until the mouse is released, or one of its own. An unset role writes nothing.
    void WriteRole(int32_t inRole, float inValue);
    void EndGestures();
    // Moves a marker and writes its role's parameter, when the value differs from the marker's.
    void MoveMarkerTo(int32_t inMarker, float inValue, int32_t inRole);
    void RaiseMarkerTo(int32_t inMarker, float inValue, int32_t inRole);
    void LowerMarkerTo(int32_t inMarker, float inValue, int32_t inRole);
    bool IsLearning(int32_t inMarker);
    void SetHover(int32_t inHover);
    void RebuildAllShapes();
    // Publishes the picture for the OpenGL pass and repaints.
    void Refresh();

    std::array<MarkerValue, 4> mMarkers{{{kSampleStart, 0.0f}, {kSampleEnd, 1.0f}, {kLoopStart, 0.0f}, {kLoopEnd, 1.0f}}};
    std::array<juce::Colour, 4> mColours{{juce::Colour(0xFF00FFE6u), juce::Colour(0xFF00FFE6u),
                                          juce::Colour(0xFF6551D0u), juce::Colour(0xFF6551D0u)}};
    std::array<std::vector<Triangle>, 4> mShapes;
    int32_t mHover = kNoMarker;
    float mTunePosition = 0.5f;
    float mFeedbackPosition = 0.0f;
    float mZoomStart = 0.0f;
    float mZoomRange = 1.0f;
    float mMinLoopFraction = 0.0f;
    RoleIndices mRoleIndices{kUnsetRole, kUnsetRole, kUnsetRole, kUnsetRole, kUnsetRole, kUnsetRole, kUnsetRole};
    bool mLoopActive = false;
    bool mUpdateLock = false;
    // The entries whose gesture the current drag opened.
    std::vector<bool> mOpenGestures;
    bool mDragging = false;

    // The OpenGL pass's copy of the picture, and where the walk placed the widget in the view.
    std::mutex mFrameLock;
    Frame mGLFrame;
    juce::Point<int> mGLOffset;

};

} // namespace Norvane::JuceNorvaneLib
