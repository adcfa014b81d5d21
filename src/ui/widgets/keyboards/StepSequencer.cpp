/*
 * Turns presses and drags on a row of child sliders into parameter edits, and paints the sequence
 * state around them. A press or drag is converted from the slider's coordinates to the
 * sequencer's, mapped to a step and a height value, passed through the current tool and written by
 * SetStepValue, which opens an edit gesture that EndGestures later closes. Parameter changes
 * travel the other way: Refresh reads them into cached fields, recolours and resizes the sliders,
 * then repaints. The children must be loaded before that, because their original colours and
 * widths are recorded then and reused on later updates.
 */
#include "widgets/keyboards/StepSequencer.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "widgets/Slider.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

// Whether a slider's parameter shows its MIDI-learn (or mapping) highlight.
bool ShowsLearnHighlight(const Slider& inSlider)
{
    // One flag on one entry is enough, so a slider with several controllers counts as highlighted
    // as soon as the first match is found. SetStepValue and the press handler both rely on this to
    // leave such a step alone.
    for (const ParamControllerEntry& entry : inSlider.GetEntries())
        if (entry.mMidi.mLearnShown || entry.mMidi.mMapAssignShown || entry.mMidi.mMacroAssignShown)
            return true;
    return false;
}

} // namespace

SStepSequencerAttribute StepSequencer::GetStepSequencerAttribute(XmlNode* inNode, const std::string& inName,
                                                                 UIBuilderContext& ioContext)
{
    // The optional style node is handed to each lookup below together with the element itself, so
    // an attribute may come from either.
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto attribute = [&](const char* inAttribute) { return UIBuilderUtils::GetAttribute(inAttribute, inNode, style); };
    auto boolean = [&](const char* inAttribute, bool inDefault) {
        const XmlAttribute* found = attribute(inAttribute);
        return found ? xml_tools::GetBoolAttribute(found, inName) : inDefault;
    };
    auto colour = [&](const char* inAttribute, juce::Colour inDefault) {
        const XmlAttribute* found = attribute(inAttribute);
        return found ? NColour::GetColourFromAttribute(found, ioContext) : inDefault;
    };

    SStepSequencerAttribute attributes;
    const XmlAttribute* maxStep = attribute("max-step");
    // Has to come before the count below, which dereferences the attribute pointer.
    xml_tools::CheckRequiredAttribute(maxStep, __FILE__, __LINE__, "max-step", inName);
    // Name and value are copied with their explicit sizes because rapidxml strings need not be
    // null-terminated. The range starts at 0 here; the lower limit of two steps is enforced by the
    // constructor.
    const auto count = [&](const XmlAttribute* inAttribute) {
        return UIBuilderUtils::ReadIntInRange(std::string(inAttribute->name(), inAttribute->name_size()),
                                              std::string(inAttribute->value(), inAttribute->value_size()), ioContext,
                                              0, static_cast<int32_t>(UIBuilderUtils::kMaxCount));
    };
    attributes.mMaxStep = count(maxStep);
    // Without "min-step" a sequence may be as short as one step.
    if (const XmlAttribute* minStep = attribute("min-step"))
        attributes.mMinStep = count(minStep);
    attributes.mAccentColour = colour("accent-color", attributes.mAccentColour);
    attributes.mCurrentColour = colour("current-color", attributes.mCurrentColour);
    // Falls back to the current-step colour, so it must be read after "current-color" has been
    // resolved.
    attributes.mAxisColour = colour("axis-color", attributes.mCurrentColour);
    attributes.mLink = boolean("link", true);
    attributes.mAccent = boolean("accent", true);
    attributes.mGlowOnAxis = boolean("glow-on-axis", false);
    attributes.mDrawGradient = boolean("draw-gradient", true);
    // With the gradient off, "gradient-alpha" is not read at all and the alpha keeps its default
    // of 0.3.
    if (attributes.mDrawGradient)
        if (const XmlAttribute* alpha = attribute("gradient-alpha"))
            attributes.mGradientAlpha = static_cast<float>(UIBuilderUtils::ReadNumberInRange(
                "gradient-alpha", std::string(alpha->value(), alpha->value_size()), ioContext, 0.0, 1.0));
    attributes.mUniformStepsColour = boolean("uniform-steps-color", false);
    return attributes;
}

