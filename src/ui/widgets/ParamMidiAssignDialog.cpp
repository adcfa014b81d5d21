/*
 * Shows the MIDI assignment of one parameter in a callout of fixed layout and sends the user's
 * edits to the assignment manager. The parameter is set first, then UpdateAssignmentText fills the
 * children, and the side chosen in PlaceNextToComponent decides which corner MakeOutline gives the
 * pointer. Slider moves and the relative toggle write to the controller and channel that the last
 * refresh found, and are dropped when there is no such pair. Changes come back through
 * UpdateViewFromModel, which refreshes on an assignment change and closes the dialog when learn
 * mode ends.
 */
#include "widgets/ParamMidiAssignDialog.h"

#include "CLog.h"
#include "JuceText.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "widgets/Button.h"
#include "widgets/OpenGLRenderedSmartComponent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {

const juce::Colour kGreyText(0xff808080u);
// Colours are ARGB: the alpha 0xe8 is 232 of 255, about 91 %, so a little of what lies under the
// dialog shows through its fills.
const juce::Colour kFillTop(0xe8323232u);
const juce::Colour kFillBottom(0xe8252525u);
const juce::Colour kTitleFill(0xe82a2f39u);
const juce::Colour kOutline(0xff323232u);
// The dialog needs its width (height) and a gap of 20 pixels on the side it goes to.
constexpr int kRoomX = 330;
// 120 + 20, just as 330 is 310 + 20: both sums must follow a change of kWidth, kHeight or kGap.
constexpr int kRoomY = 140;
constexpr int kGap = 20;

// The range 0 to 1 matches the normalised bounds passed to SetRange, and the interval 0 leaves it
// continuous. There is no text box, since the bubble shows the number during a move.
void SetUpSlider(juce::Slider& ioSlider)
{
    ioSlider.setSliderStyle(juce::Slider::LinearVertical);
    ioSlider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    ioSlider.setRange(0.0, 1.0, 0.0);
}

void SetLabelColour(juce::Label& ioLabel, juce::Colour inColour)
{
    ioLabel.setColour(juce::Label::textColourId, inColour);
}

} // namespace

// The children get their start values before the listeners are added, so nothing set here is taken
// for an edit. mParamId is still -1 at the end: the parameter's name appears only with a later
// UpdateAssignmentText.
ParamMidiAssignDialog::ParamMidiAssignDialog(IMidiAssignmentManager* inManager,
                                             DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                             std::vector<int32_t> inParamIds)
    : OpenGLRenderedSmartComponent("Midi_Assignment_Dialog")
    , ISmartComponentListener("Midi_Assignment_Dialog_Listener")
    , IViewControlled(inGenerator, inParamIds, this)
    , mTitle("Title", "MIDI Control Setup")
    , mCloseButton(std::make_unique<Button>("MidiAssignDialog_Quit", false))
    , mParamLabel("Param")
    , mLearningLabel("Learning", "Learning...")
    , mStatusLabel("Status", "UNASSIGNED")
    , mAssignmentLabel("Assignment")
    , mMinLabel("Min", "MIN")
    , mMaxLabel("Max", "MAX")
    , mUnassignButton("UNASSIGN")
    , mRelativeToggle("Is Relative")
    , mManager(inManager)
{
    mCloseButton->AddImage("img-on", "bitmap/predefined/CrossBtn_Pressed.png", false);
    mCloseButton->AddImage("img-off", "bitmap/predefined/CrossBtn_Inactive.png", false);
    // Takes the label colour so that the toggle's text matches the labels around it.
    mRelativeToggle.setColour(juce::ToggleButton::textColourId,
                              getLookAndFeel().findColour(juce::Label::textColourId));
    // Stays disabled until a refresh finds an assignment that the flag can belong to.
    mRelativeToggle.setEnabled(false);
    SetUpSlider(mMinSlider);
    SetUpSlider(mMaxSlider);
    mMaxSlider.setValue(1.0, juce::dontSendNotification);

    // The order matters: the title spans x 12 to 298 and so covers the close button at 279 to 297.
    // The button is added later, lies in front and gets the click.
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&mTitle, mCloseButton.get(), &mParamLabel, &mLearningLabel,
                                                 &mStatusLabel, &mAssignmentLabel, &mMinLabel, &mMaxLabel,
                                                 &mUnassignButton, &mRelativeToggle, &mMinSlider, &mMaxSlider})
        addAndMakeVisible(child);
    // Added without being made visible, since showAt brings it up when a slider moves.
    addChildComponent(mBubble);
    mBubble.setAlwaysOnTop(true);
    setAlwaysOnTop(true);
    // Clicks on the dialog's own surface pass through to what lies below, while its children still
    // receive theirs.
    setInterceptsMouseClicks(false, true);

    mCloseButton->AddListener(this);
    mUnassignButton.addListener(this);
    mRelativeToggle.addListener(this);
    mMinSlider.addListener(this);
    mMaxSlider.addListener(this);
    setSize(kWidth, kHeight);
    // Inside the constructor this virtual call runs this class's version, which gives the children
    // their first bounds.
    UpdateRelativeChildBounds();
}

