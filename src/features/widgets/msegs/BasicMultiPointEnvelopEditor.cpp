/*
 * Binds a multi-segment envelope editor to a list of parameters and keeps both in step.
 * InitFromXML first sorts the controllers into roles by name and stores their list positions;
 * later reads and writes find their parameter through those positions. Edits made in the editor
 * change the cached point and tension arrays and go out through the Push methods. Parameter
 * changes come in through UpdateViewFromModel, which updates the same arrays, refreshes the child
 * components and corrects or mirrors dependent parameters. Linked ends, pinned ends and the snap
 * grid are enforced in both directions' code paths, so a new rule usually needs both.
 */
#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "Preset/IPresetManager.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {
constexpr const char* kLocation = "jucenorvanelib/src/widgets/BasicMultiPointEnvelopEditor";

// Plain case-sensitive substring test, so a parameter name may carry other text before or after
// the key and still match.
bool Contains(const std::string& inText, const char* inKey)
{
    return inText.find(inKey) != std::string::npos;
}
} // namespace

// Leaves the parameter roles unassigned; InitFromXML has to run before the editor can find its
// parameters, which is why Create does both.
BasicMultiPointEnvelopEditor::BasicMultiPointEnvelopEditor(const std::string& inName,
                                                           IParameterControllerGenerator* inGenerator,
                                                           const std::vector<int32_t>& inParamIds)
    : IMultiPointEnvelopeEditor(inName), IViewControlled(inGenerator, inParamIds, this)
{
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

// The slot lambdas capture this, so their connections are expired here, while the members they use
// still exist.
BasicMultiPointEnvelopEditor::~BasicMultiPointEnvelopEditor()
{
    ExpireSlotConnections();
}

// The unique_ptr frees the widget if InitFromXML throws. On success release() hands ownership to
// the caller as a raw pointer.
BasicMultiPointEnvelopEditor* BasicMultiPointEnvelopEditor::Create(rapidxml::xml_node<char>* inNode,
                                                                   const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    auto widget = std::make_unique<BasicMultiPointEnvelopEditor>(inName, ioContext.mGenerator, parameters.mIds);
    widget->InitFromXML(parameters, inNode, ioContext);
    return widget.release();
}

// Registers a slot the first time its name is asked for and returns true. Names not handled here
// go to the base class, whose answer is returned.
bool BasicMultiPointEnvelopEditor::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "ShowRandom")
    {
        Slots::RegisterSlot(inName, std::function<void(int)>([this](int inOn) {
                         Guard("ShowRandom", [&] {
                             // Rebuilding the points is skipped when the requested state is the
                             // current one. Any non-zero value counts as on.
                             if ((inOn != 0) != mShowRandomMarkers)
                             {
                                 mShowRandomMarkers = inOn != 0;
                                 RebuildPoints(false);
                             }
                         });
                     }));
        return true;
    }
    if (inName == "LastPtPositionAsked")
    {
        Slots::RegisterSlot(inName, std::function<void()>([this] { Guard("LastPtPositionAsked", [&] { SendLastPtPosition(); }); }));
        return true;
    }
    if (inName == "Status")
    {
        Slots::RegisterSlot(inName, std::function<void(int, int)>([this](int inEditor, int inStatus) {
                         Guard("Status", [&] {
                             // The sender counts editors from 0 while mIndex counts from 1, so the
                             // editor with index 1 reacts to inEditor 0 and the others ignore the
                             // message.
                             if (inEditor == mIndex - 1)
                                 SetStatus(inStatus);
                         });
                     }));
        return true;
    }
    if (inName == "SetGridSize")
    {
        // The slot takes two values to fit the signal's signature, but only the first one sets the
        // grid.
        Slots::RegisterSlot(inName, std::function<void(double, double)>([this](double inValue, double) {
                         Guard("SetGridSize", [&] { SetGridSizeFromValue(inValue); });
                     }));
        return true;
    }
    if (inName == "ReloadFromModel")
    {
        Slots::RegisterSlot(inName, std::function<void()>([this] { Guard("ReloadFromModel", [&] { ReloadFromModel(); }); }));
        return true;
    }
    if (inName == "ResetEditedPoint")
    {
        // Goes back to the first point and, because the notify flag is true, also publishes the
        // new index to the edited point parameter.
        Slots::RegisterSlot(inName, std::function<void()>([this] { Guard("ResetEditedPoint", [&] { SelectPoint(0, true); }); }));
        return true;
    }
    return IMultiPointEnvelopeEditor::CreateSlotOnDemand(inName);
}

bool BasicMultiPointEnvelopEditor::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "SendLastPtPosition")
        return CreateBuiltInSignal(mSignalSendLastPtPosition, inName);
    return IMultiPointEnvelopeEditor::CreateSignalOnDemand(inName);
}

void BasicMultiPointEnvelopEditor::ReloadFromModel()
{
    RebuildPoints(false);
    UpdateEnvelopePath();
    repaint();
}

void BasicMultiPointEnvelopEditor::SetGridSizeFromValue(double inValue)
{
    // Splits the range 0 to 1 into three equal bands: 0.2 gives step 0 and 128 cells, 0.5 gives
    // step 1 and 64 cells. The clamp is needed for 1.0, which would otherwise give step 3 instead
    // of 2 and 32 cells.
    const int step = std::clamp(static_cast<int>(static_cast<float>(inValue) * 3.0f), 0, 2);
    mGridSizeX = step == 0 ? 128 : step == 1 ? 64 : 32;
}

