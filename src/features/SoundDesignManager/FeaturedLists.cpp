/*
 * Implements the "Featured" page: a source list filled from the controller's selection and two
 * lists, "Featured" and "Candidate", that the user fills by drag and drop, saves to XML and reads
 * back. Each list box, its model and its row items work on one shared vector of presets owned by
 * the page or list around them. An edit changes that vector first and refreshes the list box
 * afterwards, which rebinds the rows or creates new ones. Drops, removals and imports also adjust
 * the counts in an info panel. The list boxes keep plain pointers to their models, so the owners
 * detach the model before it is destroyed.
 */
#include "SoundDesignManager/FeaturedLists.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "xml_tools.h"

#include <algorithm>
#include <filesystem>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// Reset gives each of these an entry at zero, so the panel names them even when no preset of the
// list has that type.
const char* const kTypeNames[] = {"Bass",     "Brass", "Keys",     "Lead",     "Organ",     "Pad",         "Percussion",
                                  "Sequence", "SFX",   "Strings",  "Template", "Standard", "Processed", "Experimental"};

// Throws instead of returning null, so callers can use the reference without a check. The
// callbacks that lead here run inside RunGuarded, which logs the message.
PresetBrowserController& BrowserOf(SoundDesignController* inController)
{
    IPresetManager* manager = inController->GetPresetManager();
    if (!manager || !manager->HasPresetBrowserController())
        throw std::runtime_error(SoundDesignController::kNoBrowserMessage);
    return manager->GetPresetBrowserController();
}

// The preset's path below the presets folder as featured list files keep it.
std::string FeaturedPath(const PresetDataId& inId)
{
    // A negative instrument index stands for no instrument and gives an empty name, which avoids
    // converting it to a huge unsigned index. The separator is fixed to '/', so a written list
    // does not depend on the platform.
    const std::string instrument =
        inId.mInstrumentIndex >= 0 ? InstrumentIds::GetInstrumentName(static_cast<uint32_t>(inId.mInstrumentIndex))
                                   : std::string();
    return inId.GetFilePath(instrument, '/');
}

// The button keeps the address of the look, so whoever owns both must reset it to null before the
// look is destroyed.
void StyleButton(juce::TextButton& ioButton, juce::LookAndFeel& inLook)
{
    ioButton.setLookAndFeel(&inLook);
    ioButton.setColour(juce::TextButton::buttonColourId, juce::Colour(kButtonColour));
    ioButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
}

} // namespace

// ---- InfoFeatured ----

InfoFeatured::InfoFeatured(SoundDesignController* inController) : mController(inController)
{
    // Fills the type counts first, because the text and the height of the type label below are
    // taken from them.
    Reset();
    mTypeLabel.setJustificationType(juce::Justification::topLeft);
    mDesignerLabel.setJustificationType(juce::Justification::topLeft);
    juce::String text;
    for (const auto& [type, count] : mTypes)
        text += juce::String(count) + " " + juce::String::fromUTF8(type.c_str()) + "\n";
    mTypeLabel.setText(text, juce::dontSendNotification);
    // One line of text per type: 14 types at a font height of 15 need 210 pixels. The width is
    // still zero here; resized sets it later and keeps this height.
    mTypeLabel.setSize(getWidth(),
                       static_cast<int>(static_cast<float>(mTypes.size()) * mTypeLabel.getFont().getHeight()));
    addAndMakeVisible(mTypeLabel);
    addAndMakeVisible(mDesignerLabel);
}

void InfoFeatured::Reset()
{
    mTypes.clear();
    mDesigners.clear();
    for (const char* type : kTypeNames)
        mTypes[type] = 0;
}

void InfoFeatured::AddType(const std::string& inType)
{
    ++mTypes[inType];
    RefreshTypes();
}

// Unlike a sound designer, a type keeps its entry when its count falls to zero, so its line stays
// in the panel.
void InfoFeatured::RemoveType(const std::string& inType)
{
    --mTypes[inType];
    RefreshTypes();
}

void InfoFeatured::AddSoundDesigner(const std::string& inName)
{
    ++mDesigners[inName];
    RefreshSoundDesigners();
}

