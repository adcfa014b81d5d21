/*
 * Builds a piano keyboard from a folder of key images and turns mouse gestures on it into notes.
 * Creation reads the attributes and the constructor scans the folder into a map by note; the key
 * components come later, in InitAsynchronouslyAtTheEnd, and Layout sizes them to the keyboard's
 * height. Clicks and drags go through NoteOnMouse and NoteOffMouse, which share the held notes,
 * filed under the key where the gesture began. A key's look follows its parameter: a change of
 * value toggles the key, and the keyboard, listening, then switches it between its released and
 * pressed bounds.
 */
#include "widgets/Keyboard.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

// The parts of a file name without folder and extension, split at "_".
std::vector<std::string> NameParts(const std::filesystem::path& inPath)
{
    // "key_up_60_bounds_120.png" gives "key", "up", "60", "bounds", "120". Only the text after the
    // last dot is dropped, and there is at least one part even for an empty name, so callers may
    // read part 0.
    std::string name = inPath.filename().string();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t end = name.find('_', start);
        parts.push_back(name.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The semitones from a white key down to the white key before it, by pitch class; 0 for black.
int32_t DistanceToPreviousWhite(int32_t inNote)
{
    // The double modulo keeps the pitch class in 0 to 11 for negative notes too: -1 gives 11. Note
    // 60 (class 0) answers 1, its white neighbour being 59; note 64 (class 4) answers 2, for 62.
    switch (((inNote % 12) + 12) % 12)
    {
    case 0:
    case 5: return 1;
    case 2:
    case 4:
    case 7:
    case 9:
    case 11: return 2;
    default: return 0;
    }
}

// The value of a required attribute of the node or its style, read like atoi.
XmlAttribute* RequiredAttribute(const char* inName, XmlNode* inNode, XmlNode* inStyle)
{
    XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inName, inNode, inStyle);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName, "");
    return attribute;
}

int32_t IntOf(const XmlAttribute* inAttribute, int32_t inDefault)
{
    // Text that does not start with a number reads as 0, not as the default, which stands in only
    // for an absent attribute.
    return inAttribute ? std::atoi(inAttribute->value()) : inDefault;
}

} // namespace

// ---- KeyboardKey -------------------------------------------------------------------------------

KeyboardKey::KeyboardKey(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName), IViewControlled(inGenerator, inParamId, this)
{
    // Hovering does not tint a key, and its listeners hear of a click as the mouse goes down.
    mHoverColour = juce::Colour(0x00ffffffu);
    mClickOnMouseDown = true;
}

KeyboardKey::~KeyboardKey()
{
    ExpireSlotConnections();
}

void KeyboardKey::SetToggleState(bool inOn)
{
    // Values keep arriving while a key is down, and only a real change may repaint it and reach
    // the listeners.
    if (inOn == mToggleState)
        return;
    // The state is stored before the listeners hear of it, because the keyboard's
    // onSmartComponentToggled reads it back to choose the bounds.
    mToggleState = inOn;
    repaint();
    ForEachListener([this](ISmartComponentListener* inListener) { inListener->onSmartComponentToggled(this); });
}

void KeyboardKey::SendVelocity(uint32_t inVelocity)
{
    const float value = static_cast<float>(inVelocity) * IKeyboard::kVelocityStep;
    IParameterController* controller = GetParameterController(-1);
    NLOG("gui_event", kLogNotice, "Keyboard key clicked, param:", controller->GetName(), " velocity:", value);
    // The write sits between BeginEdit and EndEdit so that it counts as one complete user gesture
    // on the parameter.
    controller->BeginEdit();
    SetValueOnNotifiedParams(value, true);
    controller->EndEdit();
}

void KeyboardKey::UpdateViewFromModel(int32_t inParamId)
{
    // The lowest velocity above zero already shows the key pressed; only a value of 0 or less
    // shows it released.
    SetToggleState(GetParameterController(inParamId)->GetValue() > 0.0f);
}

