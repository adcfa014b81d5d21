/*
 * Holds four marker positions as fractions of the sample's length and turns them into handles,
 * parameter writes and a picture. Drags, slots and model updates all store a position through
 * SetMarkerValue, which rebuilds that marker's handle, while WriteRole carries values to the bound
 * parameters inside edit gestures. mUpdateLock keeps a parameter write from running the order
 * rules again when it returns through UpdateViewFromModel. Changes reach the screen through
 * Refresh, which builds a Frame under mFrameLock for the OpenGL pass and asks for a software
 * repaint. Create has to assign the role indices before it reads any parameter, since updates find
 * their marker by role.
 */
#include "widgets/SampleMarker.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NColour.h"
#include "widgets/OpenGLDrawing.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kLocation = "widgets/SampleMarker";

// The role of each marker.
constexpr int32_t kMarkerRole[4] = {SampleMarker::kRoleSampleStart, SampleMarker::kRoleSampleEnd,
                                    SampleMarker::kRoleLoopStart, SampleMarker::kRoleLoopEnd};

// Whether the point lies in the triangle, its edges included.
bool Contains(const SampleMarker::Triangle& inTriangle, juce::Point<float> inPoint)
{
    // Writes the point as corner a plus u times one edge plus v times the other. The point is
    // inside when neither weight is negative and their sum stays within 1; a point on an edge
    // gives a weight of exactly 0 or a sum of exactly 1.
    const juce::Point<float> a = inTriangle[0];
    const juce::Point<float> v0 = inTriangle[2] - a;
    const juce::Point<float> v1 = inTriangle[1] - a;
    const juce::Point<float> v2 = inPoint - a;
    const float d00 = v0.getDotProduct(v0);
    const float d01 = v0.getDotProduct(v1);
    const float d02 = v0.getDotProduct(v2);
    const float d11 = v1.getDotProduct(v1);
    const float d12 = v1.getDotProduct(v2);
    // Zero when the two edges are parallel or have no length, which would make the divisions below
    // meaningless.
    const float denominator = d00 * d11 - d01 * d01;
    // A flat triangle (a widget of no height) holds nothing.
    if (denominator == 0.0f)
        return false;
    const float u = (d11 * d02 - d01 * d12) / denominator;
    const float v = (d00 * d12 - d01 * d02) / denominator;
    return u >= 0.0f && v >= 0.0f && u + v <= 1.0f;
}

// The four markers' positions, read once for the order rules.
struct Positions
{
    float mStart;
    float mEnd;
    float mLoopStart;
    float mLoopEnd;
};

// Looks values up by marker index, not by array place, because mouseMove reorders the array. The
// result is a copy and does not follow later moves.
Positions PositionsOf(const SampleMarker& inMarker)
{
    return {inMarker.GetMarkerValue(SampleMarker::kSampleStart), inMarker.GetMarkerValue(SampleMarker::kSampleEnd),
            inMarker.GetMarkerValue(SampleMarker::kLoopStart), inMarker.GetMarkerValue(SampleMarker::kLoopEnd)};
}

} // namespace

const std::array<const char*, SampleMarker::kRoleCount>& SampleMarker::RoleNames()
{
    // The order must match the Role enum: Create uses a name's place in this array as the role
    // number.
    static const std::array<const char*, kRoleCount> names = {"Sample Start", "Sample End",    "Loop Active",
                                                               "Loop Start",   "Loop End",      "Tune Position",
                                                               "Feedback"};
    return names;
}

