/*
 * Builds a picture of each named control and moves those pictures on a timer over an overlay.
 * GetKnobMoverAttribute supplies the settings for the constructor, and GetComponents has to run
 * before a move so that there are fakes to animate. ApplyMove sets the start state and starts the
 * timer; timerCallback then advances everything by one step a tick, counted in mCounter. The mover
 * owns the fakes and the overlay is only their JUCE parent, so the overlay's deletion clears them
 * and stops the timer.
 */
#include "GUIActions/KnobMover.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "CException.h"
#include "CLog.h"
#include "widgets/Slider.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

namespace {

constexpr const char* kKnobMoverLocation = "jucenorvanelib/src/GUIActions/KnobMover";

// rapidxml strings need not end in a zero, so the value is copied by its size.
std::string RequiredKnobAttribute(const rapidxml::xml_node<char>* inElement, const char* inName)
{
    const rapidxml::xml_attribute<char>* attribute = inElement->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, kKnobMoverLocation, __LINE__, inName);
    return std::string(attribute->value(), attribute->value_size());
}

// The slider's current value as it shows it; the centre without a slider.
float RealValue(Slider* inSlider)
{
    if (!inSlider)
        return 0.5f;
    return inSlider->SnapNormalizedValue(inSlider->GetParameterController(-1)->GetValue());
}

} // namespace

FakeSlider::FakeSlider(Slider* inSource)
    : SmartComponent("Fake " + inSource->getName().toStdString())
    , mSource(inSource)
{
}

FakeSlider::~FakeSlider() = default;

void FakeSlider::paint(juce::Graphics& g)
{
    if (!mSource)
        return;
    const SliderStyle style = mSource->GetStyle();
    const int frames = mSource->GetSliderAttributes().mImageNb;
    const bool fader = style == kVerticalFader || style == kHorizontalFader;
    if (style == kRotaryKnob || (fader && frames > 0))
    {
        // With 64 frames, 0.5 gives frame 32, while 1.0 gives 64 and is clamped to 63. The image
        // index is one higher, so 33 and 64 here; without frames it is 1.
        int frame = frames > 0 ? static_cast<int>(static_cast<float>(frames) * mValue) : 0;
        frame = frames > 0 ? std::clamp(frame, 0, frames - 1) : 0;
        const juce::Image image = mSource->GetImage("image", static_cast<uint32_t>(frame + 1));
        if (image.isValid())
            g.drawImage(image, getLocalBounds().toFloat());
        return;
    }
    if (!fader)
        return;
    const juce::Image image = mSource->GetImage("image", 0);
    if (!image.isValid() || image.getWidth() <= 0 || image.getHeight() <= 0)
        return;
    if (style == kVerticalFader)
    {
        // The image is scaled to the full width with its proportions kept: 40 by 20 in a 20 by 100
        // fader gives a length of 10. Value 1 puts it at y 0 and value 0 at y 90, the lowest place
        // where it still fits.
        const float length = static_cast<float>(image.getHeight()) * getWidth() / image.getWidth();
        g.drawImage(image, {0.0f, (1.0f - mValue) * (getHeight() - length), static_cast<float>(getWidth()), length});
    }
    else
    {
        const float length = static_cast<float>(image.getWidth()) * getHeight() / image.getHeight();
        g.drawImage(image, {(getWidth() - length) * mValue, 0.0f, length, static_cast<float>(getHeight())});
    }
}

FakeComponent::FakeComponent(SmartComponent* inSource)
    : SmartComponent("Fake " + inSource->getName().toStdString())
    , mSource(inSource)
{
}

FakeComponent::~FakeComponent() = default;

void FakeComponent::paint(juce::Graphics& g)
{
    // A direct paint call runs the source's own painting; JUCE draws child components separately,
    // so they are not copied.
    if (mSource)
        mSource->paint(g);
}