void KeyboardKey::PaintBackground(juce::Graphics& g)
{
    // The whole image is stretched over the key's current bounds, so a width changed by Layout's
    // spacing step stretches the picture instead of cropping it. With no image for the state,
    // nothing is drawn.
    if (juce::Image* image = GetImageByKey(mToggleState ? "img-on" : "img-off"))
        g.drawImage(*image, 0, 0, getWidth(), getHeight(), 0, 0, image->getWidth(), image->getHeight());
}

bool KeyboardKey::hitTest(int inX, int inY)
{
    // This test also protects the divisions below: with a width or height of 0 no point passes it.
    if (inX < 0 || inY < 0 || inX >= getWidth() || inY >= getHeight())
        return false;
    if (mAlphaHitTestDisabled)
        return true;
    juce::Image* image = GetImageByKey(mToggleState ? "img-on" : "img-off");
    if (!image)
        return true;
    // Scales the point from key to image pixels: x 20 on a key 50 wide with an image 100 wide
    // reads column 40. As x is below the key's width, the column stays below the image's.
    const int x = inX * image->getWidth() / getWidth();
    const int y = inY * image->getHeight() / getHeight();
    return image->getPixelAt(x, y).getFloatAlpha() >= mAlphaHitTestThreshold;
}

// ---- Keyboard ----------------------------------------------------------------------------------

Keyboard* Keyboard::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    std::string folder = UIBuilderUtils::GetRequiredStringAttribute("img-path", inNode, style,
                                                                    ioContext.mStringConstants, "");
    // MIDI notes and key counts within the MIDI range.
    const auto note = [&](const char* inAttribute) {
        const XmlAttribute* attribute = RequiredAttribute(inAttribute, inNode, style);
        // The text is built from the attribute's pointer and size, so it does not depend on a
        // terminating zero. Both bounds are passed as 0 and 128 since the same reader serves the
        // first note and the key count.
        return UIBuilderUtils::ReadIntInRange(inAttribute, std::string(attribute->value(), attribute->value_size()),
                                              ioContext, 0, 128);
    };
    const int32_t midiFirst = note("midi-first");
    const int32_t nbKeys = note("nb-keys");
    const float scaleKeysPosX = static_cast<float>(UIBuilderUtils::GetNumberInRange(
        "scale-keys-pos-x", inNode, style, 1.0, ioContext, -UIBuilderUtils::kMaxPixels, UIBuilderUtils::kMaxPixels));
    // Both switches are on only for a number above 0; an absent attribute leaves them off.
    const bool transparency = IntOf(UIBuilderUtils::GetAttribute("transparency", inNode, style), 0) > 0;
    const bool adjustSpacing = IntOf(UIBuilderUtils::GetAttribute("adjust-spacing", inNode, style), 0) > 0;
    const auto minimalSpacing = static_cast<int32_t>(UIBuilderUtils::GetIntAttributeBounded(
        "minimal-spacing", inNode, style, uint64_t{0}, ioContext, uint64_t{2147483647}));
    // The size variant has to be in the path before the constructor runs, as that is where the
    // folder is searched and read.
    folder = ApplyStringConstants(folder, {{"__SIZE__", NorvaneImageManager::GetInstance()->GetSizeVariant()}});
    // The keys found from the first note on must be the ones the file counts.
    return UIBuilderUtils::NamingAttribute("midi-first", inNode, style, [&] {
        return new Keyboard(inName, folder, parameters.mId, midiFirst, nbKeys, scaleKeysPosX, ioContext.mGenerator,
                            transparency, adjustSpacing, minimalSpacing);
    });
}

