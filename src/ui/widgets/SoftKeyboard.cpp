/*
 * Turns a strip of piano keys into one parameter per key: presses and drags write velocities, and
 * parameter changes decide which keys are drawn pressed. The creator reads the element and builds
 * the widget; the layout pass then gives the keys their horizontal spans, which hit testing,
 * painting and repainting all read, so it has to run before them and again after each resize. The
 * mouse handlers never touch the pressed flags, they only write parameters; the flags change when
 * the model reports a new value. A map from the key first pressed to the key now sounding lets a
 * drag glide between notes and still release the right one.
 */
#include "widgets/SoftKeyboard.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NorvaneImageManager.h"
#include "widgets/ControlUtils.h"
#include "xml_tools.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

// RequiredInt dereferences the result without a null test, so a missing attribute must not get
// past the check made here.
const XmlAttribute* RequiredAttribute(const char* inName, XmlNode* inNode, XmlNode* inStyle)
{
    const XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inName, inNode, inStyle);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName, "");
    return attribute;
}

// A MIDI note or a margin in pixels: bounded to what either can be.
int32_t RequiredInt(const char* inName, XmlNode* inNode, XmlNode* inStyle, const UIBuilderContext& inContext)
{
    return UIBuilderUtils::ReadIntInRange(*RequiredAttribute(inName, inNode, inStyle), inContext,
                                          -static_cast<int32_t>(UIBuilderUtils::kMaxPixels),
                                          static_cast<int32_t>(UIBuilderUtils::kMaxPixels));
}

// How far left of the next white key's left edge a black key starts, in black-key widths, by the
// pitch class of that white key: 0 for a white key with no black key before it.
float BlackKeyShift(int32_t inWhiteNote)
{
    // Adding 12 before the second remainder keeps negative notes in range: -10 % 12 is -10 in C++,
    // which becomes 2 here. The cases are the white keys that have a black key directly below
    // them.
    switch (((inWhiteNote % 12) + 12) % 12)
    {
    case 2:
    case 7: return 0.6f;
    case 4:
    case 11: return 0.4f;
    case 9: return 0.5f;
    default: return 0.0f;
    }
}

} // namespace

// Builds the keyboard from its element, with the predefined style passed along to the attribute
// lookups. Key i gets parameter id base + i, and UpdateViewFromModel relies on these ids being
// consecutive when it turns an id back into a key index.
SoftKeyboard* SoftKeyboard::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const int32_t base = parameters.mId;
    // At most 128 keys, one per MIDI note.
    const int32_t nbKeys = UIBuilderUtils::GetUCharAttribute(inNode, style, ioContext, inName);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < nbKeys; ++i)
        ids.push_back(base + i);
    const int32_t firstMidiNote = RequiredInt("first-midi-note", inNode, style, ioContext);
    // Without the optional attribute both notes are equal, which makes the whole keyboard
    // playable. The std::max keeps the first active note from lying below the first key. With a
    // first note of 36 and a first active note of 40, keys 0 to 3 are silent.
    int32_t firstActiveMidiNote = firstMidiNote;
    if (const XmlAttribute* active = UIBuilderUtils::GetAttribute("first-active-midi-note", inNode, style))
        firstActiveMidiNote = std::max(UIBuilderUtils::ReadIntInRange(*active, ioContext, 0, 127), firstMidiNote);

    // Resolving serves only as an existence test, so that a wrong path fails here with the
    // widget's name in the message. The path as written in the element is what gets returned; the
    // resolved one is dropped.
    auto image = [&](const char* inAttribute) {
        const std::string path =
            UIBuilderUtils::GetRequiredStringAttribute(inAttribute, inNode, style, ioContext.mStringConstants, "");
        std::string resolved;
        if (!NorvaneImageManager::GetInstance()->ResolveImagePath(path, resolved, false, true))
            NTHROW("Can't find image " + path + " for soft-keyboard " + inName);
        return path;
    };
    const std::string blackReleased = image("black-released");
    const std::string blackPressed = image("black-pressed");
    const std::string whiteReleased = image("white-released");
    const std::string whitePressed = image("white-pressed");
    const int32_t whiteMargin = RequiredInt("white-margin", inNode, style, ioContext);
    // One parameter per key: no keys, no parameters.
    return UIBuilderUtils::NamingAttribute("nb-keys", inNode, style, [&] {
        return new SoftKeyboard(inName, ioContext.mGenerator, ids, whitePressed, whiteReleased, blackPressed,
                                blackReleased, firstMidiNote, firstActiveMidiNote, nbKeys, whiteMargin);
    });
}

