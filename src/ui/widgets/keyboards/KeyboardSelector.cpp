/*
 * Draws a strip of piano keys and turns mouse actions into parameter writes: dragging moves the
 * ends of a note zone, the whole zone or a root marker, while real-keyboard mode plays notes.
 * Layout caches pixel rectangles indexed by note number; hit testing and painting both read them,
 * so they must be recomputed on resize. UpdateViewFromModel copies parameter values back into the
 * zone, root and pressed-note members and repaints. Painting goes front to back: finished areas
 * are cut out of the clip region, so later fills go round them.
 */
#include "widgets/keyboards/KeyboardSelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NDrawable.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;

namespace {

const std::vector<std::string> kRoleNames = {"FirstNote", "LastNote", "RootNote", "NotePressed"};

bool IsWhiteNote(int32_t inNote)
{
    // The mask keeps the remainder non-negative for a negative argument: -1 becomes 255, and 255 %
    // 12 is 3, a black key, where a plain -1 % 12 would fall through to white.
    switch ((inNote & 0xff) % 12)
    {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10: return false;
    default: return true;
    }
}

bool IsC(int32_t inNote)
{
    return (inNote & 0xff) % 12 == 0;
}

// The white keys' layout step: (next black note, centre advance in white-key widths and b units).
struct WalkStep
{
    int32_t mNext;
    float mWidths;
    float mB;
};
// Indexed by note % 12. An entry for a white key leads from that key's left edge to the next black
// key's centre; an entry for a black key leads from centre to centre. With W = 20 and b = 1,
// starting on note 60: 61 is centred at 20 - 1 = 19, 63 at 19 + 20 + 2 = 41 and 66 at 41 + 40 - 3
// = 78.
constexpr WalkStep kWalk[12] = {
    {1, 1, -1}, {2, 1, 2}, {1, 1, 1},  {3, 2, -3}, {2, 2, -2}, {1, 1, -2},
    {2, 1, 2},  {1, 1, 0}, {2, 1, 2},  {1, 1, 2},  {3, 2, -3}, {2, 2, -1},
};

// The given ids, or one unbound id when the element names none: the binding needs a controller.
std::vector<int32_t> BindingIds(const std::vector<int32_t>& inIds)
{
    return inIds.empty() ? std::vector<int32_t>{-1} : inIds;
}

void ExcludeList(juce::Graphics& g, const juce::RectangleList<int>& inList)
{
    for (const juce::Rectangle<int>& r : inList)
        g.excludeClipRegion(r);
}

} // namespace

// Maps a parameter value to a note in 0..127 by truncation: 0.5 gives 64, while 1.0 scales to 128
// and is capped at 127.
uint8_t KeyboardSelector::ValueToNote(float inValue)
{
    // Written as a negated comparison so that NaN also takes the zero branch, along with zero and
    // negative values; casting NaN to an integer would be undefined.
    const double scaled = static_cast<double>(inValue) * 128.0;
    if (!(scaled > 0.0))
        return 0;
    return static_cast<uint8_t>(std::min(127.0, std::trunc(scaled)));
}

// Twelve consecutive notes hold seven white keys wherever they start, so a long run needs just its
// remainder counted. For 25 keys from note 60: one leftover key, which is white, plus 7 * 2 gives
// 15.
uint8_t KeyboardSelector::CountWhiteKeys(uint8_t inFirstNote, uint8_t inCount)
{
    auto count = [](uint8_t inFirst, uint8_t inN) {
        uint8_t whites = 0;
        for (uint8_t i = 0; i < inN; ++i)
            if (IsWhiteNote(static_cast<uint8_t>(inFirst + i)))
                ++whites;
        return whites;
    };
    if (inCount < 13)
        return count(inFirstNote, inCount);
    return static_cast<uint8_t>(count(inFirstNote, static_cast<uint8_t>(inCount % 12)) + 7 * (inCount / 12));
}