SampleMarker::SampleMarker(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
{
    mUsesOpenGL = true;
    // The lambdas registered here capture this, so the destructor expires the slot connections
    // before it does anything else.
    Slots::RegisterSlot<void(double, double)>("NewZoom", [this](double inRange, double inStart) {
        // A range of nothing (or not a number) would put every marker at infinity: the view stays.
        if (!(inRange > 0.0) || !std::isfinite(inRange) || !std::isfinite(inStart))
        {
            NLOG("gui", kLogError, "SampleMarker ", getName().toStdString(), ": zoom range ", inRange, " ignored");
            return;
        }
        // Both zoom values change before the rebuild, because handles are stored in pixels and
        // would otherwise keep the old scale.
        mZoomRange = static_cast<float>(inRange);
        mZoomStart = static_cast<float>(inStart);
        RebuildAllShapes();
        Refresh();
    });
    // Passing false means the parameter is written only when the order rules had to change the
    // value that came in.
    Slots::RegisterSlot<void(int, float)>("MarkerChanged", [this](int inParamId, float inValue) {
        ApplyMarkerValue(inParamId, inValue, false);
        Refresh();
    });
    const std::pair<const char*, int32_t> hovers[] = {{"TrimStartHover", kSampleStart},
                                                      {"TrimEndHover", kSampleEnd},
                                                      {"LoopStartHover", kLoopStart},
                                                      {"LoopEndHover", kLoopEnd},
                                                      {"NoHover", kNoMarker}};
    // The init capture copies the marker, since a lambda cannot capture a structured binding
    // directly in C++17.
    for (const auto& [name, marker] : hovers)
        Slots::RegisterSlot<void()>(name, [this, marker = marker] {
            // Sets the hover without touching the mouse cursor, unlike SetHover. A later drag or
            // double click acts on this marker just the same.
            mHover = marker;
            Refresh();
        });
    Slots::RegisterSlot<void(int)>("LockUpdate", [this](int inLock) { mUpdateLock = inLock != 0; });
    Slots::RegisterSlot<void(int)>("SampleLength", [this](int inFrames) {
        // Turns the minimum loop length from frames into a fraction: 441 frames of a 44100-frame
        // sample give 0.01. A length of zero or less counts as one frame to avoid dividing by
        // zero. Markers already placed do not move; the new fraction applies from the next loop
        // marker move.
        mMinLoopFraction = static_cast<float>(mMinLoopWidth) / static_cast<float>(std::max(inFrames, 1));
    });
    // One flag for each bound parameter, at the same position as its entry, so WriteRole and
    // EndGestures can share an index.
    mOpenGestures.assign(GetEntries().size(), false);
}

SampleMarker::~SampleMarker()
{
    ExpireSlotConnections();
    try
    {
        // A drag may still be open here, and each BeginEdit needs its EndEdit. The exception is
        // caught because one leaving a destructor would end the program.
        EndGestures();
    }
    catch (const std::exception& inError)
    {
        NLOG("gui", kLogError, "SampleMarker: a gesture could not end: ", inError.what());
    }
}

SampleMarker* SampleMarker::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // "param" names the first parameter; the "multiple_params" children the others.
    std::vector<int32_t> ids = parameters.mIds;
    // Puts the "param" id in front unless it is there already: ids {7, 8} with param 5 become {5,
    // 7, 8}, while {5, 7} stays as it is.
    if (inNode->first_attribute("param") && (ids.empty() || ids.front() != parameters.mId))
        ids.insert(ids.begin(), parameters.mId);
    if (ids.empty())
        throw CException("Missing parameters for component '" + inName + "' ", kLocation, __LINE__);

    // The unique_ptr owns the widget until the release at the end, so an exception on the way
    // frees it.
    auto marker = std::make_unique<SampleMarker>(inName, ioContext.mGenerator, ids);
    // Each bound parameter takes the role its name gives; a name given twice keeps its last place.
    RoleIndices roles;
    roles.fill(kUnsetRole);
    const auto& entries = marker->GetEntries();
    for (std::size_t position = 0; position < entries.size(); ++position)
    {
        // An entry without a controller gets an empty name, which matches no role and so ends in
        // the exception below.
        const std::string name = entries[position].mController ? entries[position].mController->GetName() : std::string();
        const auto& names = RoleNames();
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            throw CException("Unknown parameter for component '" + inName + "' ", kLocation, __LINE__);
        // When a name appears twice, the earlier entry ends up without a role, and later updates
        // of that parameter are ignored.
        roles[static_cast<std::size_t>(found - names.begin())] = position;
    }
    // Must come before the values are read below: UpdateViewFromModel drops a parameter whose role
    // is not known yet.
    marker->SetRoleIndices(roles);

    const double width = Utils::GetBoundedDoubleAttribute("min-loop-w", inNode, nullptr, 0.0, ioContext);
    // Clamped before the cast, because converting a double beyond the range of int32_t is
    // undefined.
    marker->mMinLoopWidth =
        static_cast<int32_t>(std::clamp(width, 0.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
    marker->mHandleRatio =
        static_cast<float>(Utils::GetBoundedDoubleAttribute("marker-height-ratio", inNode, nullptr, 0.15, ioContext));

    const rapidxml::xml_node<char>* style = Utils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // One attribute colours both markers of a pair; without it the pair keeps the default from the
    // class.
    if (const auto* colour = Utils::GetAttribute("sample-marker-color", inNode, style))
        marker->mColours[kSampleStart] = marker->mColours[kSampleEnd] = NColour::GetColourFromAttribute(colour, ioContext);
    if (const auto* colour = Utils::GetAttribute("loop-marker-color", inNode, style))
        marker->mColours[kLoopStart] = marker->mColours[kLoopEnd] = NColour::GetColourFromAttribute(colour, ioContext);

    // The parameters' values as they are now, shown as they are: building the editor writes nothing.
    {
        const juce::ScopedValueSetter<bool> lock(marker->mUpdateLock, true);
        for (const auto& entry : marker->GetEntries())
            marker->UpdateViewFromModel(entry.mParamId);
    }
    // Markers without a bound parameter never went through SetMarkerValue above, so this gives
    // them their first handle.
    marker->RebuildAllShapes();
    // The locked updates above return before their own Refresh, so the first picture is published
    // here.
    marker->Refresh();
    return marker.release();
}

float SampleMarker::X(float inValue) const
{
    return (inValue - mZoomStart) / mZoomRange * static_cast<float>(getWidth());
}

// Searches by mIndex because mouseMove sorts mMarkers by distance, so a marker's place in the
// array says nothing about which one it is. An unknown index gives 0.
float SampleMarker::GetMarkerValue(int32_t inMarker) const
{
    for (const MarkerValue& marker : mMarkers)
        if (marker.mIndex == inMarker)
            return marker.mValue;
    return 0.0f;
}

// Stores the value as given, without order rules, parameter write or repaint; callers handle
// those. An index such as kNoMarker changes nothing.
void SampleMarker::SetMarkerValue(int32_t inMarker, float inValue)
{
    for (MarkerValue& marker : mMarkers)
        if (marker.mIndex == inMarker)
            marker.mValue = inValue;
    RebuildMarkerShape(inMarker);
}

const std::vector<SampleMarker::Triangle>& SampleMarker::GetMarkerShape(int32_t inMarker) const
{
    return mShapes[static_cast<std::size_t>(std::clamp(inMarker, 0, 3))];
}

// The trim markers get a flag at the top edge and the loop markers a corner at the bottom edge,
// each pointing into its own range. Being in pixels, the shape must be rebuilt after any change of
// value, zoom, size or handle ratio.
void SampleMarker::RebuildMarkerShape(int32_t inMarker)
{
    if (inMarker < 0 || inMarker > 3)
        return;
    const float r = mHandleRatio;
    const float h = static_cast<float>(getHeight());
    const float x = X(GetMarkerValue(inMarker));
    // With ratio 0.15 and height 200 the handle is 30 pixels high and also 30 wide, whatever the
    // widget's width.
    const float size = r * h;
    Triangle triangle;
    switch (inMarker)
    {
    // For x = 100 and size 30 the corners are (100, 30), (130, 15) and (100, 0): a flag pointing
    // right from the line.
    case kSampleStart: triangle = {{{x, size}, {x + size, size / 2.0f}, {x, 0.0f}}}; break;
    case kSampleEnd: triangle = {{{x, size}, {x - size, size / 2.0f}, {x, 0.0f}}}; break;
    // For x = 100, height 200 and size 30 the corners are (100, 170), (100, 200) and (130, 200).
    case kLoopStart: triangle = {{{x, (1.0f - r) * h}, {x, h}, {x + size, h}}}; break;
    default: triangle = {{{x, (1.0f - r) * h}, {x, h}, {x - size, h}}}; break;
    }
    mShapes[static_cast<std::size_t>(inMarker)] = {triangle};
}

void SampleMarker::RebuildAllShapes()
{
    for (int32_t marker = 0; marker < 4; ++marker)
        RebuildMarkerShape(marker);
}

// Gives the first entry with this id, or -1, which RoleAtPosition turns into kNoRole.
int32_t SampleMarker::PositionOfParam(int32_t inParamId) const
{
    const auto& entries = GetEntries();
    for (std::size_t position = 0; position < entries.size(); ++position)
        if (entries[position].mParamId == inParamId)
            return static_cast<int32_t>(position);
    return -1;
}

// The reverse of mRoleIndices: finds the role that points at this entry.
int32_t SampleMarker::RoleAtPosition(int32_t inPosition) const
{
    if (inPosition < 0)
        return kNoRole;
    for (int32_t role = 0; role < kRoleCount; ++role)
        if (mRoleIndices[static_cast<std::size_t>(role)] == static_cast<uint64_t>(inPosition))
            return role;
    return kNoRole;
}

// The pointer leads into the entries' own storage, so use it at once and do not keep it across a
// change of that list.
DeclarativeUI::ParamControllerEntry* SampleMarker::RoleEntry(int32_t inRole)
{
    if (inRole < 0 || inRole >= kRoleCount)
        return nullptr;
    // An unset role has no entry: it must never fall back on the binding's default parameter.
    const uint64_t index = mRoleIndices[static_cast<std::size_t>(inRole)];
    auto& entries = GetEntries();
    if (index == kUnsetRole || index >= entries.size() || !entries[index].mController)
        return nullptr;
    return &entries[index];
}

void SampleMarker::WriteRole(int32_t inRole, float inValue)
{
    DeclarativeUI::ParamControllerEntry* entry = RoleEntry(inRole);
    if (!entry)
        return;
    IParameterController& controller = *entry->mController;
    // An equal value returns before any gesture opens, so a drag held against a limit sends
    // nothing.
    if (controller.GetValue() == inValue)
        return;
    // The entry lies inside the vector, so the pointer difference is its position and picks its
    // gesture flag.
    const std::size_t position = static_cast<std::size_t>(entry - GetEntries().data());
    const bool inDrag = mDragging && position < mOpenGestures.size();
    // The first write to a parameter during a drag opens its gesture, and later writes reuse it
    // until EndGestures. Outside a drag, begin, set and end all happen within this call.
    if (inDrag && !mOpenGestures[position])
    {
        controller.BeginEdit();
        mOpenGestures[position] = true;
    }
    else if (!inDrag)
        controller.BeginEdit();
    {
        // Our own write comes back as a model update: the value is already in place.
        const juce::ScopedValueSetter<bool> lock(mUpdateLock, true);
        controller.SetValue(inValue, true);
    }
    if (!inDrag)
        controller.EndEdit();
}

// Closes what the drag opened, including gestures of loop parameters that a trim marker pushed
// along. Calling it with nothing open only clears the drag flag.
void SampleMarker::EndGestures()
{
    mDragging = false;
    auto& entries = GetEntries();
    for (std::size_t position = 0; position < mOpenGestures.size(); ++position)
    {
        if (!mOpenGestures[position])
            continue;
        // Cleared before EndEdit, so a call that re-enters or throws cannot lead to the same
        // gesture being ended twice.
        mOpenGestures[position] = false;
        if (position < entries.size() && entries[position].mController)
            entries[position].mController->EndEdit();
    }
}

// The marker is set after the write, so it ends on inValue even if the write came back through
// UpdateViewFromModel in between.
void SampleMarker::MoveMarkerTo(int32_t inMarker, float inValue, int32_t inRole)
{
    if (inValue == GetMarkerValue(inMarker))
        return;
    WriteRole(inRole, inValue);
    SetMarkerValue(inMarker, inValue);
}

// Only pushes to the right: with loop start 0.2 and loop end 0.8, raising both to 0.5 moves the
// start and leaves the end, because its value does not change.
void SampleMarker::RaiseMarkerTo(int32_t inMarker, float inValue, int32_t inRole)
{
    MoveMarkerTo(inMarker, std::max(GetMarkerValue(inMarker), inValue), inRole);
}

// Only pushes to the left; a marker already at or below the value stays and writes nothing.
void SampleMarker::LowerMarkerTo(int32_t inMarker, float inValue, int32_t inRole)
{
    MoveMarkerTo(inMarker, std::min(GetMarkerValue(inMarker), inValue), inRole);
}

void SampleMarker::ApplyMarkerValue(int32_t inParamId, float inValue, bool inForced)
{
    const int32_t position = PositionOfParam(inParamId);
    if (position < 0)
        return;
    const int32_t role = RoleAtPosition(position);
    // The rules below read only the other markers from this copy. That matters when
    // UpdateViewFromModel calls, since it has already stored the uncorrected value in the marker
    // being moved.
    const Positions now = PositionsOf(*this);
    const float f = mMinLoopFraction;
    float value = inValue;
    int32_t marker = kNoMarker;
    switch (role)
    {
    case kRoleSampleStart:
        marker = kSampleStart;
        // Kept between 0 and the sample end: with the end at 0.6, an input of 0.7 becomes 0.6.
        // Loop points left of the result are then pushed along.
        value = inValue < 0.0f ? 0.0f : std::min(inValue, now.mEnd);
        RaiseMarkerTo(kLoopStart, value, kRoleLoopStart);
        RaiseMarkerTo(kLoopEnd, value, kRoleLoopEnd);
        break;
    case kRoleSampleEnd:
        marker = kSampleEnd;
        // Kept between the sample start and 1: with the start at 0.3, an input of 0.1 becomes 0.3.
        // Loop points to the right of it are pulled back.
        value = inValue >= now.mStart ? std::min(inValue, 1.0f) : now.mStart;
        LowerMarkerTo(kLoopEnd, value, kRoleLoopEnd);
        LowerMarkerTo(kLoopStart, value, kRoleLoopStart);
        break;
    case kRoleLoopStart:
        marker = kLoopStart;
        // With loop end 0.5, minimum 0.1 and sample start 0.2, an input of 0.45 becomes 0.4 and
        // 0.1 becomes 0.2. The outer max gives the sample start the last word.
        value = std::max(std::min(inValue, now.mLoopEnd - f), now.mStart);
        break;
    case kRoleLoopEnd:
        marker = kLoopEnd;
        // With loop start 0.4 and minimum 0.1, an input of 0.45 becomes 0.5, unless the sample end
        // lies lower and caps it.
        value = std::min(std::max(inValue, now.mLoopStart + f), now.mEnd);
        break;
    default: return;
    }
    SetMarkerValue(marker, value);
    // An uncorrected value is not written back, as its sender already has it. A double click
    // forces the write because its default has not reached the parameter yet.
    if (inForced || value != inValue)
        WriteRole(kMarkerRole[marker], value);
    Refresh();
}

// Takes a parameter's present value into the view. A parameter that is unbound or has no role is
// ignored, so position is never negative past the role check.
void SampleMarker::UpdateViewFromModel(int32_t inParamId)
{
    const int32_t position = PositionOfParam(inParamId);
    const int32_t role = RoleAtPosition(position);
    if (role == kNoRole)
        return;
    IParameterController* controller = GetEntries()[static_cast<std::size_t>(position)].mController.get();
    if (!controller)
        return;
    const float value = controller->GetValue();
    switch (role)
    {
    case kRoleLoopActive: mLoopActive = value > 0.0f; break;
    case kRoleFeedback: mFeedbackPosition = value; break;
    case kRoleTunePosition: mTunePosition = value; break;
    default:
    {
        // Inverts kMarkerRole: role 3 (loop start) sits at index 2, which is marker kLoopStart.
        const int32_t marker = static_cast<int32_t>(std::find(std::begin(kMarkerRole), std::end(kMarkerRole), role) -
                                                    std::begin(kMarkerRole));
        SetMarkerValue(marker, value);
        // Locked: the marker moves as it is told, nothing more.
        if (mUpdateLock)
            return;
        // Corrections made by the rules write other parameters, whose updates must only store
        // their value and not start the rules afresh. The setter restores the flag on leaving.
        const juce::ScopedValueSetter<bool> lock(mUpdateLock, true);
        ApplyMarkerValue(inParamId, value, false);
        break;
    }
    }
    Refresh();
}

// Indexes kMarkerRole without a check, so callers must rule out kNoMarker first. A marker with no
// bound parameter is never learning.
bool SampleMarker::IsLearning(int32_t inMarker)
{
    const DeclarativeUI::ParamControllerEntry* entry = RoleEntry(kMarkerRole[inMarker]);
    if (!entry)
        return false;
    const MidiAssignable& midi = entry->mMidi;
    return midi.mLearnShown || midi.mMapAssignShown || midi.mMacroAssignShown;
}

void SampleMarker::SetHover(int32_t inHover)
{
    mHover = inHover;
    setMouseCursor(inHover == kNoMarker ? juce::MouseCursor::NormalCursor : juce::MouseCursor::LeftRightResizeCursor);
    Refresh();
}

void SampleMarker::mouseMove(const juce::MouseEvent& inEvent)
{
    Guard("mouseMove", [&] {
        const juce::Point<float> point = inEvent.position;
        // Handles come before lines, in marker order, so where two handles overlap the lower index
        // wins. The return leaves only the lambda.
        for (int32_t marker = 0; marker < 4; ++marker)
            for (const Triangle& triangle : mShapes[static_cast<std::size_t>(marker)])
                if (Contains(triangle, point))
                {
                    SetHover(marker);
                    return;
                }
        const float width = static_cast<float>(getWidth());
        if (width <= 0.0f)
        {
            SetHover(kNoMarker);
            return;
        }
        const float mouse = point.x / width;
        // Measured as a fraction of the widget's width, so it grows with the zoom.
        const auto distance = [&](const MarkerValue& inMarker) { return std::abs(X(inMarker.mValue) / width - mouse); };
        // Sorts the real array, not a copy, which is why the other methods look markers up by
        // mIndex.
        std::sort(mMarkers.begin(), mMarkers.end(),
                  [&](const MarkerValue& inA, const MarkerValue& inB) { return distance(inA) < distance(inB); });
        // The nearest line catches the mouse within half the handle ratio of the width: ratio 0.15
        // on 800 pixels gives 0.075, or 60 pixels either side.
        SetHover(distance(mMarkers.front()) < mHandleRatio * 0.5f ? mMarkers.front().mIndex : kNoMarker);
    });
}

void SampleMarker::mouseExit(const juce::MouseEvent&)
{
    Guard("mouseExit", [&] { SetHover(kNoMarker); });
}

void SampleMarker::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        const float width = static_cast<float>(getWidth());
        if (mHover == kNoMarker || width <= 0.0f || !isEnabled() || IsLearning(mHover))
            return;
        // Set before any write, so WriteRole keeps the gestures open across the whole drag.
        mDragging = true;
        // The inverse of X: pixel 400 of 800 with range 0.5 and start 0.25 gives 0.5. The clamp
        // holds the mouse to the sample when it leaves the widget or the zoom reaches past the
        // ends.
        const float p = std::clamp(inEvent.position.x / width * mZoomRange + mZoomStart, 0.0f, 1.0f);
        const Positions now = PositionsOf(*this);
        const float f = mMinLoopFraction;
        float value = p;
        switch (mHover)
        {
        case kSampleStart:
            // The trim marker stops at the other trim, while loop points in its way are pushed,
            // each with a write of its own.
            value = std::min(p, std::min(now.mEnd, 1.0f));
            RaiseMarkerTo(kLoopStart, value, kRoleLoopStart);
            RaiseMarkerTo(kLoopEnd, value, kRoleLoopEnd);
            break;
        case kSampleEnd:
            value = std::min(std::max(p, std::max(now.mStart, 0.0f)), 1.0f);
            LowerMarkerTo(kLoopStart, value, kRoleLoopStart);
            LowerMarkerTo(kLoopEnd, value, kRoleLoopEnd);
            break;
        // With loop end 0.5, minimum 0.1 and sample start 0.2, the mouse at 0.45 gives 0.4 and at
        // 0.1 gives 0.2.
        case kLoopStart: value = std::min(std::max(now.mLoopEnd - f, 0.0f), std::max(p, now.mStart)); break;
        // With loop start 0.4, minimum 0.1 and sample end 0.9, the mouse at 0.45 gives 0.5 and at
        // 0.95 gives 0.9.
        default: value = std::max(std::min(now.mLoopStart + f, 1.0f), std::min(p, now.mEnd)); break;
        }
        SetMarkerValue(mHover, value);
        WriteRole(kMarkerRole[mHover], value);
        Refresh();
    });
}

