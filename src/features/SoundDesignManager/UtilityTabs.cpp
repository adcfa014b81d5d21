/*
 * Turns clicks and typing on the sound design pages into calls to one shared
 * SoundDesignController, which starts the jobs and supplies the pack, the export path and the
 * status line. TabUtils gathers the inputs of the affix, capitalize, instrument and parameter
 * jobs, and tells its embedded TypeaheadEditor which preset slot to take parameter names from. The
 * editor filters those names by the typed text and shows the matches in a TypeaheadPopupMenu, a
 * desktop window it owns, whose callback writes the chosen name back into the field. TabExport
 * starts the exports and picks their folder asynchronously; TabLeveling only paints its
 * background. Callbacks that may outlive their component hold a SafePointer to it.
 */
#include "SoundDesignManager/UtilityTabs.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"

#include "Params/InstrumentIds.h"

#include <algorithm>
#include <cwctype>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const juce::uint32 kGreen = 0xff008000u;
const juce::uint32 kOrange = 0xffffa500u;
// The characters a comparison value may hold: there is no sign and no exponent, so a negative
// number cannot be typed.
const char* const kDigits = "0123456789.";

// True for the outer component itself as well as for its descendants, since isParentOf alone does
// not count a component as its own parent. A null inner component, such as "nothing has the
// focus", counts as outside.
bool Contains(const juce::Component& inOuter, const juce::Component* inInner)
{
    return inInner && (inInner == &inOuter || inOuter.isParentOf(inInner));
}

// An index of 50 or more gives an empty key instead of reaching the lookup. Callers treat an empty
// key as "no such instrument" and add no item for it.
std::string KeyOf(uint32_t inIndex)
{
    return inIndex < 50 ? InstrumentIds::GetInstrumentKey(inIndex) : std::string();
}

} // namespace

// ---- TypeaheadPopupMenu ----

TypeaheadPopupMenu::TypeaheadPopupMenu(const std::string& inNonSelectable) : mNonSelectable(inNonSelectable)
{
    mList.setModel(this);
    mList.setColour(juce::ListBox::backgroundColourId, juce::Colour(0x00000000u));
    addAndMakeVisible(mList);
    setAlwaysOnTop(true);
    setOpaque(true);
}

TypeaheadPopupMenu::~TypeaheadPopupMenu()
{
    // The list keeps a plain pointer to its model, which is this object, so it is detached before
    // destruction goes on.
    mList.setModel(nullptr);
}

void TypeaheadPopupMenu::SetEntries(std::vector<std::string> inEntries)
{
    mEntries = std::move(inEntries);
    // The list asks for the row count again here; the repaint covers new texts that arrive with an
    // unchanged count.
    mList.updateContent();
    repaint();
}

void TypeaheadPopupMenu::resized()
{
    mList.setBounds(getLocalBounds());
}

int TypeaheadPopupMenu::getNumRows()
{
    return static_cast<int>(mEntries.size());
}

void TypeaheadPopupMenu::paintListBoxItem(int inRow, juce::Graphics& g, int inWidth, int inHeight, bool inSelected)
{
    // A list box may ask for rows past the end of the model, so the index is checked before it is
    // used on mEntries.
    if (inRow < 0 || inRow >= getNumRows())
        return;
    g.fillAll(inSelected ? juce::Colours::white : juce::Colour(0xff000000u));
    g.setColour(inSelected ? juce::Colours::black : juce::Colours::white);
    g.drawText(juce::String::fromUTF8(mEntries[static_cast<size_t>(inRow)].c_str()), 0, 0, inWidth, inHeight,
               juce::Justification::centredLeft, true);
}

void TypeaheadPopupMenu::listBoxItemClicked(int inRow, const juce::MouseEvent&)
{
    // A click on the entry equal to mNonSelectable does nothing: the editor passes its warning
    // text there, so the warning can be shown as a row without being taken for a parameter name.
    if (!mOnSelect || inRow < 0 || inRow >= getNumRows() || mEntries[static_cast<size_t>(inRow)] == mNonSelectable)
        return;
    // The callback may delete this window: a copy is called.
    const auto callback = mOnSelect;
    callback(mEntries[static_cast<size_t>(inRow)]);
}

