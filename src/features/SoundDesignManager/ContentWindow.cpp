/*
 * Builds the sound design window in layers: a desktop window holds a content component, which owns
 * the controller and lays out the toolbar, the tabbed pages and the status bar. These parts share
 * the controller through plain pointers. A pack choice or the validate button starts work on it,
 * its notifications update the toolbar and the status bar, and the status bar then polls it from a
 * timer until the work is over. Changing tabs sets the controller's tab index, which the toolbar's
 * handlers check before they start anything. The tabs also point at the toolbar, so the toolbar is
 * created before them and destroyed after them.
 */
#include "SoundDesignManager/ContentWindow.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "SoundDesignManager/FeaturedLists.h"
#include "SoundDesignManager/TabPresetValidator.h"
#include "SoundDesignManager/UtilityTabs.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kLogCategory = "gui";

} // namespace

// The first handler logs the exception's text, and the second catches whatever is not a
// std::exception, so nothing thrown by the body reaches the JUCE code that made the callback. A
// return inside the body ends the body alone. What was done before a throw stays done, so the
// bodies have to order their steps with that in mind.
void RunGuarded(const char* inWhat, const std::function<void()>& inBody)
{
    try
    {
        inBody();
    }
    catch (const std::exception& e)
    {
        NLOG(kLogCategory, kLogError, "Sound design window: ", inWhat, " failed: ", e.what());
    }
    catch (...)
    {
        NLOG(kLogCategory, kLogError, "Sound design window: ", inWhat, " failed");
    }
}

// ---- SDLookAndFeel ----

void SDLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                  bool inVertical, int inThumbStart, int inThumbSize, bool, bool)
{
    g.fillAll(juce::Colours::white);
    // The slot is inset by s and the thumb by one pixel more. A vertical bar 16 wide gives s = 1
    // and t = 2: the slot is 14 wide with radius 7 and the thumb 12 wide with radius 6. At 15 or
    // less s is 0, which leaves narrow bars their full width.
    const float s = std::min(width, height) > 15 ? 1.0f : 0.0f;
    const float t = s + 1.0f;
    juce::Path slot;
    juce::Path thumb;
    float gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    if (inVertical)
    {
        slot.addRoundedRectangle(fx + s, fy + s, fw - 2 * s, fh - 2 * s, (fw - 2 * s) / 2);
        // A thumb size of zero leaves the path empty, so the fills and the stroke of the thumb
        // below draw nothing. The thumb is shortened by t at both ends: with t = 2, a size of 40
        // gives a shape 36 long that starts 2 pixels in.
        if (inThumbSize > 0)
            thumb.addRoundedRectangle(fx + t, static_cast<float>(inThumbStart) + t, fw - 2 * t,
                                      static_cast<float>(inThumbSize) - 2 * t, (fw - 2 * t) / 2);
        gx1 = fx;
        gx2 = fx + fw * 0.7f;
        gy1 = gy2 = fy;
    }
    else
    {
        slot.addRoundedRectangle(fx + s, fy + s, fw - 2 * s, fh - 2 * s, (fh - 2 * s) / 2);
        if (inThumbSize > 0)
            thumb.addRoundedRectangle(static_cast<float>(inThumbStart) + t, fy + t,
                                      static_cast<float>(inThumbSize) - 2 * t, fh - 2 * t, (fh - 2 * t) / 2);
        gy1 = fy;
        gy2 = fy + fh * 0.7f;
        gx1 = gx2 = fx;
    }
    const juce::Colour black = juce::Colours::white.overlaidWith(juce::Colours::black);
    g.setGradientFill(juce::ColourGradient(black, gx1, gy1, black, gx2, gy2, false));
    g.fillPath(slot);
    const float thickness = inVertical ? fw : fh;
    if (inVertical)
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x00000000u), fx + thickness * 0.6f, fy,
                                               juce::Colour(0x19000000u), fx + thickness, fy, false));
    else
        g.setGradientFill(juce::ColourGradient(juce::Colour(0x00000000u), fx, fy + thickness * 0.6f,
                                               juce::Colour(0x19000000u), fx, fy + thickness, false));
    g.fillPath(slot);
    g.setColour(juce::Colours::white);
    g.fillPath(thumb);
    {
        // The saved state limits the clip to this block, so the outline below still goes round the
        // whole thumb. Taking width - width / 2 covers odd sizes: 15 wide clips from 7 with a
        // width of 8, up to the far edge.
        juce::Graphics::ScopedSaveState state(g);
        if (inVertical)
        {
            g.reduceClipRegion(x + width / 2, y, width - width / 2, height);
            g.setGradientFill(juce::ColourGradient(juce::Colour(0x10000000u), fx + thickness * 0.6f, fy,
                                                   juce::Colour(0x00000000u), fx + thickness, fy, false));
        }
        else
        {
            g.reduceClipRegion(x, y + height / 2, width, height - height / 2);
            g.setGradientFill(juce::ColourGradient(juce::Colour(0x10000000u), fx, fy + thickness * 0.6f,
                                                   juce::Colour(0x00000000u), fx, fy + thickness, false));
        }
        g.fillPath(thumb);
    }
    g.setColour(juce::Colour(0x4c000000u));
    g.strokePath(thumb, juce::PathStrokeType(0.4f));
}

