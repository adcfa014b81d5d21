/*
 * Draws an envelope as a curve through the handles P0 to P4 and turns drags of P1 to P4 into
 * parameter values. Parameters are bound to roles by name; UpdateRoleValue turns a role's
 * parameter into a cached pixel length, height, curve or phase, PlaceRole moves handles from that
 * cache, and painting reads the handles' centres back. A drag runs the other way: OnPointPressed
 * opens gestures, OnPointDragged writes normalised values and EndEditGestures closes them. Cached
 * values must be current before handles are placed, and handles must be sized before levels are
 * computed.
 */
#include "widgets/curves/ADSREnvelope.h"

#include "CException.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "widgets/curves/PointEditing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// A key's position is its role number, because RoleOfName casts the index to the role; the order
// must stay in step with the role constants.
constexpr std::array<const char*, ADSREnvelope::kRoleCount> kRoleKeys = {
    "attack", "decay", "sustain", "release", "delay", "att_curve", "dec_curve", "rel_curve",
    "peak", "initialPeak", "releaseLevel", "feedback_current_phase", "feedback_phase_position", "edited_point"};

bool IsLevelRole(int inRole)
{
    return inRole == ADSREnvelope::kSustain || inRole == ADSREnvelope::kPeak || inRole == ADSREnvelope::kInitialPeak ||
           inRole == ADSREnvelope::kReleaseLevel;
}

bool IsTimeRole(int inRole)
{
    return inRole == ADSREnvelope::kAttack || inRole == ADSREnvelope::kDecay || inRole == ADSREnvelope::kRelease ||
           inRole == ADSREnvelope::kDelay;
}

float Finite(float inValue)
{
    return std::isfinite(inValue) ? inValue : 0.0f;
}

// A role's value in whole pixels, kept far inside what an int holds.
int ToPixels(float inValue)
{
    // Converting a float that does not fit an int is undefined, and the results are added to other
    // coordinates. A limit of 1048576 leaves ample room for such sums.
    constexpr float kLimit = 1 << 20;
    return static_cast<int>(std::clamp(Finite(inValue), -kLimit, kLimit));
}

} // namespace

// The longest key found anywhere in the name wins, so "releaseLevel" is not taken for "release",
// which it also contains. The search is case-sensitive; a name without a key gives -1.
int ADSREnvelope::RoleOfName(const std::string& inName)
{
    int role = -1;
    size_t longest = 0;
    for (size_t r = 0; r < kRoleKeys.size(); ++r)
    {
        const size_t length = std::strlen(kRoleKeys[r]);
        if (length > longest && inName.find(kRoleKeys[r]) != std::string::npos)
        {
            role = static_cast<int>(r);
            longest = length;
        }
    }
    return role;
}

void ADSREnvelope::ThrowMandatoryMissing()
{
    throw CException("ADSR Envelope : unable to find mandatory parameter(s) : attack, decay, sustain, release",
                     "jucenorvanelib/src/widgets/ADSREnvelope", 43);
}

// The unique_ptr owns the widget until the last step, so a throw while attributes are read or
// parameters are bound frees it; after release() the caller owns it.
ADSREnvelope* ADSREnvelope::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // Roles come from the titles, in the order of the ids: a parameter without one would shift every
    // later title onto another parameter.
    if (parameters.mNames.size() != parameters.mIds.size())
        throw CException("ADSR Envelope : every parameter needs a title naming its role (" + inName + ")",
                         "jucenorvanelib/src/widgets/ADSREnvelope", __LINE__);
    // Without any parameter the binding itself would refuse, less clearly.
    if (parameters.mIds.empty())
        ThrowMandatoryMissing();
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const bool shiftDrag = Utils::GetBoolAttribute("shift-drag-enable", inNode, style, false, ioContext);
    auto widget = std::make_unique<ADSREnvelope>(inName, ioContext.mGenerator, parameters.mIds, parameters.mNames,
                                                 shiftDrag);
    DraggablePoint::GetPointStyleAttribute(widget->mPointStyle, inNode, ioContext);

    widget->mIndex = Utils::GetIntAttributeBounded("index", inNode, style, -1, ioContext);
    const std::string sustainStyle = Utils::GetStringAttribute("sustain-style", inNode, style, "none",
                                                               ioContext.mStringConstants);
    widget->mSustainStyle = sustainStyle == "img" ? kSustainImage : sustainStyle == "line" ? kSustainLine : kSustainNone;
    // Without the line style the size is 0, which makes mSustainWidth 0 and leaves the whole width
    // to the time segments.
    widget->mSustainSize = widget->mSustainStyle == kSustainLine
                               ? static_cast<float>(Utils::GetNumberInRange("sustain-size", inNode, style, 1.0, ioContext,
                                                                            -Utils::kMaxPixels, Utils::kMaxPixels))
                               : 0.0f;
    widget->mUsingRates = Utils::GetBoolAttribute("using-rates", inNode, style, false, ioContext);
    widget->mLinearTime = Utils::GetBoolAttribute("linear-time", inNode, style, true, ioContext);
    widget->mDrawGlow = Utils::GetBoolAttribute("draw-glow", inNode, style, true, ioContext);
    widget->mPrettyAlpha = Utils::GetBoolAttribute("pretty-alpha", inNode, style, false, ioContext);
    widget->mDefaultColour = NColour::GetColourAttribute("default-color", inNode, style, widget->mDefaultColour, ioContext);
    widget->mHighlightColour = NColour::GetColourAttribute("hl-color", inNode, style, widget->mHighlightColour, ioContext);
    widget->mFakeCurve = static_cast<float>(
        Utils::GetOptionalDoubleAttribute("fake-decay-release-curve", inNode, style, ioContext).second);

    InitFromParametersAttributes(inNode, inName, ioContext, parameters, widget.get(), false);
    widget->InitMidiAssignables(ioContext.mMidiAssignmentManager, widget.get());
    RegisterParamTooltip(widget.get(), widget.get(), ioContext.mParamTooltipManager, parameters);
    return widget.release();
}