void InfoFeatured::RemoveSoundDesigner(const std::string& inName)
{
    // An entry goes when its last preset does: 2 becomes 1 and stays, 1 becomes 0 and is erased. A
    // name that was not there is created at 0 by the lookup, falls to -1 and is erased too, so it
    // leaves no line behind.
    if (--mDesigners[inName] < 1)
        mDesigners.erase(inName);
    RefreshSoundDesigners();
}

void InfoFeatured::RefreshTypes()
{
    juce::String text;
    for (const auto& [type, count] : mTypes)
        text += juce::String(count) + " " + juce::String::fromUTF8(type.c_str()) + "\n";
    mTypeLabel.setText(text, juce::dontSendNotification);
    resized();
}

void InfoFeatured::RefreshSoundDesigners()
{
    juce::String text;
    // Each line is put in front of the text so far, which lists the designers in the reverse of
    // the map's order.
    for (const auto& [name, count] : mDesigners)
        text = juce::String(count) + " " + juce::String::fromUTF8(name.c_str()) + "\n" + text;
    mDesignerLabel.setText(text, juce::dontSendNotification);
    resized();
    // The number of designers changes the height the panel needs. The notification reaches
    // TabOrganize::Update, which lays out the Featured and Candidate lists again while their page
    // is open.
    mController->NotifyObservers();
}

void InfoFeatured::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::white);
    g.drawRect(getLocalBounds(), 1);
}

void InfoFeatured::resized()
{
    const int w = getWidth();
    mTypeLabel.setBounds(0, 0, w, mTypeLabel.getHeight());
    // The designers sit directly below the types, one line of text each, so this label grows and
    // shrinks with the map.
    mDesignerLabel.setBounds(
        0, mTypeLabel.getHeight(), w,
        static_cast<int>(static_cast<float>(mDesigners.size()) * mDesignerLabel.getFont().getHeight()));
}

// ---- DraggableListBoxModel ----

DraggableListBoxModel::DraggableListBoxModel(DraggableListBox& inList, std::vector<PresetDataId>& inPresets)
    : mList(inList), mPresets(inPresets)
{
}

DraggableListBoxModel::~DraggableListBoxModel()
{
    stopTimer();
}

int DraggableListBoxModel::getNumRows()
{
    return static_cast<int>(mPresets.size());
}

// Paints just the selection colour. The row's text and frame come from the DraggableListBoxItem on
// top, whose background is transparent and lets this colour through.
void DraggableListBoxModel::paintListBoxItem(int, juce::Graphics& g, int, int, bool inSelected)
{
    if (inSelected)
        g.fillAll(juce::Colour(kButtonColour));
}

// JUCE hands over the component it used for a row before and expects it back or deleted. An item
// of this class is reused by giving it the new row number, so scrolling does not create new items
// each time; anything else is deleted and replaced. A row outside the list without an item to
// reuse gets no component.
juce::Component* DraggableListBoxModel::refreshComponentForRow(int inRow, bool, juce::Component* inExisting)
{
    if (auto* item = dynamic_cast<DraggableListBoxItem*>(inExisting))
    {
        item->SetRow(inRow);
        item->repaint();
        return item;
    }
    delete inExisting;
    if (inRow >= 0 && inRow < getNumRows())
        return new DraggableListBoxItem(mList, mPresets, inRow);
    return nullptr;
}

// Loads the selected row, not the row passed in. The status is set and announced before the load
// begins, so the status bar starts with "Loading Preset", and the timer then watches for the end.
void DraggableListBoxModel::returnKeyPressed(int)
{
    RunGuarded("loading a preset of a list", [this] {
        const int row = mList.getSelectedRow(0);
        if (row < 0 || row >= getNumRows())
            return;
        SoundDesignController* controller = mList.GetController();
        controller->SetStatus("Loading Preset", SoundDesignController::kNotice);
        controller->NotifyObservers();
        mList.LoadPresetOfRow(row);
        startTimer(33);
    });
}