// The fill colour starts from the button's own background: more saturated with keyboard focus,
// half transparent when disabled, and shifted towards contrast when pressed or under the mouse.
// Buttons joined to a neighbour get a rounded path, and the others a plain rectangle.
void SDLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& inButton, const juce::Colour& inBackground,
                                         bool inHighlighted, bool inDown)
{
    juce::Colour base = inBackground.withMultipliedSaturation(inButton.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                            .withMultipliedAlpha(inButton.isEnabled() ? 1.0f : 0.5f);
    // Pressed takes precedence over highlighted, so a button that is both gets the stronger shift
    // of 0.2.
    if (inDown || inHighlighted)
        base = base.contrasting(inDown ? 0.2f : 0.05f);
    // The half pixel offset puts a one pixel outline on whole pixels: a button 100 wide gives an
    // area from 0.5 to 99.5, whose stroke covers 0 to 100. The lower limit of zero keeps a button
    // without size from getting a negative area.
    const float width = std::max(static_cast<float>(inButton.getWidth()) - 1.0f, 0.0f);
    const float height = std::max(static_cast<float>(inButton.getHeight()) - 1.0f, 0.0f);
    const juce::Rectangle<float> area(0.5f, 0.5f, width, height);
    const juce::Colour outline = inButton.findColour(juce::ComboBox::outlineColourId);
    const bool left = inButton.isConnectedOnLeft();
    const bool right = inButton.isConnectedOnRight();
    if (left || right)
    {
        juce::Path path;
        // The four flags choose the curved corners in the order top left, top right, bottom left,
        // bottom right. A side that touches a neighbour stays square, so joined buttons meet
        // without a gap.
        path.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), 6.0f, 6.0f, !left,
                                 !right, !left, !right);
        g.setColour(base);
        g.fillPath(path);
        g.setColour(outline);
        g.strokePath(path, juce::PathStrokeType(1.0f));
    }
    else
    {
        g.setColour(base);
        g.fillRect(area);
        g.setColour(outline);
        g.drawRect(area, 1.0f);
    }
}

// The triangle is equilateral and takes its size from the width alone: 20 wide gives a height of
// about 17.3. The button's height and text play no part, so the owner has to leave enough room
// below.
void SDLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& inButton, bool, bool)
{
    const float w = static_cast<float>(inButton.getWidth());
    juce::Path triangle;
    triangle.addTriangle(0.0f, 0.0f, w, 0.0f, w / 2.0f, w * 0.8660254f);
    if (inButton.getToggleState())
        triangle.applyTransform(juce::AffineTransform::rotation(0.5f));
    g.setColour(juce::Colours::white);
    g.fillPath(triangle);
}