// Reads the element's attributes, with its predefined style passed along to the lookups, and
// rejects key ranges the layout cannot handle. Layout depends on the first key being white, and
// the note-indexed tables depend on the range staying within 0..127.
KeyboardSelectorAttributes KeyboardSelector::GetKeyboardSelectorAttribute(XmlNode* inNode, const std::string& inName,
                                                                          UIBuilderContext& ioContext)
{
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    KeyboardSelectorAttributes a;
    a.mNbKeys = static_cast<uint8_t>(UIBuilderUtils::CheckedInRange(
        "nb-keys", UIBuilderUtils::GetRequiredBoundedDoubleAttribute("nb-keys", inNode, style, ioContext, inName, 128.0),
        0.0, 128.0));
    a.mFirstKey =
        static_cast<uint8_t>(UIBuilderUtils::GetIntAttributeBounded("first-key", inNode, style, uint64_t{0}, ioContext,
                                                                    uint64_t{127}));
    a.mBlackInset = static_cast<int32_t>(
        UIBuilderUtils::GetIntAttributeBounded("black-h-reduc", inNode, style, uint64_t{1}, ioContext, uint64_t{255}));
    if (!IsWhiteNote(a.mFirstKey))
        NTHROW(inName + ": first key must be white");
    if (!IsWhiteNote(static_cast<uint8_t>(a.mFirstKey + a.mNbKeys - 1)))
        NTHROW(inName + ": last key must be white");
    // The sum is computed as int, so it cannot wrap as the uint8_t members would. First key 60
    // with 68 keys ends at note 127 and passes; 69 keys do not.
    if (a.mFirstKey + a.mNbKeys > 128)
        NTHROW(inName + ": keys must be in [0,127]");

    auto required = [&](const char* inAttribute) {
        xml_tools::CheckRequiredAttribute(UIBuilderUtils::GetAttribute(inAttribute, inNode, style), __FILE__, __LINE__,
                                          inAttribute, inName);
        return NColour::GetColourAttribute(inAttribute, inNode, style, juce::Colour(), ioContext);
    };
    auto colour = [&](const char* inAttribute, juce::Colour inDefault) {
        return NColour::GetColourAttribute(inAttribute, inNode, style, inDefault, ioContext);
    };
    auto flag = [&](const char* inAttribute, bool inDefault) {
        return UIBuilderUtils::GetBoolAttribute(inAttribute, inNode, style, inDefault, ioContext);
    };
    a.mWhiteInactive = required("white-inactive");
    a.mWhiteActive = required("white-active");
    a.mBlackInactive = required("black-inactive");
    a.mBlackActive = required("black-active");
    // A zero ARGB value doubles as "no special border": PaintKeys tests for it and falls back to
    // the ordinary separator colours.
    a.mCBorderColour = colour("c-border-color", juce::Colour(0u));
    // Defaults below are mixed from colours read above, so the order of these reads matters. A
    // proportion of 0.7 lands nearer the active colour and 0.3 nearer the inactive one, which
    // keeps a pressed key distinguishable inside and outside the zone.
    a.mWhitePressedActive = colour("white-pressed-active", a.mWhiteInactive.interpolatedWith(a.mWhiteActive, 0.7f));
    a.mWhitePressedInactive =
        colour("white-pressed-inactive", a.mWhiteInactive.interpolatedWith(a.mWhiteActive, 0.3f));
    a.mBlackPressedActive = colour("black-pressed-active", a.mBlackInactive.interpolatedWith(a.mBlackActive, 0.7f));
    a.mBlackPressedInactive =
        colour("black-pressed-inactive", a.mBlackInactive.interpolatedWith(a.mBlackActive, 0.3f));
    // The marker defaults are swapped on purpose: outside the zone it takes the active white
    // colour, inside it the inactive one, so it contrasts with the white key beneath.
    a.mRootInactive = colour("root-inactive", a.mWhiteActive);
    a.mRootActive = colour("root-active", a.mWhiteInactive);
    a.mBlackHeight =
        static_cast<float>(UIBuilderUtils::GetBoundedDoubleAttribute("black-height", inNode, style, 0.5, ioContext, 1.0));
    a.mBlackWidth =
        static_cast<float>(UIBuilderUtils::GetBoundedDoubleAttribute("black-width", inNode, style, 0.7, ioContext, 1.0));
    a.mFillBlackNotes = flag("fill-black-notes", true);
    a.mBlackActiveContour = flag("black-active-contour", true);
    a.mRealKeyboard = flag("is-real-kbd", false);
    // Falls back to the real-keyboard flag, which must therefore have been read already.
    a.mHideWhenWholeRange = flag("dontDisplayIfAllRangeAvailable", a.mRealKeyboard);
    a.mMouseInteraction = flag("selector-mouse-interaction", true);
    return a;
}

// Builds the widget from its XML element and hands ownership to the caller through the raw
// pointer. Until release() the unique_ptr holds it, so an exception from the role check still
// destroys it.
KeyboardSelector* KeyboardSelector::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const KeyboardSelectorAttributes attributes = GetKeyboardSelectorAttribute(inNode, inName, ioContext);
    auto selector = std::make_unique<KeyboardSelector>(inName, ioContext.mGenerator, parameters.mIds,
                                                       parameters.mNames, attributes);
    // Comparing the two "is unbound" results with != acts as an exclusive or: it is true when
    // exactly one end of the zone has a parameter.
    if ((selector->GetRoleParamId(kFirstNote) == -1) != (selector->GetRoleParamId(kLastNote) == -1))
        NTHROW(inName + ": KeyboardSelector require both FirstNote and LastNote parameters, or none of them.");
    return selector.release();
}

