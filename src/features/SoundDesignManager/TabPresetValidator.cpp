/*
 * Shows validation findings as two scrolling lists, warnings and errors, with one collapsible
 * group per kind of finding and one line per preset. The controller's notification drives
 * everything: the page deletes its groups, builds new ones from the controller's results and lays
 * them out again. Clicks travel the other way, from a line or group to the controller, which fixes
 * presets and notifies, so a handler can end with its own component deleted. Groups are owned by
 * the page's two container components and hold raw pointers back to the page and the controller.
 * Selection is shared across groups: selecting a row in one clears the others.
 */
#include "SoundDesignManager/TabPresetValidator.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "CLog.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {


// ---- CustomLabelListener ----

CustomLabelListener::CustomLabelListener(GroupPresetToValidate* inGroup, int inRow, const std::string& inFilePath)
    : mGroup(inGroup), mRow(inRow), mFilePath(inFilePath)
{
    // Keeps a double click from opening a text editor, since that gesture loads the preset.
    setEditable(false);
}

// The label takes the mouse events that would otherwise reach the list box's row, so it has to do
// the row selection itself, modifier keys included.
void CustomLabelListener::mouseDown(const juce::MouseEvent& inEvent)
{
    RunGuarded("a click on a finding", [this, &inEvent] {
        mGroup->GetListBox().selectRowsBasedOnModifierKeys(mRow, inEvent.mods, false);
        // The first press of a double click arrives with a count of 1 and only selects; the second
        // arrives with 2 and loads. A third quick press counts 3 and does not load again.
        if (inEvent.getNumberOfClicks() != 2)
            return;
        IPresetManager* manager = mGroup->GetController()->GetPresetManager();
        if (!manager || !manager->HasPresetBrowserController())
            throw std::runtime_error(SoundDesignController::kNoBrowserMessage);
        manager->GetPresetBrowserController().LoadPreset(0, mFilePath, true);
    });
}

// ---- LinePresetToValidate ----

LinePresetToValidate::LinePresetToValidate(const PresetToValidate& inRecord, GroupPresetToValidate* inGroup,
                                           bool inFixable, int inRow)
    : mRecord(inRecord), mGroup(inGroup), mFixable(inFixable), mLabel(inGroup, inRow, inRecord.mFilePath)
{
    // The record text is decoded as UTF-8 explicitly, because juce::String built from a plain char
    // pointer expects ASCII and would garble accented names.
    mLabel.setText(juce::String::fromUTF8(mRecord.mText.c_str()), juce::dontSendNotification);
    mLabel.setColour(juce::Label::textColourId, juce::Colours::white);
    mLabel.setInterceptsMouseClicks(true, false);
    addAndMakeVisible(mLabel);
    mFixButton.setButtonText("Fix");
    mFixButton.setColour(juce::TextButton::buttonColourId, juce::Colour(kButtonColour));
    mFixButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    mFixButton.setLookAndFeel(&mLookAndFeel);
    // For an unfixable finding the button is never added to the line, so it stays without a parent
    // and is not drawn.
    if (mFixable)
    {
        mFixButton.addListener(this);
        addAndMakeVisible(mFixButton);
    }
}

LinePresetToValidate::~LinePresetToValidate()
{
    // A component must let go of a look and feel before that object is destroyed; JUCE asserts
    // otherwise.
    mFixButton.setLookAndFeel(nullptr);
}

// Lets the list box reuse this line for another record while scrolling. The fix button needs no
// update, because being fixable is the same for all records of a group.
void LinePresetToValidate::SetRecord(const PresetToValidate& inRecord, int inRow)
{
    mRecord = inRecord;
    mLabel.setText(juce::String::fromUTF8(mRecord.mText.c_str()), juce::dontSendNotification);
    // Row and path must change together with the text, or a click would select or load the record
    // shown here before.
    mLabel.Set(inRow, mRecord.mFilePath);
}

