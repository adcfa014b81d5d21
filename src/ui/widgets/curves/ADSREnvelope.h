#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/curves/DraggablePoint.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A delay-attack-decay-sustain-release envelope drawn from the parameters bound to it, each found
// by a role key contained in its name ("attack", "decay", "sustain", "release" are required).
// Four handles edit the times (x) and levels (y); the engine's current phase shows as a dot on the
// curve. Stacked envelopes get a display status each: 0 background, 1 dimmed, 2 highlighted,
// 3 editable (the only one with handles and mouse hits). Message thread only.
class ADSREnvelope : public DeclarativeUI::SmartComponent,
                     public DeclarativeUI::IViewControlled,
                     public DraggablePoint::Owner,
                     public IMouseBoundsScrollComp
{
public:
    enum Role
    {
        kAttack = 0,
        kDecay,
        kSustain,
        kRelease,
        kDelay,
        kAttackCurve,
        kDecayCurve,
        kReleaseCurve,
        kPeak,
        kInitialPeak,
        kReleaseLevel,
        kCurrentPhase,
        kPhasePosition,
        kEditedPoint,
        kRoleCount
    };
    static constexpr int kNbPoints = 5;
    // A point's side at the height the envelope had when loading finished.
    static constexpr int kPointSize = 64;

    enum SustainStyle
    {
        kSustainNone = 0,
        kSustainImage = 1,
        kSustainLine = 2,
    };

    ADSREnvelope(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames,
                 bool inShiftDragEnable);
    ~ADSREnvelope() override;

    static ADSREnvelope* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::UIBuilderContext& ioContext);

    // The role a parameter name binds (the longest key it contains), -1 for none.
    static int RoleOfName(const std::string& inName);
    // The refusal of a binding without attack, decay, sustain and release.
    [[noreturn]] static void ThrowMandatoryMissing();

    void SetStatus(int inStatus);
    int GetStatus() const { return mStatus; }
    void SendLastPtPosition();
    int32_t GetRoleParamId(int inRole) const { return mRoleParamIds.at(static_cast<size_t>(inRole)); }
    float GetRoleValue(int inRole) const { return mRoleValues.at(static_cast<size_t>(inRole)); }
    DraggablePoint* GetPoint(int inIndex) const { return mPoints.at(static_cast<size_t>(inIndex)).get(); }
    juce::Point<int> GetPointCentre(int inIndex) const;
    // Where the phase dot is drawn, or nothing when no phase is shown.
    std::optional<juce::Point<float>> GetPhaseDotCentre() const;
    float GetSustainWidth() const { return mSustainWidth; }
    bool HasDelay() const { return mHasDelay; }
    // The x the drag of point i to x ends at, shift mode or not.
    int ConstrainDragX(int inPoint, int inX, bool inShift) const;

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    // DraggablePoint::Owner.
    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointReleased(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                         const juce::MouseEvent& inEvent) override;
    void OnPointPressed(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    float GetEndPosition() override;

    // IMouseBoundsScrollComp.
    DraggablePoint* GetScrollItem(int inIndex) override;

    // SmartComponent and JUCE.
    const AttributeRegistry& GetAttributes() const override;
    bool hitTest(int inX, int inY) override;
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void resized() override;

    juce::Colour mDefaultColour{0x4C6551D0u};
    juce::Colour mHighlightColour{0x0000A8FFu};
    bool mDrawGlow = true;
    bool mPrettyAlpha = false;
    float mFakeCurve = 0.0f;
    int mIndex = -1;
    bool mUsingRates = false;
    bool mLinearTime = true;
    int mSustainStyle = kSustainNone;
    float mSustainSize = 0.0f;
    bool mShiftDragEnable = false;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    bool IsBound(int inRole) const { return mRoleParamIds[static_cast<size_t>(inRole)] >= 0; }
    bool UpdateRoleValue(int inRole);
    void PlaceRole(int inRole, bool inOnlyThis);
    void LayoutAll();
    float Scale() const;
    // The pixel length of a time segment at its maximum; 0 before layout.
    float Span() const;
    int SegmentCount() const { return mHasDelay ? 4 : 3; }
    float CurveOfSegmentEndingAt(int inPoint) const;
    void AddCurvedSegment(juce::Path& ioPath, juce::Point<float> inFrom, juce::Point<float> inTo, float inCurve) const;
    juce::Path BuildPath() const;
    // The time roles the drag of a point edits: its primary one and, in shift mode, the next.
    static int PrimaryRole(int inPoint);
    static int SecondaryRole(int inPoint);
    static int LevelRole(int inPoint);
    // The list positions a press on the point may write, for its edit gestures.
    std::vector<int> RolesOfPoint(int inPoint) const;
    // Writes a role's parameter when its value changes, then tells the binding's listeners.
    void WriteRole(int inRole, float inValue, bool inNotify);
    // Ends the edit gestures the last press opened.
    void EndEditGestures();
    juce::Colour LineColour() const;
    juce::Colour FillBase() const;

    int mStatus = 3;
    int mReferenceHeight = 1;
    std::array<int32_t, kRoleCount> mRoleParamIds{};
    std::array<float, kRoleCount> mRoleValues{};
    std::array<std::unique_ptr<DraggablePoint>, kNbPoints> mPoints;
    bool mHasDelay = false;
    float mSustainWidth = 0.0f;
    float mDragOriginX = 0.0f;
    // The point whose press opened edit gestures, -1 when none.
    int mPressedPoint = -1;
    std::vector<int> mOpenGestures;
    std::unique_ptr<DeclarativeUI::Signal<void(double)>> mSignalLastPtPosition;
};

} // namespace Norvane::JuceNorvaneLib
