/*
 * Draws a row of slider images whose heights show parameter values, and turns mouse height back
 * into those values. Create reads the element, UpdateAfterChildrenLoading makes one image child
 * per slider, and PositionSlider places them in the coordinates of a reference width, which a
 * scale transform maps to the present width. A press opens an edit gesture on the bound
 * parameters, drags write through it, and the release or the destructor closes it. The slider and
 * reference maps are keyed by entries of mParamList, not by position, so an index has to go
 * through that list first.
 */
#include "widgets/meters/CalveroWaveDrawer.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr const char* kSourceLocation = "jucenorvanelib/src/widgets/CalveroWaveDrawer";

// The reference x of slider k of n across a reference width.
int32_t ReferenceXOf(int32_t inWidth, int32_t inIndex, int32_t inCount)
{
    // The row spans 98% of the width: at width 200 with 4 sliders the left edges are 0, 49, 98 and
    // 147.
    return static_cast<int32_t>(std::roundf(static_cast<float>(inWidth) * 0.98f * static_cast<float>(inIndex) /
                                            static_cast<float>(inCount)));
}

} // namespace

CalveroWaveDrawer::CalveroWaveDrawer(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                     const std::vector<int32_t>& inParamIds, const std::string& inImage,
                                     int32_t inSliderCount)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mParamList(inParamIds)
    , mSliderCount(std::max(inSliderCount, 0))
{
    // On a count mismatch the ids are replaced by the positions 0 to n-1, so that the maps still
    // have one key per slider. Those keys are not parameter ids, which is why code that asks for a
    // controller has to test mUnbound first.
    mUnbound = static_cast<std::size_t>(mSliderCount) != mParamList.size();
    if (mUnbound)
    {
        mParamList.clear();
        for (int32_t i = 0; i < mSliderCount; ++i)
            mParamList.push_back(i);
    }
    // Just the folder of the image text is kept: "organ/bars/1.png" gives "organ/bars", while a
    // text without a slash is itself taken as the folder.
    const std::size_t slash = inImage.find_last_of('/');
    mImageFolder = slash == std::string::npos ? inImage : inImage.substr(0, slash);
}

CalveroWaveDrawer::~CalveroWaveDrawer()
{
    // A component destroyed in the middle of a drag still has to end the edits it began. An
    // exception must not leave a destructor, as that would terminate the program, so it is dropped
    // here.
    try
    {
        EndGesture();
    }
    catch (...)
    {
    }
    ExpireSlotConnections();
}

CalveroWaveDrawer* CalveroWaveDrawer::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                             UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // Both on the element itself, not its style; the image text as written.
    const auto* image = inNode->first_attribute("image");
    xml_tools::CheckRequiredAttribute(image, kSourceLocation, 205, "image");
    const auto* count = inNode->first_attribute("nb-sliders");
    xml_tools::CheckRequiredAttribute(count, kSourceLocation, 209, "nb-sliders");
    const int32_t sliderCount =
        UIBuilderUtils::ReadIntInRange(*count, ioContext, 0, static_cast<int32_t>(UIBuilderUtils::kMaxCount));
    // An element bound to a single parameter has an empty mIds, so its one id becomes a list of
    // one.
    const std::vector<int32_t> list = parameters.mIds.empty() ? std::vector<int32_t>{parameters.mId} : parameters.mIds;
    return new CalveroWaveDrawer(inName, ioContext.mGenerator, list, image->value(), sliderCount);
}

// Takes a position in the row and goes through mParamList to the map key. Null for a position
// outside the row or before the images are loaded.
SmartComponent* CalveroWaveDrawer::GetSlider(int32_t inIndex) const
{
    if (inIndex < 0 || inIndex >= static_cast<int32_t>(mParamList.size()))
        return nullptr;
    const auto found = mSliders.find(mParamList[static_cast<std::size_t>(inIndex)]);
    return found == mSliders.end() ? nullptr : found->second;
}