void SampleMarker::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] { EndGestures(); });
}

void SampleMarker::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDoubleClick(inEvent);
    Guard("mouseDoubleClick", [&] {
        if (mHover == kNoMarker || !isEnabled() || IsLearning(mHover))
            return;
        // A marker whose role no parameter takes has no default to return to.
        DeclarativeUI::ParamControllerEntry* entry = RoleEntry(kMarkerRole[mHover]);
        if (!entry)
            return;
        // The default passes through the order rules too: a loop end default of 1 with the sample
        // end at 0.7 lands on 0.7, and that is what gets written.
        ApplyMarkerValue(entry->mParamId, entry->mController->GetDefaultValue(), true);
    });
}

// mouseDrag refuses to work while disabled, so a gesture left open by a running drag is closed
// here and does not wait for the mouse button.
void SampleMarker::enablementChanged()
{
    SmartComponent::enablementChanged();
    Guard("enablementChanged", [&] { EndGestures(); });
}

void SampleMarker::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    Guard("visibilityChanged", [&] {
        if (!isVisible())
            EndGestures();
    });
}

// Handles and the published frame are in pixels, so both are out of date once the bounds change.
void SampleMarker::UpdateRelativeChildBounds()
{
    RebuildAllShapes();
    Refresh();
}

juce::Colour SampleMarker::GetMarkerColour(int32_t inMarker) const
{
    juce::Colour colour = mColours[static_cast<std::size_t>(std::clamp(inMarker, 0, 3))];
    if (inMarker == mHover)
        colour = colour.interpolatedWith(juce::Colour(0xFFFFFFFFu), 0.5f);
    // Applied after the hover blend, so a hovered loop marker is still dimmed while the loop is
    // off. The constant is a uint8_t, which selects the 0 to 255 overload of withAlpha: 0x66 is 40
    // percent.
    if ((inMarker == kLoopStart || inMarker == kLoopEnd) && !mLoopActive)
        colour = colour.withAlpha(kLoopOffAlpha);
    return colour;
}

