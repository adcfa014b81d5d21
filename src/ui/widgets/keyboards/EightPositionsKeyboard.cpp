/*
 * Builds a playable piano keyboard from a folder of key pictures and keeps each picture in step
 * with the notes. The constructor indexes the files by note and position, and
 * InitAsynchronouslyAtTheEnd later turns that index into layered key components inside one scaled
 * inner component. A press, drag or release on a layer reaches the keyboard as a listener call,
 * which works out the note and velocity and records the note under the key where the gesture
 * began. When a key's state toggles, the keyboard refreshes that key and the next one up, since a
 * pressed neighbour changes how a key looks.
 */
#include "widgets/keyboards/EightPositionsKeyboard.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

// Stands in stored paths for the size variant's text, so the variant is chosen when an image is
// loaded and not when the folder is read.
constexpr const char* kSizePlaceholder = "__SIZE__";

// Cuts at each underscore and keeps empty parts: "pos_3_x_120" gives "pos", "3", "x", "120", and
// "a__b" has an empty middle part. Even an empty text gives one part, so the first element can be
// read without a size check.
std::vector<std::string> Split(const std::string& inText)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t end = inText.find('_', start);
        parts.push_back(inText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

bool IsWhite(int32_t inNote)
{
    return !IKeyboard::IsBlackNote(inNote & 0xff);
}

const std::string& SizeVariant()
{
    return NorvaneImageManager::GetInstance()->GetSizeVariant();
}

// A path with the size variant's text in place of the placeholder, or the other way round.
std::string WithSizeVariant(const std::string& inPath)
{
    return ApplyStringConstants(inPath, {{kSizePlaceholder, SizeVariant()}});
}
std::string SizeNeutral(const std::string& inPath)
{
    // With no variant there is no text to search for, so the path is stored as it is.
    if (SizeVariant().empty())
        return inPath;
    return ApplyStringConstants(inPath, {{SizeVariant(), kSizePlaceholder}});
}

} // namespace

// The component that holds every key layer at image size and is scaled as a whole.
class EightPositionsKeyboard::Inner : public SmartComponent
{
public:
    using SmartComponent::SmartComponent;
    // The keyboard's mKeys holds plain pointers to these layers, so they must be set to null and
    // the listeners removed before this call.
    void DeleteLayers() { mChildren.clear(); }
};

// ---- EightPositionsKeyboardKey -----------------------------------------------------------------