// Image files are numbered from 1, so slider 0 shows "1.png". The width at this moment becomes the
// reference; if it is still 0, the reference positions are worked out again at the first layout
// with a real width.
void CalveroWaveDrawer::UpdateAfterChildrenLoading()
{
    mReferenceWidth = getWidth();
    const std::string name = getName().toStdString();
    for (int32_t k = 0; k < mSliderCount; ++k)
    {
        const std::string number = std::to_string(k + 1);
        auto slider = std::make_unique<SmartComponent>(name + "Slider" + number);
        const std::string path = mImageFolder + "/" + number + ".png";
        if (!slider->AddImage("bg-image", path, true))
            throw CException("attribute nb-sliders=\"" + std::to_string(mSliderCount) + "\": Can't find image " + path +
                                 " for calvero-wavedrawer " + name,
                             "Norvane::JuceNorvaneLib::CalveroWaveDrawer::UpdateAfterChildrenLoading", 49);
        slider->SetSizeFromImage("bg-image");
        // Clicks pass through the images to the row, which picks the slider itself; otherwise a
        // drag could not sweep from one slider to the next.
        slider->setInterceptsMouseClicks(false, false);
        SmartComponent* child = slider.release();
        RegisterChild(child);
        child->setVisible(true);
        const int32_t entry = mParamList[static_cast<std::size_t>(k)];
        mSliders[entry] = child;
        mReferenceX[entry] = ReferenceXOf(mReferenceWidth, k, mSliderCount);
    }
    // Has to be set before the call below, which returns at once while the row is not loaded.
    mLoaded = true;
    UpdateRelativeChildBounds();
}

void CalveroWaveDrawer::UpdateRelativeChildBounds()
{
    // The sliders follow their own geometry: the base relayout does not run.
    if (!mLoaded || getWidth() <= 0)
        return;
    if (mReferenceWidth <= 0)
    {
        // Loaded before it had a width: the first real width becomes the reference.
        mReferenceWidth = getWidth();
        for (int32_t k = 0; k < mSliderCount; ++k)
            mReferenceX[mParamList[static_cast<std::size_t>(k)]] = ReferenceXOf(mReferenceWidth, k, mSliderCount);
    }
    // Children keep their reference coordinates and the transform enlarges position and image
    // together: a reference of 200 shown at 300 gives 1.5.
    const float scale = static_cast<float>(getWidth()) / static_cast<float>(mReferenceWidth);
    for (int32_t entry : mParamList)
    {
        if (SmartComponent* slider = mSliders[entry])
            slider->setTransform(juce::AffineTransform::scale(scale));
        PositionSlider(entry);
    }
}

// An unbound row stays at the middle, so a model change has nothing to move.
void CalveroWaveDrawer::UpdateViewFromModel(int32_t inParamId)
{
    if (!mUnbound)
        PositionSlider(inParamId);
}

// Entries without a slider, and a row without a width, are ignored. An unbound row uses 0.5 and
// never asks for a controller.
void CalveroWaveDrawer::PositionSlider(int32_t inEntry)
{
    const auto slider = mSliders.find(inEntry);
    if (slider == mSliders.end() || !slider->second || getWidth() <= 0 || mReferenceWidth <= 0)
        return;
    float v = 0.5f;
    if (!mUnbound)
    {
        if (std::find(mParamList.begin(), mParamList.end(), inEntry) == mParamList.end())
            return;
        v = GetParameterController(inEntry)->GetValue();
    }
    // The height is first converted to reference units, and the travel is what the image leaves
    // free. With a 400 by 200 row, reference width 200 and an image 40 high, the reference height
    // is 100; value 0.25 gives d = 0.75 and y = (100 - 40) * 0.75 = 45, shown at 90. A lowered
    // slider also moves right by up to 1.5% of its x.
    const float d = 1.0f - v;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float w0 = static_cast<float>(mReferenceWidth);
    SmartComponent* child = slider->second;
    const int x = static_cast<int>((1.0f + 0.015f * d) * static_cast<float>(mReferenceX[inEntry]));
    const int y = static_cast<int>((h * w0 / w - static_cast<float>(child->getHeight())) * d);
    child->setBounds(x, y, child->getWidth(), child->getHeight());
}