// The listeners are removed in the body because the children still exist there; the members are
// destroyed only after it.
ParamMidiAssignDialog::~ParamMidiAssignDialog()
{
    ExpireSlotConnections();
    mCloseButton->RemoveListener(this);
    mUnassignButton.removeListener(this);
    mRelativeToggle.removeListener(this);
    mMinSlider.removeListener(this);
    mMaxSlider.removeListener(this);
}

// Defined here because the header only forward-declares Button, and the conversion to its base
// needs the full type.
DeclarativeUI::SmartComponent& ParamMidiAssignDialog::GetCloseButton()
{
    return *mCloseButton;
}

// Looks the controller up afresh and derives the children's state from it. The setters use
// dontSendNotification, so a refresh does not come back as an edit through the slider and button
// callbacks.
void ParamMidiAssignDialog::UpdateAssignmentText()
{
    if (!mManager)
        return;
    mParamLabel.setText(Norvane::ToJuceString(mManager->GetParamName(static_cast<uint32_t>(mParamId))),
                         juce::dontSendNotification);
    // Fills mController and mChannel, which later edits use as their target; a controller of -1
    // means no assignment.
    mManager->FindAssignedController(mParamId, mController, mChannel, false);
    bool relative = false;
    if (mController == -1)
    {
        mStatusLabel.setText("UNASSIGNED", juce::dontSendNotification);
        mAssignmentLabel.setText("", juce::dontSendNotification);
        for (juce::Label* label : {&mStatusLabel, &mMinLabel, &mMaxLabel})
            SetLabelColour(*label, kGreyText);
        mUnassignButton.setEnabled(false);
        mMinSlider.setEnabled(false);
        mMaxSlider.setEnabled(false);
        mRelativeToggle.setEnabled(false);
        mMinSlider.setValue(0.0, juce::dontSendNotification);
        mMaxSlider.setValue(1.0, juce::dontSendNotification);
    }
    else
    {
        mStatusLabel.setText("ASSIGNED TO:", juce::dontSendNotification);
        // MIDI controller numbers end at 127, so from 128 up the manager is asked which special
        // source is meant. Below that the channel is shown counted from 1: controller 74 on
        // channel 0 reads "CC# 74, Ch 1".
        if (mController >= 128)
        {
            if (mManager->IsAftertouchController(mController))
                mAssignmentLabel.setText("Aftertouch", juce::dontSendNotification);
            else if (mManager->IsPitchBendController(mController))
                mAssignmentLabel.setText("Pitch-bend", juce::dontSendNotification);
            else
                NLOG("gui", kLogError, "assert fail  => false");
        }
        else
            mAssignmentLabel.setText("CC# " + juce::String(mController) + ", Ch " + juce::String(mChannel + 1),
                                     juce::dontSendNotification);
        mUnassignButton.setEnabled(true);
        const juce::Colour text = getLookAndFeel().findColour(juce::Label::textColourId);
        for (juce::Label* label : {&mStatusLabel, &mMinLabel, &mMaxLabel})
            SetLabelColour(*label, text);
        // The full range, not relative, is what shows when the pair has no index or its entry is
        // not assigned.
        float minimum = 0.0f;
        float maximum = 1.0f;
        const int32_t index = mManager->GetControllerIndex(mController, mChannel);
        if (index >= 0)
        {
            // Held by value for the whole block, because entry refers into it.
            const MidiAssignmentConfig config = mManager->GetCurrentConfig(false);
            const MidiAssignmentEntry& entry = config.mEntries[index];
            if (entry.mAssigned)
            {
                // The bounds are stored as bytes, the sliders work with normalised values.
                minimum = MidiAssignmentConfig::ByteToNormalised(entry.mMinimum);
                maximum = MidiAssignmentConfig::ByteToNormalised(entry.mMaximum);
                relative = entry.mRelative == 1;
            }
        }
        mMinSlider.setValue(minimum, juce::dontSendNotification);
        mMaxSlider.setValue(maximum, juce::dontSendNotification);
        mMinSlider.setEnabled(true);
        mMaxSlider.setEnabled(true);
        mRelativeToggle.setEnabled(true);
    }
    // Set once for both branches; without an assignment relative is still false and clears the
    // toggle.
    mRelativeToggle.setToggleState(relative, juce::dontSendNotification);
    repaint();
}