// Polls about 30 times a second until the preset manager reports no load. Without a manager there
// is nothing to wait for, and the first tick ends the polling.
void DraggableListBoxModel::timerCallback()
{
    RunGuarded("the end of a preset load", [this] {
        // The load started by the return key is still under way: wait for its end.
        if (IPresetManager* presets = mList.GetController()->GetPresetManager())
            if (presets->IsPresetLoading())
                return;
        stopTimer();
        // Brings the keyboard back to the list, so that the arrow and return keys work for the
        // next preset.
        mList.grabKeyboardFocus();
        mList.GetController()->SetStatus("Preset Loaded", SoundDesignController::kSuccess);
        mList.GetController()->NotifyObservers();
    });
}

// ---- DraggableListBox ----

DraggableListBox::DraggableListBox(SoundDesignController* inController, InfoFeatured* inInfo)
    : juce::ListBox({}, nullptr), mController(inController), mInfo(inInfo)
{
    // The base class's background is made transparent because paint fills the list itself and
    // draws the insertion bar.
    setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000u));
}

DraggableListBox::~DraggableListBox()
{
    // Drops a refresh that itemDropped may have queued, so that it does not arrive at a list being
    // destroyed.
    cancelPendingUpdate();
}

// Rows outside the list are ignored, which covers the -1 that a list box without a selection
// returns. Throws through BrowserOf when there is no browser controller.
void DraggableListBox::LoadPresetOfRow(int inRow)
{
    if (!mPresets || inRow < 0 || inRow >= static_cast<int>(mPresets->size()))
        return;
    PresetBrowserController& browser = BrowserOf(mController);
    browser.LoadPreset(0, browser.GetPresetFilePath((*mPresets)[static_cast<size_t>(inRow)]), true);
}

void DraggableListBox::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageColour));
    if (!mInsertionBar || !mPresets)
        return;
    g.setColour(juce::Colours::white);
    const int rowHeight = std::max(getRowHeight(), 1);
    const int content = static_cast<int>(mPresets->size()) * rowHeight;
    // The bar goes no lower than the end of the last row, even when the pointer is in the empty
    // space below it.
    const int y = std::min(content, mPointerHeight);
    double fraction = 0.0;
    // The fraction is how far the list is scrolled, from 0 at the top to 1 at the end. It stays 0
    // when the rows fit, which also avoids a division by zero.
    if (juce::Viewport* viewport = getViewport())
        if (juce::Component* viewed = viewport->getViewedComponent())
            if (viewed->getHeight() > viewport->getHeight())
                fraction = static_cast<double>(viewport->getViewPositionY()) /
                           static_cast<double>(viewed->getHeight() - viewport->getHeight());
    // Keeps the part of the scroll that is not a whole row: 150 hidden pixels at a fraction of 0.4
    // are 60, which is 25 past a row edge when rows are 35 high.
    const int scroll = static_cast<int>((content - getHeight()) * fraction) % rowHeight;
    // Rounds up to a row edge, then steps back one row if that edge is more than half a row away.
    // With rows of 35, y = 50 rounds up to 70, which is 20 away, and falls back to 35; y = 55 is
    // 15 away and stays at 70.
    int edge = ((y + rowHeight - 1) / rowHeight) * rowHeight;
    if (edge - y > rowHeight / 2)
        edge -= rowHeight;
    // Taking off 2.5 centres the five pixel bar on the edge.
    g.fillRect(0, static_cast<int>(edge - scroll - 2.5), getWidth(), 5);
}

bool DraggableListBox::isInterestedInDragSource(const SourceDetails&)
{
    // Accepts the drag here and leaves the check to itemDropped, which ignores sources that are
    // not rows of a preset list.
    return true;
}

// Shows the insertion bar once the pointer has moved more than half a row from where it entered
// the list, so a small movement does not suggest a move. With rows of 35 and an entry at 100, the
// bar shows from 118 down or from 82 up, and hides again in between.
void DraggableListBox::OnDragMove(const SourceDetails& inDetails)
{
    mInsertionBar = false;
    const int pointer = inDetails.localPosition.getY();
    // The first position after an entry becomes the reference height. itemDragExit and itemDropped
    // set the flag again, so the next drag measures from its own entry.
    if (mDragEntryPending)
    {
        mEntryHeight = pointer;
        mDragEntryPending = false;
    }
    mPointerHeight = pointer;
    const int half = getRowHeight() / 2;
    if (pointer > mEntryHeight + half || pointer < mEntryHeight - half)
        mInsertionBar = true;
    repaint();
}