void TypeaheadPopupMenu::returnKeyPressed(int inRow)
{
    if (!mOnSelect || inRow < 0 || inRow >= getNumRows())
        return;
    const auto callback = mOnSelect;
    callback(mEntries[static_cast<size_t>(inRow)]);
}

// ---- TypeaheadEditor ----

TypeaheadEditor::TypeaheadEditor(SoundDesignController* inController) : mController(inController)
{
    mController->AddObserver(this);
    addAndMakeVisible(mField);
    mField.addListener(this);
    // With true, presses on the field's inner components are reported too; mouseDown then sees a
    // press anywhere in the field.
    mField.addMouseListener(this, true);
    // A key listener is asked before the field handles the key itself, which lets keyPressed take
    // the down arrow for the popup.
    mField.addKeyListener(this);
    mField.setTextToShowWhenEmpty("Parameters", juce::Colours::white);
}

TypeaheadEditor::~TypeaheadEditor()
{
    // The timer and the desktop's mouse listener both call back into this object, so they are
    // stopped first. The popup goes next, because it and its list hold this object as key
    // listener.
    stopTimer();
    if (mListening)
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
    mPopup.reset();
    mField.removeMouseListener(this);
    mField.removeKeyListener(this);
    mField.removeListener(this);
}

void TypeaheadEditor::resized()
{
    mField.setBounds(getLocalBounds());
}

// Runs on each press in the field, so the names follow the slot set at that moment. When the
// pack's instrument differs, names already fetched stay and the warning joins them as one more
// entry.
void TypeaheadEditor::RetrieveNames()
{
    if (mController->IsSameInstrument())
    {
        mController->SetStatus("Retrieving parameters", SoundDesignController::kNotice);
        mNames.clear();
        IPresetManager* manager = mController->GetPresetManager();
        for (uint32_t id : manager->GetParamIdsOfSlot(mPresetSlot))
            mNames.push_back(manager->GetParamName(id));
        UpdateSuggestions();
    }
    else
    {
        // Repeated presses would otherwise add the warning again each time.
        if (std::find(mNames.begin(), mNames.end(), kWarning) == mNames.end())
            mNames.push_back(kWarning);
        mController->SetStatus(kWarning, SoundDesignController::kError);
        mController->NotifyObservers();
        UpdateSuggestions();
    }
}

// Gets presses from the field and, while the desktop listener is registered, from the
// application's other components too. A press in the editor refreshes the names, one in the popup
// is left to the list, and one elsewhere closes the popup.
void TypeaheadEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    RunGuarded("a press on the parameter field", [this, &inEvent] {
        if (Contains(*this, inEvent.eventComponent))
        {
            RetrieveNames();
            return;
        }
        if (mPopup && Contains(*mPopup, inEvent.eventComponent))
            return;
        ClosePopup();
    });
}

void TypeaheadEditor::textEditorTextChanged(juce::TextEditor&)
{
    RunGuarded("typing a parameter name", [this] { UpdateSuggestions(); });
}

// Keeps the names that contain the typed text, ignoring case: "cut" finds "Filter Cutoff", and an
// empty field keeps every name. No match closes the popup; otherwise an open popup is reused and
// only moved, resized and refilled.
void TypeaheadEditor::UpdateSuggestions()
{
    mSuggestions.clear();
    const juce::String text = mField.getText().toLowerCase();
    for (const std::string& name : mNames)
        if (juce::String::fromUTF8(name.c_str()).toLowerCase().contains(text))
            mSuggestions.push_back(name);
    if (mSuggestions.empty())
    {
        ClosePopup();
        return;
    }
    // The window goes below the field on the screen: nothing to show while the field is not there.
    if (!isShowing())
        return;
    if (!mPopup)
        OpenPopup();
    const juce::Rectangle<int> screen = getScreenBounds();
    // At most 15 rows are shown and the list scrolls the rest: 40 matches give a height of 15
    // rows, 3 matches a height of 3.
    const int rows = std::min(static_cast<int>(mSuggestions.size()), 15);
    // The popup is its own desktop window, hence screen coordinates. It is 2.5 times as wide as
    // the field, so a field of 100 pixels gets a popup of 250.
    mPopup->setBounds(screen.getX(), screen.getBottom(), static_cast<int>(getWidth() * 2.5),
                      mPopup->GetList().getRowHeight() * rows);
    mPopup->SetEntries(mSuggestions);
}