StepSequencer::StepSequencer(const std::string& inName, const SStepSequencerAttribute& inAttributes,
                             IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mAttributes(inAttributes)
    , mParamIds(inParamIds)
{
    const int32_t steps = mAttributes.mMaxStep;
    // Later code counts on this minimum: the child count must equal it, which is what makes taking
    // the front child valid.
    if (steps < 2)
        NTHROW("Invalid number of steps, must be at least 2");
    // The parameter list is positional: 0 is the length, 1 the playing position, then one link per
    // step, then one accent per step. With 16 steps and both flags on, links take 2 to 17, accents
    // 18 to 33, and 34 parameters are needed; with both off, two are enough.
    mFirstLink = mAttributes.mLink ? 2 : 1;
    mFirstAccent = mAttributes.mAccent ? mFirstLink + steps : -1;
    const int32_t needed = mAttributes.mAccent ? mFirstAccent + steps : mAttributes.mLink ? 2 + steps : 2;
    if (static_cast<int32_t>(mParamIds.size()) < needed)
        NTHROW(inName + ": the step sequencer needs " + std::to_string(needed) + " parameters, " +
               std::to_string(mParamIds.size()) + " given");
    // Keeps the minimum within 0 and the step count, so the range that ReadParams scales the
    // length over cannot be negative.
    mAttributes.mMinStep = std::clamp(mAttributes.mMinStep, 0, steps);
    mLinks.assign(static_cast<std::size_t>(steps), 0.0f);
    mAccents.assign(static_cast<std::size_t>(steps), 0.0f);
    // Fills the caches from the model at once, so the first UpdateStepLook, which does not read
    // parameters itself, has values to work with.
    for (int32_t i = 0; i < steps; ++i)
    {
        if (mAttributes.mLink)
            mLinks[static_cast<std::size_t>(i)] = GetParameterController(ParamIdAt(mFirstLink + i))->GetValue();
        if (mAttributes.mAccent)
            mAccents[static_cast<std::size_t>(i)] = GetParameterController(ParamIdAt(mFirstAccent + i))->GetValue();
    }
    mCurrentStep = GetParameterController(ParamIdAt(1))->GetDiscreteIndex();
    mLength = GetParameterController(ParamIdAt(0))->GetDiscreteIndex();

    // The slots capture this object, which is why the destructor expires their connections before
    // anything else.
    Slots::RegisterSlot<void(int)>("SelectCurrentTool", [this](int inTool) {
        Guard("SelectCurrentTool", [&] { SelectTool(inTool); });
    });
    Slots::RegisterSlot<void()>("EraseAll", [this] { Guard("EraseAll", [&] { EraseAll(); }); });
    Slots::RegisterSlot<void()>("Randomize", [this] { Guard("Randomize", [&] { Randomize(); }); });
    // While on, a press on a step only picks it (for a link, say): no value is drawn.
    Slots::RegisterSlot<void(int)>("PickSteps", [this](int inOn) { mPicking = inOn != 0; });
}

StepSequencer::~StepSequencer()
{
    // Slots go first, so no signal can start an edit while the object is being torn down. The
    // children are then detached, since one kept alive elsewhere would otherwise notify a
    // destroyed listener.
    ExpireSlotConnections();
    for (ChildEntry& child : mChildren)
        if (child.mChild)
            child.mChild->RemoveListener(this);
}

int32_t StepSequencer::ParamIdAt(int32_t inIndex) const
{
    // A negative index also gives -1, which covers the accent start of -1 used when accents are
    // off.
    return inIndex >= 0 && inIndex < static_cast<int32_t>(mParamIds.size()) ? mParamIds[static_cast<std::size_t>(inIndex)]
                                                                              : -1;
}

Slider* StepSequencer::GetStepSlider(int32_t inStep) const
{
    if (inStep < 0 || inStep >= static_cast<int32_t>(mChildren.size()))
        return nullptr;
    // Null when the child is not a Slider as well as when the step is out of range; callers must
    // check.
    return dynamic_cast<Slider*>(mChildren[static_cast<std::size_t>(inStep)].mChild.get());
}

void StepSequencer::UpdateAfterChildrenLoading()
{
    // Steps and children are matched by index everywhere, so a differing count is refused here
    // rather than leaving steps without a slider.
    if (static_cast<int32_t>(mChildren.size()) != mAttributes.mMaxStep)
        NTHROW("Incompatible number of steps and sliders in sequencer");
    SmartComponent* first = mChildren.front().mChild.get();
    // The first child's colours stand for the whole row. They must be taken before UpdateStepLook
    // runs, as it overwrites foreground colours: with step 0 playing, the plain colour would
    // otherwise be recorded as the current-step colour.
    mGroupColour = first->mBgColour;
    mStepColour = first->mForegroundColour;
    mInactiveColour = first->mDisableColour;
    for (ChildEntry& child : mChildren)
    {
        child.mChild->AddListener(this);
        if (auto* slider = dynamic_cast<Slider*>(child.mChild.get()))
            slider->SetListenerDriven(true);
    }
    if (mAttributes.mLink)
    {
        // Records the unstretched widths, to which a step returns when its link is switched off.
        mLayoutWidths.clear();
        for (ChildEntry& child : mChildren)
            mLayoutWidths.push_back(child.mChild->getWidth());
    }
    // The playing step, accents and links as they stand when the editor opens.
    UpdateStepLook();
}

void StepSequencer::UpdateRelativeChildBounds()
{
    // The order matters: the base class places the children, their widths are recorded, and then
    // linked steps are stretched again. Recording after the stretch would make the stretched width
    // the one restored on unlinking.
    SmartComponent::UpdateRelativeChildBounds();
    if (!mAttributes.mLink || mChildren.empty())
        return;
    mLayoutWidths.clear();
    for (ChildEntry& child : mChildren)
        mLayoutWidths.push_back(child.mChild->getWidth());
    UpdateStepLook();
}

// ---- Model ----------------------------------------------------------------------------------------

void StepSequencer::ReadParams()
{
    const int32_t steps = mAttributes.mMaxStep;
    for (int32_t i = 0; i < steps; ++i)
    {
        if (mAttributes.mLink)
            mLinks[static_cast<std::size_t>(i)] = GetParameterController(ParamIdAt(mFirstLink + i))->GetValue();
        if (mAttributes.mAccent)
            mAccents[static_cast<std::size_t>(i)] = GetParameterController(ParamIdAt(mFirstAccent + i))->GetValue();
    }
    const float position = GetParameterController(ParamIdAt(1))->GetValue();
    // The position is normalised, so with 16 steps 0.5 gives step 8. A value of 1.0 gives 16, one
    // past the end, which the clamp brings back to 15.
    mCurrentStep = std::clamp(static_cast<int32_t>(static_cast<float>(steps) * position), 0, steps - 1);
    const float length = GetParameterController(ParamIdAt(0))->GetValue();
    const auto least = static_cast<float>(mAttributes.mMinStep);
    // Maps 0..1 onto the minimum length up to the step count, rounded to the nearest. With a
    // minimum of 1 and 16 steps, 0 gives 1, 0.5 gives 8.5 and so 9, and 1 gives 16.
    mLength = static_cast<int32_t>(std::round(length * (static_cast<float>(steps) - least) + least));
}

void StepSequencer::UpdateStepLook()
{
    const int32_t steps = std::min(mAttributes.mMaxStep, static_cast<int32_t>(mChildren.size()));
    for (int32_t i = 0; i < steps; ++i)
    {
        SmartComponent* child = mChildren[static_cast<std::size_t>(i)].mChild.get();
        // The playing step wins over an accent, and an accent over the plain colour. The plain
        // colour is written back explicitly, since the child may still carry a highlight from the
        // previous update.
        if (i == mCurrentStep)
            child->mForegroundColour = mAttributes.mCurrentColour;
        else if (mAttributes.mAccent && mAccents[static_cast<std::size_t>(i)] > 0.0f)
            child->mForegroundColour = mAttributes.mAccentColour;
        else
            child->mForegroundColour = mStepColour;
        // The last step has no neighbour to reach, so its link never changes its width.
        if (mAttributes.mLink && i < steps - 1 && static_cast<std::size_t>(i) < mLayoutWidths.size())
        {
            // A linked step extends to the left edge of the next one, closing the gap between
            // them. With steps at x 0 and 20 and a layout width of 18, the first is 20 wide when
            // linked and 18 when not. Left edges do not move, so StepAt gives the same answer
            // either way.
            const int width = mLinks[static_cast<std::size_t>(i)] <= 0.0f
                                  ? mLayoutWidths[static_cast<std::size_t>(i)]
                                  : mChildren[static_cast<std::size_t>(i) + 1].mChild->getX() - child->getX();
            // Resizes only on a real difference, and never to a negative width if the next child
            // lies to the left.
            if (width != child->getWidth())
                child->setSize(std::max(width, 0), child->getHeight());
        }
        child->repaint();
    }
}

void StepSequencer::Refresh()
{
    ReadParams();
    UpdateStepLook();
    repaint();
}

void StepSequencer::UpdateViewFromModel(int32_t inParamId)
{
    // Ids outside the sequencer's own list are ignored. For one of its own, all cached values are
    // read again, not just the one that changed.
    if (std::find(mParamIds.begin(), mParamIds.end(), inParamId) == mParamIds.end())
        return;
    Refresh();
}

int32_t StepSequencer::StepAt(int32_t inX) const
{
    const int32_t steps = std::min(mAttributes.mMaxStep, static_cast<int32_t>(mChildren.size()));
    // Compares with left edges alone, so a gap belongs to the step on its left. With edges at 0,
    // 20 and 40, x 19 gives step 0, x 20 gives step 1 and x 500 gives step 2. Positions before the
    // first step give 0, and with no children the result is -1, which SetStepValue ignores.
    for (int32_t i = 0; i + 1 < steps; ++i)
        if (inX < mChildren[static_cast<std::size_t>(i) + 1].mChild->getX())
            return i;
    return steps - 1;
}

float StepSequencer::ValueAt(int32_t inY) const
{
    const int height = getHeight();
    if (height <= 0)
        return 0.0f;
    // The top is 1 and the bottom 0: at height 100, y 25 gives 0.75. The result is not clamped, so
    // y -10 gives 1.1 and callers must limit it.
    return static_cast<float>(height - inY) / static_cast<float>(height);
}

void StepSequencer::SetStepValue(int32_t inStep, float inValue)
{
    if (inStep >= mAttributes.mMaxStep)
        return;
    Slider* slider = GetStepSlider(inStep);
    // A highlighted step is skipped here too, because a drag, a line or a whole-row edit can reach
    // it without the press having started on it.
    if (!slider || ShowsLearnHighlight(*slider))
        return;
    float value = std::clamp(inValue, 0.0f, 1.0f);
    // Compared after clamping and before the gesture opens, so dragging beyond the top or bottom
    // neither repeats a write nor opens a gesture without a change.
    if (slider->GetSliderValue() == value)
        return;
    // The list remembers which sliders have an open gesture, so each BeginEdit is issued once
    // however often the drag crosses the step, and EndGestures can pair it with one EndEdit.
    if (std::find(mTouched.begin(), mTouched.end(), slider) == mTouched.end())
    {
        slider->GetParameterController(-1)->BeginEdit();
        mTouched.push_back(slider);
    }
    slider->SetParamValueNormalized(value);
}

void StepSequencer::EndGestures()
{
    // The list is emptied before the first EndEdit, so if that call leads back here, no gesture is
    // closed twice.
    const std::vector<Slider*> touched = std::move(mTouched);
    mTouched.clear();
    for (Slider* slider : touched)
        slider->GetParameterController(-1)->EndEdit();
}

void StepSequencer::ApplyTool(int32_t inX, int32_t inY)
{
    // Left of the sequencer nothing is edited, whereas beyond the right end StepAt keeps returning
    // the last step.
    if (inX < 0)
        return;
    mDragValue = std::clamp(ValueAt(inY), 0.0f, 1.0f);
    switch (mCurrentTool)
    {
    case kDraw: SetStepValue(mDragStep, mDragValue); break;
    case kLine:
        // Handled apart because the span below would be zero and the interpolation would divide by
        // it.
        if (mPressedStep == mDragStep)
            SetStepValue(mDragStep, mDragValue);
        else
        {
            const int32_t from = std::min(mPressedStep, mDragStep);
            const int32_t to = std::max(mPressedStep, mDragStep);
            // The span is signed, so the line works in both directions. Pressed on step 2 at 0.2
            // and dragged to step 6 at 1.0, step 4 gets 0.2 + 0.8 * 2 / 4 = 0.6; pressed on 6 and
            // dragged to 2, the fraction for step 4 is -2 / -4, again one half.
            const float span = static_cast<float>(mDragStep - mPressedStep);
            for (int32_t i = from; i <= to; ++i)
                SetStepValue(i, mPressedValue + (mDragValue - mPressedValue) * static_cast<float>(i - mPressedStep) / span);
        }
        break;
    case kCentre: SetStepValue(mDragStep, 0.5f); break;
    // Direct editing lands here: the sliders handle the drag themselves, so the sequencer must not
    // write as well.
    default: break;
    }
}

void StepSequencer::SetSlidersDirect(bool inDirect)
{
    for (ChildEntry& child : mChildren)
        if (auto* slider = dynamic_cast<Slider*>(child.mChild.get()))
            slider->SetDirectEdit(inDirect);
}

void StepSequencer::SelectTool(int32_t inTool)
{
    // Direct editing is refused as a selection, since it is entered only through Ctrl for the
    // length of one gesture.
    if (inTool < kDraw || inTool > kCentre)
        return;
    // Both fields are set: the first is the tool in use, which a gesture may replace for a while,
    // and the second is the one EndDrag returns to.
    mCurrentTool = inTool;
    mSelectedTool = inTool;
}

void StepSequencer::EraseAll()
{
    // Every step takes its own new value: linked steps do not drag the others.
    const DeclarativeUI::ScopedOutsideWrite outside;
    // Puts the steps on the centre axis, the same value the centre tool writes. Steps already at
    // 0.5 or showing a learn highlight are left untouched.
    for (int32_t i = 0; i < mAttributes.mMaxStep; ++i)
        SetStepValue(i, 0.5f);
    // No mouse release follows a slot call, so the gestures opened by the loop have to be closed
    // here.
    EndGestures();
    Refresh();
}

void StepSequencer::Randomize()
{
    // As in EraseAll, this must stay in scope for the whole loop and the closing of the gestures.
    const DeclarativeUI::ScopedOutsideWrite outside;
    juce::Random& random = juce::Random::getSystemRandom();
    for (int32_t i = 0; i < mAttributes.mMaxStep; ++i)
        SetStepValue(i, random.nextFloat());
    EndGestures();
    Refresh();
}

// ---- Mouse (the step sliders' events) ---------------------------------------------------------------

void StepSequencer::onSmartComponentMouseDown(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    Guard("onSmartComponentMouseDown", [&] {
        const auto* slider = dynamic_cast<Slider*>(inComponent);
        // Decided once at the press and kept for the whole gesture: drags return early until
        // EndDrag clears it.
        mGestureIgnored = mPicking || (slider && ShowsLearnHighlight(*slider));
        if (mGestureIgnored)
            return;
        // The event is relative to the slider, so the slider's position is added to get sequencer
        // coordinates, which StepAt and ValueAt expect.
        const int32_t x = juce::roundToInt(inEvent.mouseDownPosition.x) + inComponent->getX();
        const int32_t y = inComponent->getY() + juce::roundToInt(inEvent.mouseDownPosition.y);
        if (x < 0 || y < 0)
            return;
        // The temporary tools replace drawing only; with line or centre selected, the right button
        // and Ctrl change nothing. The switch is made before ApplyTool, so the press itself
        // already uses the temporary tool. The right button is tested first and wins when Ctrl is
        // held too.
        if (mCurrentTool == kDraw)
        {
            if (inEvent.mods.isRightButtonDown())
                mCurrentTool = kCentre;
            else if (inEvent.mods.isCtrlDown())
            {
                mCurrentTool = kDirect;
                SetSlidersDirect(true);
            }
        }
        // The pressed step and value stay fixed as the anchor of the line tool, while the dragged
        // step follows the pointer. They start equal, so a press with the line tool sets a single
        // step.
        mPressedStep = mDragStep = StepAt(x);
        mPressedValue = ValueAt(y);
        ApplyTool(x, y);
        Refresh();
    });
}

void StepSequencer::onSmartComponentMouseDrag(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    Guard("onSmartComponentMouseDrag", [&] {
        if (mGestureIgnored)
            return;
        // A step slider driven by the sequencer has no drag of its own to stop when the pointer
        // leaves it: the sequencer sets the value of the step under the pointer.
        const int32_t x = juce::roundToInt(inEvent.position.x) + inComponent->getX();
        const int32_t y = inComponent->getY() + juce::roundToInt(inEvent.position.y);
        mDragStep = StepAt(x);
        ApplyTool(x, y);
        Refresh();
    });
}

void StepSequencer::onSmartComponentMouseUp(SmartComponent*, const juce::MouseEvent& inEvent)
{
    // Runs after an ignored press as well, because the ignore flag has to be cleared before the
    // next gesture.
    Guard("onSmartComponentMouseUp", [&] { EndDrag(inEvent.mods.isRightButtonDown()); });
}

void StepSequencer::enablementChanged()
{
    SmartComponent::enablementChanged();
    // There is no mouse event here to tell which button began the drag, so the selected tool is
    // restored regardless. Outside a gesture this changes nothing, as the two tool fields already
    // agree and no slider is waiting to be closed.
    if (!isEnabled())
        Guard("enablementChanged", [this] { EndDrag(true); });
}

void StepSequencer::EndDrag(bool inRestoreTool)
{
    mGestureIgnored = false;
    // Direct editing is undone whichever button was released, and the sliders must be switched
    // back with it, or they would go on handling their own drags.
    if (mCurrentTool == kDirect)
    {
        mCurrentTool = mSelectedTool;
        SetSlidersDirect(false);
    }
    if (inRestoreTool)
        mCurrentTool = mSelectedTool;
    EndGestures();
}

// ---- Drawing --------------------------------------------------------------------------------------

void StepSequencer::PaintBackground(juce::Graphics& g)
{
    // The same colour at 60 percent of its alpha, so 255 becomes 153. The cast selects the 0 to
    // 255 overload of withAlpha rather than the 0 to 1 one.
    const juce::Colour faded = mGroupColour.withAlpha(
        static_cast<juce::uint8>(std::min(255, juce::roundToInt(mGroupColour.getAlpha() * 0.6f))));
    const int32_t steps = std::min(mAttributes.mMaxStep, static_cast<int32_t>(mChildren.size()));
    for (int32_t i = 0; i < steps; ++i)
    {
        // Shades alternate in groups of four: steps 0 to 3 are full, 4 to 7 faded, 8 to 11 full
        // again. A uniform colour skips the alternation.
        const bool full = mAttributes.mUniformStepsColour || (i / 4) % 2 == 0;
        g.setColour(full ? mGroupColour : faded);
        g.fillRect(mChildren[static_cast<std::size_t>(i)].mChild->getBounds());
    }
}

void StepSequencer::PaintForeground(juce::Graphics& g)
{
    const int height = getHeight();
    const int32_t steps = std::min(mAttributes.mMaxStep, static_cast<int32_t>(mChildren.size()));
    if (steps > 0 && height > 0)
    {
        // The clip applies to this block only. It is restored at the closing brace, so the base
        // painting and the disabled overlay below can cover the full area.
        juce::Graphics::ScopedSaveState saved(g);
        const juce::Rectangle<int> first = mChildren.front().mChild->getBounds();
        const juce::Rectangle<int> last = mChildren[static_cast<std::size_t>(steps) - 1].mChild->getBounds();
        // Limits drawing to the span of the steps, which lets the axis be drawn across the full
        // width without showing beside them.
        g.reduceClipRegion(first.getX(), 0, last.getRight() - first.getX(), height);

        const float axisY = static_cast<float>(height) * 0.5f;
        if (mAttributes.mGlowOnAxis)
        {
            juce::Path axis;
            axis.startNewSubPath(0.0f, axisY);
            axis.lineTo(static_cast<float>(getWidth()), axisY);
            // The glow needs the project's own look-and-feel; under another one, the same path is
            // stroked plainly at the same thickness.
            if (auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel()))
                look->StrokePathWithGlow(g, axis, 2.0f, 16.0f, mAttributes.mAxisColour);
            else
            {
                g.setColour(mAttributes.mAxisColour);
                g.strokePath(axis, juce::PathStrokeType(2.0f));
            }
        }
        else
        {
            g.setColour(mAttributes.mAxisColour);
            g.drawLine(0.0f, axisY, static_cast<float>(getWidth()), axisY, 2.0f);
        }

        // The constructor stores the playing index unclamped, so it is limited again here before
        // being used to pick a child.
        const int32_t current = std::clamp(mCurrentStep, 0, steps - 1);
        if (mAttributes.mDrawGradient)
        {
            const juce::Rectangle<int> playing = mChildren[static_cast<std::size_t>(current)].mChild->getBounds();
            const auto edge = static_cast<float>(playing.getRight());
            const auto width = static_cast<float>(playing.getWidth());
            // Multiplying by 255.996 lets truncation reach 255 at full alpha without going past
            // it; the default 0.3 gives 76.
            const auto alpha = static_cast<juce::uint8>(std::clamp(mAttributes.mGradientAlpha, 0.0f, 1.0f) * 255.996f);
            // A trail fading leftwards over five step widths from the right edge of the playing
            // step. With steps 20 wide starting at 0, step 10 ends at 220 and the fade runs from
            // 120 to 220.
            const juce::ColourGradient gradient(mAttributes.mAxisColour.withAlpha(static_cast<juce::uint8>(0)),
                                                edge - 5.0f * width, 0.0f, mAttributes.mAxisColour.withAlpha(alpha),
                                                edge, 0.0f, false);
            g.setGradientFill(gradient);
            // For steps 0 to 4 the trail would begin at or before the left side, so the fill
            // starts at 0 and shows just the later part of the fade. With step 2 ending at 60, the
            // fade begins at -40 and is already 40 percent in at x 0.
            const float left = current > 4 ? edge - 5.0f * width : 0.0f;
            g.fillRect(juce::Rectangle<float>(left, 0.0f, edge - left, static_cast<float>(height)));
        }

        // Covers the steps beyond the sequence length: a length of 12 out of 16 shades steps 12 to
        // 15. At full length there is nothing to cover, and the index would lie past the last
        // child.
        if (mLength != mAttributes.mMaxStep && mLength >= 0 && mLength < steps)
        {
            const juce::Rectangle<int> from = mChildren[static_cast<std::size_t>(mLength)].mChild->getBounds();
            g.setColour(mInactiveColour);
            g.fillRect(juce::Rectangle<int>::leftTopRightBottom(from.getX(), from.getY(), last.getRight(),
                                                                 last.getBottom()));
        }
    }
    SmartComponent::PaintForeground(g);
    // Painted last, so it also covers what the base class has just drawn.
    if (!isEnabled())
    {
        g.setColour(mDisableColour);
        g.fillRect(getLocalBounds());
    }
}

} // namespace Norvane::JuceNorvaneLib