// The order matters: the base class reads its own attributes first, then the roles are assigned,
// then the attributes that depend on them are read, and the index lists are built last because
// they need mHasTension.
void BasicMultiPointEnvelopEditor::InitFromXML(const ParametersAttributes& inAttributes, rapidxml::xml_node<char>* inNode,
                                               UIBuilderContext& ioContext)
{
    IMultiPointEnvelopeEditor::InitFromXML(inAttributes, inNode, ioContext);
    namespace Utils = UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);

    // Roles hold positions in the entry list, not parameter ids. A role with no matching
    // controller keeps its initial value, and if two controllers match the same role the later one
    // wins.
    const int32_t count = static_cast<int32_t>(GetEntries().size());
    for (int32_t i = 0; i < count; ++i)
    {
        IParameterController* controller = GetEntries()[static_cast<size_t>(i)].mController.get();
        if (controller == nullptr)
            continue;
        const std::string name = controller->GetName();
        // The first matching test decides, so a name containing two of these keys takes the
        // earlier role. Keep that in mind when adding a key that overlaps an existing one.
        if (name == "EnvelopLastActivePointIndex")
            mNbPointsParamIdx = i;
        else if (Contains(name, "Edited Point"))
            mEditedPointParamIdx = i;
        else if (Contains(name, "Edited X"))
            mEditedXParamIdx = i;
        else if (Contains(name, "Edited Y"))
            mEditedYParamIdx = i;
        else if (Contains(name, "Feedback Current Phase"))
            mPhaseSegmentParamIdx = i;
        else if (Contains(name, "Current Phase Position"))
            mPhasePositionParamIdx = i;
        else if (Contains(name, "Bipolar"))
            mBipolarParamIdx = i;
        else if (Contains(name, "Added Point"))
            mAddedPointParamIdx = i;
        else if (Contains(name, "Removed Point"))
            mRemovedPointParamIdx = i;
        else if (Contains(name, "LinkFirstAndLast"))
            mLinkParamIdx = i;
        else if (Contains(name, "Snap To Grid"))
            mSnapParamIdx = i;
        else if (name.rfind("RandX", 0) == 0 || name.rfind("RandY", 0) == 0)
        {
            // The number starts after the five-character prefix and must be there, since std::stoi
            // throws when it finds no digits. "RandX3" gives 3.
            const int n = std::stoi(name.substr(5));
            // Point numbers start at 1. Anything outside 1 to mMaxPoints is skipped, which keeps
            // the table index below within bounds.
            if (n < 1 || n > mMaxPoints)
                continue;
            // The table is created only when a first random parameter turns up, so an empty table
            // means the envelope has none. Slots left at -1 count as unbound.
            if (mRandomParamIdx.empty())
                mRandomParamIdx.assign(static_cast<size_t>(2 * mMaxPoints), -1);
            // X and Y alternate, as in the point list: "RandX3" lands in slot 4 and "RandY3" in
            // slot 5.
            mRandomParamIdx[static_cast<size_t>(2 * (n - 1) + (name[4] == 'X' ? 0 : 1))] = i;
        }
    }

    mIndex = static_cast<int32_t>(Utils::GetBoundedDoubleAttribute("index", inNode, style, 1.0, ioContext));
    mHasTension = Utils::GetBoolAttribute("has-tension", inNode, style, true, ioContext);
    mDisplayColour = NColour::GetColourAttribute("display-color", inNode, style, juce::Colour(0x00000000u), ioContext);
    mHighlightColour = NColour::GetColourAttribute("hl-color", inNode, style, juce::Colour(0x00000000u), ioContext);
    mLinkFirstAndLast = Utils::GetBoolAttribute("link-first-last", inNode, style, false, ioContext);
    mZeroFirstAndLast = Utils::GetBoolAttribute("zero-first-last", inNode, style, false, ioContext);
    mZeroLastY = Utils::GetBoolAttribute("zero-last-y", inNode, style, false, ioContext);
    mShowRandomMarkers = Utils::GetBoolAttribute("show-random", inNode, style, mShowRandomMarkers, ioContext);
    mDisplayGrid = Utils::GetBoolAttribute("display-grid", inNode, style, true, ioContext);
    const auto magnetism = Utils::GetOptionalDoubleAttribute("magnetism", inNode, style, ioContext);
    // Magnetism is a distance in grid cells. Rounding never moves a value by more than half a
    // cell, so nothing above 0.5 would make sense; values out of range leave the present setting
    // alone.
    if (magnetism.first && magnetism.second >= 0.0 && magnetism.second <= 0.5)
        mMagnetism = static_cast<float>(magnetism.second);
    // Only an envelope with a snap parameter is obliged to state a grid size.
    if (mSnapParamIdx >= 0)
    {
        xml_tools::CheckRequiredAttribute(Utils::GetAttribute("grid-size", inNode, style), kLocation, 817, "grid-size");
        mGridSizeX = Utils::GetIntAttributeBounded("grid-size", inNode, style, -1, ioContext, 2147483647);
        // A grid of no cells has no lines to snap to.
        if (mGridSizeX < 1)
            throw CException("Multi-segment envelope : \"grid-size\" must be at least 1 (" + getName().toStdString() + ")",
                             kLocation, __LINE__);
        // Needs no minimum check: ClampPointY and the grid painting both treat a value of zero or
        // less as no horizontal grid.
        mGridSizeY = Utils::GetIntAttributeBounded("grid-size-y", inNode, style, -1, ioContext, 2147483647);
    }
    if (auto* a = Utils::GetAttribute("invert-link-param", inNode, style))
        mInvertLinkParam = xml_tools::GetBoolAttributeWithConstants(a, inNode->name(), ioContext.mNumericConstants);
    // SetStatus overwrites mSegmentColour, so the configured colour is kept here to be restored
    // for status 3.
    mActiveColour = mSegmentColour;
    BuildParamIndexLists();
}

// Fixes the layout the entry list must follow: X and Y pairs for mMaxPoints points, then one
// tension per possible segment. With mMaxPoints at 4, positions 0 to 7 are coordinates, point 2
// uses 4 and 5, and the tensions are 8 to 10.
void BasicMultiPointEnvelopEditor::BuildParamIndexLists()
{
    mPointParamIdx.clear();
    mTensionParamIdx.clear();
    for (int32_t i = 0; i < 2 * mMaxPoints; ++i)
        mPointParamIdx.push_back(i);
    if (mHasTension)
        for (int32_t j = 0; j < mMaxPoints - 1; ++j)
            mTensionParamIdx.push_back(2 * mMaxPoints + j);
    if (mPointParamIdx.size() < 2)
        throw std::logic_error("BasicMultiPointEnvelopEditor needs at least 2 points");
    // With tension on, mMaxPoints must be at least 2, because a single point has no segment to
    // bend.
    if (mHasTension && mTensionParamIdx.empty())
        throw std::logic_error("BasicMultiPointEnvelopEditor needs at least 1 segment");
}