void TypeaheadEditor::OpenPopup()
{
    mPopup = std::make_unique<TypeaheadPopupMenu>(kWarning);
    mPopup->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    mPopup->setVisible(true);
    // The callback and its deferred part can run after the editor is gone; the SafePointer then
    // reads as null and both do nothing.
    juce::Component::SafePointer<TypeaheadEditor> self(this);
    mPopup->SetOnSelect([self](const std::string& inChosen) {
        if (!self)
            return;
        // False suppresses the change notification, so writing the chosen name does not run
        // UpdateSuggestions again.
        self->mField.setText(juce::String::fromUTF8(inChosen.c_str()), false);
        // Destroyed after the list's callback has returned.
        juce::MessageManager::callAsync([self] {
            if (self)
                self->mPopup.reset();
        });
    });
    // Keys pressed in the window or its list go to keyPressed, which sends typing back to the
    // field.
    mPopup->addKeyListener(this);
    mPopup->GetList().addKeyListener(this);
    // A choice and focusLost drop the popup without unregistering, so the listener may still be in
    // place at the next opening. The flag keeps it registered once.
    if (!mListening)
    {
        juce::Desktop::getInstance().addGlobalMouseListener(this);
        mListening = true;
    }
    // Every 200 ms timerCallback checks whether the popup should still be open.
    startTimer(200);
}

// The full teardown: window, timer and desktop listener together. It may be called with no popup
// open, as UpdateSuggestions does when nothing matches.
void TypeaheadEditor::ClosePopup()
{
    mPopup.reset();
    stopTimer();
    if (mListening)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
        mListening = false;
    }
}

// Returning true consumes the key. From the field, a plain down arrow moves the focus to the first
// row of the list, and is consumed even with no popup open. From the popup, Return, Up and Down
// are left to the list, and other keys are handed to the field, so a letter pressed in the list
// continues the typed name.
bool TypeaheadEditor::keyPressed(const juce::KeyPress& inKey, juce::Component* inOrigin)
{
    if (inOrigin == &mField)
    {
        if (inKey.getKeyCode() == juce::KeyPress::downKey && !inKey.getModifiers().isAnyModifierKeyDown())
        {
            if (mPopup)
            {
                mPopup->toFront(true);
                mPopup->GetList().grabKeyboardFocus();
                mPopup->GetList().selectRow(0);
            }
            return true;
        }
        return false;
    }
    if (mPopup && Contains(*mPopup, inOrigin))
    {
        if (inKey.getKeyCode() == juce::KeyPress::returnKey || inKey.getKeyCode() == juce::KeyPress::upKey ||
            inKey.getKeyCode() == juce::KeyPress::downKey)
            return false;
        mField.toFront(true);
        mField.grabKeyboardFocus();
        return mField.keyPressed(inKey);
    }
    return false;
}

void TypeaheadEditor::focusLost(FocusChangeType)
{
    // Focus that moved into the popup must not close it, or its rows could not be reached by
    // keyboard. No focused component at all counts as having left.
    juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (mPopup && !Contains(*mPopup, focused))
        mPopup.reset();
}

void TypeaheadEditor::timerCallback()
{
    RunGuarded("the parameter field's timer", [this] {
        // Closes the popup in cases that bring no mouse press to this application, such as
        // switching to another program or moving the focus by keyboard.
        if (!juce::Process::isForegroundProcess())
        {
            ClosePopup();
            return;
        }
        juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        if (Contains(*this, focused) || (mPopup && Contains(*mPopup, focused)))
            return;
        ClosePopup();
    });
}

void TypeaheadEditor::Update(int& ioTabIndex)
{
    // Automatic loading happens only for tab index 2, with a matching instrument and task state 0;
    // any other notification is ignored.
    if (ioTabIndex != 2 || !mController->IsSameInstrument() || mController->GetTaskState() != 0)
        return;
    IPresetManager* manager = mController->GetPresetManager();
    // The current preset's unsaved edits are never thrown away to show the pack's first preset.
    if (!manager || !manager->HasPresetBrowserController() || !manager->GetModifiedMark().empty())
        return;
    const std::vector<PresetDataId> presets = mController->GetPackPresets();
    // Comparing names keeps a repeated notification from loading the first preset again once it is
    // the current one.
    if (presets.empty() || presets.front().mName == manager->GetCurrentPreset().mId.mName)
        return;
    PresetBrowserController& browser = manager->GetPresetBrowserController();
    browser.LoadPreset(0, browser.GetPresetFilePath(presets.front()), true);
}