EightPositionsKeyboardKey::EightPositionsKeyboardKey(const std::string& inName, int32_t inNote,
                                                     IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : ButtonControlled(inName, true, inGenerator, inParamId), mNote(inNote)
{
    // Alpha 0 makes the hover colour invisible, so the photographed key isn't tinted under the
    // pointer.
    mHoverColour = juce::Colour(0x00ffffffu);
    // The note has to start on the press: the keyboard plays it on the click and ends it on the
    // mouse-up.
    mClickOnMouseDown = true;
    if (GetParameterController(-1)->IsDiscrete())
        throw CException("Do not use a discrete parameter for EightPositionsKeyboard keys - it makes the top part of "
                         "the keys inactive due to a velocity < 0.5",
                         "Norvane::JuceNorvaneLib::EightPositionsKeyboardKey::EightPositionsKeyboardKey", __LINE__);
}

EightPositionsKeyboardKey::~EightPositionsKeyboardKey()
{
    // Cut here because base class destructors run only after mImage and mPositionPaths are gone,
    // and a slot called then would find a key that is half destroyed.
    ExpireSlotConnections();
}

void EightPositionsKeyboardKey::mouseDown(const juce::MouseEvent& inEvent)
{
    // The key tells its keyboard; it neither toggles nor writes by itself. A press while the
    // parameter shows a MIDI-learn highlight belongs to the learn mode.
    if (IsAssignmentHighlighted(*this))
        return;
    SmartComponent::mouseDown(inEvent);
}

void EightPositionsKeyboardKey::mouseUp(const juce::MouseEvent& inEvent)
{
    // Always told, so a note held when a highlight came up is still released.
    SmartComponent::mouseUp(inEvent);
}

// Makes the key's shape clickable and not its rectangle. Layers overlap, so a point over a
// see-through part must be refused to let the layer behind receive the press. The keyboard's drag
// handling depends on this too, through getComponentAt.
bool EightPositionsKeyboardKey::hitTest(int inX, int inY)
{
    NLOG("gui_event", kLogNotice, "Down  on component ", getName().toStdString());
    if (!mImage.isValid())
        return mBgColour.getAlpha() != 0;
    if (getWidth() <= 0 || getHeight() <= 0)
        return false;
    // Maps the point from component size to image size: with a 60 pixel wide image in a 30 pixel
    // wide key, x = 15 reads column 30.
    const auto px = static_cast<int>(static_cast<double>(mImage.getWidth()) / getWidth() * inX);
    const auto py = static_cast<int>(static_cast<double>(mImage.getHeight()) / getHeight() * inY);
    // inX and inY are tested besides px and py because the cast rounds towards zero: -1 at a
    // factor of 0.5 would become column 0 and count as inside.
    if (inX < 0 || inY < 0 || px < 0 || py < 0 || px >= mImage.getWidth() || py >= mImage.getHeight())
        return false;
    // Faint pixels such as soft shadows, with alpha below 64 of 255, do not take the click.
    return mImage.getPixelAt(px, py).getAlpha() >= 64;
}

void EightPositionsKeyboardKey::PaintBackground(juce::Graphics& g)
{
    if (mImage.isValid())
        g.drawImage(mImage, 0, 0, getWidth(), getHeight(), 0, 0, mImage.getWidth(), mImage.getHeight());
}

int32_t EightPositionsKeyboardKey::UpdatePosition()
{
    // Three yes/no states packed into 0 to 7. A pressed key whose left white neighbour is also
    // down gives 1 + 4 = 5, which is the file numbered 6, as file numbers start at 1. Black keys
    // only reach 0 and 1, because onSmartComponentToggled sets the neighbour flags on white keys
    // alone.
    const int32_t index = (GetToggleState() ? 1 : 0) + 2 * (mLeftBlackPressed ? 1 : 0) + 4 * (mLeftWhitePressed ? 1 : 0);
    // The image test makes the first call load a picture even though the index is still at its
    // initial 0.
    if (index != mPositionIndex || !mImage.isValid())
    {
        mPositionIndex = index;
        LoadPositionImage();
    }
    return mPositionIndex;
}

void EightPositionsKeyboardKey::LoadPositionImage()
{
    const std::string path = GetKeyPositionImagePath(mPositionIndex);
    // An index without a path leaves an invalid image: nothing is painted, and hitTest falls back
    // to the background colour's alpha.
    mImage = path.empty() ? juce::Image() : NorvaneImageManager::GetInstance()->LoadImageFromFile(path);
    repaint();
}

std::string EightPositionsKeyboardKey::GetKeyPositionImagePath(int32_t inIndex) const
{
    // A key may have fewer than eight pictures, so an index that UpdatePosition computes correctly
    // can still lie past the end of the list.
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mPositionPaths.size())
    {
        NLOG("internal", kLogError,
             "[EightPositionsKeyboard] Trying to access an element at an invalid position, mPositionPaths size : ",
             mPositionPaths.size(), " , position : ", inIndex);
        return {};
    }
    const std::string& stored = mPositionPaths[static_cast<std::size_t>(inIndex)];
    if (stored.empty())
        NLOG("internal", kLogError, "[EightPositionsKeyboard] Position path is an empty string");
    return WithSizeVariant(stored);
}

void EightPositionsKeyboardKey::SendVelocity(uint32_t inVelocity)
{
    const float value = static_cast<float>(inVelocity) * IKeyboard::kVelocityStep;
    IParameterController* controller = GetParameterController(-1);
    // A keyboard declared without a parameter plays nothing.
    if (controller == nullptr || controller->GetParamId() == -1)
        return;
    NLOG("gui_event", kLogNotice, "EightPositionsKeyboard key clicked, param:", controller->GetName(),
         " velocity:", value);
    // Stops before BeginEdit, so a repeated velocity does not open an edit gesture with no change
    // in it. Exact comparison works here because the same velocity always multiplies out to the
    // same float.
    if (controller->GetValue() == value)
        return;
    controller->BeginEdit();
    SetValueOnNotifiedParams(value, true);
    controller->EndEdit();
}

// ---- EightPositionsKeyboard --------------------------------------------------------------------