// ---- Parameter access --------------------------------------------------------------------------

// Parameter ids may be negative (internal parameters carry bit 31): a slot is bound when its list
// index holds a controller.
bool BasicMultiPointEnvelopEditor::IsBoundIdx(int32_t inIndex) const
{
    // An unassigned role holds a negative index and fails the first test, so callers can pass any
    // role without checking it themselves.
    return inIndex >= 0 && static_cast<size_t>(inIndex) < GetEntries().size() &&
           GetEntries()[static_cast<size_t>(inIndex)].mController != nullptr;
}

// Since real ids can be negative too, -1 is not proof of an unbound slot. Use IsBoundIdx to find
// that out.
int32_t BasicMultiPointEnvelopEditor::IdOf(int32_t inIndex) const
{
    return IsBoundIdx(inIndex) ? GetEntries()[static_cast<size_t>(inIndex)].mParamId : -1;
}

// An unbound parameter reads as 0, so optional parameters need no special case in the callers.
float BasicMultiPointEnvelopEditor::ValueOf(int32_t inIndex)
{
    return IsBoundIdx(inIndex) ? GetEntries()[static_cast<size_t>(inIndex)].mController->GetValue() : 0.0f;
}

int32_t BasicMultiPointEnvelopEditor::DiscreteOf(int32_t inIndex)
{
    return IsBoundIdx(inIndex) ? GetEntries()[static_cast<size_t>(inIndex)].mController->GetDiscreteIndex() : 0;
}

// Wraps one value change in its own begin and end of edit. The controller is used without a null
// check, so the id must come from a bound entry.
void BasicMultiPointEnvelopEditor::WriteId(int32_t inParamId, float inValue)
{
    IParameterController* controller = GetParameterController(inParamId);
    controller->BeginEdit();
    SetParamValue(inParamId, inValue, false);
    controller->EndEdit();
}

// Does nothing for an unbound role, which lets the Push methods write optional parameters
// unconditionally.
void BasicMultiPointEnvelopEditor::Write(int32_t inIndex, float inValue)
{
    if (IsBoundIdx(inIndex))
        WriteId(IdOf(inIndex), inValue);
}

bool BasicMultiPointEnvelopEditor::IsShowing() const
{
    // Shown as far as the GUI goes: visible with every ancestor (a hidden page hides it).
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

// Expects the id of a bound parameter; UpdateViewFromModel tests that with IsBoundIdx before
// calling.
float BasicMultiPointEnvelopEditor::GetXFromParam(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetValue();
}

float BasicMultiPointEnvelopEditor::GetYFromParam(int32_t inParamId)
{
    return GetXFromParam(inParamId);
}

int BasicMultiPointEnvelopEditor::GetNbPointsFromModel()
{
    // The discrete index starts at 0 for one point, so an unbound parameter also yields one point.
    // PushNbPointsToModel does the reverse.
    return DiscreteOf(mNbPointsParamIdx) + 1;
}

float BasicMultiPointEnvelopEditor::GetPointXFromModel(int inIndex)
{
    // Coordinates alternate in the list, X at twice the point index and Y right after it. Indexes
    // beyond the list read as 0.
    const size_t k = static_cast<size_t>(2 * inIndex);
    return inIndex >= 0 && k < mPointParamIdx.size() ? ValueOf(mPointParamIdx[k]) : 0.0f;
}

float BasicMultiPointEnvelopEditor::GetPointYFromModel(int inIndex)
{
    const size_t k = static_cast<size_t>(2 * inIndex + 1);
    return inIndex >= 0 && k < mPointParamIdx.size() ? ValueOf(mPointParamIdx[k]) : 0.0f;
}

// Tension parameters run from 0 to 1 with 0.5 as no bend, hence the fallback of 0.5 rather than 0
// when there is no tension to read.
float BasicMultiPointEnvelopEditor::GetSegmentTensionFromModel(int inIndex)
{
    if (!mHasTension)
        return 0.5f;
    return inIndex >= 0 && static_cast<size_t>(inIndex) < mTensionParamIdx.size()
               ? ValueOf(mTensionParamIdx[static_cast<size_t>(inIndex)])
               : 0.5f;
}

// Without random parameters the table is empty, the size test fails and the result is 0.
float BasicMultiPointEnvelopEditor::GetRandomXFromModel(int inIndex)
{
    const size_t k = static_cast<size_t>(2 * inIndex);
    return inIndex >= 0 && k < mRandomParamIdx.size() ? ValueOf(mRandomParamIdx[k]) : 0.0f;
}

float BasicMultiPointEnvelopEditor::GetRandomYFromModel(int inIndex)
{
    const size_t k = static_cast<size_t>(2 * inIndex + 1);
    return inIndex >= 0 && k < mRandomParamIdx.size() ? ValueOf(mRandomParamIdx[k]) : 0.0f;
}

// ---- Geometry ----------------------------------------------------------------------------------

float BasicMultiPointEnvelopEditor::SnapX(float inX) const
{
    // Works in units of cells and pulls the value only when it lies close enough to a line. With
    // 32 cells and magnetism 0.2, 0.505 becomes 16.16 and snaps to 16/32 = 0.5, while 0.51 becomes
    // 16.32 and stays as it is.
    if (!mSnapToGrid || mGridSizeX <= 0)
        return inX;
    const float g = static_cast<float>(mGridSizeX);
    const float r = inX * g;
    const float rounded = std::round(r);
    return std::fabs(rounded - r) < mMagnetism ? rounded / g : inX;
}

float BasicMultiPointEnvelopEditor::XFromPixel(int inPx, int)
{
    const int w = getWidth();
    // A component without a size yet yields 0 instead of a division by zero. The result is already
    // snapped when the grid is on.
    return w > 0 ? SnapX(static_cast<float>(inPx) / static_cast<float>(w)) : 0.0f;
}

// The point size is taken off the height so that a point at either extreme still fits inside. With
// height 110 and point size 10, pixel 5 gives 1 and pixel 105 gives 0. The result is not clamped:
// pixel 0 gives 1.05.
float BasicMultiPointEnvelopEditor::YFromPixel(int inPy)
{
    const int m = GetPointSize();
    const int range = getHeight() - m;
    if (range <= 0)
        return 0.0f;
    // Both (-m) / 2 here and m / 2 in PixelFromY round towards zero, so odd point sizes use the
    // same offset in both directions.
    return 1.0f - static_cast<float>(inPy + (-m) / 2) / static_cast<float>(range);
}

// Reads the cached position, not the parameter, and cuts off the fraction. Indexes outside the
// current points give 0.
int BasicMultiPointEnvelopEditor::PixelFromX(int inIndex)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return 0;
    return static_cast<int>(static_cast<float>(getWidth()) * mPointX[static_cast<size_t>(inIndex)]);
}