// ---- TabUtils ----

TabUtils::TabUtils(SoundDesignController* inController) : mController(inController), mParameterField(inController)
{
    mController->AddObserver(this);
    mPositionBox.addItem("Prefix", 1);
    mPositionBox.addItem("Suffix", 2);
    mActionBox.addItem("Add", 1);
    mActionBox.addItem("Remove", 2);
    mOperatorBox.addSectionHeading("Get");
    // The comparisons take ids 1 to 6 and "=" takes 7; section headings have no id.
    // StartParameterJob goes by the item's text, so the texts here must match the ones it compares
    // with.
    int id = 1;
    for (const char* text : {"==", ">=", "<=", ">", "<", "!="})
        mOperatorBox.addItem(text, id++);
    mOperatorBox.addSeparator();
    mOperatorBox.addSectionHeading("Set");
    mOperatorBox.addItem("=", 7);
    // The id is the row plus one because a combo box uses id 0 for "nothing selected": row 0
    // becomes id 1 and row 48 id 49. Rows without a key are skipped, so an item's position can
    // differ from its row, and only the id leads back to it.
    for (uint32_t row = 0; row <= 48; ++row)
        if (!KeyOf(row).empty())
            mInstrumentBox.addItem(juce::String::fromUTF8(KeyOf(row).c_str()), static_cast<int>(row) + 1);
    mInstrumentBox.setTextWhenNothingSelected("Instrument");
    for (juce::ComboBox* box : {&mPositionBox, &mActionBox, &mOperatorBox, &mInstrumentBox})
        box->setJustificationType(juce::Justification::centred);
    // Starts on "Prefix", "Add" and "==". The value field is limited to digits below to agree with
    // that comparison.
    for (juce::ComboBox* box : {&mPositionBox, &mActionBox, &mOperatorBox})
        box->setSelectedId(1, juce::dontSendNotification);
    const std::pair<juce::TextButton*, juce::uint32> colours[] = {
        {&mAffixButton, kGreen},     {&mCapitalizeButton, kGreen}, {&mCheckButton, kButtonColour},
        {&mParameterButton, kGreen}, {&mResetButton, kOrange},     {&mInstrumentButton, kGreen}};
    for (const auto& [button, colour] : colours)
    {
        button->setLookAndFeel(&mLookAndFeel);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        button->addListener(this);
    }
    LimitValueField(true);

    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &mAffixLabel, &mAffixField, &mPositionBox, &mActionBox, &mAffixButton, &mFormatLabel, &mCapitalizeButton})
        addAndMakeVisible(child);
    // Added hidden, and shown only when the current instrument index is 1. Otherwise the parameter
    // field is fixed to slot 0 and the box stays empty.
    addChildComponent(mSlotBox);
    if (InstrumentIds::GetCurrentInstrumentIndex() == 1)
    {
        RefreshSlotList();
        mSlotBox.setVisible(true);
    }
    else
        mParameterField.SetPresetSlot(0);
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &mParameterLabel, &mParameterField, &mOperatorBox, &mValueField, &mParameterButton, &mCheckButton,
             &mResetButton, &mInstrumentLabel, &mInstrumentBox, &mInstrumentButton})
        addAndMakeVisible(child);
    mSlotBox.addListener(this);
    mOperatorBox.addListener(this);
    mSlotBox.setSelectedId(2, juce::dontSendNotification);
}

TabUtils::~TabUtils()
{
    // The buttons point to the look and feel held by this page, which must not be destroyed while
    // a component still uses it.
    for (juce::TextButton* button : {&mAffixButton, &mCapitalizeButton, &mCheckButton, &mParameterButton,
                                     &mResetButton, &mInstrumentButton})
        button->setLookAndFeel(nullptr);
}