void LinePresetToValidate::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    mLabel.setBounds(0, 0, w, h);
    if (mFixable)
        mFixButton.setBounds(w - kFixWidth, h / 16, kFixWidth, h - h / 8);
}

bool LinePresetToValidate::Fix()
{
    // The fix rebuilds the page, which deletes this line: only copies are used from here on.
    PresetToValidate record = mRecord;
    SoundDesignController* controller = mGroup->GetController();
    if (controller->FixPreset(record, true))
        return true;
    // Keeps the controller's own message when it has already reported this failure, and otherwise
    // writes a general one. The test compares the whole text, so rewording the message in the
    // controller means changing it here too.
    if (controller->GetStatus().first != "Error when trying to fix " + record.mPreset.mId.mName)
    {
        controller->SetStatus("Could not fix " + record.mPreset.mId.mName + " (" + GetResultKindTitle(record.mKind) + ")",
                              SoundDesignController::kError);
        // The status is set before this call so that observers find it when they refresh. The line
        // may be gone afterwards, so no member may be touched.
        controller->NotifyObservers();
    }
    return false;
}

// The result of Fix is dropped here because a failure is already reported through the controller's
// status.
void LinePresetToValidate::buttonClicked(juce::Button* inButton)
{
    if (inButton == &mFixButton)
        RunGuarded("a fix", [this] { Fix(); });
}

// ---- GroupPresetToValidate ----

GroupPresetToValidate::GroupPresetToValidate(const std::string& inTitle, const std::vector<PresetToValidate>& inRecords,
                                             bool inFixable, SoundDesignController* inController, int inWidth,
                                             int inHeight, TabPresetValidator* inPage)
    : mPage(inPage), mFixable(inFixable), mController(inController), mRecords(inRecords)
{
    mListBox.setModel(this);
    mListBox.setRowHeight(kRowHeight);
    mListBox.setMultipleSelectionEnabled(false);
    mListBox.setOutlineThickness(1);
    mListBox.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080u));
    mListBox.setColour(juce::ListBox::backgroundColourId, juce::Colour(kPageColour));
    mListBox.getViewport()->getVerticalScrollBar().setLookAndFeel(&mLookAndFeel);

    mToggle.setLookAndFeel(&mLookAndFeel);
    mToggle.addListener(this);
    addAndMakeVisible(mToggle);

    mFixAllButton.setButtonText("Fix All");
    mFixAllButton.setLookAndFeel(&mLookAndFeel);
    // A group with a single record gets no such button, as the line's own one does the same job.
    if (mFixable && mRecords.size() > 1)
    {
        mFixAllButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff008000u));
        mFixAllButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        mFixAllButton.addListener(this);
        addAndMakeVisible(mFixAllButton);
    }

    mTitle.setFont(juce::Font(20.0f));
    mTitle.setColour(juce::Label::textColourId, juce::Colours::white);
    mTitle.setText(juce::String::fromUTF8((inTitle + " (" + std::to_string(mRecords.size()) + ") ").c_str()),
                   juce::dontSendNotification);
    addAndMakeVisible(mTitle);
    addAndMakeVisible(mListBox);

    const int rows = static_cast<int>(mRecords.size()) * kRowHeight;
    // The height limit is passed in by the page. With a limit of 300, rows totalling 400 give a
    // group of 150 plus the margin and the list scrolls; rows totalling 100 give 100 plus header
    // and margin.
    const int height = (rows >= inHeight ? static_cast<int>(inHeight * 0.5) : rows + kHeaderHeight) + kBottomMargin;
    // Triggers resized, so it comes after the children and records are set up.
    setSize(inWidth, height);
}

GroupPresetToValidate::~GroupPresetToValidate()
{
    mListBox.getViewport()->getVerticalScrollBar().setLookAndFeel(nullptr);
    mToggle.setLookAndFeel(nullptr);
    mFixAllButton.setLookAndFeel(nullptr);
    // The group is the model of its own list box, so it detaches before its members are torn down.
    mListBox.setModel(nullptr);
}