Keyboard::Keyboard(const std::string& inName, const std::string& inImageFolder, int32_t inParamBaseId,
                   int32_t inMidiFirst, int32_t inNbKeys, float inScaleKeysPosX,
                   IParameterControllerGenerator* inGenerator, bool inTransparency, bool inAdjustSpacing,
                   int32_t inMinimalSpacing)
    : SmartComponent(inName), ISmartComponentListener(inName + "_Listener"), mGenerator(inGenerator),
      mParamBaseId(inParamBaseId), mMidiFirst(inMidiFirst), mTransparency(inTransparency),
      mAdjustSpacing(inAdjustSpacing), mMinimalSpacing(inMinimalSpacing), mScaleKeysPosX(inScaleKeysPosX)
{
    // The folder is located through its info.txt, so that file has to exist even though its
    // content is not read here. The part returned in found is put before the marker, and the
    // parent of the result is the key folder.
    const std::string marker = inImageFolder + "/info.txt";
    std::string found;
    std::string keysFolder;
    if (Resources::GetInstance()->FindFile(marker, found, true))
        keysFolder = std::filesystem::path(found + marker).parent_path().string();
    FillMapKeysInfos(keysFolder, inNbKeys, inMidiFirst);
    mHeldNotes.clear();
    const auto count = static_cast<int32_t>(mKeys.size());
    // The scan drops notes outside the range, so a matching count means that the range has no gap:
    // 25 keys from 36 are exactly 36 to 60. LoadKeysImages relies on this when it numbers the
    // parameters. A note with just one of its two images is counted as well.
    if (count != inNbKeys)
        NTHROW("attribute nb-keys=\"" + std::to_string(inNbKeys) + "\": Nb keys in xml (" + std::to_string(inNbKeys) +
               ") is different of nb resources files (" + std::to_string(count) + ")");
    if (count > 0 && mKeys.begin()->first != inMidiFirst)
        NTHROW("Midi Note found in xml (" + std::to_string(inMidiFirst) + ") is not in the file (" +
               std::to_string(mKeys.begin()->first) + ")");
}

Keyboard::~Keyboard()
{
    // The keys are children of the SmartComponent base, which is destroyed after the listener
    // base, so they must forget this listener while it still exists.
    for (auto& [note, info] : mKeys)
        if (info.mKey)
            info.mKey->RemoveListener(this);
    mKeys.clear();
    mHeldNotes.clear();
}

// Fills the map with one entry per note, each gathering its "up" and "down" file. It uses
// mScaleKeysPosX, which therefore has to be set before the call. Should two files name the same
// note and state, the later in name order wins.
void Keyboard::FillMapKeysInfos(const std::string& inFolder, int32_t inNbKeys, int32_t inMidiFirst)
{
    mKeys.clear();
    // The folder's entries in name order, so that the same folder always gives the same keys.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(inFolder))
        if (!entry.is_directory())
            entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());

    for (const std::filesystem::path& path : entries)
    {
        const std::vector<std::string> parts = NameParts(path);
        if (parts.at(0) == "info")
            continue;
        // Parts after the fifth are accepted and ignored, so "key_down_61_bounds_34_58.png" is
        // read as note 61, pressed, at x 34.
        const bool wellFormed =
            parts.size() >= 5 && parts[0] == "key" && parts[3] == "bounds" && (parts[1] == "up" || parts[1] == "down");
        if (!wellFormed)
        {
            // The map is emptied before the throw so that no half-read set of keys remains.
            mKeys.clear();
            NTHROW("Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND " + path.string());
        }
        const int32_t note = std::stoi(parts[2]);
        // Files for other notes are not an error: one folder can serve keyboards that show only
        // part of its range.
        if (note < inMidiFirst || note >= inMidiFirst + inNbKeys)
            continue;
        // The scaled position is cut towards zero: 101 with a scale of 0.5 becomes 50.
        const auto x = static_cast<int32_t>(static_cast<float>(std::stoi(parts[4])) * mScaleKeysPosX);
        KeyInfo& info = mKeys[note];
        if (parts[1] == "up")
        {
            info.mReleasedImagePath = path.string();
            info.mReleasedImageX = x;
        }
        else
        {
            info.mPressedImagePath = path.string();
            info.mPressedImageX = x;
        }
    }
}