// The per-key vectors are sized once from mNbKeys, so any index below mNbKeys is valid in them
// from here on. WriteKey also indexes mParamIds by key, so the list must hold at least that many
// ids. A negative key count is treated as zero.
SoftKeyboard::SoftKeyboard(const std::string& inName, IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, const std::string& inWhitePressed,
                           const std::string& inWhiteReleased, const std::string& inBlackPressed,
                           const std::string& inBlackReleased, int32_t inFirstMidiNote, int32_t inFirstActiveMidiNote,
                           int32_t inNbKeys, int32_t inWhiteMargin)
    : SmartComponent(inName), IViewControlled(inGenerator, inParamIds, this), mParamIds(inParamIds),
      mFirstMidiNote(inFirstMidiNote), mFirstActiveMidiNote(std::max(inFirstActiveMidiNote, inFirstMidiNote)),
      mNbKeys(std::max(inNbKeys, 0)), mWhiteMargin(inWhiteMargin)
{
    AddImage("WhitePressed", inWhitePressed, true);
    AddImage("WhiteReleased", inWhiteReleased, true);
    AddImage("BlackPressed", inBlackPressed, true);
    AddImage("BlackReleased", inBlackReleased, true);
    // The first note is already set by the initialiser list when the keys are counted. The white
    // count later divides the width in Layout.
    for (int32_t i = 0; i < mNbKeys; ++i)
        ++(IsBlackKey(i) ? mBlackKeyCount : mWhiteKeyCount);
    mPressed.assign(static_cast<size_t>(mNbKeys), false);
    mSpans.assign(static_cast<size_t>(mNbKeys), Span{});
}

SoftKeyboard::~SoftKeyboard()
{
    // Done in the destructor body, while the spans, flags and held keys still exist; members are
    // destroyed before the base classes are.
    ExpireSlotConnections();
}

void SoftKeyboard::UpdateAfterChildrenLoading()
{
    // The margin is given at the width the keyboard is loaded at (a keyboard without a width yet
    // keeps the factor 1).
    if (getWidth() > 0)
        mReferenceWidthFactor = 1.0f / static_cast<float>(getWidth());
    Layout();
}

void SoftKeyboard::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    Layout();
}

// Recomputes the span of each key from the current width. White keys share the width equally, and
// a black key is placed from the white key that follows it. When there is no white key or no
// usable white image, it returns early and leaves the spans as they were.
void SoftKeyboard::Layout()
{
    // The cached images were stretched for the previous spans and height.
    mStretchedKeys.clear();
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    int whiteW = 0;
    int whiteH = 0;
    int blackW = 0;
    int blackH = 0;
    GetImageSize("WhiteReleased", whiteW, whiteH);
    GetImageSize("BlackReleased", blackW, blackH);
    if (mWhiteKeyCount == 0 || whiteW <= 0 || whiteH <= 0)
        return;

    // Scales the margin with the keyboard: a margin of 2 given at a load width of 512 becomes 4 at
    // a width of 1024.
    const auto margin = static_cast<int32_t>(static_cast<float>(mWhiteMargin) * mReferenceWidthFactor *
                                             static_cast<float>(width));
    const float whiteWidth = static_cast<float>(width) / static_cast<float>(mWhiteKeyCount);
    // Black keys keep their image's proportion to the white one. With 7 white keys over 700
    // pixels, a white image 50 wide and a black one 30 wide, white keys are 100 wide and black
    // keys 60.
    const auto blackWidth = static_cast<int32_t>(static_cast<float>(blackW) * whiteWidth / static_cast<float>(whiteW));
    mBlackKeyHeight = static_cast<int32_t>(static_cast<float>(height) * static_cast<float>(blackH) /
                                           static_cast<float>(whiteH));
    int32_t w = 0;
    for (int32_t i = 0; i < mNbKeys; ++i)
    {
        if (IsBlackKey(i))
            continue;
        Span& span = mSpans[static_cast<size_t>(i)];
        // Both edges are computed from w rather than by adding up a truncated width, so rounding
        // errors do not accumulate towards the right end.
        span.mLeft = static_cast<int32_t>(static_cast<float>(w) * whiteWidth);
        span.mRight = std::min(width, static_cast<int32_t>(static_cast<float>(w + 1) * whiteWidth) - margin);
        ++w;
        const float shift = BlackKeyShift(mFirstMidiNote + i);
        // Key 0 has no key before it to place. Continuing the example from a C, the A starts at
        // 500 with a shift of 0.5, so the black key before it spans 470 to 530.
        if (i >= 1 && shift > 0.0f)
        {
            Span& black = mSpans[static_cast<size_t>(i - 1)];
            black.mLeft = span.mLeft - static_cast<int32_t>(static_cast<float>(blackWidth) * shift);
            black.mRight = black.mLeft + blackWidth;
        }
    }
}