// Only the selection background is drawn here; the text belongs to the line component, which turns
// black on the selected row to stay readable on white.
void GroupPresetToValidate::paintListBoxItem(int, juce::Graphics& g, int, int, bool inSelected)
{
    if (inSelected)
        g.fillAll(juce::Colours::white);
}

juce::Component* GroupPresetToValidate::refreshComponentForRow(int inRow, bool inSelected, juce::Component* inExisting)
{
    // The list box may ask about rows past the end of the data. The component handed in is ours to
    // delete whenever it is not returned.
    if (inRow < 0 || inRow >= getNumRows())
    {
        delete inExisting;
        return nullptr;
    }
    const PresetToValidate& record = mRecords[static_cast<size_t>(inRow)];
    auto* line = dynamic_cast<LinePresetToValidate*>(inExisting);
    if (line)
        line->SetRecord(record, inRow);
    else
    {
        delete inExisting;
        line = new LinePresetToValidate(record, this, mFixable, inRow);
    }
    line->GetLabel().setColour(juce::Label::textColourId, inSelected ? juce::Colours::black : juce::Colours::white);
    // The other lists then refresh their rows as unselected, which does not come back into this
    // branch, so the calls end there. The page pointer must not be null.
    if (inSelected)
        mPage->DeselectOtherGroups(this);
    return line;
}

// The list's visibility is the collapsed state. A group 140 high shrinks to its header, and gets
// its 140 back when opened again.
void GroupPresetToValidate::ToggleCollapsed()
{
    if (mListBox.isVisible())
    {
        // Must be read before setSize below overwrites it.
        mSavedHeight = getHeight();
        mListBox.setVisible(false);
        // Sent without notification, since a notified change would call buttonClicked and toggle
        // the group again.
        mToggle.setToggleState(true, juce::dontSendNotification);
        setSize(getWidth(), kHeaderHeight);
    }
    else
    {
        mListBox.setVisible(true);
        mToggle.setToggleState(false, juce::dontSendNotification);
        setSize(getWidth(), mSavedHeight);
    }
    // Lets the page move the groups below up or down to match the new height.
    if (mOnSizeChanged)
        mOnSizeChanged();
    repaint();
}

// Tries each record even after a failure and returns how many succeeded. With 5 records and 1
// failure, the status reads "Fixed 4 Presets, 1 could not be fixed" and the result is 4.
int GroupPresetToValidate::FixAll()
{
    // The page is rebuilt at the end, which deletes this group: copies only from here on.
    const std::vector<PresetToValidate> records = mRecords;
    SoundDesignController* controller = mController;
    int fixed = 0;
    for (PresetToValidate record : records)
        if (controller->FixPreset(record, false))
            ++fixed;
    const int failed = static_cast<int>(records.size()) - fixed;
    if (failed == 0)
        controller->SetStatus("Fixed " + std::to_string(fixed) + " Presets", SoundDesignController::kSuccess);
    else
        controller->SetStatus("Fixed " + std::to_string(fixed) + " Presets, " + std::to_string(failed) +
                                  " could not be fixed",
                              SoundDesignController::kError);
    // Observers are notified once after the loop rather than for each preset, since a rebuild
    // would replace all groups each time.
    controller->NotifyObservers();
    return fixed;
}

void GroupPresetToValidate::buttonClicked(juce::Button* inButton)
{
    RunGuarded("a group button", [this, inButton] {
        if (inButton == &mToggle)
            ToggleCollapsed();
        else if (inButton == &mFixAllButton)
            FixAll();
    });
}

void GroupPresetToValidate::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    mToggle.setBounds(0, 4, 12, 12);
    if (mFixAllButton.isVisible())
        mFixAllButton.setBounds(w - kFixAllWidth, 0, kFixAllWidth, kHeaderHeight);
    mTitle.setBounds(kIndent, 0, std::max(w - 80, 0), kHeaderHeight);
    const int rows = getNumRows() * kRowHeight;
    // The list shrinks to its rows plus 2 pixels for the outline above and below, or fills the
    // space left. With 100 left, rows of 60 give 62 and rows of 120 give 100. Collapsed, nothing
    // is left under the header.
    const int list = rows >= h - kHeaderHeight ? h - kHeaderHeight : rows + 2;
    mListBox.setBounds(kIndent, kHeaderHeight, std::max(w - kIndent, 0), std::max(list, 0));
}