KnobMover::Attributes KnobMover::GetKnobMoverAttribute(rapidxml::xml_node<char>* inElement,
                                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    Attributes attributes;
    // A move of at most a minute, in at most a loop's steps.
    attributes.mTimeMs = Utils::ReadIntInRange("time-ms", RequiredKnobAttribute(inElement, "time-ms"), ioContext, 0, 60000);
    attributes.mStepCount = Utils::ReadIntInRange("nb-step", RequiredKnobAttribute(inElement, "nb-step"), ioContext, 0,
                                                  static_cast<int32_t>(Utils::kMaxCount));
    attributes.mType = RequiredKnobAttribute(inElement, "type");
    if (attributes.mType != "show" && attributes.mType != "hide")
        throw CException("Invalid type for knob mover: valid types are 'show' and 'hide'.", kKnobMoverLocation, __LINE__);
    // The frame interval is the time divided by the steps.
    if (attributes.mStepCount < 1)
        throw CException("Invalid nb-step for knob mover: at least 1 step is needed.", kKnobMoverLocation, __LINE__);
    if (attributes.mTimeMs < 0)
        throw CException("Invalid time-ms for knob mover: it cannot be negative.", kKnobMoverLocation, __LINE__);
    return attributes;
}

// The step count is raised to at least 1 here too, because Attributes default to 0 and the count
// is a divisor.
KnobMover::KnobMover(const std::string& inName, SmartComponent* inOverlay, const Attributes& inAttributes)
    : ISmartComponentListener(inName)
    , mName(inName)
    , mOverlay(inOverlay)
    , mTimeMs(inAttributes.mTimeMs)
    , mStepCount(std::max(1, inAttributes.mStepCount))
    , mType(inAttributes.mType)
{
    RegisterSignal("AnimationEnded", &mAnimationEnded);
    RegisterSignal("AnimationLastStep", &mAnimationLastStep);
    RegisterSlot<void()>("StartAnimation", [this] { ApplyMove(); });
    RegisterSlot<void()>("StopAnimation", [this] {
        if (isTimerRunning())
            stopTimer();
    });
    if (mOverlay)
        mOverlay->AddListener(this);
}

KnobMover::~KnobMover()
{
    // The slots capture this, so their connections end before any member is destroyed.
    ExpireSlotConnections();
    stopTimer();
    if (mOverlay)
        mOverlay->RemoveListener(this);
}

// The bounds are copied unchanged, so the overlay needs the same origin as the source's parent for
// the copy to lie over the source. The caller checks that mOverlay is not null.
void KnobMover::AddFake(SmartComponent& ioFake, SmartComponent& inSource)
{
    ioFake.setBounds(inSource.getBounds());
    mOverlay->addChildComponent(ioFake);
    ioFake.setVisible(false);
}

void KnobMover::GetComponents(rapidxml::xml_node<char>* inElement, DeclarativeUI::UIBuilderContext& ioContext)
{
    for (rapidxml::xml_node<char>* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string kind(child->name(), child->name_size());
        if (kind != "knob" && kind != "smartcomponent")
            throw CException("[Fake Animator] Unknown node " + kind, "Norvane::JuceNorvaneLib::KnobMover::GetComponents",
                             __LINE__);
        const std::string name = ApplyStringConstants(RequiredKnobAttribute(child, "title"), ioContext.mStringConstants);
        SmartComponent* source = ioContext.FindComponent(name);
        if (!source)
            throw CException("The child component " + name + " has not been found.", kKnobMoverLocation, __LINE__);
        if (kind == "knob")
        {
            auto* slider = dynamic_cast<Slider*>(source);
            if (!slider)
                throw CException("The child component " + name + " is not a slider.", kKnobMoverLocation, __LINE__);
            mFakeSliders.push_back(std::make_unique<FakeSlider>(slider));
        }
        else
        {
            mFakeComponents.push_back(std::make_unique<FakeComponent>(source));
        }
    }
    if (!mOverlay)
        return;
    // Sliders are added first, so the other copies lie above them in JUCE's child order, whatever
    // the order of the elements.
    for (auto& fake : mFakeSliders)
        AddFake(*fake, *fake->mSource);
    for (auto& fake : mFakeComponents)
        AddFake(*fake, *fake->mSource);
    mOverlay->setVisible(false);
}