EightPositionsKeyboard* EightPositionsKeyboard::Create(XmlNode* inNode, const std::string& inName,
                                                       UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The value is read straight after the check, so this relies on the check not returning when
    // the attribute is absent.
    auto required = [&](const char* inAttribute) {
        XmlAttribute* attribute = inNode->first_attribute(inAttribute);
        xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inAttribute);
        return std::string(attribute->value());
    };
    const std::string folder = required("img-path");
    // MIDI notes and key counts within the MIDI range.
    const int32_t midiFirst = UIBuilderUtils::ReadIntInRange("midi-first", required("midi-first"), ioContext, 0, 128);
    const int32_t nbKeys = UIBuilderUtils::ReadIntInRange("nb-keys", required("nb-keys"), ioContext, 0, 128);
    const float scaleKeysPosX = static_cast<float>(UIBuilderUtils::GetNumberInRange(
        "scale-keys-pos-x", inNode, nullptr, 1.0, ioContext, -UIBuilderUtils::kMaxPixels, UIBuilderUtils::kMaxPixels));
    // Only a number above zero turns transparency on; 0, a negative number and a missing attribute
    // all leave it off.
    const bool transparent =
        UIBuilderUtils::GetNumberInRange("transparency", inNode, nullptr, 0.0, ioContext, -1.0, 1.0) > 0.0;
    // The keys found from the first note on must be the ones the file counts.
    auto keyboard = UIBuilderUtils::NamingAttribute("midi-first", inNode, nullptr, [&] {
        return std::make_unique<EightPositionsKeyboard>(
            inName, ApplyStringConstants(folder, ioContext.mStringConstants), parameters.mId, midiFirst, nbKeys,
            ioContext.mGenerator, scaleKeysPosX, transparent);
    });
    // Optional. Without it the height of the black keys is measured from an image at the first
    // press on a black key. The keyboard is still held by a unique_ptr here, so a bad value that
    // throws does not leak it.
    if (const XmlAttribute* height = inNode->first_attribute("black-key-height"))
        keyboard->SetBlackKeyHeight(UIBuilderUtils::ReadIntInRange(
            "black-key-height", std::string(height->value(), height->value_size()), ioContext, 0,
            static_cast<int32_t>(UIBuilderUtils::kMaxPixels)));
    // Ownership passes to the caller.
    return keyboard.release();
}

EightPositionsKeyboard::EightPositionsKeyboard(const std::string& inName, const std::string& inImageFolder,
                                               int32_t inParamBaseId, int32_t inMidiFirst, int32_t inNbKeys,
                                               IParameterControllerGenerator* inGenerator, float inScaleKeysPosX,
                                               bool inTransparency)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , mGenerator(inGenerator)
    , mParamBaseId(inParamBaseId)
    , mMidiFirst(inMidiFirst)
    , mTransparency(inTransparency)
    , mScaleKeysPosX(inScaleKeysPosX)
    , mInner(std::make_unique<Inner>(inName + "_Transformed"))
{
    const std::string marker = WithSizeVariant(inImageFolder) + "/info.txt";
    std::string found;
    std::string keysFolder;
    // The search gives back the part that goes in front of the marker, so found + marker is the
    // full file path and its parent is the folder holding the keys.
    if (Resources::GetInstance()->FindFile(marker, found, true))
        keysFolder = std::filesystem::path(found + marker).parent_path().string();
    FillMapKeysInfos(keysFolder, inNbKeys, inMidiFirst);
    mHeldNotes.clear();
    const auto count = static_cast<int32_t>(mKeys.size());
    // Notes outside the range are dropped and the map holds each note once, so equal counts mean
    // that every note from midi-first on is present without a gap. CreateKeys depends on this when
    // it numbers the parameters by map order.
    if (count != inNbKeys)
        NTHROW("attribute nb-keys=\"" + std::to_string(inNbKeys) + "\": Nb keys in xml (" + std::to_string(inNbKeys) +
               ") is different of nb resources files (" + std::to_string(count) + ")");
    if (count > 0 && static_cast<int32_t>(mKeys.begin()->first) != inMidiFirst)
        NTHROW("Midi Note found in xml (" + std::to_string(inMidiFirst) + ") is not in the file (" +
               std::to_string(mKeys.begin()->first) + ")");
}