ADSREnvelope::ADSREnvelope(const std::string& inName, IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames,
                           bool inShiftDragEnable)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mShiftDragEnable(inShiftDragEnable)
{
    mRoleParamIds.fill(-1);
    // A name binds its role with the id at its own position; a name without an id leaves the role
    // unbound (never another parameter's id).
    for (size_t i = 0; i < inParamNames.size(); ++i)
    {
        const int role = RoleOfName(inParamNames[i]);
        if (role >= 0)
            mRoleParamIds[static_cast<size_t>(role)] = i < inParamIds.size() ? inParamIds[i] : -1;
    }
    if (!IsBound(kAttack) || !IsBound(kDecay) || !IsBound(kSustain) || !IsBound(kRelease))
        ThrowMandatoryMissing();
    mHasDelay = IsBound(kDelay);
    // No real value is expected to equal this, so the first UpdateRoleValue of a role reports a
    // change and its handle gets placed.
    mRoleValues.fill(std::numeric_limits<float>::max());

    for (int i = 0; i < kNbPoints; ++i)
    {
        auto point = std::make_unique<DraggablePoint>("Point " + std::to_string(i), this, i, juce::Point<int>(0, 0));
        addChildComponent(point.get());
        mPoints[static_cast<size_t>(i)] = std::move(point);
    }
    for (int i = 2; i <= 4; ++i)
        GetPoint(i)->setVisible(true);
    GetPoint(1)->setVisible(mHasDelay || IsBound(kInitialPeak));
    GetPoint(0)->setVisible(false);
    GetPoint(0)->setEnabled(false);
}

ADSREnvelope::~ADSREnvelope()
{
    ExpireSlotConnections();
    // An exception leaving a destructor would end the program, so one from closing the gestures is
    // swallowed.
    try
    {
        EndEditGestures();
    }
    catch (...)
    {
    }
    for (auto& point : mPoints)
        if (point)
            removeChildComponent(point.get());
}

const AttributeRegistry& ADSREnvelope::GetAttributes() const
{
    // Built once, through the first instance that asks, then shared by the others. Member pointers
    // and constants may go in, but nothing that depends on that instance's own values.
    static const AttributeRegistry table = [this] {
        AttributeRegistry r = SmartComponent::GetAttributes().Derive("adsrenvelope");
        r.AddIntAttribute<ADSREnvelope>("index", &ADSREnvelope::mIndex, -1);
        r.AddIntAttribute<ADSREnvelope>("sustain-style", &ADSREnvelope::mSustainStyle, kSustainNone);
        r.AddFloatAttribute<ADSREnvelope>("sustain-size", &ADSREnvelope::mSustainSize, 1.0f);
        r.AddBoolAttribute<ADSREnvelope>("using-rates", &ADSREnvelope::mUsingRates, false);
        r.AddBoolAttribute<ADSREnvelope>("linear-time", &ADSREnvelope::mLinearTime, true);
        r.AddColourAttribute<ADSREnvelope>("default-color", &ADSREnvelope::mDefaultColour, juce::Colour(0x4C6551D0u));
        r.AddColourAttribute<ADSREnvelope>("hl-color", &ADSREnvelope::mHighlightColour, juce::Colour(0x0000A8FFu));
        r.AddBoolAttribute<ADSREnvelope>("draw-glow", &ADSREnvelope::mDrawGlow, true);
        r.AddBoolAttribute<ADSREnvelope>("shift-drag-enable", &ADSREnvelope::mShiftDragEnable, false);
        return r;
    }();
    return table;
}