// Copies everything a painter needs, handles included, so the OpenGL pass does not have to read
// the widget's live state.
SampleMarker::Frame SampleMarker::MakeFrame() const
{
    Frame frame;
    frame.mWidth = getWidth();
    frame.mHeight = getHeight();
    frame.mShadeLeft = X(GetMarkerValue(kSampleStart));
    frame.mShadeRight = X(GetMarkerValue(kSampleEnd));
    for (int32_t marker = 0; marker < 4; ++marker)
    {
        Frame::Line& line = frame.mMarkers[static_cast<std::size_t>(marker)];
        line.mX = X(GetMarkerValue(marker));
        line.mColour = GetMarkerColour(marker);
        line.mHandles = mShapes[static_cast<std::size_t>(marker)];
    }
    frame.mShowTune = mRoleIndices[kRoleTunePosition] != kUnsetRole;
    frame.mTuneX = X(mTunePosition);
    // A feedback position of exactly 0 or 1 hides the line, so it is hidden at the initial value
    // of 0.
    frame.mShowFeedback = mFeedbackPosition != 0.0f && mFeedbackPosition != 1.0f;
    frame.mFeedbackX = X(mFeedbackPosition);
    return frame;
}

void SampleMarker::PaintFrame(juce::Graphics& g, const Frame& inFrame)
{
    const float width = static_cast<float>(inFrame.mWidth);
    const float height = static_cast<float>(inFrame.mHeight);
    if (width <= 0.0f || height <= 0.0f)
        return;
    // Rectangles in any corner order, kept to the widget (positions far out of view stay finite).
    const auto shade = [&](float inLeft, float inRight) {
        // With width 800, a sample start at -50 clamps to an empty strip and one at 900 shades the
        // whole widget.
        const float left = std::clamp(std::min(inLeft, inRight), 0.0f, width);
        const float right = std::clamp(std::max(inLeft, inRight), 0.0f, width);
        if (right > left)
            g.fillRect(juce::Rectangle<float>(left, 0.0f, right - left, height));
    };
    const auto line = [&](float inX) {
        // The one-pixel margin keeps a line that sits on the edge partly visible. A position that
        // is not finite is skipped.
        if (std::isfinite(inX) && inX >= -1.0f && inX <= width + 1.0f)
            g.drawLine(inX, 0.0f, inX, height, 1.0f);
    };
    g.setColour(juce::Colour(kShadeColour).withAlpha(kShadeAlpha));
    shade(0.0f, inFrame.mShadeLeft);
    shade(inFrame.mShadeRight, width);
    for (const Frame::Line& marker : inFrame.mMarkers)
    {
        g.setColour(marker.mColour);
        line(marker.mX);
        for (const Triangle& triangle : marker.mHandles)
        {
            juce::Path path;
            path.addTriangle(triangle[0], triangle[1], triangle[2]);
            g.fillPath(path);
        }
    }
    if (inFrame.mShowTune)
    {
        g.setColour(juce::Colours::white.withAlpha(kTuneAlpha));
        line(inFrame.mTuneX);
    }
    if (inFrame.mShowFeedback)
    {
        g.setColour(juce::Colours::white.withAlpha(kFeedbackAlpha));
        line(inFrame.mFeedbackX);
    }
}