// ---- ComboBoxSoundDesigner ----

ComboBoxSoundDesigner::ComboBoxSoundDesigner(SoundDesignController* inController) : mController(inController) {}

// Replaces the base class's handling of the press, so that the list is filled before the popup
// opens. If the refresh throws, the popup is not shown and the error is logged.
void ComboBoxSoundDesigner::mouseDown(const juce::MouseEvent&)
{
    RunGuarded("the pack list", [this] {
        RefreshPackList();
        showPopup();
    });
}

// Empties the list first, so a missing browser controller leaves it empty instead of showing old
// packs. The change is silent, because a notification would reach the toolbar's comboBoxChanged
// and load a pack while the list is being rebuilt.
void ComboBoxSoundDesigner::RefreshPackList()
{
    clear(juce::dontSendNotification);
    IPresetManager* manager = mController->GetPresetManager();
    if (!manager || !manager->HasPresetBrowserController())
        throw std::runtime_error(SoundDesignController::kNoBrowserMessage);
    PresetBrowserController& browser = manager->GetPresetBrowserController();
    const int32_t instrument = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
    // Instrument index 1 asks for the pack names without naming an instrument; the other indices
    // pass theirs as a filter.
    const std::vector<std::string> names = instrument == 1 ? browser.GetPackNames(kAnyFactory)
                                                           : browser.GetPackNamesFor(kAnyFactory, kAnyMode, instrument);
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected". Three packs take 1 to 3,
    // and the result list entry then gets 4. The ids change with the list, which is why the
    // toolbar goes by the text and not by the id.
    int id = 1;
    for (const std::string& name : names)
        addItem(juce::String::fromUTF8(name.c_str()), id++);
    addSeparator();
    addItem(SoundDesignController::kResultListName, id);
}

// ---- ToolbarSoundDesigner ----

ToolbarSoundDesigner::ToolbarSoundDesigner(SoundDesignController* inController)
    : mController(inController), mPackComboBox(inController)
{
    mPackComboBox.setTextWhenNothingSelected("Select Bank");
    mPackComboBox.setJustificationType(juce::Justification::centred);
    mValidateButton.setButtonText("Validate / Refresh");
    mValidateButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff0000ffu));
    mValidateButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff008000u));
    mValidateButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xffffffffu));
    // The button keeps a plain pointer to this look, so the destructor has to take it away again
    // before the look is destroyed.
    mValidateButton.setLookAndFeel(&mLookAndFeel);
    mValidateButton.addListener(this);
    mPackComboBox.addListener(this);
    addAndMakeVisible(mPackComboBox);
    addAndMakeVisible(mValidateButton);
    mController->AddObserver(this);
}

// Follows the controller's pack name into the chooser. It leaves the text alone when the
// controller has no pack, when nothing is chosen, when the result list is chosen, or when the name
// already matches.
void ToolbarSoundDesigner::Update(int&)
{
    RunGuarded("the pack chooser", [this] {
        const std::string pack = mController->GetSelectedPackName();
        const juce::String shown = mPackComboBox.getText();
        if (pack.empty() || shown.isEmpty() || shown == SoundDesignController::kResultListName ||
            shown.toStdString() == pack)
            return;
        // Set silently: a notification would run comboBoxChanged, which would load the pack again
        // and start another selection from within an observer call.
        mPackComboBox.setText(juce::String::fromUTF8(pack.c_str()), juce::dontSendNotification);
    });
}

ToolbarSoundDesigner::~ToolbarSoundDesigner()
{
    // The controller outlives the toolbar in the window, and may notify after it (at its end).
    mController->RemoveObserver(this);
    // The look is declared after the button and so is destroyed before it; the button must not
    // point at it by then.
    mValidateButton.setLookAndFeel(nullptr);
}

void ToolbarSoundDesigner::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0x00000000u));
}

void ToolbarSoundDesigner::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    mPackComboBox.setBounds(0, 0, w / 2, h);
    mValidateButton.setBounds(w / 2, 0, w / 2, h);
}