bool SoftKeyboard::IsActive(int32_t inKey) const
{
    // In this case the answer is true even for an index outside the keyboard, so callers check the
    // range themselves.
    if (mFirstActiveMidiNote <= mFirstMidiNote)
        return true;
    return inKey >= 0 && inKey < mNbKeys && mFirstMidiNote + inKey >= mFirstActiveMidiNote;
}

// Finds the key under a point, or -1. Black keys are tried first because they overlap the white
// ones. Both span edges count as inside, so a shared edge goes to the lower key, while a point in
// the margin between two white keys can hit nothing.
int32_t SoftKeyboard::KeyAt(int32_t inX, int32_t inY) const
{
    if (inX < 0 || inX > getWidth() || inY < 0 || inY > getHeight())
        return -1;
    // A black key whose span was never set (the highest key) is not on the keyboard.
    for (int32_t i = 0; i < mNbKeys; ++i)
    {
        const Span& span = mSpans[static_cast<size_t>(i)];
        if (IsBlackKey(i) && span.mRight > span.mLeft && inY <= mBlackKeyHeight && span.mLeft <= inX &&
            inX <= span.mRight)
            return i;
    }
    for (int32_t i = 0; i < mNbKeys; ++i)
    {
        const Span& span = mSpans[static_cast<size_t>(i)];
        if (!IsBlackKey(i) && span.mLeft <= inX && inX <= span.mRight)
            return i;
    }
    return -1;
}

juce::Image* SoftKeyboard::GetKeyImage(int32_t inKey)
{
    if (IsBlackKey(inKey))
        return GetImageByKey(IsPressed(inKey) ? "BlackPressed" : "BlackReleased");
    return GetImageByKey(IsPressed(inKey) ? "WhitePressed" : "WhiteReleased");
}

// Returns the source stretched to the given size, from the cache when it is there. The reference
// is good only until the next call, which may clear or grow the cache; PaintBackground draws from
// it at once.
const juce::Image& SoftKeyboard::StretchedKeyImage(const juce::Image& inSource, int32_t inWidth, int32_t inHeight)
{
    // Comparing juce::Image objects compares the pixel data they share, not the pixels. Each entry
    // holds its source, which keeps that data alive so that its address cannot be reused by
    // another image.
    for (const StretchedKey& key : mStretchedKeys)
        if (key.mSource == inSource && key.mWidth == inWidth && key.mHeight == inHeight)
            return key.mImage;
    // Four images in at most a few widths each: more means the images keep changing.
    if (mStretchedKeys.size() >= 16)
        mStretchedKeys.clear();
    juce::Image stretched(juce::Image::ARGB, inWidth, inHeight, true);
    {
        juce::Graphics drawn(stretched);
        drawn.drawImage(inSource, 0, 0, inWidth, inHeight, 0, 0, inSource.getWidth(), inSource.getHeight());
    }
    mStretchedKeys.push_back({inSource, inWidth, inHeight, stretched});
    return mStretchedKeys.back().mImage;
}