// Binds the roles, registers signals and slots, then extends the binding to one parameter per key
// when NotePressed is used. The initial values are read last because that needs the controllers of
// those extra parameters.
KeyboardSelector::KeyboardSelector(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                   const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames,
                                   const KeyboardSelectorAttributes& inAttributes)
    : SmartComponent(inName)
    , IViewControlledWithParamList(inGenerator, this, kRoleNames.size(), kRoleNames, BindingIds(inParamIds),
                                   inParamNames)
    , KeyboardSelectorAttributes(inAttributes)
{
    mWhiteKeyCount = CountWhiteKeys(mFirstKey, mNbKeys);
    Signals::RegisterSignal("ActiveZoneDragged", &mSignalActiveZoneDragged);
    Signals::RegisterSignal("RootNoteDragged", &mSignalRootNoteDragged);
    // The mask folds the arguments into 0..255, and SetActiveZone deals with what exceeds 127. A
    // -1 arrives there as 255.
    Slots::RegisterSlot("SetActiveZone", std::function<void(int, int)>([this](int inFirst, int inLast) {
                     SetActiveZone(inFirst & 0xff, inLast & 0xff);
                 }));
    Slots::RegisterSlot("SetActiveNote",
                 std::function<void(int)>([this](int inNote) { SetActiveZone(inNote & 0xff, inNote & 0xff); }));
    // Changes this one colour; pressed colours that were mixed from the old value at load time
    // keep their earlier result.
    Slots::RegisterSlot("SetBlackActiveColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mBlackActive = HexStringToColour(inText);
                     repaint();
                 }));
    Slots::RegisterSlot("SetWhiteActiveColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     mWhiteActive = HexStringToColour(inText);
                     repaint();
                 }));
    Slots::RegisterSlot("SetAllPressedColor", std::function<void(const std::string&)>([this](const std::string& inText) {
                     const juce::Colour colour = HexStringToColour(inText);
                     mWhitePressedActive = mWhitePressedInactive = mBlackPressedActive = mBlackPressedInactive = colour;
                     repaint();
                 }));

    const int32_t notePressed = GetRoleParamId(kNotePressed);
    if (mRealKeyboard && notePressed == -1)
        NTHROW(inName + ": Can't be real kbd if no note linked");
    if (notePressed != -1)
    {
        // The extra key parameters are appended after the listed ones by Init below, so
        // NotePressed has to close the list for the ids to follow on from it.
        if (GetRoleControllerIndex(kNotePressed) + 1 != inParamIds.size())
            NTHROW(inName + ": NotePressed must be the last parameter.");
        // The pressed-note parameters are the nb-keys ids from NotePressed on: they must stay ids of
        // the same kind (host or internal, never -1) and leave the zone and root parameters apart.
        std::vector<int32_t> others;
        // Starts at 1 because NotePressed itself is already bound and serves the first key.
        for (int32_t k = 1; k < mNbKeys; ++k)
        {
            // Computed in 64 bits so that an id near the int32_t limit cannot overflow before it
            // is checked. For negative ids the run must stop short of -1, the unbound marker: from
            // -5, offsets up to 3 reach -2 and pass, while offset 4 reaches -1 and throws.
            const int64_t id = static_cast<int64_t>(notePressed) + k;
            const bool sameKind = notePressed < 0 ? id < -1 : id <= std::numeric_limits<int32_t>::max();
            const auto id32 = static_cast<int32_t>(id);
            if (!sameKind || id32 == GetRoleParamId(kFirstNote) || id32 == GetRoleParamId(kLastNote) ||
                id32 == GetRoleParamId(kRootNote))
                NTHROW(inName + ": NotePressed needs " + std::to_string(mNbKeys) +
                       " consecutive parameters of its own.");
            others.push_back(id32);
        }
        if (!others.empty())
            Init(others);
    }
    ShowParameterValues();
}

// Loads the zone, root and pressed-note members straight from the controllers. Roles without a
// parameter leave their member untouched. Unlike UpdateViewFromModel, it does not reconcile a
// first note that lies above the last.
void KeyboardSelector::ShowParameterValues()
{
    // What the parameters hold when the widget is made; nothing is written back.
    auto note = [this](std::size_t inRole, uint8_t& outNote) {
        if (GetRoleParamId(inRole) != -1)
            outNote = ValueToNote(GetParameterController(GetRoleParamId(inRole))->GetValue());
    };
    note(kFirstNote, mZoneFirst);
    note(kLastNote, mZoneLast);
    note(kRootNote, mRootNote);
    const int32_t notePressed = GetRoleParamId(kNotePressed);
    if (notePressed != -1)
        for (int32_t k = 0; k < mNbKeys; ++k)
            mPressedNotes.set(static_cast<std::size_t>(mFirstKey + k),
                              GetParameterController(notePressed + k)->GetValue() > 0.0f);
}

// The slot lambdas capture this, so connections are ended here, while the members they use still
// exist.
KeyboardSelector::~KeyboardSelector()
{
    ExpireSlotConnections();
    for (auto& [key, connection] : GetConnections())
        connection.disconnect();
}

// For writes that are complete in themselves, such as a key press or a slot call. Zone and root
// drags go through mDragGestures instead, which is closed by EndAll on mouse up.
void KeyboardSelector::WriteValue(int32_t inParamId, float inValue)
{
    WriteInGesture(*this, inParamId, inValue, true);
}