// Starts validation on tab index 0 alone, the index that the "Validation" page sets.
void ToolbarSoundDesigner::buttonClicked(juce::Button* inButton)
{
    RunGuarded("the validate button", [this, inButton] {
        if (inButton == &mValidateButton && mController->GetTabIndex() == 0)
            mController->StartValidation();
    });
}

// Turns the chooser's text into the controller's argument: the result list entry becomes an empty
// name, and other text is passed on as the pack's name.
void ToolbarSoundDesigner::LoadSelectedPack()
{
    const std::string text = mPackComboBox.getText().toStdString();
    mController->LoadPack(text == SoundDesignController::kResultListName ? std::string() : text);
}

void ToolbarSoundDesigner::comboBoxChanged(juce::ComboBox*)
{
    RunGuarded("the pack choice", [this] {
        LoadSelectedPack();
        // The pack is loaded on whichever page is open, but a selection is started just for the
        // Validation and Featured pages, indices 0 and 1. The load comes first so that the
        // selection works on the new pack.
        if (mController->GetTabIndex() == 0 || mController->GetTabIndex() == 1)
            mController->StartSelection();
    });
}

// ---- BottomInfoBar ----

BottomInfoBar::BottomInfoBar(SoundDesignController* inController) : mController(inController)
{
    mLabel.setText("Please select a Pack and press Validate", juce::dontSendNotification);
    mLabel.setJustificationType(juce::Justification::centred);
    mLabel.setFont(juce::Font(20.0f, juce::Font::plain));
    addAndMakeVisible(mLabel);
    addAndMakeVisible(mCancelButton);
    mCancelButton.setVisible(false);
    mCancelButton.setButtonText("CANCEL");
    mCancelButton.setColour(juce::TextButton::buttonColourId, juce::Colour(kProgressColour));
    mCancelButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(kProgressColour));
    mCancelButton.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    mCancelButton.setLookAndFeel(&mLookAndFeel);
    mCancelButton.addListener(this);
    mController->AddObserver(this);
}

BottomInfoBar::~BottomInfoBar()
{
    // Stopped first, so that no tick asks the controller for its status while the bar is being
    // taken apart.
    stopTimer();
    mCancelButton.setLookAndFeel(nullptr);
}

// With the button the label gets three quarters of the width, the same share that paint gives to
// full progress. At 800 wide the label takes 600 and the button the remaining 200.
void BottomInfoBar::LayOut(bool inWithButton)
{
    const int w = getWidth();
    const int h = getHeight();
    if (inWithButton)
    {
        mLabel.setBounds(0, 0, static_cast<int>(w * 0.75), h);
        mCancelButton.setBounds(static_cast<int>(w * 0.75), 0, static_cast<int>(w * 0.25), h);
    }
    else
        mLabel.setBounds(0, 0, w, h);
}

// Runs at each notification of the controller: it shows the cancel button, undoes the fade and
// restarts the timer. The rest is left to timerCallback, which reads the status and hides the
// button again once no job is running.
void BottomInfoBar::Update(int&)
{
    mCancelButton.setVisible(true);
    LayOut(true);
    mFadeLevel = 0.0f;
    stopTimer();
    startTimer(kTimerMs);
}

void BottomInfoBar::buttonClicked(juce::Button* inButton)
{
    // This is just a request. The bar stays in its running state until a later timer tick sees the
    // controller's task state change.
    if (inButton == &mCancelButton)
        mController->RequestCancel();
}