// A comparison value is at most 10 characters from kDigits; for "=" both limits are lifted. The
// filter acts on later input only, so text entered under "=" stays in the field after switching
// back to a comparison.
void TabUtils::LimitValueField(bool inDigitsOnly)
{
    if (inDigitsOnly)
        mValueField.setInputRestrictions(10, kDigits);
    else
        mValueField.setInputRestrictions(0, {});
}

void TabUtils::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageColour));
    g.setColour(juce::Colours::white);
    // An eighth of the height is where the instrument row begins: with a height of 640 the line is
    // at 80, and that row starts at 4 * 20 = 80.
    g.drawLine(0.0f, static_cast<float>(getHeight() / 8), static_cast<float>(getWidth()),
               static_cast<float>(getHeight() / 8), 2.0f);
}

void TabUtils::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // Rows are 1/32 of the height, and columns a fifth (f) or a tenth (t) of the width. At a width
    // of 500, f is 100 and t is 50, so the first row (4f + 2t) and the last (3f + 4t) both fill
    // 500.
    const int r = H / 32;
    const int f = W / 5;
    const int t = W / 10;
    struct Row
    {
        int mX = 0;
        int mY;
        int mHeight;
        int mW;
        void Place(juce::Component& ioChild, int inWidth)
        {
            // Clips a child to what is left of the row, never below zero, then advances mX so that
            // the next child starts where this one ends.
            const int width = std::max(std::min(inWidth, mW - mX), 0);
            ioChild.setBounds(mX, mY, width, mHeight);
            mX += width;
        }
    };
    const auto rowAt = [H, W](int inY, int inHeight) {
        // Cuts the row at the bottom edge: with a height of 3, the last row would start at 4 and
        // gets height 0 instead of a negative one.
        return Row{0, inY, std::max(std::min(inHeight, H - inY), 0), W};
    };
    Row first = rowAt(0, r);
    first.Place(mAffixLabel, f);
    first.Place(mAffixField, f + t);
    first.Place(mPositionBox, f);
    first.Place(mActionBox, f);
    first.Place(mAffixButton, t);
    Row second = rowAt(2 * r, r);
    second.Place(mFormatLabel, f);
    // Skips to the column where mPositionBox starts in the first row (f + f + t), which leaves a
    // gap after the label.
    second.mX = 2 * f + t;
    second.Place(mCapitalizeButton, t);
    Row third = rowAt(4 * r, r);
    third.Place(mInstrumentLabel, f);
    third.mX = 2 * f + t;
    third.Place(mInstrumentBox, 2 * f);
    third.Place(mInstrumentButton, t);
    // Four pixels taller than the others, which is why the next row starts at 7 * r + 4.
    Row fourth = rowAt(6 * r, r + 4);
    fourth.Place(mParameterLabel, W);
    Row fifth = rowAt(7 * r + 4, r);
    fifth.Place(mCheckButton, t);
    fifth.Place(mSlotBox, t);
    fifth.Place(mParameterField, f);
    fifth.Place(mOperatorBox, f);
    fifth.Place(mValueField, f);
    fifth.Place(mParameterButton, t);
    fifth.Place(mResetButton, t);
}

void TabUtils::ReloadPack()
{
    mController->LoadPack(mController->GetSelectedPackName());
}

// Reloads the pack before reading the inputs, then starts either a set job or a search. The result
// is false when no job could be chosen or the value is not a number.
bool TabUtils::StartParameterJob()
{
    ReloadPack();
    const std::string op = mOperatorBox.getText().toStdString();
    // The id is passed as it stands, 0 when nothing is selected; comboBoxChanged gives the
    // parameter field the id less one.
    const int slot = mSlotBox.getSelectedId();
    const std::string name = mParameterField.GetField().getText().toStdString();
    const std::string value = mValueField.getText().toStdString();
    // Handled before the number check, because a value to set is passed on as text.
    if (op == "=")
        return mController->StartSetParameter(slot, name, value);
    if (!IsNumber(value))
    {
        mController->SetStatus("Wrong value", SoundDesignController::kError);
        mController->NotifyObservers();
        return false;
    }
    // std::stof throws on text that is no number, so the check above has to come first.
    const float number = std::stof(value);
    const std::pair<const char*, int> codes[] = {{"==", SoundDesignController::kEqual},
                                                 {">=", SoundDesignController::kGreaterOrEqual},
                                                 {"<=", SoundDesignController::kLessOrEqual},
                                                 {">", SoundDesignController::kGreater},
                                                 {"<", SoundDesignController::kLess},
                                                 {"!=", SoundDesignController::kNotEqual}};
    for (const auto& [text, code] : codes)
        if (op == text)
            return mController->StartFindByParameter(slot, name, code, number);
    // Reached only when the operator's text is none of those listed, for example when it is empty.
    return false;
}