// Reverse of YFromPixel: with height 110 and point size 10, a Y of 0.5 lands on pixel 55, which
// converts back to 0.5.
int BasicMultiPointEnvelopEditor::PixelFromY(int inIndex)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return 0;
    const int m = GetPointSize();
    return static_cast<int>((1.0f - mPointY[static_cast<size_t>(inIndex)]) * static_cast<float>(getHeight() - m) +
                            static_cast<float>(m / 2));
}

// Snapping comes first and the base class clamps afterwards, so its limits have the last word over
// the grid.
int BasicMultiPointEnvelopEditor::ClampPointX(int inIndex, int inPx, bool inKeepFollowers)
{
    const int w = getWidth();
    if (mSnapToGrid && w > 0)
        inPx = static_cast<int>(static_cast<float>(w) * SnapX(static_cast<float>(inPx) / static_cast<float>(w)));
    return IMultiPointEnvelopeEditor::ClampPointX(inIndex, inPx, inKeepFollowers);
}

// Snaps against the full component height, the same scale the horizontal grid lines are painted
// on. With height 200, 4 cells and magnetism 0.2, pixel 97 is cell 1.94 and moves to 100, exactly
// on the line.
int BasicMultiPointEnvelopEditor::ClampPointY(int, int inPy)
{
    const int h = getHeight();
    if (!mSnapToGrid || mGridSizeY <= 0 || h <= 0)
        return inPy;
    const float g = static_cast<float>(mGridSizeY);
    float r = static_cast<float>(inPy) / static_cast<float>(h) * g;
    if (std::fabs(std::round(r) - r) < mMagnetism)
        r = std::round(r);
    return static_cast<int>(static_cast<float>(h) * r / g);
}

// ---- Model writes ------------------------------------------------------------------------------

void BasicMultiPointEnvelopEditor::PushPointToModel(int inIndex)
{
    // The size test on the Y slot covers the X slot before it as well.
    if (inIndex < 0 || inIndex >= mNbPoints || static_cast<size_t>(2 * inIndex + 1) >= mPointParamIdx.size())
        return;
    const size_t u = static_cast<size_t>(inIndex);
    Write(mPointParamIdx[2 * u], mPointX[u]);
    Write(mPointParamIdx[2 * u + 1], mPointY[u]);
    // The edited X and Y parameters mirror the active point, so they must follow whenever that
    // point is written.
    if (inIndex == mActivePointIndex)
    {
        Write(mEditedXParamIdx, mPointX[u]);
        Write(mEditedYParamIdx, mPointY[u]);
    }
}

void BasicMultiPointEnvelopEditor::PushNbPointsToModel()
{
    // Scales the count so that one point is 0 and mMaxPoints is 1: 5 points out of 8 write 4/7. A
    // maximum of one would divide by zero.
    Write(mNbPointsParamIdx, mMaxPoints == 1 ? 0.0f
                                             : static_cast<float>(mNbPoints - 1) / static_cast<float>(mMaxPoints - 1));
}

void BasicMultiPointEnvelopEditor::PushTensionToModel(int inIndex)
{
    const BendableSegment* segment = GetSegment(inIndex);
    // A negative index turns into a huge size_t and fails this test too.
    if (segment == nullptr || static_cast<size_t>(inIndex) >= mSegmentTension.size())
        return;
    const float m = mMaxTension;
    // Maps a bend between -mMaxTension and mMaxTension to the range 0 to 1. With a maximum of 8, a
    // bend of 4 becomes 12/16 = 0.75; UpdateViewFromModel turns 0.75 back into 4.
    const float t = m == 0.0f ? 0.0f : (segment->GetTension() + m) / (2.0f * m);
    mSegmentTension[static_cast<size_t>(inIndex)] = t;
    if (mHasTension && static_cast<size_t>(inIndex) < mTensionParamIdx.size())
        Write(mTensionParamIdx[static_cast<size_t>(inIndex)], t);
}

void BasicMultiPointEnvelopEditor::PushRandomToModel(int inIndex)
{
    const size_t k = static_cast<size_t>(2 * inIndex);
    // Also returns when there are no random parameters, because the table is then empty.
    if (inIndex < 0 || inIndex >= mNbPoints || k + 1 >= mRandomParamIdx.size())
        return;
    Write(mRandomParamIdx[k], mPointRandomX[static_cast<size_t>(inIndex)]);
    Write(mRandomParamIdx[k + 1], mPointRandomY[static_cast<size_t>(inIndex)]);
}

void BasicMultiPointEnvelopEditor::NotifyPointAdded(int inIndex)
{
    // Sends the index plus one, so adding point 0 is distinct from the value 0. With mMaxPoints at
    // 8, point 2 is sent as 3/7.
    Write(mAddedPointParamIdx,
          mMaxPoints == 1 ? 0.0f : static_cast<float>(inIndex + 1) / static_cast<float>(mMaxPoints - 1));
}