void KnobMover::ApplyMove()
{
    if (!mOverlay)
        return;
    if (isTimerRunning())
        stopTimer();
    const bool show = mType == "show";
    for (auto& fake : mFakeSliders)
    {
        // Read at each start, so the move follows the slider's current value. For a value of 0.9,
        // "show" runs from 0.5 to 0.9 and "hide" from 0.9 to 0.5.
        const float real = RealValue(fake->mSource);
        fake->mTarget = show ? real : 0.5f;
        fake->mStart = fake->mValue = show ? 0.5f : real;
    }
    for (auto& fake : mFakeComponents)
        fake->setAlpha(show ? 0.0f : 1.0f);
    // The source may have moved or changed size since GetComponents, so the copy is put over it
    // again.
    const auto place = [](SmartComponent& ioFake, juce::Component* inSource) {
        if (inSource && ioFake.getBounds() != inSource->getBounds())
            ioFake.setBounds(inSource->getBounds());
        ioFake.setVisible(true);
    };
    for (auto& fake : mFakeSliders)
        place(*fake, fake->mSource);
    for (auto& fake : mFakeComponents)
        place(*fake, fake->mSource);
    mOverlay->setVisible(true);
    // Integer division: 500 ms in 20 steps ticks every 25 ms, 100 ms in 30 steps every 3 ms. A
    // time of 0 gives 1 ms.
    startTimer(std::max(1, mTimeMs / mStepCount));
}

void KnobMover::timerCallback()
{
    if (!mOverlay)
    {
        stopTimer();
        return;
    }
    // The ending tick moves nothing: with 4 steps, counts 0, 1 and 2 move the fakes and count 3
    // ends the move.
    if (mCounter >= mStepCount - 1)
    {
        stopTimer();
        for (auto& fake : mFakeSliders)
            fake->setVisible(false);
        mAnimationEnded();
        mCounter = 0;
        // Checked again because a slot called by the signal can delete the overlay, which sets
        // mOverlay to null.
        if (mOverlay)
            mOverlay->setVisible(false);
        return;
    }
    // This is the last tick that still moves the fakes; a move of a single step has none and does
    // not send the signal.
    if (mCounter == mStepCount - 2)
        mAnimationLastStep();
    for (auto& fake : mFakeSliders)
    {
        // From 0.5 to 0.9 in 4 steps, each tick adds 0.1.
        fake->mValue += (fake->mTarget - fake->mStart) / static_cast<float>(mStepCount);
        fake->repaint();
    }
    // With 4 steps the counts give 0, 0.25 and 0.5, so alpha 0, 64 and 128; "hide" mirrors them to
    // 255, 191 and 128.
    float progress = static_cast<float>(mCounter) / static_cast<float>(mStepCount);
    if (mType == "hide")
        progress = 1.0f - progress;
    const int alpha = std::clamp(static_cast<int>(std::lround(progress * 255.0f)), 0, 255);
    for (auto& fake : mFakeComponents)
        if (static_cast<int>(std::lround(fake->getAlpha() * 255.0f)) != alpha)
            fake->setAlpha(static_cast<float>(alpha) / 255.0f);
    mOverlay->repaint();
    ++mCounter;
}

// Once mOverlay is null, ApplyMove returns at once and the destructor leaves the overlay alone.
void KnobMover::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (inComponent != mOverlay)
        return;
    inComponent->RemoveListener(this);
    stopTimer();
    mFakeSliders.clear();
    mFakeComponents.clear();
    mOverlay = nullptr;
}

} // namespace Norvane::JuceNorvaneLib