// Decides each axis on its own, trying left and above first. The dialog must already be in its
// window, since the top-level component is taken from the dialog itself. A null component leaves
// position and flags as they are.
void ParamMidiAssignDialog::PlaceNextToComponent(juce::Component* inComponent)
{
    if (!inComponent)
        return;
    juce::Component* top = getTopLevelComponent();
    // The component's top-left corner in window coordinates, however deeply it is nested.
    const juce::Point<int> offset = top->getLocalPoint(inComponent, juce::Point<int>());
    const int roomRight = top->getWidth() - offset.x - inComponent->getWidth();
    const int roomBelow = top->getHeight() - offset.y - inComponent->getHeight();
    // On an axis without room the position stays 0, the window's edge, and the placed flag keeps
    // its former value.
    int x = 0;
    int y = 0;
    const char* const noRoom =
        "Norvane::JuceNorvaneLib::ParamMidiAssignDialog::PlaceNextToComponent: no room for the dialog beside ";
    // With the component at x = 400 the dialog goes to 70 and ends at 380, 20 pixels short of it.
    // The test is strict, so an offset of exactly 330 does not take this side.
    if (offset.x > kRoomX)
    {
        x = offset.x - kRoomX;
        mPlacedLeft = true;
    }
    else if (roomRight > kRoomX)
    {
        x = offset.x + inComponent->getWidth() + kGap;
        mPlacedLeft = false;
    }
    else
        NLOG("gui", kLogError, noRoom, inComponent->getName().toStdString());
    // The same vertically: a component at y = 200 puts the dialog at 60, ending at 180.
    if (offset.y > kRoomY)
    {
        y = offset.y - kRoomY;
        mPlacedAbove = true;
    }
    else if (roomBelow > kRoomY)
    {
        y = offset.y + inComponent->getHeight() + kGap;
        mPlacedAbove = false;
    }
    else
        NLOG("gui", kLogError, noRoom, inComponent->getName().toStdString());
    // setBounds expects the parent's coordinates, so the window position is converted when the
    // parent is not the window itself.
    juce::Point<int> position(x, y);
    if (juce::Component* parent = getParentComponent(); parent && parent != top)
        position = parent->getLocalPoint(top, position);
    setBounds(position.x, position.y, getWidth(), getHeight());
    // The flags may have changed the outline even where the bounds stayed the same.
    repaint();
}