// Takes a changed parameter into the matching member and repaints. The members follow the
// parameters this way, so code that writes a parameter need not set the member itself.
void KeyboardSelector::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == -1)
        return;
    const float value = GetParameterController(inParamId)->GetValue();
    const int32_t notePressed = GetRoleParamId(kNotePressed);
    if (inParamId == GetRoleParamId(kFirstNote))
    {
        mZoneFirst = ValueToNote(value);
        // A first note moved above the last pushes the last to the same value: with zone 48..60, a
        // first note of 72 writes 72 to LastNote. The comparison is strict, so when that write is
        // reported back the ends are equal and the exchange stops.
        if (mZoneFirst > mZoneLast)
            WriteValue(GetRoleParamId(kLastNote), value);
    }
    else if (inParamId == GetRoleParamId(kLastNote))
    {
        mZoneLast = ValueToNote(value);
        if (mZoneFirst > mZoneLast)
            WriteValue(GetRoleParamId(kFirstNote), value);
    }
    else if (inParamId == GetRoleParamId(kRootNote))
    {
        mRootNote = ValueToNote(value);
        UpdateRootRect();
    }
    else if (notePressed != -1 && inParamId >= notePressed && inParamId - notePressed < mNbKeys)
        mPressedNotes.set(static_cast<std::size_t>(mFirstKey + inParamId - notePressed), value > 0.0f);
    repaint();
}

// Sets the zone from outside and writes it to whichever ends are bound. An out-of-range first note
// becomes 127 and an out-of-range last note 0, so two invalid arguments give the inverted pair
// 127..0, which is painted as an empty zone.
void KeyboardSelector::SetActiveZone(int32_t inFirst, int32_t inLast)
{
    mZoneFirst = static_cast<uint8_t>(inFirst > 127 ? 127 : inFirst);
    mZoneLast = static_cast<uint8_t>(inLast > 127 ? 0 : inLast);
    if (GetRoleParamId(kFirstNote) != -1)
        WriteValue(GetRoleParamId(kFirstNote), NoteToValue(mZoneFirst));
    if (GetRoleParamId(kLastNote) != -1)
        WriteValue(GetRoleParamId(kLastNote), NoteToValue(mZoneLast));
    repaint();
}

// The cached rectangles are in pixels of the current size, so they are rebuilt once the base class
// has done its part.
void KeyboardSelector::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    Layout();
}

// Computes the rectangle of each key in the range, white keys first and then black ones, and
// finally the root marker, which is placed from them. Notes outside the range keep empty
// rectangles.
void KeyboardSelector::Layout()
{
    // Clearing comes before the early return, so a widget without a size is left with empty
    // rectangles and not with those of an earlier layout.
    mKeyRects.fill({});
    // Nothing to lay out before the widget has a size.
    if (mWhiteKeyCount == 0 || mNbKeys == 0 || getWidth() <= 0 || getHeight() <= 0)
    {
        UpdateRootRect();
        repaint();
        return;
    }
    const float W = static_cast<float>(getWidth()) / static_cast<float>(mWhiteKeyCount);
    const float H = static_cast<float>(getHeight());
    const int height = static_cast<int>(H);

    float pos = 0.0f;
    bool first = true;
    juce::Rectangle<int> previous;
    for (int32_t note = mFirstKey; note < mFirstKey + mNbKeys; ++note)
    {
        if (!IsWhiteNote(note))
            continue;
        int left = static_cast<int>(std::floor(pos));
        const int right = static_cast<int>(std::ceil(pos + W - 1.0f));
        int width = right - left;
        // White keys lie edge to edge.
        if (!first && previous.getWidth() != 0 && left > previous.getRight())
        {
            width += left - previous.getRight();
            left = previous.getRight();
        }
        mKeyRects[static_cast<std::size_t>(note)] = {left, 0, width, height};
        previous = mKeyRects[static_cast<std::size_t>(note)];
        first = false;
        pos += W;
    }

    const float bw = std::trunc(W * mBlackWidth);
    const float b = 0.05f * W;
    const int blackHeight = static_cast<int>(std::ceil(H * mBlackHeight));
    // The walk has to start on a white key: the table entry for a black one would step past it,
    // and that key would get no rectangle. A single-key range steps beyond its end at once and has
    // no black keys.
    int32_t note = mFirstKey;
    float centre = 0.0f;
    auto advance = [&] {
        const WalkStep& step = kWalk[note % 12];
        note += step.mNext;
        centre += step.mWidths * W + step.mB * b;
    };
    advance();
    while (note < mFirstKey + mNbKeys)
    {
        // Left rounds down and right rounds up, so a black key is never narrower than the
        // truncated width bw.
        const float left = std::floor(centre - bw / 2.0f);
        const float right = std::ceil(centre - bw / 2.0f + bw);
        mKeyRects[static_cast<std::size_t>(note)] = {static_cast<int>(left), 0, static_cast<int>(right - left),
                                                     blackHeight};
        advance();
    }
    UpdateRootRect();
    repaint();
}

// True when a root parameter is bound and its note is among the displayed keys. Painting, hit
// testing and UpdateRootRect share this test, so the marker cannot be grabbed where it is not
// drawn.
bool KeyboardSelector::RootRectApplies() const
{
    return GetRoleParamId(kRootNote) != -1 && mNbKeys > 0 && mRootNote >= mFirstKey && mRootNote <= LastKey();
}