EightPositionsKeyboard::~EightPositionsKeyboard()
{
    // The layers live in mInner and mKeys only points at them, so the listeners have to go before
    // mInner is reset; afterwards these pointers are dangling.
    for (auto& [note, info] : mKeys)
    {
        if (info.mLower)
            info.mLower->RemoveListener(this);
        if (info.mUpper)
            info.mUpper->RemoveListener(this);
    }
    mInner.reset();
    mKeys.clear();
    mHeldNotes.clear();
}

SmartComponent& EightPositionsKeyboard::GetInner()
{
    return *mInner;
}

void EightPositionsKeyboard::FillMapKeysInfos(const std::string& inFolder, int32_t inNbKeys, int32_t inMidiFirst)
{
    namespace fs = std::filesystem;
    mKeys.clear();
    // Name order, so that the same folder always gives the same keys.
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(inFolder))
        if (entry.is_directory())
            folders.push_back(entry.path());
    // As text, "key_100" sorts before "key_60"; the map puts the notes back into numeric order.
    std::sort(folders.begin(), folders.end());

    for (const fs::path& folder : folders)
    {
        const std::string name = folder.filename().string();
        const std::vector<std::string> parts = Split(name);
        // A folder of another kind ends the reading instead of being skipped. Keys already read
        // stay in mKeys, and the constructor's count comparison then decides whether they are
        // enough.
        if (parts.at(0) != "key")
        {
            NLOG("gui", kLogError, "Folder found in EightPositionsKeyboard path is not a key : ", name);
            return;
        }
        const int32_t note = std::stoi(parts.at(1));
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        // The upper end is exclusive: midi-first 48 with 25 keys accepts notes 48 to 72. A folder
        // may therefore hold more keys than the keyboard shows.
        if (note < inMidiFirst || note >= inMidiFirst + inNbKeys)
            continue;
        for (const fs::path& file : files)
        {
            const std::vector<std::string> p = Split(file.stem().string());
            const std::string path = SizeNeutral(file.string());
            int32_t index = -1;
            bool lower = false;
            int32_t x = 0;
            // Five parts carry a layer prefix: "lower_pos_3_x_120" gives index 2 and x 120 in the
            // lower table. Any prefix other than "lower" goes to the upper table, like the
            // four-part names without one.
            if (p.size() >= 5 && p[1] == "pos" && p[3] == "x")
            {
                index = std::stoi(p[2]) - 1;
                lower = p[0] == "lower";
                x = std::stoi(p[4]);
            }
            else if (p.size() >= 4 && p[0] == "pos" && p[2] == "x")
            {
                index = std::stoi(p[1]) - 1;
                x = std::stoi(p[3]);
            }
            else
            {
                mKeys.clear();
                NTHROW("EightPositionsKeyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND " +
                       file.string());
            }
            // Positions are 1 to 8; a file of another number has no place in the tables.
            if (index < 0 || index >= 8)
            {
                NLOG("gui", kLogWarning, "EightPositionsKeyboard position out of 1-8 ignored: ", file.string());
                continue;
            }
            // The entry is created by the first usable file, so a key folder with no valid picture
            // adds no key and shows up in the count.
            KeyPositionsInfo& info = mKeys[static_cast<uint32_t>(note)];
            (lower ? info.mLowerPaths : info.mUpperPaths)[static_cast<std::size_t>(index)] = path;
            // Both layers of a position share this x. In name order "lower_pos" files come before
            // "pos" files, so if the two disagree the upper file's value stays.
            info.mX[static_cast<std::size_t>(index)] = x;
        }
    }
}