bool ADSREnvelope::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "adsrenvelope_status")
    {
        Slots::RegisterSlot(inName, std::function<void(int, int)>([this](int inEnvelope, int inStatus) {
                         Guard("adsrenvelope_status", [&] {
                             // The signal counts envelopes from 0 and the index attribute from 1:
                             // index 2 answers to envelope 1. mIndex is read when the signal
                             // arrives, so a later change of it takes effect.
                             if (inEnvelope == mIndex - 1)
                                 SetStatus(inStatus);
                         });
                     }));
        return true;
    }
    if (inName == "LastPtPositionAsked")
    {
        Slots::RegisterSlot(inName, std::function<void()>([this] { Guard("LastPtPositionAsked", [&] { SendLastPtPosition(); }); }));
        return true;
    }
    return SmartComponent::CreateSlotOnDemand(inName);
}

bool ADSREnvelope::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "SendLastPtPosition")
        return CreateBuiltInSignal(mSignalLastPtPosition, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

// ---- Geometry ----------------------------------------------------------------------------------

juce::Point<int> ADSREnvelope::GetPointCentre(int inIndex) const
{
    // LayoutAll makes the handles square, which is why half the width serves for y too.
    const DraggablePoint& point = *GetPoint(inIndex);
    return {point.getX() + point.getWidth() / 2, point.getY() + point.getWidth() / 2};
}

// Current height over the height taken when the children had loaded: 100 against 200 gives 0.5.
// Until that height is known the scale is 1, which also avoids dividing by zero.
float ADSREnvelope::Scale() const
{
    return mReferenceHeight > 0 ? static_cast<float>(getHeight()) / static_cast<float>(mReferenceHeight) : 1.0f;
}

float ADSREnvelope::Span() const
{
    return std::max(0.0f, (static_cast<float>(getWidth()) - mSustainWidth) / static_cast<float>(SegmentCount()));
}

// Recomputes one role's cached value from its parameter and tells whether it changed; it moves no
// handle. Callers use the result to skip placing, or ignore it when they place anyway. An unbound
// role, or one without a controller, leaves the cache as it was.
bool ADSREnvelope::UpdateRoleValue(int inRole)
{
    if (inRole < 0 || inRole >= kRoleCount || !IsBound(inRole))
        return false;
    IParameterController* controller = nullptr;
    for (const ParamControllerEntry& entry : GetEntries())
        if (entry.mParamId == mRoleParamIds[static_cast<size_t>(inRole)] && entry.mController)
        {
            controller = entry.mController.get();
            break;
        }
    if (controller == nullptr)
        return false;
    const float v = controller->GetValue();
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    float value = 0.0f;
    if (IsLevelRole(inRole))
        value = v * (h - static_cast<float>(GetPoint(0)->getHeight()) * 0.5f);
    else if (IsTimeRole(inRole))
    {
        // With linear time the length follows the plain value, otherwise the normalised one; rates
        // are turned round, so a high rate gives a short segment. For example, a plain value of 5
        // with a top of 10, 4 segments and 400 px free of sustain gives 5 / 40 * 400 = 50 px.
        const MappingTools::Mapping mapping = controller->GetMapping();
        const float top = mapping.NormalizedToPlain(1.0f);
        float g = v;
        if (mUsingRates && mLinearTime)
            g = top - mapping.NormalizedToPlain(v);
        else if (mUsingRates)
            g = 1.0f - v;
        else if (mLinearTime)
            g = mapping.NormalizedToPlain(v);
        const float length = mLinearTime ? top : 1.0f;
        // A mapping whose top is 0 gives no length to divide by: the segment has none.
        value = length != 0.0f ? g / (length * static_cast<float>(SegmentCount())) * (w - mSustainWidth) : 0.0f;
    }
    else if (inRole == kAttackCurve || inRole == kDecayCurve || inRole == kReleaseCurve)
        value = controller->GetMapping().NormalizedToPlain(v);
    else if (inRole == kCurrentPhase)
    {
        value = static_cast<float>(controller->GetDiscreteIndex());
        // GetPhaseDotCentre numbers the delay as phase 1 and the attack as 2. An envelope without
        // a delay counts its attack as 1, so its non-zero phases move up by one; 0 stays idle.
        if (value != 0.0f && !mHasDelay)
            value += 1.0f;
    }
    else if (inRole == kPhasePosition)
        value = v;
    value = Finite(value);
    float& cached = mRoleValues[static_cast<size_t>(inRole)];
    const bool changed = value != cached;
    cached = value;
    return changed;
}

// Time roles are lengths, not positions: each handle is placed from the centre of the one before
// it, then the later ones follow unless inOnlyThis is set. Delay 50, attack 30 and decay 40 put
// P1, P2 and P3 at 50, 80 and 120. Level roles move y alone. Roles without a handle, such as
// curves and phase, still get the repaint.
void ADSREnvelope::PlaceRole(int inRole, bool inOnlyThis)
{
    const auto value = [this](int inR) { return ToPixels(mRoleValues[static_cast<size_t>(inR)]); };
    const int h = getHeight();
    switch (inRole)
    {
    case kDelay:
        GetPoint(1)->SetCenterX(value(kDelay));
        if (!inOnlyThis)
            PlaceRole(kAttack, false);
        break;
    case kAttack:
        GetPoint(2)->SetCenterX(GetPointCentre(1).x + value(kAttack));
        if (!inOnlyThis)
            PlaceRole(kDecay, false);
        break;
    case kDecay:
        GetPoint(3)->SetCenterX(GetPointCentre(2).x + value(kDecay));
        if (!inOnlyThis)
            PlaceRole(kRelease, false);
        break;
    case kRelease:
        GetPoint(4)->SetCenterX(GetPointCentre(3).x +
                                ToPixels(mSustainWidth + mRoleValues[static_cast<size_t>(kRelease)]));
        break;
    case kSustain: GetPoint(3)->SetCenterY(h - value(kSustain)); break;
    case kPeak: GetPoint(2)->SetCenterY(h - value(kPeak)); break;
    case kInitialPeak: GetPoint(1)->SetCenterY(h - value(kInitialPeak)); break;
    case kReleaseLevel:
        GetPoint(0)->SetCenterY(h - value(kReleaseLevel));
        GetPoint(4)->SetCenterY(h - value(kReleaseLevel));
        break;
    default: break;
    }
    repaint();
}

void ADSREnvelope::resized()
{
    SmartComponent::resized();
    Guard("resized", [&] {
        // A sustain-size of 1 makes the sustain line a quarter of the width with a delay and a
        // third without. It is set before the layout, which takes this width off the room for time
        // segments.
        mSustainWidth = static_cast<float>(getWidth()) * mSustainSize * (mHasDelay ? 0.25f : 1.0f / 3.0f);
        const float scale = Scale();
        if (static_cast<float>(kPointSize) * scale > static_cast<float>(kPointSize))
            return;
        LayoutAll();
    });
}

void ADSREnvelope::LayoutAll()
{
    // Sizes come first because the levels below subtract half a handle's height.
    const int size = static_cast<int>(static_cast<float>(kPointSize) * Scale());
    for (auto& point : mPoints)
        point->setBounds(point->getX(), point->getY(), size, size);
    const float top = static_cast<float>(getHeight()) - static_cast<float>(GetPoint(0)->getHeight()) * 0.5f;
    // Every value is read before any handle moves: placing a time moves the handles after it, which
    // must not see a value that is still unread.
    for (int role = 0; role < kRoleCount; ++role)
    {
        if (IsBound(role))
            UpdateRoleValue(role);
        else
            mRoleValues[static_cast<size_t>(role)] = role == kPeak ? top : 0.0f;
    }
    for (int role = 0; role < kRoleCount; ++role)
        PlaceRole(role, false);
    // P0 is pinned to the left edge but keeps the y that the release level gave it, so the curve
    // starts at the height on which the release ends.
    GetPoint(0)->SetCenterPosition(0, GetPointCentre(0).y);
    repaint();
}

void ADSREnvelope::UpdateAfterChildrenLoading()
{
    for (auto& point : mPoints)
        point->ApplyPointStyle(mPointStyle);
    if (mSustainStyle == kSustainImage)
        GetPoint(3)->SetDisplayImage(true);
    // The height at this moment becomes scale 1. It has to be taken before resized(), whose layout
    // sizes the handles by Scale().
    mReferenceHeight = getHeight();
    SetStatus(3);
    resized();
}

void ADSREnvelope::UpdateViewFromModel(int32_t inParamId)
{
    // Unbound roles hold -1, so a negative id would match one of them. For a real id the first
    // role that has it is updated, and handles move only if the cached value changed.
    if (inParamId < 0)
        return;
    for (int role = 0; role < kRoleCount; ++role)
        if (mRoleParamIds[static_cast<size_t>(role)] == inParamId)
        {
            if (UpdateRoleValue(role))
                PlaceRole(role, false);
            return;
        }
}

// ---- Status ------------------------------------------------------------------------------------

void ADSREnvelope::SetStatus(int inStatus)
{
    // The handles go with any other status: a drag under way ends its gestures here.
    if (inStatus != 3)
        EndEditGestures();
    // Set before SendLastPtPosition, which reads it to decide whether there is a position to send.
    // Status 0 goes behind its siblings, 1 to 3 come to the front without taking keyboard focus,
    // and 3 alone shows the handles for editing.
    mStatus = inStatus;
    if (inStatus == 0)
        toBack();
    else if (inStatus >= 1 && inStatus <= 3)
        toFront(false);
    if (inStatus == 3)
        SendLastPtPosition();
    for (auto& point : mPoints)
    {
        point->setVisible(inStatus == 3);
        point->setEnabled(inStatus == 3);
    }
    // The loop has just switched P0 on with the others, but it merely anchors the start of the
    // curve and cannot be edited.
    GetPoint(0)->setVisible(false);
    GetPoint(0)->setEnabled(false);
    if (!mHasDelay)
    {
        GetPoint(1)->setVisible(false);
        GetPoint(1)->setEnabled(false);
    }
    repaint();
}

namespace {
// (P4's right edge over the parent's width) while P4 lies right of 0, else 0.3; nothing while the
// envelope is neither highlighted nor editable, or has nothing to measure against.
std::optional<double> LastPointPosition(const juce::Component& inEnvelope, const DraggablePoint& inLast, int inStatus)
{
    if ((inStatus != 2 && inStatus != 3) || !inEnvelope.isVisible())
        return std::nullopt;
    if (inLast.getX() <= 0)
        return 0.3;
    const juce::Component* parent = inEnvelope.getParentComponent();
    const int width = parent != nullptr ? parent->getWidth() : inEnvelope.getWidth();
    if (width <= 0)
        return std::nullopt;
    return static_cast<double>(inLast.getX() + inLast.getWidth()) / static_cast<double>(width);
}
} // namespace

void ADSREnvelope::SendLastPtPosition()
{
    if (const std::optional<double> position = LastPointPosition(*this, *GetPoint(4), mStatus))
        Emit(mSignalLastPtPosition, *position);
}

// Unlike the signal, which reports 0.3 when P4 is not right of 0, this gives 0 there, and also 0
// where the signal would send nothing.
float ADSREnvelope::GetEndPosition()
{
    if (GetPoint(4)->getX() <= 0)
        return 0.0f;
    const std::optional<double> position = LastPointPosition(*this, *GetPoint(4), mStatus);
    return position ? static_cast<float>(*position) : 0.0f;
}

DraggablePoint* ADSREnvelope::GetScrollItem(int inIndex)
{
    return inIndex >= 1 && inIndex <= 4 ? GetPoint(inIndex) : nullptr;
}

// Takes the mouse on the handles' squares alone, and only while editable; elsewhere clicks go on
// to whatever lies behind, such as another envelope.
bool ADSREnvelope::hitTest(int inX, int inY)
{
    if (mStatus != 3)
        return false;
    for (const auto& point : mPoints)
        if (point->getBounds().contains(inX, inY))
            return true;
    return false;
}

// ---- Editing -----------------------------------------------------------------------------------

int ADSREnvelope::PrimaryRole(int inPoint)
{
    // The time of the segment that ends at the handle, as opposed to SecondaryRole, the segment
    // that starts there. P4 ends the last segment and so has no secondary.
    switch (inPoint)
    {
    case 1: return kDelay;
    case 2: return kAttack;
    case 3: return kDecay;
    case 4: return kRelease;
    default: return -1;
    }
}

int ADSREnvelope::SecondaryRole(int inPoint)
{
    switch (inPoint)
    {
    case 1: return kAttack;
    case 2: return kDecay;
    case 3: return kRelease;
    default: return -1;
    }
}

int ADSREnvelope::LevelRole(int inPoint)
{
    switch (inPoint)
    {
    case 1: return kInitialPeak;
    case 2: return kPeak;
    case 3: return kSustain;
    case 4: return kReleaseLevel;
    default: return -1;
    }
}

// Lists the roles a drag of this handle may write, so that each gets a gesture. The secondary role
// is included whenever shift-drag is enabled, even if Shift is up at the press, since it may go
// down in mid-drag. P1 without a delay has no time to edit; OnPointDragged applies the same test.
std::vector<int> ADSREnvelope::RolesOfPoint(int inPoint) const
{
    std::vector<int> roles;
    const bool timed = inPoint != 1 || mHasDelay;
    if (timed)
    {
        roles.push_back(PrimaryRole(inPoint));
        if (mShiftDragEnable && SecondaryRole(inPoint) >= 0)
            roles.push_back(SecondaryRole(inPoint));
    }
    if (IsBound(LevelRole(inPoint)))
        roles.push_back(LevelRole(inPoint));
    return roles;
}

// An unbound role or an unchanged value is skipped, so a drag that stays on one value neither
// writes nor signals again.
void ADSREnvelope::WriteRole(int inRole, float inValue, bool inNotify)
{
    if (inRole < 0 || !IsBound(inRole))
        return;
    const int32_t id = mRoleParamIds[static_cast<size_t>(inRole)];
    IParameterController* controller = GetParameterController(id);
    if (controller->GetValue() == inValue)
        return;
    SetParamValue(id, inValue, inNotify);
    Emit(mSignalParameterValueChangedWithParamId, static_cast<int>(id), inValue);
}

int ADSREnvelope::ConstrainDragX(int inPoint, int inX, bool inShift) const
{
    if (inPoint < 1 || inPoint > 4)
        return inX;
    const int w = getWidth();
    const int upper = inShift && inPoint < 4 ? GetPointCentre(inPoint + 1).x : w;
    // Keeps the handle between its left neighbour and the upper limit. Not a std::clamp, because
    // the left neighbour can lie beyond the limit, and clamp is undefined with crossed bounds; the
    // upper limit wins then.
    const int x = inX >= upper ? upper : std::max(inX, GetPointCentre(inPoint - 1).x);
    if (!inShift)
        return x;
    // With Shift the neighbours stay put, so neither segment beside the handle may grow past one
    // span. With P1 at 50, P3 at 200 and a span of 100, P2 may move from 100 to 150; a drag to 180
    // stops at 150. The bounds can cross here too, and again the upper one wins.
    const int m = static_cast<int>(Span());
    int lo = 0, hi = 0;
    switch (inPoint)
    {
    case 1: lo = GetPointCentre(2).x - m; hi = m; break;
    case 2: lo = GetPointCentre(3).x - m; hi = GetPointCentre(1).x + m; break;
    case 3: lo = GetPointCentre(4).x - m; hi = GetPointCentre(2).x + m; break;
    default: lo = GetPointCentre(3).x; hi = GetPointCentre(3).x + m; break;
    }
    lo = std::clamp(lo, 0, std::max(0, w));
    hi = std::clamp(hi, 0, std::max(0, w));
    return x >= hi ? hi : std::max(x, lo);
}

void ADSREnvelope::OnPointPressed(DraggablePoint*, int inIndex, juce::Point<int>, const juce::MouseEvent&)
{
    if (inIndex < 1 || inIndex >= kNbPoints)
        return;
    // Closes what an earlier press may have left open, before mOpenGestures is overwritten below.
    EndEditGestures();
    // A press while a bound parameter shows its MIDI-learn highlight is for that mode.
    if (PointEditing::AnyMidiLearnHighlight(*this))
        return;
    if (IsBound(kEditedPoint))
    {
        const int32_t id = mRoleParamIds[static_cast<size_t>(kEditedPoint)];
        IParameterController* controller = GetParameterController(id);
        // P1 to P4 map to 0, 1/3, 2/3 and 1. This write has a gesture of its own, apart from those
        // of the drag, while the signal below goes out even if the value was already right.
        const float value = static_cast<float>(inIndex - 1) * (1.0f / 3.0f);
        if (controller->GetValue() != value)
        {
            controller->BeginEdit();
            SetParamValue(id, value, false);
            controller->EndEdit();
        }
        Emit(mSignalDiscreteParameterValueChanged, inIndex - 1);
    }
    // The left neighbour's centre is taken once, at the press, and serves as the zero of the
    // segment's length for the whole drag.
    mDragOriginX = static_cast<float>(GetPointCentre(inIndex - 1).x);
    mPressedPoint = inIndex;
    // The list is kept rather than worked out again at the end, so that each BeginEdit gets its
    // matching EndEdit.
    mOpenGestures = RolesOfPoint(inIndex);
    for (int role : mOpenGestures)
        GetParameterController(mRoleParamIds[static_cast<size_t>(role)])->BeginEdit();
}

// Harmless to call again, since the list is then empty. Resetting mPressedPoint makes
// OnPointDragged ignore further moves, for instance after a status change has ended the drag.
void ADSREnvelope::EndEditGestures()
{
    for (int role : mOpenGestures)
        GetParameterController(mRoleParamIds[static_cast<size_t>(role)])->EndEdit();
    mOpenGestures.clear();
    mPressedPoint = -1;
}

void ADSREnvelope::OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                                  const juce::MouseEvent& inEvent)
{
    if (inIndex < 1 || inIndex >= kNbPoints || inIndex != mPressedPoint)
        return;
    const float span = Span();
    const float levelRange = static_cast<float>(getHeight()) - static_cast<float>(inPoint->getHeight()) * 0.5f;
    // Without width or height there is nothing to measure a drag against.
    if (span <= 0.0f || levelRange <= 0.0f)
        return;
    const bool shift = mShiftDragEnable && inEvent.mods.isShiftDown();
    const bool line = mSustainStyle == kSustainLine;
    const int x = ConstrainDragX(inIndex, inPosition.x, shift);
    const float c1 = inIndex == 4 && line ? mSustainWidth : 0.0f;
    // The segment's length as a share of the longest one: origin 100, x 150 and a span of 100 give
    // 0.5. For P4 the sustain line comes off first, because the release starts at its far end.
    float t1 = std::clamp((static_cast<float>(x) - mDragOriginX - c1) / span, 0.0f, 1.0f);
    float t2 = 0.0f;
    if (shift)
    {
        const int next = inIndex < 4 ? GetPointCentre(inIndex + 1).x : getWidth();
        const float c2 = inIndex == 3 && line ? mSustainWidth : 0.0f;
        t2 = std::clamp((static_cast<float>(next - x) - c2) / span, 0.0f, 1.0f);
    }
    mPointDragInfo.Set(static_cast<int>(static_cast<float>(GetPointCentre(inIndex - 1).x) +
                                        0.25f * static_cast<float>(getWidth()) * t1),
                       inIndex, inEvent);
    // Turned round after the drag info above has used t1 as a length; from here on both are rates.
    if (mUsingRates)
    {
        t1 = 1.0f - t1;
        t2 = 1.0f - t2;
    }
    // The inverse of the level formula in UpdateRoleValue: with height 200 and a handle of 20, y
    // 105 gives 95 / 190 = 0.5.
    const float level =
        std::clamp((static_cast<float>(getHeight()) - static_cast<float>(inPosition.y)) / levelRange, 0.0f, 1.0f);
    const int primary = PrimaryRole(inIndex);
    const int secondary = shift ? SecondaryRole(inIndex) : -1;
    // Undoes the linear-time branch of UpdateRoleValue: the share is taken of the plain maximum
    // and then mapped back to normalised. With a top of 10, a share of 0.5 becomes plain 5, which
    // need not be 0.5 normalised. Without linear time the share is already the value.
    const auto linearTime = [this](int inRole, float inT) {
        if (!mLinearTime || !IsBound(inRole))
            return inT;
        const MappingTools::Mapping mapping = GetParameterController(mRoleParamIds[static_cast<size_t>(inRole)])->GetMapping();
        return Finite(mapping.PlainToNormalized(mapping.NormalizedToPlain(1.0f) * inT));
    };

    if (inIndex != 1 || mHasDelay)
    {
        if (secondary >= 0 && IsBound(secondary))
        {
            WriteRole(secondary, linearTime(secondary, t2), false);
            // The cache has to follow the write, or a later placement would use the old length of
            // the next segment.
            UpdateRoleValue(secondary);
        }
        WriteRole(primary, linearTime(primary, t1), !shift);
        if (shift)
        {
            // With Shift, this handle is moved directly instead of through PlaceRole, which would
            // shift the handles after it. The position comes from the value read back from the
            // parameter, so handle and parameter agree. P1 measures from 0, the others from their
            // left neighbour.
            UpdateRoleValue(primary);
            const int value = ToPixels(mRoleValues[static_cast<size_t>(primary)]);
            GetPoint(inIndex)->SetCenterX(inIndex == 1 ? value : GetPointCentre(inIndex - 1).x + value);
            repaint();
        }
    }
    WriteRole(LevelRole(inIndex), level, true);
    ForEachListener([&](ISmartComponentListener* inListener) { inListener->onSmartComponentMouseDrag(this, inEvent); });
}