// Places the marker, 0.7 white-key widths wide and 0.15 of the height tall. It must run after the
// key rectangles are known and again when the root note changes.
void KeyboardSelector::UpdateRootRect()
{
    if (!RootRectApplies() || mWhiteKeyCount == 0)
    {
        mRootRect = {};
        return;
    }
    const float W = static_cast<float>(getWidth()) / static_cast<float>(mWhiteKeyCount);
    const float H = static_cast<float>(getHeight());
    const juce::Rectangle<int>& root = mKeyRects[mRootNote];
    int cx = root.getX() + root.getWidth() / 2;
    float top = 0.0f;
    // With tall black keys the marker is centred vertically in their part of the strip: for H =
    // 100 and a black height of 0.6, top is about (60 - 15) / 2 = 22.5, giving rows 22 to 38.
    // Otherwise it is centred in the part below them: a black height of 0.5 gives a top near 67.5.
    if (mBlackHeight > 0.5f)
    {
        top = (mBlackHeight * H - 0.15f * H) / 2.0f;
        if (IsWhiteNote(mRootNote))
        {
            // At this height the neighbouring black keys cover part of a white key, so the marker
            // is centred in the visible gap between the neighbours. At either end of the range the
            // widget edge stands in for the missing neighbour.
            const int e1 = mRootNote == mFirstKey ? 0 : mKeyRects[mRootNote - 1].getRight();
            const int e2 = mRootNote == LastKey() ? getWidth() : mKeyRects[mRootNote + 1].getX();
            cx = (e1 + e2) / 2;
        }
    }
    else
        top = ((1.0f - mBlackHeight) * H - 0.15f * H) / 2.0f + mBlackHeight * H;
    const float mw = 0.7f * W;
    const float cxf = static_cast<float>(cx);
    const int x = static_cast<int>(std::floor(cxf - mw / 2.0f));
    const int y = static_cast<int>(std::floor(top));
    mRootRect = {x, y, static_cast<int>(std::ceil(cxf - mw / 2.0f + mw)) - x,
                 static_cast<int>(std::ceil(top + 0.15f * H)) - y};
}

// Finds the note under x by binary search. The vertical position is not considered, so a black key
// owns its full column down to the bottom. Positions left of the strip give the first key.
uint8_t KeyboardSelector::NoteAt(int32_t inX) const
{
    if (mNbKeys == 0)
        return mFirstKey;
    // The right ends of the keys grow with the note: the first key whose right end reaches x.
    int32_t low = mFirstKey;
    int32_t high = mFirstKey + mNbKeys; // one past the last key
    while (low < high)
    {
        const int32_t mid = (low + high) / 2;
        const juce::Rectangle<int>& r = mKeyRects[static_cast<std::size_t>(mid)];
        if (r.getX() + r.getWidth() >= inX)
            high = mid;
        else
            low = mid + 1;
    }
    // Past the last key the result is one beyond the range, such as 85 for 25 keys from note 60,
    // and callers must allow for that. The cap at 127 means a range ending there reports its last
    // key instead.
    if (low >= mFirstKey + mNbKeys)
        return static_cast<uint8_t>(low >= 128 ? 127 : low);
    // A white key's right part can lie under the next black key. If 60 spans 0..19 and 61 spans
    // 12..26, x = 15 first finds 60, but 61 starts before 15 and wins; x = 10 stays with 60.
    if (IsWhiteNote(low) && low != LastKey() && mKeyRects[static_cast<std::size_t>(low + 1)].getX() < inX)
        return static_cast<uint8_t>(low + 1);
    return static_cast<uint8_t>(low);
}

void KeyboardSelector::mouseMove(const juce::MouseEvent& inEvent)
{
    Guard("mouseMove", [&] {
        if (!mRealKeyboard)
            HandleMouse(inEvent, false);
    });
    SmartComponent::mouseMove(inEvent);
}

void KeyboardSelector::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        // A press while the parameter shows a MIDI-learn highlight is for the learn mode.
        if (ShowsMidiLearnHighlight(*this))
            return;
        if (mRealKeyboard)
        {
            PressNote(inEvent);
            return;
        }
        // Closes gestures that a previous press may have left open before new ones begin.
        mDragGestures.EndAll();
        HandleMouse(inEvent, false);
        // Set after HandleMouse, so that the press itself merely records its note in
        // mLastZoneDragNote. Setting it earlier would move the zone by the distance from the
        // previous drag's last note.
        if (mMode == kMoveZone)
            mZoneDragActive = true;
    });
    SmartComponent::mouseDown(inEvent);
}

void KeyboardSelector::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (ShowsMidiLearnHighlight(*this))
            return;
        if (mRealKeyboard)
            PressNote(inEvent);
        else
            HandleMouse(inEvent, true);
    });
    SmartComponent::mouseDrag(inEvent);
}