// Builds the layers from the indexed paths and reads the image sizes. A pair stays in unique_ptrs
// until it is complete, so a throw frees the current pair here, while InitAsynchronouslyAtTheEnd
// frees the finished ones through mKeys.
void EightPositionsKeyboard::CreateKeys()
{
    const std::string name = getName().toStdString();
    int32_t k = 0;
    for (auto& [note, info] : mKeys)
    {
        // Without a parameter every key stays unbound (the ids after -1 belong to other parameters).
        const int32_t id = mParamBaseId == -1 ? -1 : mParamBaseId + k;
        ++k;
        const auto n = static_cast<int32_t>(note);
        std::unique_ptr<EightPositionsKeyboardKey> lower;
        if (IsWhite(n) && !info.mLowerPaths[0].empty())
            lower = std::make_unique<EightPositionsKeyboardKey>(name + "_" + std::to_string(n) + "_Lower", n,
                                                                mGenerator, id);
        auto upper =
            std::make_unique<EightPositionsKeyboardKey>(name + "_" + std::to_string(n) + "_Upper", n, mGenerator, id);
        // Stops at the first missing position, because an entry's place in mPositionPaths is its
        // position index: with files 1, 2 and 4 only the first two are used.
        for (std::size_t i = 0; i < 8 && !info.mUpperPaths[i].empty(); ++i)
        {
            // The path must be in the list before the size is asked for, since
            // GetKeyPositionImagePath looks it up there.
            upper->mPositionPaths.push_back(info.mUpperPaths[i]);
            int w = 0;
            int h = 0;
            if (NorvaneImageManager::GetImageFileSize(upper->GetKeyPositionImagePath(static_cast<int32_t>(i)), w, h))
            {
                info.mWidth[i] = w;
                info.mUpperHeight[i] = h;
            }
            // The natural width is the furthest right edge of any upper picture: x 1200 with a
            // width of 80 makes it at least 1280. Layout divides by it to find the scale.
            mNaturalWidth = std::max(mNaturalWidth, info.mX[i] + info.mWidth[i]);
            if (!info.mLowerPaths[i].empty() && lower)
            {
                lower->mPositionPaths.push_back(info.mLowerPaths[i]);
                if (NorvaneImageManager::GetImageFileSize(lower->GetKeyPositionImagePath(static_cast<int32_t>(i)), w,
                                                          h))
                {
                    info.mWidth[i] = w;
                    info.mLowerHeight[i] = h;
                }
            }
        }
        info.mLower = lower.release();
        info.mUpper = upper.release();
    }
}

EightPositionsKeyboardKey* EightPositionsKeyboard::GetUpper(int32_t inNote) const
{
    const auto found = mKeys.find(static_cast<uint32_t>(inNote));
    return found == mKeys.end() ? nullptr : found->second.mUpper;
}

EightPositionsKeyboardKey* EightPositionsKeyboard::GetLower(int32_t inNote) const
{
    const auto found = mKeys.find(static_cast<uint32_t>(inNote));
    return found == mKeys.end() ? nullptr : found->second.mLower;
}

void EightPositionsKeyboard::InitAsynchronouslyAtTheEnd()
{
    // The layers of an earlier build go first.
    mChildren.clear();
    // Listeners and pointers are cleared before DeleteLayers, while the old layers still exist.
    for (auto& [note, info] : mKeys)
    {
        if (info.mLower)
            info.mLower->RemoveListener(this);
        if (info.mUpper)
            info.mUpper->RemoveListener(this);
        info.mLower = info.mUpper = nullptr;
    }
    mInner->DeleteLayers();
    mHeldNotes.clear();
    // CreateKeys only ever raises this value, so a rebuild with narrower images would keep the old
    // width without the reset.
    mNaturalWidth = 0;

    try
    {
        CreateKeys();
    }
    catch (...)
    {
        // The layers made so far belong to nobody yet.
        for (auto& [note, info] : mKeys)
        {
            delete info.mLower;
            delete info.mUpper;
            info.mLower = info.mUpper = nullptr;
        }
        throw;
    }

    mInner->setVisible(true);
    addChildComponent(mInner.get(), -1);
    const int32_t n = static_cast<int32_t>(mKeys.size());
    int32_t d = 0;
    for (auto& [note, info] : mKeys)
    {
        if (info.mLower)
            info.mLower->AddListener(this);
        info.mUpper->AddListener(this);
        // In JUCE -1 adds a component in front of its siblings and 0 adds it behind them. With
        // transparency the lower half of the keys stacks forwards and the rest goes to the back;
        // otherwise each new key goes behind the earlier ones.
        const int z = mTransparency && d < n / 2 ? -1 : 0;
        mInner->addAndMakeVisible(info.mUpper, z);
        if (info.mLower)
            mInner->addAndMakeVisible(info.mLower, z);
        UpdateKeyBounds(static_cast<int32_t>(note));
        if (info.mLower)
            mInner->RegisterChild(info.mLower);
        mInner->RegisterChild(info.mUpper);
        ++d;
    }
    // The inner component keeps the images' own width; only its transform fits it to the keyboard.
    mInner->setBounds(0, 0, mNaturalWidth, getHeight());
    // Notes already sounding show at once.
    for (auto& [note, info] : mKeys)
        for (EightPositionsKeyboardKey* layer : {info.mUpper, info.mLower})
            if (layer)
                layer->UpdateViewFromModel(-1);
    Layout();

    // From the outer keys inwards, so the middle keys' layers end in front.
    auto front = [](EightPositionsKeyboardKey* inLayer) {
        // Lookups give null for the lower layer of a black key, so that case passes through here.
        if (inLayer)
            inLayer->toFront(true);
    };
    const int32_t f = mMidiFirst;
    // For 25 keys from note 48, the first round raises uppers 49 and 71, then lowers 48 and 72;
    // the last raises lowers 59 and 61.
    for (int32_t i = 0; i < n / 2; ++i)
    {
        front(GetUpper(f + i + 1));
        front(GetUpper(f + n - i - 2));
        front(GetLower(f + i));
        front(GetLower(f + n - i - 1));
        // Two white keys side by side have no black key between them, as with 52 and 53. The
        // neighbour's upper layer is raised again so that the lower layer just brought forward
        // does not cover it. The next test does the same from the high end.
        if (IsWhite(f + i) && IsWhite(f + i + 1))
            front(GetUpper(f + i + 1));
        if (IsWhite(f + n - i - 1) && IsWhite(f + n - i - 2))
            front(GetUpper(f + n - i - 2));
    }
    // With an odd number of keys the loop never reaches the middle one: for 25 keys from 48 that
    // is note 60.
    const int32_t m = f + n / 2;
    if (IsWhite(m))
        front(GetLower(m));
}