void ADSREnvelope::OnPointReleased(DraggablePoint*, int inIndex, juce::Point<int>, const juce::MouseEvent& inEvent)
{
    if (inIndex == 0)
        return;
    EndEditGestures();
    ForEachListener([&](ISmartComponentListener* inListener) { inListener->onSmartComponentMouseUp(this, inEvent); });
}

// ---- Painting ----------------------------------------------------------------------------------

juce::Colour ADSREnvelope::LineColour() const
{
    switch (mStatus)
    {
    case 1: return mForegroundColour.withAlpha(static_cast<juce::uint8>(0x4C));
    case 2: return mHighlightColour.withAlpha(static_cast<juce::uint8>(0x99));
    case 3: return mForegroundColour;
    default: return mDefaultColour;
    }
}

juce::Colour ADSREnvelope::FillBase() const
{
    return mStatus == 2 ? mHighlightColour : mForegroundColour;
}

// A bound curve parameter wins. Without one, decay and release take the fake-decay-release-curve
// value, while the attack stays straight.
float ADSREnvelope::CurveOfSegmentEndingAt(int inPoint) const
{
    const auto curve = [this](int inRole, float inFallback) {
        return IsBound(inRole) ? mRoleValues[static_cast<size_t>(inRole)] : inFallback;
    };
    switch (inPoint)
    {
    case 2: return curve(kAttackCurve, 0.0f);
    case 3: return curve(kDecayCurve, mFakeCurve);
    case 4: return curve(kReleaseCurve, mFakeCurve);
    default: return 0.0f;
    }
}

