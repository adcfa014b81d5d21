/*
 * Shows a pedal board by switching ready-made pictures on and off. Bound parameter 0 chooses
 * between the out and direct-out cables, parameter 1 the pedal in slot 0, and parameter n + 1 the
 * effect in slot n. UpdateAfterChildrenLoading sorts the loaded children into pedals and effects,
 * then MakeCables creates the cable pictures for the possible connections. From then on
 * UpdateViewFromModel reads the parameters, places the chosen components and lets UpdateCables
 * show the cables that join the occupied slots.
 */
#include "widgets/cables/EffectPedals.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "math/ArithmeticExpression.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr const char* kWhere = "Norvane::JuceNorvaneLib::EffectPedals::UpdateAfterChildrenLoading";
// More slots than this cannot be a board (and would make thousands of pictures).
constexpr int kMaxSlots = 64;

} // namespace

// Takes the number at the start of the text and ignores what follows: "12px" gives 12, and text
// with no leading number gives 0 without an error. The required flag checks only that the
// attribute is present.
int ReadLeadingInt(rapidxml::xml_node<char>* inNode, const char* inAttribute, bool inRequired, int inDefault)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inAttribute);
    if (!attribute)
    {
        if (inRequired)
            NTHROW("Attribute (" + std::string(inAttribute) + ") required not defined");
        return inDefault;
    }
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good value.
    errno = 0;
    const long value = std::strtol(attribute->value(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN)
        NTHROW("Attribute (" + std::string(inAttribute) + ") out of range: " + attribute->value());
    return static_cast<int>(value);
}

// ---- EffectPedals ----

EffectPedals::EffectPedals(const std::string& inName, IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, const EffectPedalsAttributes& inAttributes)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mAttributes(inAttributes)
    , mSlotCount(static_cast<int>(inParamIds.size()) - 1)
    , mSlotWidth(static_cast<float>(inAttributes.mSlotWidth))
{
    const std::string where = "EffectPedals " + inName + ": ";
    // These checks come before the slot count is used as a size; with no parameters it would be -1
    // and turn into a huge size_t.
    if (inParamIds.size() < 2)
        NTHROW(where + "needs an output switch and a pedal selector");
    if (inAttributes.mNbSlots != mSlotCount)
        NTHROW(where + "nb-slots (" + std::to_string(inAttributes.mNbSlots) +
               ") is not the number of bound parameters less one (" + std::to_string(mSlotCount) + ")");
    const auto size = static_cast<size_t>(mSlotCount);
    // Four slots need five parameters, four out, four direct-out and three link pictures, since a
    // link spans at most three slots.
    if (mAttributes.mOutCableImages.size() != size || mAttributes.mDirectOutCableImages.size() != size ||
        mAttributes.mLinkCableImages.size() != size - 1)
        NTHROW(where + "one out, one direct-out and (less one) one link picture per slot");
    mInCables.assign(size, nullptr);
    mOutCables.assign(size, nullptr);
    mDirectOutCables.assign(size, nullptr);
    // Indexed by from-slot, then to-slot. MakeCables fills only entries whose to-slot is the
    // higher one; a null entry means no picture.
    mLinkCables.assign(size, std::vector<SmartComponent*>(size, nullptr));
}

EffectPedals::~EffectPedals()
{
    // Called from this body because the members that UpdateViewFromModel uses are still alive
    // here; they are gone by the time the base destructors run.
    ExpireSlotConnections();
}

// Reads the board's attributes with the node and its predefined style both at hand, and builds the
// picture names. The numbers nb-slots and slot-width are required, while the picture paths default
// to an empty string.
EffectPedalsAttributes EffectPedals::GetEffectPedalsAttribute(rapidxml::xml_node<char>* inNode,
                                                              const std::string& inName, UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    const auto required = [&](const char* inAttribute) {
        const XmlAttribute* attribute = GetAttribute(inAttribute, inNode, style);
        if (!attribute)
            NTHROW("Attribute (" + std::string(inAttribute) + ") required not defined");
        return std::string(attribute->value());
    };
    const auto path = [&](const char* inAttribute) {
        return GetStringAttribute(inAttribute, inNode, style, std::string(), ioContext.mStringConstants);
    };
    EffectPedalsAttributes attributes;
    const std::string slots = required("nb-slots");
    try
    {
        // std::stoi throws on text without a leading number and on overflow; both are caught and
        // reported with the board's name.
        attributes.mNbSlots = std::stoi(slots);
    }
    catch (const std::exception&)
    {
        NTHROW("EffectPedals " + inName + ": nb-slots is not a number: " + slots);
    }
    if (attributes.mNbSlots < 1 || attributes.mNbSlots > kMaxSlots)
        NTHROW("EffectPedals " + inName + ": nb-slots out of range 1.." + std::to_string(kMaxSlots) + ": " + slots);
    attributes.mSlotWidth = ReadIntInRange("slot-width", required("slot-width"), ioContext, 0,
                                           static_cast<int32_t>(kMaxPixels));
    attributes.mInCableImage = path("cable-in-img-path") + "1.png";
    const std::string out = path("cable-out-img-path");
    const std::string direct = path("cable-direct-out-img-path");
    const std::string link = path("cable-link-img-path");
    // File numbers start at 1 but slots at 0, so slot 0 uses the out picture ending in 1.png. For
    // links the number is the distance between the slots, which is why there is one fewer.
    for (int k = 1; k <= attributes.mNbSlots; ++k)
    {
        attributes.mOutCableImages.push_back(out + std::to_string(k) + ".png");
        attributes.mDirectOutCableImages.push_back(direct + std::to_string(k) + ".png");
        if (k < attributes.mNbSlots)
            attributes.mLinkCableImages.push_back(link + std::to_string(k) + ".png");
    }
    attributes.mNoStompImage = path("cable-nostomp-img-path") + ".png";
    attributes.mNoStompDirectImage = path("cable-nostomp-direct-img-path") + ".png";
    return attributes;
}