void KeyboardSelector::mouseUp(const juce::MouseEvent&)
{
    // The base's mouse-up notifications and signals are not sent for this widget.
    Guard("mouseUp", [&] {
        mDragGestures.EndAll();
        if (mRealKeyboard)
        {
            if (mPressedNote != kNoNote)
                WriteValue(GetRoleParamId(kNotePressed) + (mPressedNote - mFirstKey), 0.0f);
            mPressedNote = kNoNote;
            return;
        }
        // The end of a drag is announced with the inverted zone 127..0, or with kNoNote for the
        // root, in place of real notes.
        if (mMode == kMoveFirst || mMode == kMoveLast)
            mSignalActiveZoneDragged(127, 0);
        else if (mMode == kMoveRoot)
            mSignalRootNoteDragged(kNoNote);
        else if (mMode == kMoveZone)
        {
            mZoneDragActive = false;
            mSignalActiveZoneDragged(127, 0);
        }
    });
}

// Chooses what the pointer acts on, shows the matching cursor and, while a button is down, writes
// the new position. Hovering therefore updates mode and cursor without touching a parameter.
void KeyboardSelector::HandleMouse(const juce::MouseEvent& inEvent, bool inDragging)
{
    if (!mMouseInteraction)
        return;
    const uint8_t n = NoteAt(inEvent.x);
    if (inDragging && (mMode == kMoveRoot || mMode == kMoveZone))
    {
        // A root or zone drag keeps its mode.
    }
    else if (!inDragging && RootRectApplies() && mRootRect.expanded(5).contains(inEvent.x, inEvent.y))
        mMode = kMoveRoot;
    else if (n < mZoneFirst)
        mMode = kMoveFirst;
    else if (n > mZoneLast)
        mMode = kMoveLast;
    else if (!inDragging)
    {
        const int32_t dF = n - mZoneFirst;
        const int32_t dL = mZoneLast - n;
        // Within six notes of just one end, that end is taken; farther than six from both, the
        // whole zone. Short zones are split into thirds: in 60..66, t is 2, so 62 takes the first
        // end, 63 the zone and 64 the last end.
        const int32_t t = (mZoneLast - mZoneFirst) / 3;
        if (dF <= 6 && dL > 6)
            mMode = kMoveFirst;
        else if (dF > 6 && dL <= 6)
            mMode = kMoveLast;
        else if (dF > 6 && dL > 6)
            mMode = kMoveZone;
        else
            mMode = dF <= t ? kMoveFirst : (t < dL ? kMoveZone : kMoveLast);
    }

    switch (mMode)
    {
    case kMoveFirst: setMouseCursor(juce::MouseCursor::RightEdgeResizeCursor); break;
    case kMoveLast: setMouseCursor(juce::MouseCursor::LeftEdgeResizeCursor); break;
    case kMoveRoot: setMouseCursor(juce::MouseCursor::DraggingHandCursor); break;
    default: setMouseCursor(juce::MouseCursor::UpDownLeftRightResizeCursor); break;
    }

    const bool buttonDown = inEvent.mods.isAnyMouseButtonDown();
    if (mMode == kMoveZone)
    {
        if (!buttonDown || GetRoleParamId(kFirstNote) == -1 || GetRoleParamId(kLastNote) == -1)
            return;
        if (mZoneDragActive)
        {
            // The shift is limited so that neither end leaves 0..127: with zone 100..120, a move
            // of 10 is cut to 127 - 120 = 7.
            int32_t delta = n - mLastZoneDragNote;
            if (delta < 0)
                delta = std::max(delta, -static_cast<int32_t>(mZoneFirst));
            else if (delta > 0)
                delta = std::min(delta, 127 - static_cast<int32_t>(mZoneLast));
            if (delta != 0)
            {
                SetZoneParam(kMoveFirst, static_cast<uint8_t>(mZoneFirst + delta), inDragging);
                SetZoneParam(kMoveLast, static_cast<uint8_t>(mZoneLast + delta), inDragging);
            }
        }
        mLastZoneDragNote = n;
        return;
    }
    // The drag mode doubles as the role index, so the mode values have to stay aligned with the
    // roles.
    if (buttonDown && GetRoleParamId(static_cast<std::size_t>(mMode)) != -1)
        SetZoneParam(mMode, n, inDragging);
}

// Writes one end of the zone or the root within the current drag gesture, then signals the
// position. An unchanged value is not written again; during a drag it is not signalled either,
// whereas a fresh press still signals.
void KeyboardSelector::SetZoneParam(int32_t inIndex, uint8_t inNote, bool inDragging)
{
    const int32_t id = GetRoleParamId(static_cast<std::size_t>(inIndex));
    if (id == -1)
        return;
    const float value = NoteToValue(inNote);
    if (value != GetParameterController(id)->GetValue())
        mDragGestures.Write(*this, id, value, true);
    else if (inDragging)
        return;
    // The signals carry the members, which UpdateViewFromModel sets from the parameters, and not
    // the note passed in.
    if (inIndex == kMoveRoot)
        mSignalRootNoteDragged(mRootNote);
    else
        mSignalActiveZoneDragged(mZoneFirst, mZoneLast);
}