// Adds one point per pixel of x along an exponential that meets both ends. A curve of 2 has
// covered about 27% of the height halfway, a curve of -2 about 73%, and values near 0 approach a
// straight line.
void ADSREnvelope::AddCurvedSegment(juce::Path& ioPath, juce::Point<float> inFrom, juce::Point<float> inTo,
                                    float inCurve) const
{
    const float dx = inTo.x - inFrom.x;
    const float denominator = std::exp(inCurve) - 1.0f;
    // The formula would divide 0 by 0 for curve 0 or one too small to register, and by infinity
    // for a very large one; such segments, and those without width, become straight lines.
    if (inCurve == 0.0f || !(dx > 0.0f) || !std::isfinite(denominator) || denominator == 0.0f)
    {
        ioPath.lineTo(inTo);
        return;
    }
    const int steps = static_cast<int>(dx);
    for (int j = 1; j <= steps; ++j)
    {
        const float y = inFrom.y + (inTo.y - inFrom.y) * (std::exp(static_cast<float>(j) * inCurve / dx) - 1.0f) / denominator;
        ioPath.lineTo(inFrom.x + static_cast<float>(j), y);
    }
    // A fractional width leaves a remainder: 30.5 px gives 30 steps, and this line closes the last
    // half pixel.
    if (static_cast<float>(steps) < dx)
        ioPath.lineTo(inTo);
}