// Moves both layers to the rectangle of the current position. Pictures of one key can differ in x
// and size, so this has to follow every change of state or neighbour flag. Coordinates are in
// image pixels, before scaling.
void EightPositionsKeyboard::UpdateKeyBounds(int32_t inNote)
{
    const auto found = mKeys.find(static_cast<uint32_t>(inNote));
    if (found == mKeys.end() || !found->second.mUpper)
        return;
    KeyPositionsInfo& info = found->second;
    const auto idx = static_cast<std::size_t>(info.mUpper->UpdatePosition());
    if (info.mLower)
        info.mLower->UpdatePosition();
    info.mUpper->setBounds(info.mX[idx], 0, info.mWidth[idx], info.mUpperHeight[idx]);
    if (info.mLower)
        info.mLower->setBounds(info.mX[idx], 0, info.mWidth[idx], info.mLowerHeight[idx]);
}

void EightPositionsKeyboard::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    Layout();
}

void EightPositionsKeyboard::Layout()
{
    for (auto& [note, info] : mKeys)
    {
        if (!info.mUpper)
            continue;
        UpdateKeyBounds(static_cast<int32_t>(note));
        // Loaded even if the position has not changed, because the path depends on the size
        // variant in force at this moment.
        info.mUpper->LoadPositionImage();
        if (info.mLower)
            info.mLower->LoadPositionImage();
    }
    // Nothing is scaled before the keys and the keyboard have a width.
    if (mNaturalWidth <= 0 || getWidth() <= 0)
        return;
    mScale = static_cast<float>(getWidth()) / static_cast<float>(mNaturalWidth);
    // A keyboard 960 wide with a natural width of 1280 gives 0.75, times the factor from the
    // attribute. The same value scales both axes, so the pictures keep their proportions.
    const float s = mScale * mScaleKeysPosX;
    // A zero, negative or non-finite factor would collapse or mirror the keys, so the previous
    // transform stays.
    if (s > 0.0f && std::isfinite(s))
        mInner->setTransform(juce::AffineTransform(s, 0.0f, 0.0f, 0.0f, s, 0.0f));
    mInner->repaint();
    repaint();
}

void EightPositionsKeyboard::UpdateAfterChildrenLoading()
{
    // A declared height wins over measuring: 120 pixels on a keyboard 200 high gives 0.6, and the
    // flag keeps MeasureBlackKeyRatio from replacing it. The height is needed as a divisor, so
    // nothing is set while it is zero.
    if (mBlackKeyHeightKnown && getHeight() > 0)
    {
        mBlackKeyRatio = static_cast<float>(mBlackKeyHeight) / static_cast<float>(getHeight());
        mBlackKeyRatioMeasured = true;
    }
}