// Plays the note under the pointer, releasing the previous one first so that one key at most is
// held by the mouse. Staying on the same key does nothing, so a drag does not retrigger it.
void KeyboardSelector::PressNote(const juce::MouseEvent& inEvent)
{
    const uint8_t n = NoteAt(inEvent.x);
    if (n == mPressedNote)
        return;
    const int32_t base = GetRoleParamId(kNotePressed);
    if (mPressedNote != kNoNote)
    {
        WriteValue(base + (mPressedNote - mFirstKey), 0.0f);
        mPressedNote = kNoNote;
    }
    // NoteAt can return a note past the last key. The old note has been released by then and no
    // new one starts, which keeps the parameter offset inside the key range.
    if (n >= mFirstKey && n <= LastKey())
    {
        mPressedNote = n;
        WriteValue(base + (n - mFirstKey), 1.0f);
    }
}

// Sends the same inverted zone that ends a drag, so listeners start out in the no-drag state.
void KeyboardSelector::InitAfterAllGUILoaded(UIBuilder*)
{
    mSignalActiveZoneDragged(127, 0);
}

// ---- Painting ----------------------------------------------------------------------------------

void KeyboardSelector::PaintBlackKey(juce::Graphics& g, uint8_t inNote, bool inActive)
{
    const juce::Rectangle<int>& r = mKeyRects[inNote];
    const bool pressed = mPressedNotes.test(inNote);
    const juce::Colour c = pressed ? (inActive ? mBlackPressedActive : mBlackPressedInactive)
                                   : (inActive ? mBlackActive : mBlackInactive);
    if (mFillBlackNotes)
    {
        g.setColour(c);
        g.fillRect(r);
    }
    else
    {
        g.setColour(inActive ? mBlackActive : mBlackInactive);
        g.drawRect(r, 1);
        g.setColour(pressed ? c : (inActive ? mWhiteActive : mWhiteInactive));
        g.fillRect(r.getX() + 1, r.getY() + mBlackInset, std::max(r.getWidth() - 2, 0),
                   std::max(r.getHeight() - 2 * mBlackInset, 0));
    }
    g.excludeClipRegion(r);
}

// Draws a one-pixel ring around a black key at a zone boundary, leaving out the part over one
// neighbour. What remains lies on the side where the zone state changes, in the white-key colour
// of the black key's own state. The ring joins the clip exclusions so the white keys cannot
// overwrite it.
void KeyboardSelector::PaintContour(juce::Graphics& g, uint8_t inNote, juce::Colour inColour, bool inRightRemoved)
{
    if (!mBlackActiveContour || inNote < mFirstKey || inNote > LastKey() || IsWhiteNote(inNote))
        return;
    const juce::Rectangle<int>& r = mKeyRects[inNote];
    juce::RectangleList<int> region(r.expanded(1));
    region.subtract(r);
    if (inRightRemoved && inNote < LastKey())
        region.subtract(mKeyRects[inNote + 1u].translated(1, 0));
    else if (!inRightRemoved && inNote > mFirstKey)
        region.subtract(mKeyRects[inNote - 1u]);
    g.setColour(inColour);
    g.fillRectList(region);
    ExcludeList(g, region);
}

void KeyboardSelector::PaintRootMarker(juce::Graphics& g)
{
    const uint8_t lo = mRootNote == 0 ? 0 : static_cast<uint8_t>(mRootNote - 1);
    const uint8_t hi = std::min(static_cast<uint8_t>(mRootNote + 1), LastKey());
    // Collects the area of the root key and its neighbours that is inside or outside the zone.
    // Black keys in the opposite state are subtracted because they overlap the white rectangles
    // and determine the state of the pixels they cover.
    auto region = [&](bool inInside) {
        juce::RectangleList<int> list;
        for (uint32_t n = lo; n <= hi; ++n)
            if (InZone(static_cast<int32_t>(n)) == inInside)
                list.add(mKeyRects[n]);
        for (uint32_t n = lo; n <= hi; ++n)
            if (!IsWhiteNote(static_cast<int32_t>(n)) && InZone(static_cast<int32_t>(n)) != inInside)
                list.subtract(mKeyRects[n]);
        return list;
    };
    {
        // Each pass masks out the other state's area and fills the same rectangle, so a marker
        // straddling the zone boundary comes out in two colours. The saved state undoes the mask
        // between passes.
        juce::Graphics::ScopedSaveState state(g);
        ExcludeList(g, region(false));
        g.setColour(mRootActive);
        g.fillRect(mRootRect);
    }
    {
        juce::Graphics::ScopedSaveState state(g);
        ExcludeList(g, region(true));
        g.setColour(mRootInactive);
        g.fillRect(mRootRect);
    }
    // PaintKeys runs afterwards, so without this exclusion the keys would cover the marker.
    g.excludeClipRegion(mRootRect);
}