// The pointer sits opposite to the placement: a dialog to the left of and above the component
// points from its bottom-right corner. The tips reach x 0 or 310 and y 0 or 120, the edges of
// kWidth by kHeight, so a new size means new points here.
juce::Path ParamMidiAssignDialog::MakeOutline(bool inTitleBandOnly) const
{
    // The box (10, 10)-(300, 110) with a pointer at the corner nearest the component.
    const float bottom = inTitleBandOnly ? 29.0f : 110.0f;
    // The title band ends at y 29, so it shares the pointer only when the dialog lies below the
    // component. Otherwise it falls through to the plain rectangle.
    const bool pointerOnTop = !mPlacedAbove;
    const bool withPointer = !inTitleBandOnly || pointerOnTop;
    juce::Path path;
    if (mPlacedLeft && !mPlacedAbove && withPointer) // top-right
    {
        path.startNewSubPath(10.0f, 10.0f);
        path.lineTo(290.0f, 10.0f);
        path.lineTo(310.0f, 0.0f);
        path.lineTo(300.0f, 20.0f);
        path.lineTo(300.0f, bottom);
        path.lineTo(10.0f, bottom);
    }
    else if (mPlacedLeft && mPlacedAbove && withPointer) // bottom-right
    {
        path.startNewSubPath(10.0f, 10.0f);
        path.lineTo(300.0f, 10.0f);
        path.lineTo(300.0f, 100.0f);
        path.lineTo(310.0f, 120.0f);
        path.lineTo(290.0f, 110.0f);
        path.lineTo(10.0f, 110.0f);
    }
    else if (!mPlacedLeft && mPlacedAbove && withPointer) // bottom-left
    {
        path.startNewSubPath(10.0f, 10.0f);
        path.lineTo(300.0f, 10.0f);
        path.lineTo(300.0f, 110.0f);
        path.lineTo(20.0f, 110.0f);
        path.lineTo(0.0f, 120.0f);
        path.lineTo(10.0f, 100.0f);
    }
    else if (!mPlacedLeft && !mPlacedAbove && withPointer) // top-left
    {
        path.startNewSubPath(10.0f, 20.0f);
        path.lineTo(0.0f, 0.0f);
        path.lineTo(20.0f, 10.0f);
        path.lineTo(300.0f, 10.0f);
        path.lineTo(300.0f, bottom);
        path.lineTo(10.0f, bottom);
    }
    else
        path.addRectangle(10.0f, 10.0f, 290.0f, bottom - 10.0f);
    path.closeSubPath();
    return path;
}