// The share of the board's width that one slot takes. It is fixed at the first non-zero width, so
// slots scale with the board: 128 px on a 1024 px board is 0.125, and at 2048 px a slot becomes
// 256 px wide. Gives 0 while there is no width.
float EffectPedals::Fraction() const
{
    // A board laid out at width 0 learns its fraction at its first real width.
    if (mFractionKnown)
        return mSlotFraction;
    return getWidth() > 0 ? mSlotWidth / static_cast<float>(getWidth()) : 0.0f;
}

int EffectPedals::SlotX(int inSlot) const
{
    return static_cast<int>(static_cast<float>(getWidth()) * Fraction() * static_cast<float>(inSlot));
}

// An index out of range or a parameter without a controller reads as 0, the same value
// UpdateCables takes for an empty slot or the direct output.
int EffectPedals::IndexOf(int inParamIndex)
{
    auto& entries = GetEntries();
    if (inParamIndex < 0 || static_cast<size_t>(inParamIndex) >= entries.size() ||
        !entries[static_cast<size_t>(inParamIndex)].mController)
        return 0;
    return entries[static_cast<size_t>(inParamIndex)].mController->GetDiscreteIndex();
}

// Creates one cable picture sized from its image and adds it as a child. Returns null if the image
// cannot be loaded; callers keep that null, and UpdateCables skips it.
SmartComponent* EffectPedals::MakeCable(const std::string& inName, const std::string& inImage,
                                        juce::Point<int> inPlace, CablePlacement inPlacement, bool inOnTop)
{
    auto cable = std::make_unique<SmartComponent>(inName);
    if (!cable->AddImage("bg-image", inImage, true))
        return nullptr;
    int w = 0;
    int h = 0;
    cable->GetImageSize("bg-image", w, h);
    // The place is the bottom left corner for kAbove and the top left for the other two. A picture
    // 30 px high at y 100 starts at 70 for kAbove, and kPadded adds 20 px to its width and 10 to
    // its height.
    switch (inPlacement)
    {
    case CablePlacement::kAbove: cable->setBounds(inPlace.x, inPlace.y - h, w, h); break;
    case CablePlacement::kBelow: cable->setBounds(inPlace.x, inPlace.y, w, h); break;
    case CablePlacement::kPadded: cable->setBounds(inPlace.x, inPlace.y, w + 20, h + 10); break;
    }
    SmartComponent* raw = cable.release();
    // Stacking order is relative to siblings, so the cable has to be registered before it is sent
    // to the front or back. Even at the front it stays below the pedals and effects, which are set
    // always on top.
    RegisterChild(raw);
    raw->setVisible(true);
    if (inOnTop)
        raw->toFront(false);
    else
        raw->toBack();
    return raw;
}

void EffectPedals::UpdateAfterChildrenLoading()
{
    // The order of the children matters: a pedal's or effect's place in its list is the parameter
    // index that selects it. A name holding both words counts as a pedal. The loop runs before
    // MakeCables so that it handles only the loaded children.
    for (auto& entry : mChildren)
    {
        SmartComponent* child = entry.mChild.get();
        const std::string name = entry.mName;
        if (name.find("Pedal") != std::string::npos)
            mPedals.push_back(child);
        else if (name.find("Effect") != std::string::npos)
            mEffects.push_back(child);
        child->setVisible(false);
        child->setAlwaysOnTop(true);
    }
    mFractionKnown = getWidth() > 0;
    mSlotFraction = mFractionKnown ? mSlotWidth / static_cast<float>(getWidth()) : 0.0f;
    // MakeCables takes its layout from the first pedal's bounds, so without a pedal no cables are
    // made and the cable tables stay null.
    if (mPedals.empty())
    {
        NLOG("init", kLogError, "The list of pedals is empty ", kWhere, 68);
        return;
    }
    MakeCables();
    // The board shows its parameters from the start, not from their first change.
    if (!mEffects.empty())
        UpdateViewFromModel(-1);
}