void Keyboard::LoadKeysImages()
{
    int32_t index = 0;
    for (auto& [note, info] : mKeys)
    {
        // The map runs in ascending note order, so the lowest note takes the base parameter and
        // the next ones follow. The unique_ptr frees the key if a check or an image below throws.
        auto key = std::make_unique<KeyboardKey>(getName().toStdString() + "_" + std::to_string(note), mGenerator,
                                                 mParamBaseId + index);
        ++index;
        key->SetNote(note);
        if (key->GetParameterController(-1)->IsDiscrete())
            throw CException("Do not use a discrete parameter for Keyboard keys - it makes the top part of the keys "
                             "inactive due to a velocity < 0.5",
                             "Norvane::JuceNorvaneLib::KeyboardKey::KeyboardKey", __LINE__);
        auto require = [&](const char* inKey, const std::string& inPath) {
            if (!key->AddImage(inKey, inPath, true))
                throw CException("Can't find image " + inPath + " for keyboard " + getName().toStdString(),
                                 "Norvane::JuceNorvaneLib::Keyboard::LoadKeysImages", __LINE__);
        };
        require("img-on", info.mPressedImagePath);
        // The hover images repeat the normal ones, so a key looks the same under the pointer.
        key->AddImage("img-hover-on", info.mPressedImagePath, true);
        require("img-off", info.mReleasedImagePath);
        key->AddImage("img-hover-off", info.mReleasedImagePath, true);
        // KeyInfo holds a plain pointer and does not own the key. Until the caller registers it as
        // a child, only the caller's catch block would delete it.
        info.mKey = key.release();
    }
}

void Keyboard::InitAsynchronouslyAtTheEnd()
{
    // Keys of an earlier build, and any child the description gave the keyboard, go first.
    for (auto& [note, info] : mKeys)
        info.mKey = nullptr;
    // The pointers were cleared first because this destroys the keys they pointed to.
    mChildren.clear();
    mHeldNotes.clear();

    try
    {
        LoadKeysImages();
    }
    catch (...)
    {
        // The keys made so far belong to nobody yet.
        for (auto& [note, info] : mKeys)
        {
            delete info.mKey;
            info.mKey = nullptr;
        }
        throw;
    }

    const KeyInfo& first = mKeys[mMidiFirst];
    // Moves the keyboard's origin to the leftmost image of the first key: with pressed at 12 and
    // released at 10 the offset is 10, leaving 2 and 0. The positions are changed in place, so a
    // later build finds an offset of 0 and does not shift them again.
    mLeftOffset = std::min(first.mPressedImageX, first.mReleasedImageX);
    const int32_t count = static_cast<int32_t>(mKeys.size());
    int32_t index = 0;
    for (auto& [note, info] : mKeys)
    {
        KeyboardKey* key = info.mKey;
        // With nb-keys 0, the lookup of the first note above has added an entry that has no key.
        if (!key)
            continue;
        info.mPressedImageX -= mLeftOffset;
        info.mReleasedImageX -= mLeftOffset;
        key->AddListener(this);
        // Without transparency each key lies behind the ones below it; with it the lower half goes
        // in front, the lowest half's highest key frontmost.
        const bool inFront = mTransparency && index < count / 2;
        // Here -1 puts the key in front of its siblings and 0 behind them. With 25 transparent
        // keys, indices 0 to 11 go in front, giving 11, 10 down to 0, then 12 up to 24 from front
        // to back.
        addAndMakeVisible(key, inFront ? -1 : 0);
        int width = 0;
        int height = 0;
        key->GetImageSize("img-off", width, height);
        // The released image's own size is only a starting point; Layout replaces it with one
        // scaled to the keyboard's height.
        key->setBounds(info.mReleasedImageX, 0, width, height);
        RegisterChild(key);
        ++index;
    }
    Layout();
}

void Keyboard::UpdateRelativeChildBounds()
{
    // The base class goes first because Layout takes each key's x from the bounds it has at that
    // moment.
    SmartComponent::UpdateRelativeChildBounds();
    Layout();
}