// Paints from back to front: body, title band, the line under it, then the outline, which comes
// last so that the fills do not cover half of its stroke.
void ParamMidiAssignDialog::PaintBackground(juce::Graphics& g)
{
    const juce::Path outline = MakeOutline(false);
    g.setGradientFill(juce::ColourGradient(kFillTop, 0.0f, 10.0f, kFillBottom, 0.0f, 100.0f, false));
    g.fillPath(outline);
    g.setColour(kTitleFill);
    g.fillPath(MakeOutline(true));
    g.setColour(juce::Colours::black);
    g.fillRect(10, 29, 290, 1);
    g.setColour(kOutline);
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

void ParamMidiAssignDialog::UpdateRelativeChildBounds()
{
    // The fixed layout below wins over any relative bounds; the base also refreshes the OpenGL snapshot.
    OpenGLRenderedSmartComponent::UpdateRelativeChildBounds();
    mBubble.setBounds(10, 10, 290, 100);
    // Reaches from x 279 to 297 and y 11 to 29, which keeps it inside the title band.
    mCloseButton->setBounds(279, 11, 18, 18);
    mTitle.setBounds(12, 10, 286, 16);
    mLearningLabel.setBounds(12, 32, 94, 20);
    mParamLabel.setBounds(110, 32, 94, 20);
    mMinLabel.setBounds(230, 32, 45, 20);
    mMaxLabel.setBounds(262, 32, 45, 20);
    mStatusLabel.setBounds(12, 55, 114, 20);
    mAssignmentLabel.setBounds(110, 55, 114, 20);
    mUnassignButton.setBounds(110, 75, 80, 20);
    mMinSlider.setBounds(223, 58, 45, 50);
    mMaxSlider.setBounds(256, 58, 45, 50);
    mRelativeToggle.setBounds(12, 80, 100, 20);
}

// Tells the bound parameters apart by the ids the manager reports and ignores other ids.
void ParamMidiAssignDialog::UpdateViewFromModel(int32_t inParamId)
{
    if (!mManager)
        return;
    if (inParamId == static_cast<int32_t>(mManager->GetMidiAssignmentChangedParamId()))
    {
        if (mParamId == -1)
            return;
        // The record starts with the id of the changed parameter, copied with memcpy because raw
        // bytes need not be aligned for an int32_t. A missing or short record leaves -1, which
        // counts as a change that may concern this parameter.
        const ParamDataView record = GetParameterController(inParamId)->GetData();
        int32_t recordParam = -1;
        if (record.mData && record.mSize >= sizeof recordParam)
            std::memcpy(&recordParam, record.mData, sizeof recordParam);
        if (recordParam == -1 || recordParam == mParamId)
            UpdateAssignmentText();
    }
    else if (inParamId == static_cast<int32_t>(mManager->GetMidiLearnParamId()))
    {
        if (GetParameterController(inParamId)->GetValue() == 0.0f && isVisible())
            Close("");
    }
}

void ParamMidiAssignDialog::buttonClicked(juce::Button* inButton)
{
    Guard("buttonClicked", [&] { OnButtonClicked(inButton); });
}

void ParamMidiAssignDialog::OnButtonClicked(juce::Button* inButton)
{
    if (!mManager)
        return;
    if (inButton == &mUnassignButton)
    {
        // The old pair is dropped first; the refresh at the end looks it up again, so the children
        // show what the manager holds.
        mController = -1;
        mChannel = -1;
        mManager->SetMIDICCAssigned(mParamId, -1, -1, false);
        UpdateAssignmentText();
    }
    else if (inButton == &mRelativeToggle)
    {
        // The toggle has already flipped when the click arrives, so its state is the new one. The
        // flag belongs to a controller and channel, hence the test of both.
        if (mController != -1 && mChannel != -1)
            mManager->SetIsRelative(mRelativeToggle.getToggleState(), mController, mChannel, false);
    }
}

void ParamMidiAssignDialog::sliderValueChanged(juce::Slider* inSlider)
{
    Guard("sliderValueChanged", [&] { OnSliderMoved(inSlider); });
}

void ParamMidiAssignDialog::OnSliderMoved(juce::Slider* inSlider)
{
    if (mParamId == -1 || !inSlider)
        return;
    char text[32];
    // Two decimals are for the bubble only: 0.256 shows as 0.26, while the range below takes the
    // slider's own value.
    std::snprintf(text, sizeof text, "%.2f", inSlider->getValue());
    mBubbleText = text;
    juce::AttributedString bubbleText;
    bubbleText.append(juce::String(text), juce::Colours::white);
    bubbleText.setJustification(juce::Justification::centred);
    // The bubble goes away after kBubbleMs or on a click. The last argument must stay false: the
    // bubble is a member and must not delete itself.
    if (isShowing())
        mBubble.showAt(inSlider, bubbleText, kBubbleMs, true, false);
    if (!mManager || mController == -1 || mChannel == -1)
        return;
    // The two sliders move independently: a minimum above the maximum is stored as the range the
    // two cover (the published change then shows the stored bounds).
    const double low = std::min(mMinSlider.getValue(), mMaxSlider.getValue());
    // For example a minimum of 0.8 with a maximum of 0.3 is sent as 0.3 to 0.8.
    const double high = std::max(mMinSlider.getValue(), mMaxSlider.getValue());
    mManager->SetRange(static_cast<float>(low), static_cast<float>(high), mController, mChannel, false);
}

void ParamMidiAssignDialog::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                                    const juce::MouseEvent&)
{
    if (inComponent == mCloseButton.get())
        Close("");
}

} // namespace Norvane::JuceNorvaneLib