// Lays out the cables from the slot width K and the first pedal's right edge R and top Y. Each
// slot gets one in cable, a link to every later slot, an out and a direct-out cable; two more
// serve the empty board.
void EffectPedals::MakeCables()
{
    const float W = static_cast<float>(getWidth());
    const float f = Fraction();
    const int K = static_cast<int>(W * f);
    const juce::Rectangle<int> pedal = mPedals.front()->getBounds();
    const int R = pedal.getRight();
    const int Y = pedal.getY();
    // Left edge of a slot plus an offset. With K 128 and R 140, links from slot 1 start at x 128 +
    // 140 - 64 = 204.
    const auto xOf = [&](int inSlot, int inOffset) { return static_cast<int>(W * f * static_cast<float>(inSlot) + static_cast<float>(inOffset)); };
    for (int s = 0; s < mSlotCount; ++s)
    {
        const auto slot = static_cast<size_t>(s);
        mInCables[slot] = MakeCable("In Cable " + std::to_string(s), mAttributes.mInCableImage,
                                    {xOf(s, 0), Y + K / 6}, CablePlacement::kAbove, true);
        if (!mInCables[slot])
        {
            NLOG("init", kLogError, "There is no background image for the IN cable ", mAttributes.mInCableImage, kWhere, 82);
            // Without its in cable a slot gets no links or outputs either; their entries stay
            // null.
            continue;
        }
        for (int b = s + 1; b < mSlotCount; ++b)
        {
            // Pictures are chosen by distance, so slot 0 to 2 and slot 1 to 3 share the one at
            // index 1.
            const std::string& image = mAttributes.mLinkCableImages[static_cast<size_t>(b - s - 1)];
            auto* link = MakeCable("Link Cable " + std::to_string(s) + " to " + std::to_string(b), image,
                                   {xOf(s, R - K / 2), Y - K / 4}, CablePlacement::kBelow, true);
            if (!link)
                NLOG("init", kLogError, "There is no background image for the link cable ", image, kWhere, 100);
            mLinkCables[slot][static_cast<size_t>(b)] = link;
        }
        // The place does not depend on the slot: every out cable starts at the first pedal and
        // only the picture differs. With K 128, R 140 and Y 200 it is (76, 146).
        const juce::Point<int> outPlace(R - K / 2, Y - K / 3 - 12);
        mOutCables[slot] = MakeCable("Out Cable " + std::to_string(s), mAttributes.mOutCableImages[slot], outPlace,
                                     CablePlacement::kPadded, true);
        if (!mOutCables[slot])
        {
            NLOG("init", kLogError, "There is no background image for the out cable ", mAttributes.mOutCableImages[slot], kWhere, 117);
            continue;
        }
        mDirectOutCables[slot] = MakeCable("Out Cable " + std::to_string(s), mAttributes.mDirectOutCableImages[slot],
                                           outPlace, CablePlacement::kPadded, false);
        if (!mDirectOutCables[slot])
            NLOG("init", kLogError, "There is no background image for the direct out cable ",
                 mAttributes.mDirectOutCableImages[slot], kWhere, 133);
    }
    // These two cables are placed by slot width alone, not by the pedal. With K 128 the y is 51 +
    // 8 = 59, and the x is 256 + 42 + 128 = 426 for the first and 414 for the direct one.
    const int noStompY = 2 * K / 5 + 8;
    mNoStompCable = MakeCable("No Stomp Cable", mAttributes.mNoStompImage,
                              {static_cast<int>(2.0f * W * f + static_cast<float>(K / 3)) + 128, noStompY},
                              CablePlacement::kPadded, false);
    if (!mNoStompCable)
    {
        NLOG("init", kLogError, "There is no background image for the no stomp cable ", mAttributes.mNoStompImage, kWhere, 150);
        return;
    }
    mNoStompDirectCable = MakeCable("No Stomp Direct Cable", mAttributes.mNoStompDirectImage,
                                    {static_cast<int>(2.0f * W * f + 30.0f) + 128, noStompY},
                                    CablePlacement::kPadded, false);
    if (!mNoStompDirectCable)
        NLOG("init", kLogError, "There is no background image for the no stomp direct cable ",
             mAttributes.mNoStompDirectImage, kWhere, 165);
}

void EffectPedals::UpdateRelativeChildBounds()
{
    // The base class goes first, because the refresh below then sets the effects' x positions for
    // the new width.
    SmartComponent::UpdateRelativeChildBounds();
    if (!mFractionKnown && getWidth() > 0)
    {
        mSlotFraction = mSlotWidth / static_cast<float>(getWidth());
        mFractionKnown = true;
    }
    // Both lists are empty until the children have been loaded, so an earlier layout pass does not
    // touch the view.
    if (!mEffects.empty() && !mPedals.empty())
        UpdateViewFromModel(-1);
}