// Each tick copies the controller's message and colour, then acts on the task state. A finished
// task is acknowledged and the fade waits for a later tick; a running task just repaints its
// progress; in other states the button goes and the fade advances.
void BottomInfoBar::timerCallback()
{
    RunGuarded("the status bar's timer", [this] {
        const auto [message, kind] = mController->GetStatus();
        mLabel.setText(juce::String::fromUTF8(message.c_str()), juce::dontSendNotification);
        // A kind other than these three keeps the colour of the status before it.
        if (kind == SoundDesignController::kError)
            mStatusColour = juce::Colour(0xffff0000u);
        else if (kind == SoundDesignController::kSuccess)
            mStatusColour = juce::Colour(0xff008000u);
        else if (kind == SoundDesignController::kNotice)
            mStatusColour = juce::Colour(0xffffa500u);
        const int state = mController->GetTaskState();
        if (state == SoundDesignController::kFinished)
            mController->AcknowledgeFinishedTask();
        else if (state != SoundDesignController::kRunning)
        {
            mCancelButton.setVisible(false);
            LayOut(false);
            // Adding 0.0075 a tick reaches 0.75 after about 100 ticks, or some 0.3 seconds at the
            // nominal 3 ms. The level then jumps to 1, which paint turns into plain black, and the
            // timer stops until the next Update.
            mFadeLevel += 0.0075f;
            if (mFadeLevel >= 0.75f)
            {
                mFadeLevel = 1.0f;
                stopTimer();
            }
        }
        repaint();
    });
}

void BottomInfoBar::resized()
{
    LayOut(mController->GetTaskState() == SoundDesignController::kRunning);
}

void BottomInfoBar::paint(juce::Graphics& g)
{
    RunGuarded("the status bar's paint", [this, &g] {
        const int w = getWidth();
        const int h = getHeight();
        if (mController->GetTaskState() == SoundDesignController::kRunning)
        {
            g.fillAll(juce::Colours::black);
            const int limit = static_cast<int>(std::lround(0.75 * w));
            // Progress 0.4 at 800 wide fills 240 pixels and progress 1 fills 600, where the cancel
            // button begins. The clamp holds values outside 0 to 1 within that space.
            const int p = std::clamp(static_cast<int>(std::lround(mController->GetProgress() * 0.75 * w)), 0, limit);
            g.setColour(juce::Colour(kProgressColour));
            g.fillRect(0, 0, p, h);
            return;
        }
        // Maps the fade level to the opacity of black laid over the status colour: 0 shows the
        // pure colour, 0.5 gives 127 and 1 gives 255. The two outer cases keep the conversion to
        // eight bits in range.
        const juce::uint8 alpha = mFadeLevel <= 0.0f   ? 0
                                  : mFadeLevel >= 1.0f ? 255
                                                       : static_cast<juce::uint8>(mFadeLevel * 255.996f);
        g.fillAll(mStatusColour.overlaidWith(juce::Colours::black.withAlpha(alpha)));
    });
}

// ---- Pages and tabs ----

Tab::Tab(SoundDesignController* inController, ToolbarSoundDesigner* inToolbar, int inWidth, int inHeight)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtLeft), mController(inController), mToolbar(inToolbar)
{
    const juce::Colour colour(kPageColour);
    // The last argument hands each page to the tabs, which delete it. Adding the first page also
    // makes it current, which can already call currentTabChanged; the controller and the toolbar
    // are therefore stored before this point.
    addTab("Validation", colour, new TabPresetValidator(inController, inWidth - kTabBarDepth, inHeight), true);
    addTab("Featured", colour, new TabOrganize(inController), true);
    addTab("Utilities", colour, new TabUtils(inController), true);
    addTab("Leveling", colour, new TabLeveling(inController), true);
    addTab("Export", colour, new TabExport(inController), true);
    setTabBarDepth(kTabBarDepth);
}

Tab::~Tab()
{
    // Deletes the pages here, while this class's own members still exist, and not later in the
    // base class's destructor.
    clearTabs();
}

// Goes by the tab's name, so the strings must match those given to addTab. The index stored here
// is what the toolbar checks before it validates or selects.
void Tab::currentTabChanged(int, const juce::String& inName)
{
    RunGuarded("the tab change", [this, &inName] {
        juce::TextButton& button = mToolbar->GetValidateButton();
        if (inName == "Validation")
        {
            mController->SetTabIndex(0);
            button.setVisible(true);
            button.setButtonText("Validate/Refresh");
        }
        else if (inName == "Featured" || inName == "Utilities" || inName == "Export")
        {
            mController->SetTabIndex(inName == "Featured" ? 1 : inName == "Utilities" ? 2 : 3);
            button.setVisible(false);
        }
    });
}