void BasicMultiPointEnvelopEditor::NotifyPointRemoved(int inIndex)
{
    Write(mRemovedPointParamIdx,
          mMaxPoints == 1 ? 0.0f : static_cast<float>(inIndex + 1) / static_cast<float>(mMaxPoints - 1));
}

void BasicMultiPointEnvelopEditor::RunInUndoTransaction(const std::string& inSuffix, const std::function<void()>& inWork)
{
    IPresetManager::IUndoSystem* undo = GetUndoSystem();
    // Opens a transaction only if none is running, so a nested call joins the outer one. The flag
    // also records who has to close it.
    const bool open = undo != nullptr && !undo->IsInTransaction();
    if (open)
        undo->BeginTransaction(getName().toStdString() + inSuffix, false);
    try
    {
        inWork();
    }
    catch (...)
    {
        // An exception must not leave the transaction open, so it is closed here before being
        // passed on.
        if (open)
            undo->EndTransaction(true);
        throw;
    }
    if (open)
        undo->EndTransaction(true);
}

void BasicMultiPointEnvelopEditor::OnPointAdded(int inIndex)
{
    // Whatever the base handler writes for the new point is grouped into one undo step.
    RunInUndoTransaction(" : Adding Point", [&] { IMultiPointEnvelopeEditor::OnPointAdded(inIndex); });
}

void BasicMultiPointEnvelopEditor::OnPointRemoved(int inIndex)
{
    RunInUndoTransaction(" : Removing Point", [&] { IMultiPointEnvelopeEditor::OnPointRemoved(inIndex); });
}

void BasicMultiPointEnvelopEditor::PushEditedPointIndex()
{
    if (!IsBoundIdx(mEditedPointParamIdx))
        return;
    const int32_t id = IdOf(mEditedPointParamIdx);
    const int32_t n = GetParameterController(id)->GetNbDiscreteValues();
    // Scales the index to the parameter's number of steps: point 3 of 8 values writes 3/7. The
    // signal below carries the plain index instead.
    WriteId(id, n <= 1 ? 0.0f : static_cast<float>(mActivePointIndex) / static_cast<float>(n - 1));
    Emit(mSignalDiscreteParameterValueChanged, mActivePointIndex);
}

void BasicMultiPointEnvelopEditor::PushEditedX()
{
    if (mActivePointIndex >= 0 && mActivePointIndex < mNbPoints)
        Write(mEditedXParamIdx, mPointX[static_cast<size_t>(mActivePointIndex)]);
}

void BasicMultiPointEnvelopEditor::PushEditedY()
{
    if (mActivePointIndex >= 0 && mActivePointIndex < mNbPoints)
        Write(mEditedYParamIdx, mPointY[static_cast<size_t>(mActivePointIndex)]);
}

// These rules apply to whichever point has the highest index. Removing that point would hand the
// rule over to its neighbour, so removal is refused while one is active.
bool BasicMultiPointEnvelopEditor::CanRemoveLastPoint()
{
    return !(mConstrainedLastPoint || mLinkFirstAndLast || mZeroFirstAndLast || mZeroLastY);
}

// ---- Editing -----------------------------------------------------------------------------------

void BasicMultiPointEnvelopEditor::MovePoint(int inPx, int inPy, int inIndex, bool inPush, bool inShift)
{
    const int last = mNbPoints - 1;
    // Pinned ends ignore the drag completely, in X as well as Y.
    if (mZeroFirstAndLast && (inIndex == 0 || inIndex == last))
        return;
    IMultiPointEnvelopeEditor::MovePoint(inPx, inPy, inIndex, inPush, inShift);
    if (inIndex < 0 || inIndex > last || static_cast<size_t>(2 * last + 1) >= mPointParamIdx.size())
        return;
    // Linked ends share only their Y, so just that one parameter of the opposite end is written
    // and its X stays put.
    if (mLinkFirstAndLast && inIndex == 0)
    {
        mPointY[static_cast<size_t>(last)] = mPointY[0];
        Write(mPointParamIdx[static_cast<size_t>(2 * last + 1)], mPointY[0]);
        UpdatePointDisplay(last);
    }
    else if (mLinkFirstAndLast && inIndex == last && inIndex > 0)
    {
        mPointY[0] = mPointY[static_cast<size_t>(last)];
        Write(mPointParamIdx[1], mPointY[0]);
        UpdatePointDisplay(0);
    }
    // Comes after the link step, so the last point ends at zero whatever was copied before.
    if (mZeroLastY && inIndex == last)
    {
        mPointY[static_cast<size_t>(last)] = 0.0f;
        Write(mPointParamIdx[static_cast<size_t>(2 * last + 1)], 0.0f);
        UpdatePointDisplay(last);
    }
}

void BasicMultiPointEnvelopEditor::SetBipolar(bool inOn)
{
    if (inOn != mBipolar)
    {
        mBipolar = inOn;
        UpdateEnvelopePath();
    }
    // The resting level of pinned ends depends on the mode: 0.5 when bipolar, 0 otherwise. This
    // runs even if the mode did not change. With a single point both passes simply set the same
    // one.
    if (mZeroFirstAndLast && mNbPoints > 0)
        for (int i : {0, mNbPoints - 1})
        {
            mPointY[static_cast<size_t>(i)] = inOn ? 0.5f : 0.0f;
            PushPointToModel(i);
            UpdatePointDisplay(i);
            EmitPointMoved(i);
        }
}

std::unique_ptr<IMultiPointEnvelopeEditor::BendableSegment>
BasicMultiPointEnvelopEditor::CreateSegment(const std::string& inName, int inIndex)
{
    if (mHasTension)
        return std::make_unique<BendableSegment>(inName, this, inIndex);
    auto segment = std::make_unique<NotBendableSegment>(inName, this, inIndex);
    // A segment that cannot bend has no use for the mouse, so clicks pass through it to whatever
    // lies behind.
    segment->setInterceptsMouseClicks(false, false);
    return segment;
}