// Recomputes the key sizes from the images and then, if asked, evens out the gaps between white
// keys. Starting from the images each time keeps the spacing corrections of earlier calls from
// adding up.
void Keyboard::Layout()
{
    for (auto& [note, info] : mKeys)
    {
        KeyboardKey* key = info.mKey;
        if (!key || key->getWidth() <= 0)
            continue;
        // Both states share the left edge, so a press can change a key's size but does not move it
        // sideways.
        info.mPressedX = info.mReleasedX = key->getX();
        auto scaled = [this](KeyboardKey* inKey, const char* inImage, int32_t& outWidth, int32_t& outHeight) {
            int w = 0;
            int h = 0;
            if (!inKey->GetImageSize(inImage, w, h) || h <= 0)
                return;
            // The height decides the scale and the width keeps the image's proportions: a 24 by
            // 160 image on a keyboard 80 high becomes 12 by 80. The two images are scaled
            // separately, as their sizes may differ.
            const float s = static_cast<float>(getHeight()) / static_cast<float>(h);
            outWidth = static_cast<int32_t>(static_cast<double>(w) * s);
            outHeight = static_cast<int32_t>(static_cast<double>(h) * s);
        };
        scaled(key, "img-on", info.mPressedWidth, info.mPressedHeight);
        scaled(key, "img-off", info.mReleasedWidth, info.mReleasedHeight);
        UpdateKeyBounds(note, false);
    }
    if (!mAdjustSpacing)
        return;

    // Every white key with the white key before it: the gap between them.
    struct Pair
    {
        int32_t mNote;
        int32_t mPrevious;
    };
    std::vector<Pair> pairs;
    for (auto& [note, info] : mKeys)
    {
        const int32_t distance = DistanceToPreviousWhite(note);
        // Black keys and a white key whose predecessor is not on the keyboard form no pair. This
        // also guarantees that the [] lookups in gapOf find existing entries.
        if (!info.mKey || info.mKey->getWidth() <= 0 || distance == 0 || mKeys.count(note - distance) == 0)
            continue;
        pairs.push_back({note, note - distance});
    }
    auto gapOf = [this](const Pair& inPair) {
        const KeyInfo& previous = mKeys[inPair.mPrevious];
        // The gap runs from the previous key's right edge, at its pressed width, to this key's
        // left edge: x 22 after a key at 0 that is 20 wide gives 2. A negative gap means an
        // overlap.
        return mKeys[inPair.mNote].mPressedX - previous.mPressedWidth - previous.mPressedX;
    };
    int32_t minGap = 1000;
    for (const Pair& pair : pairs)
        minGap = std::min(minGap, gapOf(pair));
    // The smallest gap found becomes the gap for all pairs, unless the minimal spacing is larger.
    // Gaps of 1, 2 and 1 with a minimum of 0 aim at 1; with a minimum of 2 they aim at 2.
    const int32_t target = std::max(minGap, mMinimalSpacing);
    for (const Pair& pair : pairs)
    {
        const int32_t gap = gapOf(pair);
        if (gap == target)
            continue;
        KeyInfo& previous = mKeys[pair.mPrevious];
        // Only the width of the left key changes, never a position: a gap of 2 aiming at 1 widens
        // it by 1, a gap of 1 aiming at 2 narrows it by 1. A key is the left one in a single pair,
        // so no correction disturbs another gap.
        previous.mPressedWidth += gap - target;
        previous.mReleasedWidth += gap - target;
        UpdateKeyBounds(pair.mPrevious, false);
    }
}

void Keyboard::UpdateKeyBounds(int32_t inNote, bool inPressed)
{
    const auto found = mKeys.find(inNote);
    if (found == mKeys.end() || !found->second.mKey)
        return;
    const KeyInfo& info = found->second;
    if (inPressed)
        info.mKey->setBounds(info.mPressedX, 0, info.mPressedWidth, info.mPressedHeight);
    else
        info.mKey->setBounds(info.mReleasedX, 0, info.mReleasedWidth, info.mReleasedHeight);
}

KeyboardKey* Keyboard::GetKey(int32_t inNote) const
{
    // Null for a note outside the keyboard, and also for a known note whose key has not been built
    // yet.
    const auto found = mKeys.find(inNote);
    return found == mKeys.end() ? nullptr : found->second.mKey;
}