// Paints in layers: background, white keys, dimming, black keys. The order matters because black
// keys overlap their neighbours and must stay undimmed.
void SoftKeyboard::PaintBackground(juce::Graphics& g)
{
    DrawBackground(g, false, false, juce::Colour(0x00ffffffu), mBackgroundGradient);
    const int32_t height = getHeight();
    // Drawn at one physical pixel per unit, a key stretched once and copied shows as one stretched
    // in place (a channel may round differently by a step or two at its edges, as the stretch in
    // place depends on where the key lies in the window); at any other scale it is stretched in
    // place.
    const bool unscaled = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    auto draw = [&](int32_t inKey, int32_t inHeight) {
        const Span& span = mSpans[static_cast<size_t>(inKey)];
        juce::Image* image = GetKeyImage(inKey);
        // An empty span belongs to a key that was not laid out, such as a black key at the top end
        // with no white key after it.
        if (!image || !image->isValid() || span.mRight <= span.mLeft)
            return;
        // The key is drawn stretched over its span and height, not at its image's size.
        const juce::Rectangle<int> area(span.mLeft, 0, span.mRight - span.mLeft, inHeight);
        if (!g.clipRegionIntersects(area))
            return;
        if (unscaled)
            g.drawImageAt(StretchedKeyImage(*image, area.getWidth(), area.getHeight()), area.getX(), area.getY());
        else
            g.drawImage(*image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0,
                        image->getWidth(), image->getHeight());
    };
    for (int32_t i = 0; i < mNbKeys; ++i)
        if (!IsBlackKey(i))
            draw(i, height);

    // The white keys that cannot be played are dimmed; the black keys are drawn over the dimming.
    int32_t dimRight = 0;
    // Ends as the right edge of the last inactive white key. With 7 white keys of 100 pixels, no
    // margin, a first note of 36 and a first active note of 40, the keys of notes 36 and 38 are
    // dimmed, from 0 to 200.
    for (int32_t i = 0; i < mNbKeys; ++i)
        if (!IsBlackKey(i) && !IsActive(i))
            dimRight = mSpans[static_cast<size_t>(i)].mRight;
    if (mFirstActiveMidiNote > mFirstMidiNote && mNbKeys > 0)
    {
        const juce::Rectangle<int> dimmed(mSpans[0].mLeft, 0, dimRight - mSpans[0].mLeft, height);
        if (!dimmed.isEmpty() && g.clipRegionIntersects(dimmed))
        {
            // Restores the graphics state, so the half-transparent black does not carry over to
            // later drawing.
            juce::Graphics::ScopedSaveState state(g);
            g.setColour(juce::Colour(0x7f000000u));
            g.fillRect(dimmed);
        }
    }
    for (int32_t i = 0; i < mNbKeys; ++i)
        if (IsBlackKey(i))
            draw(i, mBlackKeyHeight);
}

// Derives the velocity from how far down the key the pointer is. A black key is measured against
// its own shorter height unless the white rule is forced. At y 30 on a keyboard 100 high with
// black keys 60 high, the ratio is 0.5 for a pressed black key and 0.3 under the white rule.
// Neither reference argument is changed.
int32_t SoftKeyboard::ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight)
{
    if (!inIsBlackKey || inForceWhiteRule)
        return VelocityOfRatio(static_cast<float>(inY) / static_cast<float>(inHeight));
    return VelocityOfRatio(static_cast<float>(inY) / static_cast<float>(mBlackKeyHeight));
}

// Uses the position where the press began, not the current one, so the result identifies the
// gesture through its drags and its release. Inactive keys and points off the keyboard give -1.
int32_t SoftKeyboard::PressedKey(const juce::MouseEvent& inEvent) const
{
    const int32_t key =
        KeyAt(juce::roundToInt(inEvent.mouseDownPosition.x), juce::roundToInt(inEvent.mouseDownPosition.y));
    return key >= 0 && key < mNbKeys && IsActive(key) ? key : -1;
}