// ---- TabPresetValidator ----

TabPresetValidator::TabPresetValidator(SoundDesignController* inController, int inWidth, int inHeight)
    : mController(inController)
{
    for (juce::GroupComponent* box : {&mWarningsBox, &mErrorsBox})
    {
        box->setColour(juce::GroupComponent::outlineColourId, juce::Colour(0xff808080u));
        box->setColour(juce::GroupComponent::textColourId, juce::Colours::white);
        box->setTextLabelPosition(juce::Justification::centred);
        box->setVisible(false);
    }
    // The false keeps ownership here: the containers are members, so the viewports must not delete
    // them.
    mWarningsViewport.setViewedComponent(&mWarningsContainer, false);
    mErrorsViewport.setViewedComponent(&mErrorsContainer, false);
    mWarningsViewport.setScrollBarsShown(true, false);
    mErrorsViewport.setScrollBarsShown(true, false);
    mWarningsViewport.setLookAndFeel(&mLookAndFeel);
    mErrorsViewport.setLookAndFeel(&mLookAndFeel);
    setBounds(0, 0, inWidth, inHeight);
    // The boxes go in before the viewports so that the lists lie on top of them. All four stay
    // hidden until resized finds groups to show.
    addChildComponent(mWarningsBox);
    addChildComponent(mErrorsBox);
    addChildComponent(mErrorsViewport);
    addChildComponent(mWarningsViewport);
    mController->AddObserver(this);
}

TabPresetValidator::~TabPresetValidator()
{
    // JUCE components do not delete their children, so the groups have to be freed by hand.
    ClearGroups(mWarningsContainer);
    ClearGroups(mErrorsContainer);
    mWarningsViewport.setLookAndFeel(nullptr);
    mErrorsViewport.setLookAndFeel(nullptr);
}

void TabPresetValidator::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageColour));
}

void TabPresetValidator::ClearGroups(juce::Component& ioContainer)
{
    // Deleting a child also removes it from its parent, so index 0 is the next one each time and
    // the loop ends.
    while (ioContainer.getNumChildComponents() > 0)
        delete ioContainer.getChildComponent(0);
}

// The pointers remain owned by the container and are valid only until the next rebuild.
std::vector<GroupPresetToValidate*> TabPresetValidator::GetGroups(bool inErrors) const
{
    const juce::Component& container = inErrors ? mErrorsContainer : mWarningsContainer;
    std::vector<GroupPresetToValidate*> groups;
    for (int i = 0; i < container.getNumChildComponents(); ++i)
        if (auto* group = dynamic_cast<GroupPresetToValidate*>(container.getChildComponent(i)))
            groups.push_back(group);
    return groups;
}

// Reacts only to tab index 0. Groups are built afresh, so collapsed states and the selection do
// not survive an update.
void TabPresetValidator::Update(int& ioTabIndex)
{
    if (ioTabIndex != 0)
        return;
    ClearGroups(mWarningsContainer);
    ClearGroups(mErrorsContainer);
    BuildGroups(mWarningsContainer, mController->GetWarnings());
    BuildGroups(mErrorsContainer, mController->GetErrors());
    resized();
}