juce::Path ADSREnvelope::BuildPath() const
{
    std::array<juce::Point<float>, kNbPoints> c;
    for (int i = 0; i < kNbPoints; ++i)
        c[static_cast<size_t>(i)] = GetPointCentre(i).toFloat();
    juce::Path path;
    path.startNewSubPath(c[0]);
    path.lineTo(c[1]);
    AddCurvedSegment(path, c[1], c[2], CurveOfSegmentEndingAt(2));
    AddCurvedSegment(path, c[2], c[3], CurveOfSegmentEndingAt(3));
    juce::Point<float> releaseStart = c[3];
    if (mSustainStyle == kSustainLine)
    {
        releaseStart = {c[3].x + mSustainWidth, c[3].y};
        path.lineTo(releaseStart);
    }
    AddCurvedSegment(path, releaseStart, c[4], CurveOfSegmentEndingAt(4));
    return path;
}

std::optional<juce::Point<float>> ADSREnvelope::GetPhaseDotCentre() const
{
    const float phaseValue = mRoleValues[static_cast<size_t>(kCurrentPhase)];
    // Tested before the cast below, so an unset, idle or out-of-range phase never indexes the
    // tables.
    if (!IsBound(kCurrentPhase) || !(phaseValue >= 1.0f && phaseValue < 6.0f))
        return std::nullopt;
    const int phase = static_cast<int>(phaseValue);
    // The handles between which each phase runs: 1 delay, 2 attack, 3 decay, 4 sustain, 5 release.
    // Sustain goes from P3 to P3, so its dot rests there whatever the position; entry 0 is not
    // used.
    static constexpr int kFrom[] = {0, 0, 1, 2, 3, 3};
    static constexpr int kTo[] = {0, 1, 2, 3, 3, 4};
    const int from = kFrom[phase], to = kTo[phase];
    const juce::Point<float> a = GetPointCentre(from).toFloat();
    const juce::Point<float> b = GetPointCentre(to).toFloat();
    const float k = to == 1 ? 0.0f : CurveOfSegmentEndingAt(to);
    const float t = IsBound(kPhasePosition) ? std::clamp(mRoleValues[static_cast<size_t>(kPhasePosition)], 0.0f, 1.0f) : 0.0f;
    // The release dot starts after the sustain line: with P3 at 100, P4 at 180, a line of 20 and
    // position 0.5, x is 120 + 60 * 0.5 = 150.
    const float s = to == 4 && mSustainStyle == kSustainLine ? mSustainWidth : 0.0f;
    const float x = a.x + s + (b.x - a.x - s) * t;
    const float denominator = std::exp(k) - 1.0f;
    // The same exponential and straight-line fallback as in AddCurvedSegment, with t for the share
    // of the width. The two must change together, or the dot leaves the drawn curve.
    const float y = k == 0.0f || denominator == 0.0f || !std::isfinite(denominator)
                        ? a.y + (b.y - a.y) * t
                        : a.y + (b.y - a.y) * (std::exp(k * t) - 1.0f) / denominator;
    return juce::Point<float>(x, y);
}