void DraggableListBox::itemDragEnter(const SourceDetails& inDetails)
{
    OnDragMove(inDetails);
}

void DraggableListBox::itemDragMove(const SourceDetails& inDetails)
{
    OnDragMove(inDetails);
}

void DraggableListBox::itemDragExit(const SourceDetails&)
{
    mDragEntryPending = true;
    mInsertionBar = false;
    repaint();
}

// Gives the gap between rows nearest to the pointer, from 0 before the first row to the number of
// presets after the last one. The half row added turns the division into rounding: rows of 35, a
// scroll of 70 and a pointer at 50 give (70 + 50 + 17) / 35 = 3.
int DraggableListBox::InsertionIndexAt(int inPointerY)
{
    const int rowHeight = std::max(getRowHeight(), 1);
    const juce::Viewport* viewport = getViewport();
    const int viewY = viewport ? viewport->getViewPositionY() : 0;
    const int top = viewport ? viewport->getY() : 0;
    const int index = (viewY + inPointerY + rowHeight / 2 - top) / rowHeight;
    return std::clamp(index, 0, mPresets ? static_cast<int>(mPresets->size()) : 0);
}

// Both indices refer to the list before the move. Moving A in A, B, C, D from 0 to gap 3 gives B,
// C, A, D: once A is taken out, the gap has slid down to 2. The gaps directly before and after the
// preset leave the list as it is, and a source row outside the list is ignored.
void DraggableListBox::MovePreset(std::vector<PresetDataId>& ioPresets, int inFrom, int inInsertionIndex)
{
    const int count = static_cast<int>(ioPresets.size());
    if (inFrom < 0 || inFrom >= count)
        return;
    const int insertion = std::clamp(inInsertionIndex, 0, count);
    const int to = insertion > inFrom ? insertion - 1 : insertion;
    if (to == inFrom)
        return;
    // Copied out first, because erase shifts the elements that follow over its place.
    PresetDataId moved = ioPresets[static_cast<size_t>(inFrom)];
    ioPresets.erase(ioPresets.begin() + inFrom);
    ioPresets.insert(ioPresets.begin() + to, std::move(moved));
}

void DraggableListBox::itemDropped(const SourceDetails& inDetails)
{
    RunGuarded("a drop on a preset list", [this, &inDetails] {
        // The drag may outlive its source component, and the pointer is then null. The cast also
        // turns away drags that do not come from a preset row.
        auto* item = dynamic_cast<DraggableListBoxItem*>(inDetails.sourceComponent.get());
        if (!item || !mPresets)
            return;
        const PresetDataId* dragged = item->GetPreset();
        const int insertion = InsertionIndexAt(inDetails.localPosition.getY());
        // Lists are told apart by component ID. A preset from another list is copied and stays
        // there too; one from this list is just moved.
        if (dragged && item->GetList().getComponentID() != getComponentID())
        {
            // A copy, so that the name, type and designer used below do not depend on the other
            // list's vector.
            const PresetDataId copy = *dragged;
            if (std::find(mPresets->begin(), mPresets->end(), copy) != mPresets->end())
            {
                mController->SetStatus(copy.mName + " is already in list", SoundDesignController::kError);
                mController->NotifyObservers();
            }
            else
            {
                mPresets->push_back(copy);
                mController->SetStatus("Added " + copy.mName, SoundDesignController::kSuccess);
                if (mInfo)
                {
                    mInfo->AddType(copy.mType);
                    mInfo->AddSoundDesigner(copy.mSoundDesigner);
                }
                resized();
                // The new preset was added at the end, and the gap was worked out before that. In
                // a list that had 3 presets it sits at 3: gap 1 moves it to 1, and gap 3 leaves it
                // where it is.
                MovePreset(*mPresets, static_cast<int>(mPresets->size()) - 1, insertion);
            }
        }
        else if (dragged && getWidth() > 0)
            MovePreset(*mPresets, item->GetRow(), insertion);
        // The refresh waits until the drop has returned, because it can rebind or delete row
        // items, and the dragged one is still in use here.
        triggerAsyncUpdate();
        mDragEntryPending = true;
        mInsertionBar = false;
        repaint();
    });
}