// A velocity of 0 releases the key, since UpdateViewFromModel shows any value above 0 as pressed.
// The key must already be checked against the range.
void SoftKeyboard::WriteKey(int32_t inKey, int32_t inVelocity)
{
    SetParamValue(mParamIds[static_cast<size_t>(inKey)], static_cast<float>(inVelocity) * IKeyboard::kVelocityStep, true);
}

void SoftKeyboard::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        const int32_t key = PressedKey(inEvent);
        if (key < 0)
            return;
        int32_t y = juce::roundToInt(inEvent.mouseDownPosition.y);
        int32_t height = getHeight();
        const int32_t velocity = ComputeVelocity(IsBlackKey(key), false, y, height);
        // The entry maps the pressed key to the sounding one, which are the same at first. It also
        // overwrites a silent entry left by an earlier gesture that ended off the keys.
        mHeld[key] = key;
        WriteKey(key, velocity);
    });
}

void SoftKeyboard::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        // A press that hit no active key looks up -1, which mouseDown never stores, so nothing is
        // released.
        const auto held = mHeld.find(PressedKey(inEvent));
        // A value of -1 means the drag had already silenced the note, so no second release is
        // written.
        if (held == mHeld.end() || held->second == -1 || held->second >= mNbKeys)
            return;
        // The key to release is the one the drag last reached, not the one first pressed. It is
        // copied because erasing invalidates the iterator.
        const int32_t sounding = held->second;
        mHeld.erase(held);
        WriteKey(sounding, 0);
    });
}

// Glides between keys: leaving the sounding key releases it, and entering another active key
// sounds that one. Pressing key 0 and dragging to key 4 writes 0 to key 0, then a velocity to key
// 4.
void SoftKeyboard::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        const int32_t y = juce::roundToInt(inEvent.position.y);
        const int32_t target = KeyAt(juce::roundToInt(inEvent.position.x), y);
        const int32_t key = PressedKey(inEvent);
        auto held = mHeld.find(key);
        if (held != mHeld.end() && held->second != -1 && held->second != target)
        {
            const int32_t sounding = held->second;
            // Marks the gesture as silent but keeps its entry, so a drag that leaves the keyboard
            // or crosses an inactive key can sound a note again when it returns to an active one.
            held->second = -1;
            WriteKey(sounding, 0);
        }
        held = mHeld.find(key);
        if (held == mHeld.end() || target == held->second || target < 0 || target >= mNbKeys || !IsActive(target))
            return;
        int32_t pointerY = y;
        int32_t height = getHeight();
        // The white rule is forced whatever the target's colour, so a key reached by dragging
        // takes its velocity from the full keyboard height.
        const int32_t velocity = ComputeVelocity(false, true, pointerY, height);
        held->second = target;
        WriteKey(target, velocity);
    });
}

// The only place where the pressed flags change after construction, so keys show the parameter's
// state whether the mouse or something else set it.
void SoftKeyboard::UpdateViewFromModel(int32_t inParamId)
{
    const auto found = std::find(mParamIds.begin(), mParamIds.end(), inParamId);
    if (found == mParamIds.end() || mParamIds.empty())
        return;
    const int32_t key = inParamId - mParamIds.front();
    if (key < 0 || key >= mNbKeys)
        return;
    const float value = std::clamp(GetParameterController(inParamId)->GetValue(), 0.0f, 1.0f);
    const bool pressed = value > 0.0f;
    // Only a change between zero and non-zero matters to the drawing; a different velocity on a
    // key already down needs no repaint.
    if (mPressed[static_cast<size_t>(key)] == pressed)
        return;
    mPressed[static_cast<size_t>(key)] = pressed;
    const Span& span = mSpans[static_cast<size_t>(key)];
    // The repaint covers the wider of the span and the new state's image, plus one pixel. The flag
    // is set before this so that GetKeyImage returns the image about to be shown.
    int width = span.mRight - span.mLeft;
    if (juce::Image* image = GetKeyImage(key))
        width = std::max(width, image->getWidth());
    repaint(span.mLeft, 0, width + 1, getHeight());
}

} // namespace Norvane::JuceNorvaneLib