void SampleMarker::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    // Painted in software too while the view renders with OpenGL: the context lays the components'
    // painting over its pass, so the pass's markers stay hidden under an opaque panel (the sample
    // page's); where nothing covers them both pictures fall on the same pixels.
    PaintFrame(g, MakeFrame());
}

// Has to follow each visible state change, or the OpenGL pass goes on drawing the previous frame.
// The lock is released before repaint is called.
void SampleMarker::Refresh()
{
    {
        std::lock_guard<std::mutex> lock(mFrameLock);
        mGLFrame = MakeFrame();
    }
    repaint();
}

void SampleMarker::RenderOpenGL(juce::Point<int> inOffset)
{
    // Stored before the base class call because RenderOpenGLContent places its viewport by it.
    mGLOffset = inOffset;
    SmartComponent::RenderOpenGL(inOffset);
}

void SampleMarker::RenderOpenGLContent()
{
    using namespace juce::gl;
    DeclarativeUI::ViewRenderState* state = GetRenderState();
    if (!state || !juce::OpenGLContext::getCurrentContext())
        return;
    Frame frame;
    {
        // Held only for the copy, so the message thread is not kept waiting while the frame is
        // drawn.
        std::lock_guard<std::mutex> lock(mFrameLock);
        frame = mGLFrame;
    }
    const float width = static_cast<float>(frame.mWidth);
    const float height = static_cast<float>(frame.mHeight);
    if (frame.mWidth <= 0 || frame.mHeight <= 0)
        return;
    // The viewport on the widget (OpenGL's rows count from the bottom of the view).
    const int rootHeight = state->mRootComponent ? state->mRootComponent->getHeight() : frame.mHeight;
    // Flips the row: in a root 600 high, a widget 200 high at y = 100 gets its viewport at 600 -
    // 100 - 200 = 300.
    state->PushViewport({mGLOffset.x, rootHeight - mGLOffset.y - frame.mHeight, frame.mWidth, frame.mHeight});
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is the height and top is 0, so y grows downwards and the frame's pixel positions can
    // be used unchanged.
    glOrtho(0.0, width, height, 0.0, -width, 0.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    SetGLColour(juce::Colour(kShadeColour).withAlpha(kShadeAlpha));
    // Not clamped as in PaintFrame: parts outside 0 to width fall outside the projection and are
    // clipped.
    glRectf(0.0f, 0.0f, frame.mShadeLeft, height);
    glRectf(frame.mShadeRight, 0.0f, width, height);
    const auto line = [&](float inX) {
        glBegin(GL_LINES);
        glVertex2f(inX, 0.0f);
        glVertex2f(inX, height);
        glEnd();
    };
    for (const Frame::Line& marker : frame.mMarkers)
    {
        SetGLColour(marker.mColour);
        line(marker.mX);
        glBegin(GL_TRIANGLES);
        for (const Triangle& triangle : marker.mHandles)
            for (const juce::Point<float>& point : triangle)
                glVertex2f(point.x, point.y);
        glEnd();
    }
    if (frame.mShowTune)
    {
        SetGLColour(juce::Colours::white.withAlpha(kTuneAlpha));
        line(frame.mTuneX);
    }
    if (frame.mShowFeedback)
    {
        SetGLColour(juce::Colours::white.withAlpha(kFeedbackAlpha));
        line(frame.mFeedbackX);
    }
    // Pairs with PushViewport above; a return added between the two would leave the viewport on
    // the stack.
    state->PopViewport();
}

} // namespace Norvane::JuceNorvaneLib