void EightPositionsKeyboard::MeasureBlackKeyRatio(const EightPositionsKeyboardKey& inKey)
{
    // Set before the image is examined, so a failed measurement is not repeated on every press and
    // the ratio stays at 1.
    mBlackKeyRatioMeasured = true;
    mBlackKeyRatio = 1.0f;
    const juce::Image& image = inKey.GetCurrentImage();
    if (!image.isValid())
        return;
    bool opaqueSeen = false;
    // Looks from row 10 downwards for the first fully transparent row below an opaque one. If that
    // is row 240 of an image 400 high, the ratio is 0.6; if the picture runs to the bottom, it
    // stays 1. Any alpha above 0 counts as opaque here.
    for (int y = 10; y < image.getHeight(); ++y)
    {
        bool opaque = false;
        for (int x = 0; x < image.getWidth() && !opaque; ++x)
            opaque = image.getPixelAt(x, y).getAlpha() != 0;
        if (opaque)
            opaqueSeen = true;
        else if (opaqueSeen)
        {
            mBlackKeyRatio = static_cast<float>(y) / static_cast<float>(image.getHeight());
            return;
        }
    }
}

// Turns the height of a click into a velocity. Black keys are shorter than their image, so their
// ratio is stretched to make the tip count as the full length: y = 60 of 200 is 0.3, and with a
// black-key ratio of 0.6 it becomes 0.5, the same as y = 100 on a white key.
int32_t EightPositionsKeyboard::VelocityAt(bool inBlack, int32_t inY, int32_t inHeight) const
{
    const float ratio = inHeight > 0 ? static_cast<float>(inY) / static_cast<float>(inHeight) : 0.0f;
    if (!inBlack)
        return VelocityOfRatio(ratio);
    return VelocityOfRatio(mBlackKeyRatio > 0.0f ? ratio / mBlackKeyRatio : ratio);
}

int32_t EightPositionsKeyboard::ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY,
                                                int32_t& inHeight)
{
    return VelocityAt(inIsBlackKey && !inForceWhiteRule, inY, inHeight);
}

void EightPositionsKeyboard::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* key = dynamic_cast<EightPositionsKeyboardKey*>(inComponent);
    if (!key)
        return;
    const bool black = !IsWhite(key->GetNote());
    if (black && !mBlackKeyRatioMeasured)
        MeasureBlackKeyRatio(*key);
    // A glissando starts from where the gesture starts.
    mLastSwitchX = key->getX() + inEvent.x;
    mLastSwitchY = key->getY() + inEvent.y;
    const int32_t velocity = VelocityAt(black, inEvent.y, key->getHeight());
    NoteOnMouse(key->GetNote(), static_cast<uint32_t>(velocity), static_cast<uint32_t>(key->GetNote()));
}

void EightPositionsKeyboard::onSmartComponentMouseUp(SmartComponent* inComponent, const juce::MouseEvent&)
{
    // JUCE sends the mouse-up to the component that was pressed, even after a drag. Releasing by
    // that key's note therefore ends whichever note the glissando has reached.
    if (auto* key = dynamic_cast<EightPositionsKeyboardKey*>(inComponent))
        NoteOffMouse(static_cast<uint32_t>(key->GetNote()));
}

void EightPositionsKeyboard::enablementChanged()
{
    SmartComponent::enablementChanged();
    if (!isEnabled())
        Guard("enablementChanged",
              [this] { ReleaseAllHeld(mHeldNotes, [this](uint32_t inParent) { NoteOffMouse(inParent); }); });
}