// Paints black keys, then the zone's edge lines, then white keys and separators, and last the
// outer lines. Each of the first two steps excludes its pixels from the clip, so the order cannot
// be changed without covering them.
void KeyboardSelector::PaintKeys(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const int32_t end = mFirstKey + mNbKeys; // one past the last key

    // Black keys, each excluded from the clip once drawn.
    int32_t firstBlack = mFirstKey + 1;
    while (firstBlack < end && IsWhiteNote(firstBlack))
        ++firstBlack;
    const bool emptyZone = mZoneFirst > mZoneLast;
    // Steps from black key to black key: three semitones after remainders 3 and 10, where two
    // white keys adjoin, otherwise two. From 61 this gives 63, 66, 68, 70 and 73.
    for (int32_t n = firstBlack; n < end; n += ((n % 12) == 3 || (n % 12) == 10) ? 3 : 2)
    {
        const auto note = static_cast<uint8_t>(n);
        if (emptyZone)
        {
            PaintBlackKey(g, note, false);
            continue;
        }
        PaintBlackKey(g, note, InZone(n));
        if (n == mZoneFirst - 1)
            PaintContour(g, note, mWhiteInactive, false);
        if (n == mZoneFirst)
            PaintContour(g, note, mWhiteActive, true);
        if (n == mZoneLast)
            PaintContour(g, note, mWhiteActive, false);
        if (n == mZoneLast + 1)
            PaintContour(g, note, mWhiteInactive, true);
    }

    const float W = static_cast<float>(width) / static_cast<float>(mWhiteKeyCount);
    if (mZoneLast >= mFirstKey && mZoneFirst >= mFirstKey)
    {
        // Black zone ends are moved inward to the nearest white key, and counting whites from the
        // first key gives its index. With first key 60 and zone 62..66, the whites are 62 and 65,
        // indices 1 and 3, so at W = 20 the lines run from 20 to 80. A zone of one black key gives
        // fw > lw and no lines.
        const int32_t lastWhite = IsWhiteNote(mZoneLast) ? mZoneLast : mZoneLast - 1;
        const int32_t firstWhite = IsWhiteNote(mZoneFirst) ? mZoneFirst : mZoneFirst + 1;
        const int32_t lw =
            CountWhiteKeys(mFirstKey, static_cast<uint8_t>(lastWhite - mFirstKey + 1)) - 1;
        const int32_t fw =
            CountWhiteKeys(mFirstKey, static_cast<uint8_t>(firstWhite - mFirstKey + 1)) - 1;
        if (fw <= lw)
        {
            g.setColour(mBlackActive);
            const int x0 = static_cast<int>(std::floor(static_cast<float>(fw) * W));
            const int x1 =
                static_cast<int>(std::ceil(static_cast<float>(fw) * W + static_cast<float>(lw - fw + 1) * W));
            const juce::Rectangle<int> top(x0, 0, x1 - x0, 1);
            const juce::Rectangle<int> bottom(x0, height - 1, x1 - x0, 1);
            g.fillRect(top);
            g.excludeClipRegion(top);
            g.fillRect(bottom);
            g.excludeClipRegion(bottom);
        }
    }

    bool previousActive = false;
    bool lastActive = false;
    bool firstWhite = true;
    for (int32_t n = mFirstKey; n < end; ++n)
    {
        if (!IsWhiteNote(n))
            continue;
        const juce::Rectangle<int>& r = mKeyRects[static_cast<std::size_t>(n)];
        const bool active = InZone(n);
        if (firstWhite)
            previousActive = active;
        const bool pressed = mPressedNotes.test(static_cast<std::size_t>(n));
        g.setColour(pressed ? (active ? mWhitePressedActive : mWhitePressedInactive)
                            : (active ? mWhiteActive : mWhiteInactive));
        // The fill leaves the key's left column free for its separator, which takes the active
        // colour when the key on either side of it is in the zone.
        g.fillRect(r.getX() + 1, r.getY(), std::max(r.getWidth() - 1, 0), r.getHeight());
        if (mCBorderColour.getARGB() != 0 && IsC(n))
            g.setColour(mCBorderColour);
        else
            g.setColour(active || previousActive ? mBlackActive : mBlackInactive);
        g.fillRect(r.getX(), r.getY(), 1, r.getHeight());
        previousActive = active;
        lastActive = active;
        firstWhite = false;
    }
    // Separators are drawn on left edges, so the right edge of the strip needs its own, coloured
    // by the last white key. The full-width lines that follow spare the zone's stretch, already
    // cut out of the clip.
    g.setColour(lastActive ? mBlackActive : mBlackInactive);
    g.fillRect(width - 1, 0, 1, height);
    g.setColour(mBlackInactive);
    g.fillRect(0, 0, width, 1);
    g.fillRect(0, height - 1, width, 1);
}

void KeyboardSelector::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    if (mHideWhenWholeRange && mZoneFirst <= mFirstKey && mZoneLast >= mFirstKey + mNbKeys)
        return;
    // PaintKeys divides the width by this count, so a widget without white keys must stop here.
    if (mWhiteKeyCount == 0)
        return;
    // Marker and keys shrink the clip region as they go; the saved state restores it for whatever
    // is painted next.
    juce::Graphics::ScopedSaveState state(g);
    if (RootRectApplies())
        PaintRootMarker(g);
    PaintKeys(g);
}

} // namespace Norvane::JuceNorvaneLib