void TabPresetValidator::BuildGroups(juce::Component& ioContainer, const ValidationResults& inResults)
{
    const int width = std::max(getWidth() - 30, 0);
    int y = 0;
    for (const auto& [kind, records] : inResults.mResults)
    {
        // Whether a kind can be fixed depends on its place in the enum: those before
        // kFirstUnfixableKind get fix buttons, so a new kind has to be inserted on the right side
        // of it.
        auto* group = new GroupPresetToValidate(GetResultKindTitle(kind), records,
                                                kind < ResultKind::kFirstUnfixableKind, mController, width,
                                                getHeight() / 2, this);
        // Keeps the height the group worked out in its constructor; only position and width are
        // set here.
        group->setBounds(0, y, width, group->getHeight());
        ioContainer.addAndMakeVisible(group);
        y += group->getHeight();
        group->mOnSizeChanged = [this] { resized(); };
    }
    ioContainer.setSize(getWidth(), y);
}

void TabPresetValidator::DeselectOtherGroups(GroupPresetToValidate* inGroup)
{
    for (bool errors : {true, false})
        for (GroupPresetToValidate* group : GetGroups(errors))
            if (group != inGroup)
                group->GetListBox().deselectAllRows();
}

// Stacks the groups by their current heights, which closes the gap under a collapsed one: heights
// of 120 and 20 put them at 0 and 120 in a container 140 high.
void TabPresetValidator::LayOutList(juce::GroupComponent& ioBox, juce::Viewport& ioViewport,
                                    juce::Component& ioContainer, juce::Rectangle<int> inArea)
{
    ioBox.setBounds(inArea);
    int t = 0;
    const int width = std::max(inArea.getWidth() - 30, 0);
    for (int i = 0; i < ioContainer.getNumChildComponents(); ++i)
    {
        juce::Component* child = ioContainer.getChildComponent(i);
        child->setBounds(0, t, width, child->getHeight());
        t += child->getHeight();
    }
    // For an area 400 wide the viewport gets 385 and the groups 370, which leaves 15 for the
    // vertical scroll bar.
    ioViewport.setBounds(inArea.getX() + 15, inArea.getY() + 15, std::max(inArea.getWidth() - 15, 0),
                         std::max(inArea.getHeight() - 30, 0));
    ioContainer.setBounds(15, 15, width, t);
    // Moves the container to the viewport's origin, so each layout, including one caused by
    // collapsing a group, returns to the top.
    ioViewport.setViewPosition(0, 0);
}

void TabPresetValidator::resized()
{
    RunGuarded("the layout", [this] {
        const int w = getWidth();
        const int h = getHeight();
        int displayWidth = 0;
        if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            displayWidth = display->userArea.getWidth();
        // Side by side needs a page at least half as wide as the screen: on a 1920 display, 1000
        // qualifies and 900 is stacked. Without a display the width stays 0 and the page counts as
        // wide.
        const bool wide = displayWidth / 2 <= w;
        const bool hasErrors = mErrorsContainer.getNumChildComponents() > 0;
        const bool hasWarnings = mWarningsContainer.getNumChildComponents() > 0;
        mErrorsBox.setVisible(hasErrors);
        mErrorsViewport.setVisible(hasErrors);
        mWarningsBox.setVisible(hasWarnings);
        mWarningsViewport.setVisible(hasWarnings);
        if (hasErrors)
        {
            // Errors take the whole page when there are no warnings, otherwise the left or upper
            // half.
            const juce::Rectangle<int> area = !hasWarnings ? juce::Rectangle<int>(0, 0, w, h)
                                              : wide       ? juce::Rectangle<int>(0, 0, w / 2, h)
                                                           : juce::Rectangle<int>(0, 0, w, h / 2);
            LayOutList(mErrorsBox, mErrorsViewport, mErrorsContainer, area);
        }
        if (hasWarnings)
        {
            // Mirrors the errors' choice: with both present on a wide page of 1000, errors cover 0
            // to 500 and warnings 500 to 1000.
            const juce::Rectangle<int> area = !hasErrors ? juce::Rectangle<int>(0, 0, w, h)
                                              : wide     ? juce::Rectangle<int>(w / 2, 0, w / 2, h)
                                                         : juce::Rectangle<int>(0, h / 2, w, h / 2);
            LayOutList(mWarningsBox, mWarningsViewport, mWarningsContainer, area);
        }
    });
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