// ---- ContentWindow ----

ContentWindow::ContentWindow(IPresetManager* inPresetManager, int inWidth, int inHeight)
    : mDisplayWidth(inWidth), mDisplayHeight(inHeight), mController(inPresetManager)
{
    const juce::Rectangle<int> bounds = SoundDesignerWindow::BoundsFor(inWidth, inHeight);
    mToolbar = std::make_unique<ToolbarSoundDesigner>(&mController);
    mTab = std::make_unique<Tab>(&mController, mToolbar.get(), bounds.getWidth(), bounds.getHeight());
    mInfoBar = std::make_unique<BottomInfoBar>(&mController);
    addAndMakeVisible(*mToolbar);
    addAndMakeVisible(*mTab);
    addAndMakeVisible(*mInfoBar);
    // Setting the size calls resized, which uses all three parts, so it has to come after they are
    // created.
    setSize(bounds.getWidth(), bounds.getHeight());
}

ContentWindow::~ContentWindow()
{
    // The status bar goes first because its timer polls the controller. The tabs go before the
    // toolbar they point at, and the controller, being a member, outlives all three.
    mInfoBar.reset();
    mTab.reset();
    mToolbar.reset();
}

void ContentWindow::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(kWindowColour));
}

void ContentWindow::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Toolbar and status bar take fixed fractions of the height and the tabs take the rest: 840
    // high gives 26, 35 and 779. The limits keep the heights from going below zero in a tiny
    // window.
    const int top = std::min(h / 32, h);
    const int bottom = std::min(h / 24, h - top);
    mToolbar->setBounds(0, 0, w, top);
    mInfoBar->setBounds(0, h - bottom, w, bottom);
    mTab->setBounds(0, top, w, std::max(h - top - bottom, 0));
}

// ---- SoundDesignerWindow ----

juce::Rectangle<int> SoundDesignerWindow::BoundsFor(int inDisplayWidth, int inDisplayHeight)
{
    const int w = inDisplayWidth;
    const int h = inDisplayHeight;
    // Integer division rounds down: 1920 x 1080 gives x 600, y 68, width 720 and height 945.
    return {w / 2 - (w * 3) / 16, h / 2 - (h * 7) / 16, (w * 3) / 8, (h * 7) / 8};
}

SoundDesignerWindow::SoundDesignerWindow(IPresetManager* inPresetManager, bool inStandalone,
                                         std::function<void()> inOnClose)
    : juce::DocumentWindow(kTitle, juce::Colour(0xfff0f0f0u),
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::maximiseButton |
                               juce::DocumentWindow::closeButton,
                           true),
      mOnClose(std::move(inOnClose))
{
    // Stays empty when there is no primary display, and the content and the window then get a size
    // of zero.
    juce::Rectangle<int> area;
    if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    mContent = std::make_unique<ContentWindow>(inPresetManager, area.getWidth(), area.getHeight());
    // The window borrows the content while mContent keeps owning it. With false the window does
    // not follow the content's size; setBounds below sizes the window, and the content follows.
    setContentNonOwned(mContent.get(), false);
    setAlwaysOnTop(!inStandalone);
    setResizable(true, true);
    setUsingNativeTitleBar(true);
    setBounds(BoundsFor(area.getWidth(), area.getHeight()));
    setVisible(true);
}

SoundDesignerWindow::~SoundDesignerWindow()
{
    // The window lets go of the content before it is deleted, so that it is not left with a
    // pointer to a destroyed component.
    clearContentComponent();
    mContent.reset();
}

void SoundDesignerWindow::closeButtonPressed()
{
    // The owner deletes this window, callback included: a copy runs, and nothing of the window is
    // touched afterwards.
    const std::function<void()> onClose = mOnClose;
    if (onClose)
        onClose();
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