// Makes the list box read the row count again and rebind its rows. Drops reach it through the
// message queue; removals, imports and the page's Update call it directly to refresh at once.
void DraggableListBox::handleAsyncUpdate()
{
    updateContent();
    repaint();
}

// Takes the preset by reference out of the shared vector, so it has to run before the preset is
// erased.
void DraggableListBox::OnPresetRemoved(const PresetDataId& inPreset)
{
    mController->SetStatus("Removed " + inPreset.mName, SoundDesignController::kSuccess);
    if (mInfo)
    {
        mInfo->RemoveType(inPreset.mType);
        mInfo->RemoveSoundDesigner(inPreset.mSoundDesigner);
    }
}

// ---- DraggableListBoxItem ----

DraggableListBoxItem::DraggableListBoxItem(DraggableListBox& inList, std::vector<PresetDataId>& inPresets, int inRow)
    : mList(inList), mPresets(inPresets), mRow(inRow)
{
    mRemoveButton.setLookAndFeel(&mLookAndFeel);
    mRemoveButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0x00000000u));
    mRemoveButton.setColour(juce::TextButton::buttonOnColourId, juce::Colours::white);
    mRemoveButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    mRemoveButton.setColour(juce::TextButton::textColourOnId, juce::Colour(kButtonColour));
    // A click on the button leaves the keyboard focus where it was, so the list's keys keep
    // working.
    mRemoveButton.setWantsKeyboardFocus(false);
    mRemoveButton.addListener(this);
    addAndMakeVisible(mRemoveButton);
}

DraggableListBoxItem::~DraggableListBoxItem()
{
    mRemoveButton.setLookAndFeel(nullptr);
}

// Looks the preset up by row at each call, because drops and removals shift the vector under
// existing items. The result is null when the row lies past the end, and it is valid just until
// the vector changes.
const PresetDataId* DraggableListBoxItem::GetPreset() const
{
    return mRow >= 0 && mRow < static_cast<int>(mPresets.size()) ? &mPresets[static_cast<size_t>(mRow)] : nullptr;
}

void DraggableListBoxItem::mouseEnter(const juce::MouseEvent&)
{
    // The cursor found on entry is kept, so that mouseExit can put it back.
    mCursor = getMouseCursor();
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

void DraggableListBoxItem::mouseExit(const juce::MouseEvent&)
{
    setMouseCursor(mCursor);
}

void DraggableListBoxItem::mouseDown(const juce::MouseEvent& inEvent)
{
    RunGuarded("a click on a preset list", [this, &inEvent] {
        // Selects this row and deselects the others. A double click then loads the row that is
        // selected.
        mList.selectRow(mRow, false, true);
        if (inEvent.getNumberOfClicks() == 2)
            mList.LoadPresetOfRow(mList.getSelectedRow(0));
    });
}

void DraggableListBoxItem::mouseDrag(const juce::MouseEvent&)
{
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this))
        if (!container->isDragAndDropActive())
            container->startDragging(kDragDescription, this, juce::ScaledImage(), false, nullptr);
}

void DraggableListBoxItem::paint(juce::Graphics& g)
{
    const PresetDataId* preset = GetPreset();
    g.fillAll(juce::Colour(0x00000000u));
    // The frame is inset by 3 pixels on each side: 200 wide gives 194. Sizes below 7 give zero
    // instead of a negative width or height.
    const int w = getWidth() >= 7 ? getWidth() - 6 : 0;
    const int h = getHeight() >= 7 ? getHeight() - 6 : 0;
    g.setColour(juce::Colour(0xff555555u));
    g.drawRect(3, 3, w, h, 1);
    // An item whose row has no preset any more shows the empty frame.
    if (!preset)
        return;
    g.setColour(juce::Colours::white);
    const juce::Rectangle<int> text(6, 3, std::max(w - 6, 0), h);
    g.drawText(juce::String::fromUTF8(preset->mName.c_str()), text, juce::Justification::topLeft, true);
    g.drawText(juce::String::fromUTF8(preset->mType.c_str()), text, juce::Justification::bottomRight, true);
}