void BasicMultiPointEnvelopEditor::OnSegmentBent(int inIndex)
{
    const BendableSegment* segment = GetSegment(inIndex);
    if (segment == nullptr || static_cast<size_t>(inIndex) >= mSegmentTension.size())
        return;
    const float m = mMaxTension;
    mSegmentTension[static_cast<size_t>(inIndex)] = m == 0.0f ? 0.0f : (segment->GetTension() + m) / (2.0f * m);
    // Segment i starts at point i, so bending it makes its left point the active one.
    mSavedActivePointIndex = inIndex;
    SelectPoint(inIndex, true);
}

void BasicMultiPointEnvelopEditor::UpdatePointDisplay(int inIndex)
{
    IMultiPointEnvelopeEditor::UpdatePointDisplay(inIndex);
    const int count = mNbPoints - 1;
    if (count < 1 || inIndex < 0 || inIndex >= mNbPoints || static_cast<int>(mSegments.size()) < count)
        return;
    // Moving a point reshapes the segment on each side. With 5 points and 4 segments, point 2
    // refreshes segments 1 and 2. For point 0 the remainder of -1 is negative in C++, so the count
    // is added and the result wraps to segment 3.
    UpdateSegmentPosition(((inIndex - 1) % count + count) % count);
    if (inIndex < count)
        UpdateSegmentPosition(inIndex);
}

void BasicMultiPointEnvelopEditor::SelectPoint(int inIndex, bool inNotify)
{
    // An index out of range leaves the selection as it is, but the steps below still run for the
    // current active point.
    if (inIndex >= 0 && inIndex < mNbPoints)
        IMultiPointEnvelopeEditor::SelectPoint(inIndex, inNotify);
    if (inNotify)
        PushEditedPointIndex();
    // An editor on a hidden page leaves the edited X and Y parameters alone, so selecting a point
    // there does not disturb the values of a visible one.
    if (IsShowing())
    {
        PushEditedX();
        PushEditedY();
    }
}

void BasicMultiPointEnvelopEditor::NotifyPointMoved(int inIndex)
{
    if (inIndex <= mNbPoints - 1)
        IMultiPointEnvelopeEditor::NotifyPointMoved(inIndex);
}

void BasicMultiPointEnvelopEditor::OnPointDoubleClicked(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent)
{
    IMultiPointEnvelopeEditor::OnPointDoubleClicked(inPoint, inIndex, inEvent);
    // The point count is read after the base handler, so the comparison with the last index uses
    // the state it left behind.
    const int last = mNbPoints - 1;
    if (mLinkFirstAndLast && (inIndex == 0 || inIndex == last) && last > 0)
    {
        const int other = inIndex == 0 ? last : 0;
        mPointY[static_cast<size_t>(other)] = mPointY[static_cast<size_t>(inIndex)];
        PushPointToModel(other);
        UpdatePointDisplay(other);
        NotifyPointMoved(other);
    }
}

// ---- Status ------------------------------------------------------------------------------------

void BasicMultiPointEnvelopEditor::SetStatus(int inStatus)
{
    // Status 3 is the only one that makes the editor editable and lets it take the mouse. Status 0
    // sends it behind its siblings; any other value brings it to the front without taking keyboard
    // focus.
    mStatus = inStatus;
    if (inStatus == 0)
        toBack();
    else
        toFront(false);
    SetEditable(inStatus == 3);
    mDrawGlow = inStatus == 3;
    mDrawAlpha = inStatus != 0;
    switch (inStatus)
    {
    // The cast selects the byte version of withAlpha, where 0x33 of 255 is 20 percent. A plain int
    // would be ambiguous between the byte and float versions.
    case 0: mSegmentColour = mHighlightColour.withAlpha(static_cast<juce::uint8>(0x33)); break;
    case 1: mSegmentColour = mDisplayColour; mFillAlpha = 0.2f; break;
    case 2: mSegmentColour = mHighlightColour; mFillAlpha = 0.2f; break;
    case 3: mSegmentColour = mActiveColour; mFillAlpha = 0.1f; break;
    default: break;
    }
    // On becoming editable, the editor publishes its active point, so the edited X and Y
    // parameters describe this envelope.
    if (inStatus == 3)
    {
        PushEditedX();
        PushEditedY();
    }
    setInterceptsMouseClicks(inStatus == 3, inStatus == 3);
    repaint();
}

void BasicMultiPointEnvelopEditor::SendLastPtPosition()
{
    // Repeats the test in GetEndPosition so that no signal is sent at all, where that method alone
    // would report a misleading 0.
    if ((mStatus != 2 && mStatus != 3) || !isVisible() || mNbPoints < 1 || getWidth() <= 0)
        return;
    Emit(mSignalSendLastPtPosition, static_cast<double>(GetEndPosition()));
}

float BasicMultiPointEnvelopEditor::GetEndPosition()
{
    if ((mStatus != 2 && mStatus != 3) || !isVisible() || mNbPoints < 1 || getWidth() <= 0)
        return 0.0f;
    const DraggablePoint* last = GetPoint(mNbPoints - 1);
    // Measures to the right edge of the last point's component. A point at x 190 with width 10 in
    // an editor 200 wide gives 1.
    return static_cast<float>(last->getX() + last->getWidth()) / static_cast<float>(getWidth());
}

// ---- Model changes -----------------------------------------------------------------------------