int32_t Keyboard::ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight)
{
    // The ratio grows from 0 at the top of the key towards 1 at the bottom. At y 30 of 60 a white
    // key uses 0.5, while a black key, doubled, already uses 1. The references are only read here.
    const float ratio = static_cast<float>(inY) / static_cast<float>(inHeight);
    if (!inIsBlackKey || inForceWhiteRule)
        return VelocityOfRatio(ratio);
    return VelocityOfRatio(2.0f * ratio);
}

void Keyboard::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* key = dynamic_cast<KeyboardKey*>(inComponent);
    if (!key)
        return;
    int32_t y = inEvent.y;
    int32_t height = key->getHeight();
    const int32_t note = key->GetNote();
    const int32_t velocity = ComputeVelocity(IsBlackNote(note & 0xff), false, y, height);
    // A fresh click is its own parent: the note is filed under the key that was pressed.
    NoteOnMouse(note, static_cast<uint32_t>(velocity), static_cast<uint32_t>(note));
}

void Keyboard::onSmartComponentMouseUp(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (auto* key = dynamic_cast<KeyboardKey*>(inComponent))
        NoteOffMouse(static_cast<uint32_t>(key->GetNote()));
}

void Keyboard::enablementChanged()
{
    SmartComponent::enablementChanged();
    if (!isEnabled())
        Guard("enablementChanged",
              [this] { ReleaseAllHeld(mHeldNotes, [this](uint32_t inParent) { NoteOffMouse(inParent); }); });
}

void Keyboard::onSmartComponentMouseDrag(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* dragged = dynamic_cast<KeyboardKey*>(inComponent);
    if (!dragged)
        return;
    // Drag events keep coming to the key first pressed, with positions relative to it. They are
    // moved into the keyboard's space to find the key under the pointer, and that search respects
    // hitTest, so transparent image parts are passed through.
    const juce::Point<int> point(dragged->getX() + inEvent.x, dragged->getY() + inEvent.y);
    auto* target = dynamic_cast<KeyboardKey*>(getComponentAt(point));
    const auto parent = static_cast<uint32_t>(dragged->GetNote());
    const auto held = mHeldNotes.find(parent);
    // Off the keys the last note keeps sounding, and moving within the sounding key does not play
    // it again.
    if (!target || held == mHeldNotes.end() || target->GetNote() == held->second)
        return;
    NLOG("gui_event", kLogNotice, "Drag kbd - release note ", held->second);
    // The old note goes first, since a gesture holds one note at a time. The iterator held must
    // not be used after this call, which may remove its entry.
    NoteOffMouse(parent);
    int32_t y = inEvent.y;
    int32_t height = target->getHeight();
    // The keys all sit at y 0, so the dragged key's y also fits the target. The white rule applies
    // to black keys too: y 30 of 60 counts as 0.5 here, not 1.
    const int32_t velocity = ComputeVelocity(false, true, y, height);
    NLOG("gui_event", kLogNotice, "Drag event from ", dragged->GetNote(), " to ", target->GetNote(),
         "(velo:", velocity, ")");
    // The new note stays filed under the starting key: after a drag from 60 to 62, the mouse up on
    // 60 releases 62.
    NoteOnMouse(target->GetNote(), static_cast<uint32_t>(velocity), parent);
}

void Keyboard::onSmartComponentToggled(SmartComponent* inComponent)
{
    if (auto* key = dynamic_cast<KeyboardKey*>(inComponent))
        UpdateKeyBounds(key->GetNote(), key->GetToggleState());
}

void Keyboard::NoteOnMouse(int32_t inKeyNum, uint32_t inVelocity, uint32_t inParentKey)
{
    HoldNote(mHeldNotes, [this](int32_t inNote) { return GetKey(inNote); }, inKeyNum, inVelocity, inParentKey,
             "Keyboard");
}

void Keyboard::NoteOffMouse(uint32_t inParentKey)
{
    ReleaseNote(mHeldNotes, [this](int32_t inNote) { return GetKey(inNote); }, inParentKey, "Keyboard", false);
}

} // namespace Norvane::JuceNorvaneLib