void DraggableListBoxItem::resized()
{
    // The button takes the upper half at the right edge, 20 x 17 in a row of 35, and leaves the
    // lower right corner to the preset's type.
    mRemoveButton.setBounds(getWidth() - 20, 0, 20, getHeight() / 2);
}

void DraggableListBoxItem::buttonClicked(juce::Button* inButton)
{
    RunGuarded("removing a preset from a list", [this, inButton] {
        if (inButton != &mRemoveButton || !GetPreset())
            return;
        // The list and the row are copied to locals, so that the last call does not need this
        // item's members.
        DraggableListBox& list = mList;
        const int row = mRow;
        list.OnPresetRemoved(mPresets[static_cast<size_t>(row)]);
        mPresets.erase(mPresets.begin() + row);
        // The list may delete this item while it refreshes: nothing of it is used afterwards.
        list.handleAsyncUpdate();
    });
}

// ---- FeaturedPresetList ----

FeaturedPresetList::FeaturedPresetList(SoundDesignController* inController, const std::string& inTitle)
    : mController(inController), mInfo(inController), mList(inController, &mInfo)
{
    for (juce::TextButton* button : {&mImportButton, &mExportButton, &mInfosButton})
    {
        StyleButton(*button, mLookAndFeel);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    mTitle.setText(juce::String::fromUTF8(inTitle.c_str()), true);
    addAndMakeVisible(mTitle);
    // The model and the list box both refer to mPresets, so the rows on screen and the drops work
    // on the same data.
    mModel = std::make_unique<DraggableListBoxModel>(mList, mPresets);
    mList.SetPresets(&mPresets);
    // The ID is what itemDropped compares, so each list needs a title of its own; otherwise a drop
    // from another list would count as a move within this one. It keeps the first title even when
    // an import changes the one on display.
    mList.setComponentID(juce::String::fromUTF8(inTitle.c_str()));
    mList.setModel(mModel.get());
    mList.setRowHeight(35);
    addAndMakeVisible(mList);
    addChildComponent(mInfo);
}

FeaturedPresetList::~FeaturedPresetList()
{
    // The list box would otherwise still point at the model while both are being destroyed.
    mList.setModel(nullptr);
    for (juce::TextButton* button : {&mImportButton, &mExportButton, &mInfosButton})
        button->setLookAndFeel(nullptr);
}

void FeaturedPresetList::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageColour));
}

// Stacks a top line, the list, the optional info panel and a bottom line inside a margin. At 320 x
// 640 the margin is 10, both lines are 20 high and the list gets 580. A visible panel that needs
// 260 takes them from the list's lower end, which leaves 320.
void FeaturedPresetList::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int m = W / 32;
    const int a = std::max(W - 2 * m, 0);
    const int d = std::max(H - 2 * m, 0);
    const int t = std::min(d, H / 32);
    mImportButton.setBounds(m, m, a / 4, t);
    // The title takes what the division leaves over, so the line fills the full width; the export
    // button below does the same.
    mTitle.setBounds(m + a / 4, m, a - a / 4, t);
    const int b = std::min(d - t, H / 32);
    const int y = m + d - b;
    mInfosButton.setBounds(m, y, a / 2, b);
    mExportButton.setBounds(m + a / 2, y, a - a / 2, b);
    const int top = m + t;
    int g = d - t - b;
    if (mInfo.isVisible())
    {
        const int h = std::min(g, mInfo.GetUsefulHeight());
        mInfo.setBounds(m, y - h, a, h);
        g -= h;
    }
    else
        mInfo.setBounds(0, 0, 0, 0);
    mList.setBounds(m, top, a, std::max(g, 0));
}