void ADSREnvelope::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float scale = Scale();
    if (!mBgColour.isTransparent())
    {
        g.setColour(mBgColour);
        g.fillAll();
    }
    const juce::Colour line = LineColour();
    const juce::Path path = BuildPath();
    const juce::Colour base = FillBase();
    const bool known = mStatus >= 0 && mStatus <= 3;

    if (known && mStatus != 0)
    {
        // A copy is closed along the bottom edge for the fill, so the stroke below follows the
        // curve alone and not the sides of the area.
        juce::Path area(path);
        area.lineTo(static_cast<float>(GetPointCentre(4).x), h);
        area.lineTo(0.0f, h);
        area.closeSubPath();
        if (mPrettyAlpha)
            g.setGradientFill(juce::ColourGradient(base.withAlpha(static_cast<juce::uint8>(0x4C)), 0.0f, 0.0f,
                                                   base.withAlpha(static_cast<juce::uint8>(0)), 0.0f, 0.9f * h, false));
        else
            g.setColour(base.withAlpha(static_cast<juce::uint8>(mStatus == 3 ? 0x19 : 0x33)));
        g.fillPath(area);
    }

    auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel());
    if (mStatus == 3 && mDrawGlow && look != nullptr)
        look->StrokePathWithGlow(g, path, 4.0f * scale, 32.0f * scale, line);
    else
    {
        g.setColour(line);
        g.strokePath(path, juce::PathStrokeType(4.0f * scale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (const std::optional<juce::Point<float>> dot = GetPhaseDotCentre())
    {
        const juce::Colour colour =
            mStatus == 3 ? base
                         : base.withAlpha(static_cast<juce::uint8>(std::min(255, juce::roundToInt(base.getAlpha() * 0.4f))));
        const float d = 25.6f * scale;
        g.setColour(colour);
        g.fillEllipse(dot->x - d / 2.0f, dot->y - d / 2.0f, d, d);
    }
}

} // namespace Norvane::JuceNorvaneLib