// Brings the whole board in line with the parameters, whichever one changed; the id matters only
// for clearing duplicate effects. It hides everything first and then shows what is selected, so
// nothing from the former state remains.
void EffectPedals::UpdateViewFromModel(int32_t inParamId)
{
    const int changed = GetParamIdxFromId(inParamId);
    // Index 2 is the first effect slot. The output switch and the pedal selector are left out, as
    // their values do not count through the effects.
    if (changed >= 2)
    {
        // Each effect sits in one slot at most: the other slots that hold it are emptied.
        const int index = IndexOf(changed);
        // If parameter 2 is set to effect 3 while parameter 4 holds 3, parameter 4 is written to
        // 0. The controller test is needed because an unbound entry also reads as index 0.
        for (int k = 2; k <= mSlotCount; ++k)
            if (k != changed && IndexOf(k) == index && GetEntries()[static_cast<size_t>(k)].mController)
                WriteInGesture(*this, GetParamIdFromIdx(k), 0.0f, false);
    }
    for (SmartComponent* pedal : mPedals)
        pedal->setVisible(false);
    const int pedalIndex = IndexOf(1);
    // An index past the end of the list shows no pedal at all.
    if (pedalIndex >= 0 && static_cast<size_t>(pedalIndex) < mPedals.size())
        mPedals[static_cast<size_t>(pedalIndex)]->setVisible(true);
    for (SmartComponent* effect : mEffects)
        effect->setVisible(false);
    for (int slot = 1; slot < mSlotCount; ++slot)
    {
        const int index = IndexOf(slot + 1);
        if (index < 0 || static_cast<size_t>(index) >= mEffects.size())
            continue;
        // There is one component per effect, so when several slots give the same index it ends up
        // in the last of them.
        SmartComponent* effect = mEffects[static_cast<size_t>(index)];
        // Only x follows the slot; y keeps the value from the layout.
        effect->setTopLeftPosition(SlotX(slot) + 10, effect->getY());
        effect->setVisible(true);
    }
    UpdateCables();
    repaint();
}

// Collects the occupied slots from left to right and shows the cables along that chain. With slots
// 0, 2 and 3 occupied it shows the in cable of 0, the links 0 to 2 and 2 to 3, and one output of
// 3.
void EffectPedals::UpdateCables()
{
    mChain.clear();
    for (int slot = 0; slot < mSlotCount; ++slot)
        if (IndexOf(slot + 1) != 0)
            mChain.push_back(slot);
    const auto show = [](SmartComponent* inCable, bool inVisible) {
        if (inCable)
            inCable->setVisible(inVisible);
    };
    for (int slot = 0; slot < mSlotCount; ++slot)
    {
        const auto s = static_cast<size_t>(slot);
        show(mInCables[s], false);
        show(mOutCables[s], false);
        show(mDirectOutCables[s], false);
        for (SmartComponent* link : mLinkCables[s])
            show(link, false);
    }
    show(mNoStompCable, false);
    show(mNoStompDirectCable, false);
    const bool out = IndexOf(0) != 0;
    // The chain must hold a slot for front() and back() below, so the empty board is dealt with
    // here by a single cable sent behind its siblings.
    if (mChain.empty())
    {
        SmartComponent* cable = out ? mNoStompCable : mNoStompDirectCable;
        show(cable, true);
        if (cable)
            cable->toBack();
        return;
    }
    show(mInCables[static_cast<size_t>(mChain.front())], true);
    // The chain is in ascending order, so each lookup falls in the half of the table that
    // MakeCables fills.
    for (size_t i = 1; i < mChain.size(); ++i)
        show(mLinkCables[static_cast<size_t>(mChain[i - 1])][static_cast<size_t>(mChain[i])], true);
    const auto last = static_cast<size_t>(mChain.back());
    show(out ? mOutCables[last] : mDirectOutCables[last], true);
}

// ---- StompCable ----

StompCable::StompCable(const std::string& inName, int inFromSlot, int inToSlot)
    : SmartComponent(inName), mFromSlot(inFromSlot), mToSlot(inToSlot)
{
}

// Both attributes must be present and are read before the allocation, so a rejected node leaks
// nothing. The caller receives the ownership of the new component.
StompCable* StompCable::Create(rapidxml::xml_node<char>* inNode, const std::string& inName)
{
    const int from = ReadLeadingInt(inNode, "from-slot", true, 0);
    const int to = ReadLeadingInt(inNode, "to-slot", true, 0);
    return new StompCable(inName, from, to);
}

} // namespace Norvane::JuceNorvaneLib