// The affix flags are true unless the second item is selected: "Prefix" with "Remove" passes true,
// then false. The parameter job's result is dropped here, since a wrong value has already been
// reported on the status line.
void TabUtils::buttonClicked(juce::Button* inButton)
{
    RunGuarded("a utilities button", [this, inButton] {
        // Every value a job uses is read here, on the message thread, at the click.
        if (inButton == &mAffixButton)
            mController->StartAffix(mPositionBox.getSelectedId() != 2, mActionBox.getSelectedId() != 2,
                                    mAffixField.getText().toStdString());
        else if (inButton == &mCapitalizeButton)
            mController->StartCapitalize();
        else if (inButton == &mInstrumentButton)
        {
            // Two rows may show one key (this product's and its first generation's): the item's id
            // names the row.
            if (mInstrumentBox.getSelectedId() > 0)
                mController->StartSetInstrument(mInstrumentBox.getSelectedId() - 1);
            else
                mController->StartSetInstrument(mInstrumentBox.getText().toStdString());
        }
        else if (inButton == &mCheckButton)
            RefreshSlotList();
        else if (inButton == &mResetButton)
            ReloadPack();
        else if (inButton == &mParameterButton)
            StartParameterJob();
    });
}

void TabUtils::comboBoxChanged(juce::ComboBox* inBox)
{
    RunGuarded("a utilities choice", [this, inBox] {
        // Ids start at 1 and slots at 0, so "Tonebay" with id 1 selects slot 0. For other
        // instruments the slot stays at the 0 set in the constructor.
        if (inBox == &mSlotBox && InstrumentIds::GetCurrentInstrumentIndex() == 1)
            mParameterField.SetPresetSlot(mSlotBox.getSelectedId() - 1);
        else if (inBox == &mOperatorBox)
        {
            // "=" turns the button into SET and admits free text; the comparisons turn it back
            // into GET with digits only.
            const bool set = mOperatorBox.getText() == "=";
            mParameterButton.setButtonText(set ? "SET" : "GET");
            LimitValueField(!set);
        }
    });
}

// Rebuilds the slot choices from the first preset file of the pack. With another instrument, an
// empty pack or an unreadable file, "Tonebay" is the only item.
void TabUtils::RefreshSlotList()
{
    mController->CheckPackInstrument();
    // Read before clear, which drops the selection. It is the position in the list that is kept,
    // not the instrument's name.
    const int remembered = mSlotBox.getSelectedItemIndex();
    mSlotBox.clear(juce::dontSendNotification);
    mSlotBox.addItem("Tonebay", 1);
    if (mController->IsSameInstrument())
    {
        const SoundDesignController::PackInput input = mController->CopyPackInput();
        PresetData first;
        if (!input.mPaths.empty() && PresetData::ReadPresetFile(input.mPaths.front(), first, false, false))
        {
            // An index that is negative or has no key adds no item. The id is given by the caller,
            // so the second part keeps id 3 even if the first was skipped.
            const PresetDataId& id = first.mId;
            const auto add = [this](int32_t inIndex, int inId) {
                const std::string key = inIndex >= 0 ? KeyOf(static_cast<uint32_t>(inIndex)) : std::string();
                if (!key.empty())
                    mSlotBox.addItem(juce::String::fromUTF8(key.c_str()), inId);
            };
            // A preset of two parts offers both: parts 4 and 7 get ids 2 and 3, which
            // comboBoxChanged turns into slots 1 and 2. If either part is 0, the preset's own
            // instrument is offered alone with id 2.
            if (id.mMode == 1 && id.mInstrumentIndex == 1 && id.mInstrumentPart1 != 0 && id.mInstrumentPart2 != 0)
            {
                add(id.mInstrumentPart1, 2);
                add(id.mInstrumentPart2, 3);
            }
            else
                add(id.mInstrumentIndex, 2);
        }
    }
    // If position 2 was selected and the new list has two items, the selection is cleared. A
    // change is announced asynchronously, so comboBoxChanged runs after this method has returned.
    if (remembered >= 0 && remembered < mSlotBox.getNumItems())
        mSlotBox.setSelectedItemIndex(remembered, juce::sendNotificationAsync);
    else
        mSlotBox.setSelectedId(0, juce::sendNotificationAsync);
}