void BasicMultiPointEnvelopEditor::UpdateViewFromModel(int32_t inParamId)
{
    if (mPoints.empty())
        return;
    const int last = mNbPoints - 1;
    // The bound test must come first: IdOf answers -1 for an unbound role, which could otherwise
    // equal a genuine negative id.
    const auto is = [&](int32_t inIndex) { return IsBoundIdx(inIndex) && IdOf(inIndex) == inParamId; };
    if (is(mNbPointsParamIdx))
    {
        SetNbPoints(GetNbPointsFromModel());
        repaint();
        return;
    }
    if (is(mEditedPointParamIdx))
    {
        const int n = DiscreteOf(mEditedPointParamIdx);
        // An index beyond the current points is rejected by writing the active one back. A valid
        // index is selected without notifying, so it is not echoed to the parameter it came from.
        if (n < 0 || n >= mNbPoints)
            PushEditedPointIndex();
        else
        {
            SelectPoint(n, false);
            mSavedActivePointIndex = n;
        }
        return;
    }
    if (is(mEditedXParamIdx))
    {
        if (!IsShowing())
            return;
        const int e = mActivePointIndex;
        const float value = ValueOf(mEditedXParamIdx);
        // A point may not pass its neighbours. Between neighbours at 0.25 and 0.5, an incoming 0.7
        // becomes 0.5. The first point stays at 0, and a constrained last point stays at 1.
        float v = value;
        if (e == 0)
            v = 0.0f;
        else if (mConstrainedLastPoint && e == last)
            v = 1.0f;
        else
            v = std::min(std::max(v, mPointX[static_cast<size_t>(e - 1)]), e == last ? 1.0f : mPointX[static_cast<size_t>(e + 1)]);
        // The cache has to be set before PushEditedX, which reads it to send the corrected value
        // back.
        mPointX[static_cast<size_t>(e)] = v;
        if (v != value)
            PushEditedX();
        UpdatePointDisplay(e);
        EmitPointMoved(e);
        PushPointToModel(e);
        return;
    }
    if (is(mEditedYParamIdx))
    {
        if (!IsShowing())
            return;
        const int e = mActivePointIndex;
        float v = ValueOf(mEditedYParamIdx);
        bool pinned = false, already = false;
        // Pinned ends override the incoming value: in bipolar mode an edited Y of 0.8 is turned
        // back into 0.5.
        if (mZeroFirstAndLast && (e == 0 || e == last))
        {
            const float baseline = mBipolar ? 0.5f : 0.0f;
            pinned = true;
            already = v == baseline;
            v = baseline;
        }
        mPointY[static_cast<size_t>(e)] = v;
        if (!(pinned && already))
            PushEditedY();
        UpdatePointDisplay(e);
        EmitPointMoved(e);
        PushPointToModel(e);
        return;
    }
    if (is(mPhaseSegmentParamIdx) || is(mPhasePositionParamIdx))
    {
        // The old bounds are taken before the update because the marker's previous place needs
        // repainting too. Only the two small areas are redrawn, not the whole envelope.
        const juce::Rectangle<float> before = GetPhaseMarkerBounds();
        if (is(mPhaseSegmentParamIdx))
            mPhaseSegment = DiscreteOf(mPhaseSegmentParamIdx);
        else
            mPhasePosition = ValueOf(mPhasePositionParamIdx);
        const juce::Rectangle<float> after = GetPhaseMarkerBounds();
        repaint(before.getSmallestIntegerContainer());
        repaint(after.getSmallestIntegerContainer());
        return;
    }
    if (is(mBipolarParamIdx))
    {
        SetBipolar(ValueOf(mBipolarParamIdx) > 0.0f);
        return;
    }
    if (is(mLinkParamIdx))
    {
        // The inversion flag swaps the meaning of the parameter: when set, a value of 0 turns the
        // link on.
        const bool on = (ValueOf(mLinkParamIdx) > 0.0f) != mInvertLinkParam;
        // Only the change from off to on aligns the ends. The first point wins and the last one
        // takes over its Y and its random Y.
        if (on && !mLinkFirstAndLast && last > 0)
        {
            const size_t l = static_cast<size_t>(last);
            if (mPointRandomY[l] != mPointRandomY[0])
            {
                mPointRandomY[l] = mPointRandomY[0];
                PushRandomToModel(last);
            }
            if (mPointY[l] != mPointY[0])
            {
                mPointY[l] = mPointY[0];
                PushPointToModel(last);
                UpdatePointDisplay(last);
                EmitPointMoved(last);
            }
        }
        mLinkFirstAndLast = on;
        return;
    }
    if (is(mSnapParamIdx))
    {
        // Switching the grid on does not move existing points. The repaint is needed because grid
        // lines are drawn stronger while snapping is active.
        mSnapToGrid = ValueOf(mSnapParamIdx) > 0.0f;
        repaint();
        return;
    }
    for (size_t j = 0; j < mTensionParamIdx.size(); ++j)
        if (is(mTensionParamIdx[j]))
        {
            // Tensions of segments beyond the current points are ignored. The array keeps the 0 to
            // 1 value, while the segment receives the signed bend.
            if (static_cast<int>(j) < mNbPoints - 1)
            {
                const float value = ValueOf(mTensionParamIdx[j]);
                mSegmentTension[j] = value;
                GetSegment(static_cast<int>(j))->SetTension(mMaxTension * (2.0f * value - 1.0f));
                UpdateSegmentPosition(static_cast<int>(j));
                UpdateEnvelopePath();
            }
            return;
        }
    for (size_t k = 0; k < mPointParamIdx.size(); ++k)
        if (is(mPointParamIdx[k]))
        {
            // Two slots per point: slot 5 is the Y of point 2. Changes to points that are not in
            // use are ignored.
            const int i = static_cast<int>(k / 2);
            if (i >= mNbPoints)
                return;
            const size_t u = static_cast<size_t>(i);
            const bool isY = (k % 2) == 1;
            mPointX[u] = IsBoundIdx(mPointParamIdx[2 * u]) ? GetXFromParam(IdOf(mPointParamIdx[2 * u])) : mPointX[u];
            mPointY[u] = IsBoundIdx(mPointParamIdx[2 * u + 1]) ? GetYFromParam(IdOf(mPointParamIdx[2 * u + 1])) : mPointY[u];
            // The comparison with zero means the correction is written only when the parameter is
            // really off, so the write does not repeat itself.
            if (mZeroLastY && i == last && mPointY[u] != 0.0f)
            {
                mPointY[u] = 0.0f;
                Write(mPointParamIdx[2 * u + 1], 0.0f);
            }
            if (mLinkFirstAndLast && isY && (i == 0 || i == last) && last > 0)
            {
                const int other = i == 0 ? last : 0;
                // Mirrors to the other end only on a difference, so two linked parameters do not
                // keep triggering each other.
                if (mPointY[static_cast<size_t>(other)] != mPointY[u])
                {
                    mPointY[static_cast<size_t>(other)] = mPointY[u];
                    PushPointToModel(other);
                    UpdatePointDisplay(other);
                    EmitPointMoved(other);
                }
            }
            UpdatePointDisplay(i);
            EmitPointMoved(i);
            // Keeps the edited parameters on the active point, but only when they differ, so a
            // change that began there is not sent back again.
            if (i == mActivePointIndex)
            {
                if (!isY && IsBoundIdx(mEditedXParamIdx) && mPointX[u] != ValueOf(mEditedXParamIdx))
                    PushEditedX();
                if (isY && IsBoundIdx(mEditedYParamIdx) && mPointY[u] != ValueOf(mEditedYParamIdx))
                    PushEditedY();
            }
            repaint();
            return;
        }
    for (size_t k = 0; k < mRandomParamIdx.size(); ++k)
        if (is(mRandomParamIdx[k]))
        {
            const int i = static_cast<int>(k / 2);
            if (i >= mNbPoints)
                return;
            const size_t u = static_cast<size_t>(i);
            if (k % 2 == 0)
            {
                mPointRandomX[u] = GetRandomXFromModel(i);
                // The X of these points is fixed, so a random offset makes no sense for them; it
                // is reset to 0 and the parameter is corrected.
                if (i == 0 || (mConstrainedLastPoint && i == last))
                {
                    mPointRandomX[u] = 0.0f;
                    PushRandomToModel(i);
                }
            }
            else
            {
                mPointRandomY[u] = GetRandomYFromModel(i);
                // Linked ends must also share their random Y, or the two would drift apart once
                // randomised.
                if (mLinkFirstAndLast && (i == 0 || i == last) && last > 0)
                {
                    const int other = i == 0 ? last : 0;
                    if (mPointRandomY[static_cast<size_t>(other)] != mPointRandomY[u])
                    {
                        mPointRandomY[static_cast<size_t>(other)] = mPointRandomY[u];
                        PushRandomToModel(other);
                        UpdatePointDisplay(other);
                    }
                }
            }
            UpdatePointDisplay(i);
            return;
        }
}