void FeaturedPresetList::buttonClicked(juce::Button* inButton)
{
    RunGuarded("a featured list button", [this, inButton] {
        const juce::File start = juce::File::getCurrentWorkingDirectory();
        // The file dialogs answer later, when this list may be gone. The callbacks hold this
        // pointer, which turns null with the component, and test it before they use the list.
        juce::Component::SafePointer<FeaturedPresetList> self(this);
        if (inButton == &mImportButton)
        {
            // Kept in a member because launchAsync returns at once, and the chooser has to live
            // until the dialog is done.
            mChooser = std::make_unique<juce::FileChooser>("Choix du fichier", start, "*.xml");
            mChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                  [self](const juce::FileChooser& inChooser) {
                                      RunGuarded("importing a featured list", [&] {
                                          const juce::File file = inChooser.getResult();
                                          // A cancelled dialog gives an empty file, and the list
                                          // then stays as it was.
                                          if (!self || file == juce::File())
                                              return;
                                          self->ImportFeatured(file.getFullPathName().toStdString());
                                          self->mTitle.clear();
                                          self->mTitle.setText(file.getFileNameWithoutExtension(), true);
                                      });
                                  });
        }
        else if (inButton == &mExportButton)
        {
            mChooser = std::make_unique<juce::FileChooser>("Select a location", start.getChildFile(mTitle.getText()),
                                                           "*.xml");
            mChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                      juce::FileBrowserComponent::warnAboutOverwriting,
                                  [self](const juce::FileChooser& inChooser) {
                                      RunGuarded("exporting a featured list", [&] {
                                          const juce::File file = inChooser.getResult();
                                          if (self && file != juce::File())
                                              self->ExportFeatured(file.getFullPathName().toStdString());
                                      });
                                  });
        }
        else if (inButton == &mInfosButton)
        {
            mInfo.setVisible(!mInfo.isVisible());
            // The layout depends on whether the panel is visible, so it is redone after the
            // switch.
            resized();
        }
    });
}

// Replaces the list with the presets named in the file. The old content goes first, so a file that
// cannot be read leaves the list empty and gives false. A readable file with a root element gives
// true, even without entries.
bool FeaturedPresetList::ImportFeatured(const std::string& inPath)
{
    mPresets.clear();
    mInfo.Reset();
    PresetBrowserController& browser = BrowserOf(mController);
    xml_tools::Document document;
    std::string buffer;
    bool read = false;
    try
    {
        // A parse error is caught here and logged with the path, so the list is still refreshed
        // below.
        read = xml_tools::LoadFile(inPath, &document, buffer);
    }
    catch (const std::exception& e)
    {
        NLOG("sounddesign", kLogError, "The featured list ", inPath, " cannot be read: ", e.what());
    }
    const xml_tools::Node* root = read ? document.first_node() : nullptr;
    if (root)
    {
        std::error_code error;
        fs::path base = fs::weakly_canonical(fs::absolute(fs::u8path(mController->GetPresetManager()->GetPresetsFolder())),
                                             error);
        for (const xml_tools::Node* node = root->first_node(); node; node = node->next_sibling())
        {
            const auto* attribute = node->first_attribute("path");
            if (!attribute)
                continue;
            // Joined as paths, whether the stored path starts with a separator or not.
            std::string relative(attribute->value(), attribute->value_size());
            // Separators are unified and the leading ones removed, because joining a path that
            // starts with a separator would discard the base folder. "\Bass\One" becomes
            // "/Bass/One" and then "Bass/One", which lands below the presets folder.
            std::replace(relative.begin(), relative.end(), '\\', '/');
            while (!relative.empty() && relative.front() == '/')
                relative.erase(0, 1);
            const std::string full = (base / fs::u8path(relative)).generic_u8string();
            PresetDataId id = browser.GetPresetInfoByPath(full);
            // A preset the browser does not know keeps a row with this text, so the user sees that
            // an entry of the file has no match.
            if (id.mName.empty())
                id.mName = "Preset Not Found";
            if (std::find(mPresets.begin(), mPresets.end(), id) == mPresets.end())
                mPresets.push_back(id);
            mInfo.AddType(id.mType);
            mInfo.AddSoundDesigner(id.mSoundDesigner);
        }
    }
    // The layout comes first, since the counts may have changed the height of a visible info
    // panel; the rows are refreshed after it.
    resized();
    mList.handleAsyncUpdate();
    return root != nullptr;
}