// ---- TabLeveling ----

TabLeveling::TabLeveling(SoundDesignController* inController) : mController(inController)
{
    mController->AddObserver(this);
}

void TabLeveling::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageColour));
}

// ---- TabExport ----

TabExport::TabExport(SoundDesignController* inController) : mController(inController)
{
    for (juce::TextButton* button : {&mArchiveButton, &mCsvButton, &mCommentsButton, &mFolderButton})
    {
        button->setLookAndFeel(&mLookAndFeel);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(kButtonColour));
        button->setColour(juce::TextButton::textColourOffId, juce::Colours::white);
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    mFolderLabel.setJustificationType(juce::Justification::centred);
    mFolderLabel.setText("Export Folder: " + juce::String::fromUTF8(mController->GetExportPath().c_str()),
                         juce::dontSendNotification);
    addAndMakeVisible(mFolderLabel);
}

TabExport::~TabExport()
{
    // As in TabUtils, the buttons must let go of the look and feel before this page's members are
    // destroyed.
    for (juce::TextButton* button : {&mArchiveButton, &mCsvButton, &mCommentsButton, &mFolderButton})
        button->setLookAndFeel(nullptr);
}

void TabExport::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kPageColour));
}

void TabExport::resized()
{
    const int W = getWidth();
    const int H = getHeight();
    // The folder label and button share the top strip. The export buttons take the last three
    // quarters of the width below it: at 800 wide they start at 200, 400 and 600.
    mFolderLabel.setBounds(0, 0, W / 2, H / 32);
    mFolderButton.setBounds(W / 2, 0, W / 2, H / 32);
    mArchiveButton.setBounds(W / 4, H / 16, W / 4, H / 16);
    mCsvButton.setBounds(2 * W / 4, H / 16, W / 4, H / 16);
    mCommentsButton.setBounds(3 * W / 4, H / 16, W / 4, H / 16);
}

void TabExport::OnFolderChosen(const juce::File& inFolder)
{
    const std::string path = inFolder.getFullPathName().toStdString();
    // A cancelled dialog yields an empty file; the label and the stored path then stay as they
    // were.
    if (path.empty())
        return;
    mFolderLabel.setText("Export path: " + inFolder.getFullPathName(), juce::dontSendNotification);
    mController->SetExportPath(path);
}

void TabExport::buttonClicked(juce::Button* inButton)
{
    RunGuarded("an export button", [this, inButton] {
        if (inButton == &mArchiveButton)
            mController->StartExportArchive();
        else if (inButton == &mCsvButton)
            mController->StartExportCsv();
        else if (inButton == &mCommentsButton)
            mController->StartExportComments();
        else if (inButton == &mFolderButton)
        {
            // Held as a member because launchAsync returns at once and the chooser must live until
            // the dialog is closed.
            mChooser = std::make_unique<juce::FileChooser>("Choose a directory...",
                                                           juce::File::getCurrentWorkingDirectory(), "*");
            juce::Component::SafePointer<TabExport> self(this);
            // Files are not among the selectable kinds, so only a folder can be chosen.
            mChooser->launchAsync(juce::FileBrowserComponent::openMode |
                                      juce::FileBrowserComponent::canSelectDirectories,
                                  [self](const juce::FileChooser& inChooser) {
                                      // The guard around the click has ended by the time the
                                      // dialog answers, so the callback needs its own. The page
                                      // may also be gone by then, hence the test of self.
                                      RunGuarded("choosing the export folder", [&] {
                                          if (self)
                                              self->OnFolderChosen(inChooser.getResult());
                                      });
                                  });
        }
    });
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