// ---- Painting ----------------------------------------------------------------------------------

juce::Rectangle<float> BasicMultiPointEnvelopEditor::GetPhaseMarkerBounds() const
{
    // Segments are numbered from 1 here: segment s runs from point s - 1 to point s. Zero or a
    // number beyond the points gives an empty rectangle, meaning no marker.
    if (mPhaseSegment <= 0 || mPhaseSegment >= mNbPoints)
        return {};
    const int s = static_cast<int>(mPhaseSegment);
    const juce::Point<float> a = GetPointCentre(s - 1).toFloat(), b = GetPointCentre(s).toFloat();
    const float x = a.x + (b.x - a.x) * mPhasePosition;
    float y = 0.0f;
    // At the ends of a segment Y is taken directly from the point. This also covers a vertical
    // segment, where there is no width to evaluate a curve over.
    if (a.x == b.x || x == b.x)
        y = b.y;
    else if (x == a.x)
        y = a.y;
    else
    {
        const BendableSegment* segment = GetSegment(s - 1);
        const float k = segment ? std::clamp(segment->GetTension(), -mMaxTension, mMaxTension) : 0.0f;
        y = ComputeExpCurveValue(a.x, a.y, b.x, b.y, x, k);
    }
    // The marker is 0.4 times the height of a point and centred on the curve: a point 20 high
    // gives a circle 8 across.
    const float d = 0.4f * static_cast<float>(GetPoint(0)->getHeight());
    return {x - d / 2.0f, y - d / 2.0f, d, d};
}

void BasicMultiPointEnvelopEditor::PaintBackground(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto drawGrid = [&](int inCells, int inLength, bool inVertical) {
        if (inCells <= 0 || !mDisplayGrid || inLength <= 0)
            return;
        const juce::Colour border = mBorderColour;
        // Lines are stronger while snapping is on. With an opaque border that gives an alpha of 51
        // for normal lines and 143 for the strong ones; with snapping off they are 20 and 56.
        const float factor = mSnapToGrid ? 0.2f : 0.08f;
        const int alpha = std::min(255, juce::roundToInt(static_cast<float>(border.getAlpha()) * factor));
        const int strong = std::min(255, juce::roundToInt(static_cast<float>(alpha) * 2.8f));
        const auto line = [&](int inAt, int inAlpha) {
            g.setColour(border.withAlpha(static_cast<juce::uint8>(inAlpha)));
            if (inVertical)
                g.fillRect(inAt, 0, 1, h);
            else
                g.fillRect(0, inAt, w, 1);
        };
        // More cells than pixels would only paint every pixel column (or row) again and again.
        if (inCells > inLength)
        {
            for (int p = 0; p <= inLength; ++p)
                line(p, alpha);
            return;
        }
        for (int i = 0; i <= inCells; ++i)
        {
            // Multiplying before dividing keeps rounding errors from adding up: 3 cells over 100
            // pixels give 0, 33, 66 and 100.
            const int at = static_cast<int>(static_cast<int64_t>(i) * inLength / inCells);
            // Each fourth line is emphasised, except the two at the borders.
            line(at, i % 4 == 0 && i != 0 && i != inCells ? strong : alpha);
        }
    };
    drawGrid(mGridSizeX, w, true);
    drawGrid(mGridSizeY, h, false);
    // Drawn after the grid and before the phase marker, so the curve covers the lines and the
    // marker stays on top.
    PaintEnvelope(g);
    if (mPhaseSegment > 0 && mPhaseSegment < mNbPoints)
    {
        g.setColour(mSegmentColour.withAlpha(static_cast<juce::uint8>(mDrawGlow ? 255 : 102)));
        g.fillEllipse(GetPhaseMarkerBounds());
    }
}

} // namespace Norvane::JuceNorvaneLib