bool FeaturedPresetList::ExportFeatured(const std::string& inPath)
{
    // The file holds this list only: an existing file is replaced.
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    // Entries are written in list order, so the order the user arranged survives. The leading '/'
    // is what ImportFeatured strips again.
    for (const PresetDataId& id : mPresets)
        xml_tools::AppendAttribute(xml_tools::CreateNode(&document, "item", root), "path", "/" + FeaturedPath(id));
    const bool saved = xml_tools::SaveFile(inPath, &document);
    // A failed write is reported in the status bar as well as by the result; a successful one
    // changes no status.
    if (!saved)
    {
        mController->SetStatus("Could not write " + inPath, SoundDesignController::kError);
        mController->NotifyObservers();
    }
    return saved;
}

// ---- TabOrganize ----

TabOrganize::TabOrganize(SoundDesignController* inController)
    : mController(inController),
      mFeatured(inController, "Featured"),
      mCandidate(inController, "Candidate"),
      mSourceList(inController, &mFeatured.GetInfo())
{
    mSourceModel = std::make_unique<DraggableListBoxModel>(mSourceList, mSourcePresets);
    // The source list shares its vector with its model in the same way as the two lists beside it,
    // and its ID sets it apart from them in itemDropped.
    mSourceList.SetPresets(&mSourcePresets);
    mSourceList.setModel(mSourceModel.get());
    mSourceList.setRowHeight(35);
    mSourceList.setComponentID("Source");
    addAndMakeVisible(mSourceList);
    addAndMakeVisible(mFeatured);
    addAndMakeVisible(mCandidate);
    mController->AddObserver(this);
}

TabOrganize::~TabOrganize()
{
    // Detached for the same reason as in FeaturedPresetList: the list box must not keep a pointer
    // to a destroyed model.
    mSourceList.setModel(nullptr);
}

void TabOrganize::paint(juce::Graphics& g)
{
    // The shadows are drawn by the page, behind its children, so they show just in the margins
    // around the three lists.
    for (juce::Component* child : {static_cast<juce::Component*>(&mSourceList), static_cast<juce::Component*>(&mFeatured),
                                   static_cast<juce::Component*>(&mCandidate)})
        mShadow.drawForRectangle(g, child->getBounds());
}

void TabOrganize::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    const int m = W / 64;
    // Three equal columns, with the source on the left, the candidates in the middle and the
    // featured list on the right. The right two are placed from the right edge: at 640 wide each
    // column is 213, the candidates begin at 214, and the spare pixel falls after the source
    // column.
    const int c1 = std::min(W, W / 3);
    const int c2 = std::min(W - c1, W / 3);
    const int c3 = std::min(W - c1 - c2, W / 3);
    const auto reduce = [m, H](int inX, int inWidth) {
        return juce::Rectangle<int>(inX + m, m, std::max(inWidth - 2 * m, 0), std::max(H - 2 * m, 0));
    };
    mSourceList.setBounds(reduce(0, c1));
    mFeatured.setBounds(reduce(W - c2, c2));
    mCandidate.setBounds(reduce(W - c2 - c3, c3));
}

// Runs at each notification of the controller and does nothing unless the Featured page, index 1,
// is the current one.
void TabOrganize::Update(int& ioTabIndex)
{
    if (ioTabIndex != 1)
        return;
    // A new selection of the controller replaces the list; the list's own edits stay otherwise.
    std::vector<PresetDataId> selection = mController->GetSelection();
    // Compared with the selection loaded last, not with the list on screen, since that may have
    // been reordered or shortened by hand. The selection is copied to mLoadedSelection before it
    // is moved into the list.
    if (!(selection == mLoadedSelection))
    {
        mLoadedSelection = selection;
        mSourcePresets = std::move(selection);
    }
    mSourceList.handleAsyncUpdate();
    // Laid out again because a change of the designer counts, which also ends in a notification,
    // alters the height of a visible info panel.
    mFeatured.resized();
    mCandidate.resized();
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