void EightPositionsKeyboard::onSmartComponentMouseDrag(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* source = dynamic_cast<EightPositionsKeyboardKey*>(inComponent);
    if (!source)
        return;
    const int32_t X = source->getX() + inEvent.x;
    const int32_t Y = source->getY() + inEvent.y;
    const float s = mScale * mScaleKeysPosX;
    // The lookup is made on the keyboard itself, so the inner point is scaled first: at 0.75, x =
    // 800 becomes 600.
    const juce::Point<int> at(static_cast<int>(static_cast<float>(X) * s), static_cast<int>(static_cast<float>(Y) * s));
    auto* target = dynamic_cast<EightPositionsKeyboardKey*>(getComponentAt(at));
    const auto sourceNote = static_cast<uint32_t>(source->GetNote());
    const auto held = mHeldNotes.find(sourceNote);
    // Over a gap between keys the current note keeps sounding. A gesture with no held note, for
    // instance one released when the keyboard was disabled, starts nothing.
    if (!target || held == mHeldNotes.end())
        return;
    const int32_t cur = held->second;
    const int32_t t = target->GetNote();
    const int32_t yt = Y - target->getY();
    // The pointer must have moved towards the new key since the last switch, which stops flicker
    // where layers overlap. From note 60 with the last switch at x = 100, reaching 62 at x = 105
    // switches and at x = 95 does not. Moving down from a black key to a white one, or up from
    // white to black, also counts. Staying on the same note never does.
    const bool switchNote = (t > cur && X > mLastSwitchX) || (t < cur && X < mLastSwitchX) ||
                            (IsWhite(t) && !IsWhite(cur) && yt > mLastSwitchY) ||
                            (!IsWhite(t) && IsWhite(cur) && yt < mLastSwitchY);
    if (!switchNote)
        return;
    mLastSwitchX = X;
    mLastSwitchY = Y;
    NLOG("gui_event", kLogNotice, "Drag kbd - release note ", cur);
    // The old note goes first because the new one is held under the same parent key, which has
    // room for one note.
    NoteOffMouse(sourceNote);
    const int32_t velocity = VelocityAt(!IsWhite(t), yt, target->getHeight());
    NLOG("gui_event", kLogNotice, "Drag event from ", source->GetNote(), " to ", t, "(velo:", velocity, ")");
    NoteOnMouse(t, static_cast<uint32_t>(velocity), sourceNote);
}

void EightPositionsKeyboard::onSmartComponentToggled(SmartComponent* inComponent)
{
    auto* key = dynamic_cast<EightPositionsKeyboardKey*>(inComponent);
    if (!key)
        return;
    const int32_t n = key->GetNote();
    const bool s = key->GetToggleState();
    key->UpdatePosition();
    UpdateKeyBounds(n);
    // Sets one neighbour flag on both layers of a key, which must agree because they share one set
    // of bounds taken from the upper layer's position.
    auto setFlag = [this](int32_t inNote, bool EightPositionsKeyboardKey::*inFlag, bool inOn) {
        for (EightPositionsKeyboardKey* layer : {GetUpper(inNote), GetLower(inNote)})
            if (layer && layer->*inFlag != inOn)
            {
                layer->*inFlag = inOn;
                layer->UpdatePosition();
            }
        UpdateKeyBounds(inNote);
    };
    // A black key affects only the white key directly above it: pressing 61 adds 2 to the position
    // of 62.
    if (!IsWhite(n))
    {
        if (GetUpper(n + 1))
            setFlag(n + 1, &EightPositionsKeyboardKey::mLeftBlackPressed, s);
        return;
    }
    if (!GetUpper(n + 1))
        return;
    // The next white key is one or two semitones up: 52 affects 53, while 60 skips the black 61
    // and affects 62, whose position goes from 0 to 4. At the top end of the keyboard there is no
    // such key and nothing is done.
    const int32_t w = IsWhite(n + 1) ? n + 1 : n + 2;
    if (!GetUpper(w))
        return;
    setFlag(w, &EightPositionsKeyboardKey::mLeftWhitePressed, s);
}

void EightPositionsKeyboard::NoteOnMouse(int32_t inKeyNum, uint32_t inVelocity, uint32_t inParentKey)
{
    // The upper layer stands for the key because every key has one, black keys included. The lower
    // layer is bound to the same parameter id.
    HoldNote(mHeldNotes, [this](int32_t inNote) { return GetUpper(inNote); }, inKeyNum, inVelocity, inParentKey,
             "EightPositionsKeyboard");
}

void EightPositionsKeyboard::NoteOffMouse(uint32_t inParentKey)
{
    // Takes the key where the gesture began, not the sounding note, which may have changed during
    // a drag.
    ReleaseNote(mHeldNotes, [this](int32_t inNote) { return GetUpper(inNote); }, inParentKey,
                "EightPositionsKeyboard", true);
}

} // namespace Norvane::JuceNorvaneLib