// Undoes the scale on the mouse x, then compares it with the left edge each slider would have at
// the mouse height, using the same 1.5% shift as PositionSlider. With references 0, 49, 98 and 147
// at scale 2, a point at x 150 on the top edge becomes 75 and picks 98, index 2. The strict
// comparison gives a tie to the lower index.
int32_t CalveroWaveDrawer::HitTest(float inX, float inY) const
{
    if (mSliderCount <= 0 || getWidth() <= 0 || getHeight() <= 0 || mReferenceWidth <= 0)
        return 0;
    const float h = static_cast<float>(getHeight());
    const float e = inX / (static_cast<float>(getWidth()) / static_cast<float>(mReferenceWidth));
    int32_t best = 0;
    float bestDistance = 0.0f;
    for (int32_t k = 0; k < mSliderCount; ++k)
    {
        const auto found = mReferenceX.find(mParamList[static_cast<std::size_t>(k)]);
        const float reference = found == mReferenceX.end() ? 0.0f : static_cast<float>(found->second);
        const float p = std::trunc((inY / h * 0.015f + 1.0f) * reference);
        const float distance = std::fabs(e - p);
        if (k == 0 || distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }
    return std::clamp(best, 0, mSliderCount - 1);
}

// While an assign or learn marker shows on an entry, presses and double clicks do not edit values.
bool CalveroWaveDrawer::ShowsLearnHighlight() const
{
    for (const ParamControllerEntry& entry : GetEntries())
        if (entry.mMidi.mLearnShown || entry.mMidi.mMapAssignShown || entry.mMidi.mMacroAssignShown)
            return true;
    return false;
}

// The lock is taken by the first event with Ctrl while none is held, kept as long as Ctrl stays
// down, and released by the first event without it, which already works on the slider under the
// mouse.
int32_t CalveroWaveDrawer::ChooseSlider(const juce::MouseEvent& inEvent)
{
    // The event carries the keyboard's modifiers as they were when it happened.
    const bool ctrl = inEvent.mods.isCtrlDown();
    if (mLockedSlider >= 0 && ctrl)
        return mLockedSlider;
    const int32_t hit = HitTest(inEvent.position.x, inEvent.position.y);
    if (mLockedSlider >= 0)
        mLockedSlider = -1;
    else if (ctrl)
        mLockedSlider = hit;
    return hit;
}

void CalveroWaveDrawer::SetFromMouse(const juce::MouseEvent& inEvent, bool inPress)
{
    if (mSliderCount <= 0 || getHeight() <= 0)
        return;
    // The top edge is 1 and the bottom 0: y 50 in a height of 200 gives 0.75. The clamp holds the
    // ends when a drag leaves the row.
    const float value = 1.0f - std::clamp(inEvent.position.y / static_cast<float>(getHeight()), 0.0f, 1.0f);
    const int32_t slider = ChooseSlider(inEvent);
    // A sweep can reach any slider, so the press begins an edit on the whole list. The flag keeps
    // another press from beginning it twice.
    if (inPress && !mGestureOpen)
    {
        for (int32_t id : mParamList)
            GetParameterController(id)->BeginEdit();
        mGestureOpen = true;
    }
    if (!mGestureOpen || slider < 0 || slider >= mSliderCount)
        return;
    const int32_t id = mParamList[static_cast<std::size_t>(slider)];
    // Drag events that leave the value as it is send no change.
    if (GetParameterController(id)->GetValue() != value)
        SetParamValue(id, value, true);
}

void CalveroWaveDrawer::EndGesture()
{
    if (!mGestureOpen)
        return;
    // Cleared before the loop, so that a later call, from the destructor for instance, cannot end
    // the same edits twice.
    mGestureOpen = false;
    for (int32_t id : mParamList)
        GetParameterController(id)->EndEdit();
}

void CalveroWaveDrawer::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!mUnbound && !ShowsLearnHighlight())
            SetFromMouse(inEvent, true);
    });
}

void CalveroWaveDrawer::mouseDrag(const juce::MouseEvent& inEvent)
{
    // No highlight test is needed: a press refused for it opened no gesture, and SetFromMouse
    // writes nothing without one.
    Guard("mouseDrag", [&] {
        if (!mUnbound)
            SetFromMouse(inEvent, false);
    });
}

void CalveroWaveDrawer::mouseUp(const juce::MouseEvent& /*inEvent*/)
{
    Guard("mouseUp", [&] {
        if (!mUnbound)
            EndGesture();
    });
}

void CalveroWaveDrawer::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        if (mUnbound || mSliderCount <= 0 || ShowsLearnHighlight())
            return;
        std::vector<int32_t> reset;
        if (inEvent.mods.isShiftDown())
            reset = mParamList;
        else
            reset.push_back(mParamList[static_cast<std::size_t>(HitTest(inEvent.position.x, inEvent.position.y))]);
        // The double click comes inside the second press's gesture; alone, it opens its own.
        const bool ownGesture = !mGestureOpen;
        for (int32_t id : reset)
        {
            IParameterController* controller = GetParameterController(id);
            const float value = controller->GetDefaultValue();
            // Parameters already at their default are left out, so they get neither a change nor
            // an empty edit.
            if (controller->GetValue() == value)
                continue;
            if (ownGesture)
                controller->BeginEdit();
            SetParamValue(id, value, true);
            if (ownGesture)
                controller->EndEdit();
        }
    });
}

} // namespace Norvane::JuceNorvaneLib
