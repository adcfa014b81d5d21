/*
 * Shows the concerts and runs the commands on them, through a popup that asks for a name, a list
 * with one row for each concert, a panel with the current concert's menu, and a message for the
 * drop area. The list and the panel register with the project manager, which does the actual
 * loading, saving, renaming and deleting. A command starts from a slot, a click or a menu, asks
 * the user where needed, calls the manager and reports a failure in the message box. Menu and file
 * chooser answers arrive after the asking method has returned, so their callbacks hold a weak
 * handle to the owner and do nothing once it is gone.
 */
#include "Project/ProjectViews.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NFont.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/TextBox.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

constexpr const char* kNoController = "The preset Browser Controller hasn't been created yet";

// Throws instead of returning null. The constructors of the list and the panel call it, so neither
// can be built before the browser controller exists.
PresetBrowserController& RequireController(IPresetManager* inPresets)
{
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error(kNoController);
    return inPresets->GetPresetBrowserController();
}

// Gives null for a missing builder, a missing root or an unknown name. The callers decide whether
// that is an error or just an absent option.
DUI::SmartComponent* FindFromRoot(DUI::UIBuilder* inBuilder, const std::string& inName)
{
    DUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    return root ? root->GetChildComponent(inName, true) : nullptr;
}

// The editor's icon font, which carries the caret glyph of the rows.
constexpr const char* kIconFontFile = "fontawesome-webfont.ttf";

// The name a list gained, when it gained exactly one: the first position where the lists differ.
std::string AddedName(const std::vector<std::string>& inBefore, const std::vector<std::string>& inAfter)
{
    // Both lists must be in the same order. {A, C} against {A, B, C} first differs at position 1
    // and gives B; {A, B} against {A, B, C} never differs, so the last name, C, is the new one.
    // Lists of equal length, or with two names more, give an empty string.
    if (inAfter.size() != inBefore.size() + 1)
        return {};
    for (size_t i = 0; i < inBefore.size(); ++i)
        if (inBefore[i] != inAfter[i])
            return inAfter[i];
    return inAfter.back();
}

// The product's message box telling of a failure; the log when the GUI has none.
void ShowFailure(MessagePopup* inPopup, const std::string& inMessage)
{
    if (!inPopup)
    {
        NLOG("gui", kLogWarning, inMessage);
        return;
    }
    // The same box also asks the delete and save questions, so it is reset before it gets this
    // message and its single button.
    inPopup->Reset();
    inPopup->SetTitle("Error");
    inPopup->SetMessage(inMessage);
    inPopup->ResizeToMessage(inMessage);
    inPopup->SetButton(1, "Ok", [] { return true; }, false);
    inPopup->Open(std::string());
}

std::string ConcertFailure(const std::string& inName, const std::string& inWhat)
{
    return "The concert \"" + inName + "\" could not be " + inWhat + ".";
}

// Asks where to export a concert: through the launcher when one is set, else through JUCE's save
// dialog, which warns before overwriting. inDone gets the chosen path, empty when cancelled.
void ChooseExportFile(std::unique_ptr<juce::FileChooser>& ioChooser, const FileDialogLauncher& inLauncher,
                      const std::string& inName, std::function<void(const std::string&)> inDone)
{
    // A concert named "Live" is proposed as "Live" plus the extension, in the user's home
    // directory.
    const juce::File proposed =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(inName + ProjectManager::kExtension);
    const std::string patterns = std::string("*") + ProjectManager::kExtension;
    if (inLauncher)
    {
        FileDialogRequest request;
        request.mTitle = "Export Concert to";
        // JUCE strings convert to UTF-8, hence u8path here and u8string on the way back. On
        // Windows a plain narrow string would be read in the system's code page and accented names
        // would break.
        request.mStart = std::filesystem::u8path(proposed.getFullPathName().toStdString());
        request.mPatterns = patterns;
        inLauncher(request, [done = std::move(inDone)](const std::filesystem::path& inChosen) {
            done(inChosen.u8string());
        });
        return;
    }
    // launchAsync returns at once and the chooser must live until the user has answered, so the
    // caller's member keeps it. A later choice replaces it.
    ioChooser = std::make_unique<juce::FileChooser>("Export Concert to", proposed, patterns);
    ioChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                               juce::FileBrowserComponent::warnAboutOverwriting,
                           [done = std::move(inDone)](const juce::FileChooser& inChooser) {
                               // A cancelled dialog gives a default File, which is passed on as an
                               // empty path; the callers export nothing then.
                               const juce::File file = inChooser.getResult();
                               done(file == juce::File() ? std::string() : file.getFullPathName().toStdString());
                           });
}

} // namespace

// ---- Name popup ----

ProjectSavePopup::ProjectSavePopup(const std::string& inName, bool inDarkeningParent)
    : NTopLevelComponent(inName, true, true, inDarkeningParent, true, true)
{
}

ProjectSavePopup::~ProjectSavePopup()
{
    // The timer and the callback go first, so that nothing can answer while the popup is being
    // destroyed. The child pointers are still null when the children were never loaded. The casts
    // give buttons and editor one common type, which the braced list needs.
    stopTimer();
    mCallback = nullptr;
    for (DUI::SmartComponent* child : {static_cast<DUI::SmartComponent*>(mCancelButton),
                                       static_cast<DUI::SmartComponent*>(mOkButton),
                                       static_cast<DUI::SmartComponent*>(mNameEditor)})
        if (child)
            child->RemoveListener(this);
}

ProjectSavePopup* ProjectSavePopup::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                           DUI::UIBuilderContext& ioContext)
{
    return new ProjectSavePopup(inName,
                                DUI::UIBuilderUtils::GetBoolAttribute("darkening-parent", inNode, nullptr, true, ioContext));
}

void ProjectSavePopup::UpdateAfterChildrenLoading()
{
    NTopLevelComponent::UpdateAfterChildrenLoading();
    mNameEditor = dynamic_cast<TextBox*>(GetChildComponent("Project Save Name Editor", true));
    mCancelButton = dynamic_cast<Button*>(GetChildComponent("Project Save Button Cancel", true));
    mOkButton = dynamic_cast<Button*>(GetChildComponent("Project Save Button Ok", true));
    mTitle = dynamic_cast<Button*>(GetChildComponent("Project Save Title", true));
    // All four children are required. The test comes before the first AddListener, so a layout
    // that lacks one throws without leaving the popup half connected, and later code can use the
    // title at once.
    if (!mNameEditor || !mCancelButton || !mOkButton || !mTitle)
        throw CException("Missing mandatory button in ProjectSavePopup", "jucenorvanelib/src/Project/ProjectSavePopup", 45);
    // The title from the layout is kept, because SetTexts puts it back when it is given an empty
    // title.
    mDefaultTitle = mTitle->GetText();
    mNameEditor->SetInputRestrictions(kMaxLength, kAllowedCharacters);
    mNameEditor->AddListener(this);
    mCancelButton->AddListener(this);
    mOkButton->AddListener(this);
}

// The popup exists only together with the concert panel, so a GUI without that panel fails while
// loading and not at the first save.
void ProjectSavePopup::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent::InitAfterAllGUILoaded(inBuilder);
    mMainPanel = dynamic_cast<ProjectComponent*>(FindFromRoot(inBuilder, ProjectComponent::kName));
    if (!mMainPanel)
        throw std::runtime_error(std::string("Mandatory component ") + ProjectComponent::kName + " not found");
}

// Called before Show, whose timer later selects the text set here. An empty text is valid and is
// what a new concert starts with; an empty title brings back the one from the layout.
void ProjectSavePopup::SetTexts(const std::string& inText, const std::string& inTitle)
{
    if (mNameEditor)
        mNameEditor->SetTextAndCaret(inText);
    if (mTitle)
    {
        mTitle->SetText(inTitle.empty() ? mDefaultTitle : inTitle);
        mTitle->repaint();
    }
}

// The callback runs at most once, and only when a name is accepted. A second Show replaces a
// callback that has not been answered yet.
void ProjectSavePopup::Show(std::function<void(const std::string&)> inCallback, const std::string& inText)
{
    mCallback = std::move(inCallback);
    NTopLevelComponent::Open(inText);
    // Focus and selection are left to the timer, which sets them shortly after the popup has
    // opened.
    startTimer(kSelectDelayMs);
}

void ProjectSavePopup::Close(const std::string& inName)
{
    // Closed by anything but Ok or Return (a click outside, Escape) is a cancel: the editor losing
    // the focus as the popup hides must not answer.
    mCallback = nullptr;
    // Stops a focus request that is still waiting, so that a popup closed within the delay does
    // not take the focus afterwards.
    stopTimer();
    NTopLevelComponent::Close(inName);
}

// Every accepted name passes here, from the Ok button or from the editor. The order matters: take
// the callback, read the text, close, then answer.
void ProjectSavePopup::Accept()
{
    // Taken out first: the editor losing the focus as the popup closes must not answer again.
    std::function<void(const std::string&)> callback = std::move(mCallback);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. The null
    // value is what onSmartComponentTextEdited tests.
    mCallback = nullptr;
    const std::string text = mNameEditor ? mNameEditor->GetEditor().getText().toStdString() : std::string();
    Close(std::string());
    // Called after closing, because the answer may open another box, for example to refuse the
    // name.
    if (callback)
        callback(text);
}

void ProjectSavePopup::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    if (inComponent == nullptr)
        return;
    if (inComponent == mOkButton)
        Accept();
    else if (inComponent == mCancelButton)
        Close(std::string());
    else
        NTopLevelComponent::onSmartComponentClicked(inComponent, inEvent); // a click outside closes
}

// Looks at each mouse or touch source that is held down and asks which component lies under it.
// The popup and its descendants count as inside. A press over none of the application's components
// does not count, since nothing is found under it.
bool ProjectSavePopup::IsPressedOutside() const
{
    for (const juce::MouseInputSource& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging())
            if (juce::Component* under = source.getComponentUnderMouse(); under && under != this && !isParentOf(under))
                return true;
    return false;
}

void ProjectSavePopup::onSmartComponentTextEdited(DUI::SmartComponent* inComponent, bool inValidated)
{
    // Without a callback the popup has been answered or closed already, and this is only the
    // editor losing the focus as a result.
    if (inComponent != mNameEditor || !mCallback)
        return;
    // The editor also ends when the focus goes away; a press outside the popup is a cancel.
    if (inValidated && !IsPressedOutside())
        Accept();
    else
        Close(std::string());
}

// Runs once after Show, since the timer is stopped first.
void ProjectSavePopup::timerCallback()
{
    stopTimer();
    Guard("timerCallback", [this] {
        if (!mNameEditor)
            return;
        mNameEditor->ApplyFocusColours(true);
        // JUCE gives the keyboard focus only to a component that is on screen, so a hidden editor
        // is not asked to take it.
        if (mNameEditor->isShowing())
            mNameEditor->Focus();
        juce::TextEditor& editor = mNameEditor->GetEditor();
        // Moving from the start to the end with the selecting flag set marks the whole text, so
        // the first key typed replaces a proposed name such as "Live Copy".
        editor.setCaretPosition(0);
        editor.moveCaretToEnd(true);
    });
}

// ---- Rows ----

ProjectItemComponent::ProjectItemComponent(const std::string& inProjectName, juce::Colour inNormal,
                                           juce::Colour inActive, juce::Colour inHover)
    : DUI::SmartComponent("Project_" + inProjectName)
    , mProjectName(inProjectName)
    , mIcon(inProjectName + "_Icon")
    , mNormal(inNormal)
    , mActive(inActive)
    , mHover(inHover)
{
    mIcon.SetText("\xEF\x83\x9A"); // U+F0DA in the icon font
    mIcon.mJustification = juce::Justification::centred;
    // Clicks on the caret fall through to the row, which makes the full width of the row one
    // target.
    mIcon.setInterceptsMouseClicks(false, false);
    addAndMakeVisible(mIcon);
    ApplyColour(false);
}

// The colour is recomputed as not hovered, so a row under the mouse shows its hover colour again
// only when the mouse next enters it.
void ProjectItemComponent::SetActive(bool inActive)
{
    mActiveFlag = inActive;
    ApplyColour(false);
    repaint();
}

void ProjectItemComponent::ApplyColour(bool inHovered)
{
    // Active wins over hover, and hover over normal: the current concert keeps its colour while
    // the mouse passes over it. The caret takes the same colour as the text.
    const juce::Colour colour = mActiveFlag ? mActive : (inHovered ? mHover : mNormal);
    SetTextColour(colour);
    mIcon.SetTextColour(colour);
    mIcon.repaint();
}

void ProjectItemComponent::mouseEnter(const juce::MouseEvent& inEvent)
{
    DUI::SmartComponent::mouseEnter(inEvent);
    ApplyColour(true);
    repaint();
}

void ProjectItemComponent::mouseExit(const juce::MouseEvent& inEvent)
{
    DUI::SmartComponent::mouseExit(inEvent);
    ApplyColour(false);
    repaint();
}

void ProjectItemComponent::resized()
{
    DUI::SmartComponent::resized();
    const float scale = GetScale();
    juce::Font font = GetFont();
    // The text is 20 high at scale 1 and text scale 1. Scale 1.5 with text scale 0.75 gives 22.5,
    // rounded to 23. The lower bound of 1 keeps the font valid while the row has no real size yet.
    font.setHeight(std::max(1.0f, std::round(20.0f * scale * mTextScale)));
    SetFont(font);
    // The caret sits in a square at the right edge: a row of 300 by 40 puts it at x = 260. A row
    // narrower than it is high puts it at 0.
    mIcon.setBounds(std::max(0, getWidth() - getHeight()), 0, getHeight(), getHeight());
    // The icon font the editor's other icons use, from the resources: a row is sized before it has
    // the editor's look and feel, which would leave the caret in a font without the glyph.
    juce::Font icon = juce::Font(15.0f);
    try
    {
        // A font that cannot be loaded is only logged. The row then keeps the default font made
        // above and still appears, perhaps without its caret.
        icon = NFont::GetInstance()->GetFont(kIconFontFile);
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogWarning, "Concert row caret: ", exception.what());
    }
    // The caret is 40 percent of the row height, so 16 in a row of 40.
    icon.setHeight(std::max(1.0f, 0.4f * static_cast<float>(getHeight())));
    mIcon.SetFont(icon);
}

// ---- List ----

ProjectList::ProjectList(const std::string& inName, IPresetManager* inPresets)
    : SCList(inName, false)
{
    // The manager can be null. The list then still works as a component, but Refresh adds no rows
    // and clicks are ignored.
    mManager = RequireController(inPresets).GetProjectManager();
    RegisterSignal("ShouldOpenPlaylistView", &mSigOpenPlaylistView);
    RegisterSignal("ShouldClosePlaylistView", &mSigClosePlaylistView);
    RegisterSignal("GoOnStage", &mSigGoOnStage);
    // These slots only pass the request on as a signal, so any component can ask for the playlist
    // view to open or close without knowing who shows it.
    RegisterSlot("OpenPlaylistView", std::function<void()>([this] { mSigOpenPlaylistView(); }));
    RegisterSlot("ClosePlaylistView", std::function<void()>([this] { mSigClosePlaylistView(); }));
    if (mManager)
        mManager->SetProjectList(this);
}

ProjectList::~ProjectList()
{
    // Unregisters only while this list is still the registered one. If a newer list has registered
    // in the meantime, its registration must survive the end of this one.
    if (mManager && mManager->GetProjectList() == this)
        mManager->SetProjectList(nullptr);
}

ProjectList* ProjectList::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DUI::UIBuilderContext& ioContext, IPresetManager* inPresets)
{
    // The list stays in a unique_ptr while the attributes are read, so an exception there frees
    // it. The node must not be null, as it is used without a test.
    auto list = std::make_unique<ProjectList>(inName, inPresets);
    rapidxml::xml_node<char>* style = DUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // Each member's present value is passed as the fallback, so a colour that neither the element
    // nor its style gives keeps its default.
    list->mSeparatorColour = NColour::GetColourAttribute("separator-color", inNode, style, list->mSeparatorColour, ioContext);
    list->mTextHoverColour = NColour::GetColourAttribute("text-hover-color", inNode, style, list->mTextHoverColour, ioContext);
    list->mTextActiveColour =
        NColour::GetColourAttribute("text-active-color", inNode, style, list->mTextActiveColour, ioContext);
    // Text without a number reads as 0 and is raised to 1, so the rows keep a positive height
    // before scaling.
    if (const auto* rowHeight = inNode->first_attribute("row-height"))
        list->mRowHeight = std::max(1, std::atoi(rowHeight->value()));
    return list.release();
}

void ProjectList::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent::InitAfterAllGUILoaded(inBuilder);
    ClearSelection();
    setVisible(true);
    // May stay null. Failures then go to the log, and ConfirmDelete does nothing, since a concert
    // is not deleted without a question.
    mMessagePopup = dynamic_cast<MessagePopup*>(FindFromRoot(inBuilder, MessagePopup::kMessagePopupName));
}

void ProjectList::InitAsynchronouslyAtTheEnd()
{
    Guard("InitAsynchronouslyAtTheEnd", [this] { Refresh(); });
}

ProjectItemComponent* ProjectList::GetRow(int inIndex) const
{
    return dynamic_cast<ProjectItemComponent*>(GetItem(inIndex));
}

// Rebuilds every row from the manager's names, so a row pointer obtained earlier must not be used
// after this call. The name kept in mCurrentName is what marks the right row as active again.
void ProjectList::Refresh()
{
    if (!mManager)
        return;
    RemoveAllItems();
    ClearSelection();
    const std::vector<std::string> names = mManager->GetProjectNames();
    // The fraction is dropped: a row height of 30 at scale 1.25 gives 37.5 and becomes 37.
    // resized() uses the same formula, so both agree on the height.
    const int rowHeight = static_cast<int>(static_cast<float>(mRowHeight) * GetScale());
    for (size_t i = 0; i < names.size(); ++i)
    {
        auto* row = new ProjectItemComponent(names[i], mTextColour, mTextActiveColour, mTextHoverColour);
        // Set before setSize, because resizing the row computes its font height from this factor.
        row->SetTextScale(static_cast<float>(mRowHeight) / static_cast<float>(kRowHeight));
        AddItem(row);
        row->setSize(getWidth(), rowHeight);
        // The number is the position in the list, counted from 1, so it can change when concerts
        // are added or removed. Lookups compare the plain name kept in the row and never this
        // label.
        row->SetText("Concert " + std::to_string(i + 1) + " - " + names[i]);
        row->mJustification = juce::Justification::centredLeft;
        row->SetActive(names[i] == mCurrentName);
    }
    // The list is exactly as high as its rows together, and has no height when there are no
    // concerts.
    setSize(getWidth(), rowHeight * static_cast<int>(names.size()));
    ReorganizeToFit(0);
    repaint();
}

// Marks the row of the current concert and keeps the name for later refreshes. It loads nothing.
// An empty name means that no concert is current: all rows become inactive and the playlist view
// is asked to close.
void ProjectList::SetCurrentProject(const std::string& inName)
{
    mCurrentName = inName;
    for (int i = 0; i < static_cast<int>(GetItemCount()); ++i)
        if (ProjectItemComponent* row = GetRow(i))
            row->SetActive(row->GetProjectName() == inName);
    if (inName.empty())
        mSigClosePlaylistView();
}

// Searches the rows and not the manager, so a concert that was just added is found only after
// Refresh. Without a match the selection stays as it was and the result is false.
bool ProjectList::SelectProject(const std::string& inName)
{
    for (int i = 0; i < static_cast<int>(GetItemCount()); ++i)
        if (ProjectItemComponent* row = GetRow(i); row && row->GetProjectName() == inName)
        {
            SetCurrentItem(i, true);
            return true;
        }
    return false;
}

// Undoes the choice of a row whose concert could not be loaded: the selection returns to the
// concert that is still current. With no current concert, nothing remains selected.
void ProjectList::ShowCurrentProjectAsChosen()
{
    ClearSelection();
    for (int i = 0; i < static_cast<int>(GetItemCount()); ++i)
        if (ProjectItemComponent* row = GetRow(i))
        {
            row->SetActive(row->GetProjectName() == mCurrentName);
            if (!mCurrentName.empty() && row->GetProjectName() == mCurrentName)
                SetCurrentItem(i, false);
        }
    repaint();
}

// Sets the rows again because both the width and the scale may have changed.
void ProjectList::resized()
{
    SCList::resized();
    const int rowHeight = static_cast<int>(static_cast<float>(mRowHeight) * GetScale());
    for (int i = 0; i < static_cast<int>(GetItemCount()); ++i)
        if (DUI::SmartComponent* row = GetItem(i))
            row->setSize(std::max(0, getWidth() - 1), rowHeight);
}

// Drawn after the rows, so their backgrounds cannot cover the lines. Each line lies inside the
// bottom edge of its row, the last row included. A scale of 0.5 gives a thickness of 1 and a scale
// of 2.5 gives 2. A list of one row has no line.
void ProjectList::paintOverChildren(juce::Graphics& g)
{
    SCList::paintOverChildren(g);
    if (GetItemCount() <= 1)
        return;
    const int thickness = std::max(1, static_cast<int>(GetScale()));
    g.setColour(mSeparatorColour);
    for (const SCListItem& item : GetItems())
        if (item.mComponent && item.mComponent->isVisible())
            g.fillRect(0, item.mComponent->getBottom() - thickness, getWidth(), thickness);
}

// A click on the current concert opens its playlists; a click on another one loads it.
void ProjectList::OnRowClicked(const std::string& inName, int inIndex)
{
    if (inName == mCurrentName)
        mSigOpenPlaylistView();
    else
    {
        // Loaded once the click is over: the load rebuilds these rows.
        std::weak_ptr<ProjectList*> alive = mAlive;
        juce::MessageManager::callAsync([alive, inName] {
            if (auto list = alive.lock())
                if (ProjectManager* manager = (*list)->mManager)
                {
                    // Stays false when the load throws, so an exception and a refused load end in
                    // the same message and the same return to the current row.
                    bool loaded = false;
                    try
                    {
                        loaded = manager->LoadProject(inName, false, false);
                    }
                    catch (const std::exception& e)
                    {
                        NLOG("gui", kLogError, "Concert ", inName, " could not be loaded: ", e.what());
                    }
                    if (!loaded)
                    {
                        ShowFailure((*list)->mMessagePopup, ConcertFailure(inName, "loaded"));
                        (*list)->ShowCurrentProjectAsChosen();
                    }
                }
        });
    }
    // Reached before the load begins, because callAsync only queues it. The clicked row looks
    // chosen in the meantime, and a failure takes that back.
    SetCurrentItem(inIndex, true);
}

void ProjectList::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* row = dynamic_cast<ProjectItemComponent*>(inComponent);
    // Clicks from anything that is not a row of this list give -1 and are ignored.
    const int index = row ? IndexOfItem(row) : -1;
    if (!mManager || index < 0)
        return;
    // Copied, because the row may have been rebuilt by the time the menu or the file dialog
    // answers.
    const std::string name = row->GetProjectName();
    // isPopupMenu also covers a Control click on macOS, which counts as a right click there.
    if (!(inEvent.mods.isRightButtonDown() || inEvent.mods.isPopupMenu()))
    {
        OnRowClicked(name, index);
        return;
    }
    juce::PopupMenu menu;
    menu.addItem(1, "Export Concert");
    menu.addItem(2, "Delete Concert");
    std::weak_ptr<ProjectList*> alive = mAlive;
    // A launcher set on the list takes the place of the default asynchronous menu; both get the
    // same callback.
    const auto launch = mMenuLauncher ? mMenuLauncher : PopupMenuLauncher(&LaunchPopupMenuAsync);
    launch(menu, juce::PopupMenu::Options().withMousePosition(), [alive, name](int inResult) {
        auto list = alive.lock();
        if (!list)
            return;
        ProjectList* self = *list;
        self->Guard("ProjectListMenu", [&] {
            // Result 0, which JUCE gives for a menu closed without a choice, matches neither
            // branch.
            if (inResult == 2)
                self->ConfirmDelete(name, false);
            else if (inResult == 1)
                ChooseExportFile(self->mChooser, self->mDialogLauncher, name, [alive, name](const std::string& inPath) {
                    // The file dialog answers later still, so the list is looked up a second time.
                    // An empty path means that the user cancelled.
                    auto again = alive.lock();
                    if (again && (*again)->mManager && !inPath.empty() && !(*again)->mManager->ExportProject(name, inPath))
                        ShowFailure((*again)->mMessagePopup, ConcertFailure(name, "exported to " + inPath));
                });
        });
    });
}

// Shared by the list's own menu and the panel's menu. The panel passes true, because the concert
// it deletes is the current one and its playlist view has to close. The deletion itself happens
// only in the Delete button's callback, long after this method has returned.
void ProjectList::ConfirmDelete(const std::string& inName, bool inClosePlaylist)
{
    if (!mMessagePopup || !mManager)
        return;
    const std::string message = "Are you sure you want to delete concert \"" + inName + "\" ?";
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Warning");
    mMessagePopup->SetMessage(message);
    mMessagePopup->ResizeToMessage(message);
    mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    std::weak_ptr<ProjectList*> alive = mAlive;
    mMessagePopup->SetButton(0, "Delete", [alive, inName, inClosePlaylist] {
        if (auto list = alive.lock())
        {
            // The view is asked to close before the concert is deleted, so that it does not go on
            // showing something that is disappearing.
            if (inClosePlaylist)
                (*list)->mSigClosePlaylistView();
            if ((*list)->mManager && !(*list)->mManager->DeleteProject(inName))
                // Told once this question has closed.
                juce::MessageManager::callAsync([alive, inName] {
                    if (auto again = alive.lock())
                        ShowFailure((*again)->mMessagePopup, ConcertFailure(inName, "deleted"));
                });
        }
        return true;
    }, true);
    mMessagePopup->Open(std::string());
}

// ---- Current-concert panel ----

ProjectComponent::ProjectComponent(const std::string& inName, IPresetManager* inPresets)
    : DUI::SmartComponent(inName)
    , mPresets(inPresets)
{
    mController = &RequireController(inPresets);
    mManager = mController->GetProjectManager();
    // Wraps each slot in Guard under the slot's own name. The name is kept as a pointer and its
    // text is not copied, so it must be a string literal.
    const auto slot = [this](const char* inSlot, std::function<void()> inWork) {
        RegisterSlot(inSlot, std::function<void()>([this, inSlot, inWork] { Guard(inSlot, inWork); }));
    };
    slot("SaveProject", [this] {
        // A save that fails is said, as every other command's failure is.
        if (SaveProject() != SaveOutcome::Failed || !mManager)
            return;
        // SaveProject also fails when a name is recorded but no concert is current. The message
        // then uses the recorded name, so that it does not show empty quotes.
        const std::string current = mManager->GetCurrentProjectName();
        Tell(ConcertFailure(current.empty() ? mManager->ReadCurrentProjectName() : current, "saved"));
    });
    slot("SaveProjectAs", [this] { SaveProjectAs(); });
    slot("ImportProject", [this] { ImportProject(); });
    slot("NewProject", [this] { NewProject(); });
    slot("LoadDemoProject", [this] {
        if (mManager)
            mManager->LoadDemoProject();
    });
    slot("RestoreUserDemoProject", [this] {
        if (mManager)
            mManager->RestoreUserDemoProject();
    });
    slot("ShowCurrentConcertMenu", [this] { ShowCurrentConcertMenu(); });
    if (mManager)
        mManager->SetProjectComponent(this);
}

ProjectComponent::~ProjectComponent()
{
    // As for the list, only the panel that is still registered removes itself.
    if (mManager && mManager->GetProjectComponent() == this)
        mManager->SetProjectComponent(nullptr);
}

void ProjectComponent::UpdateAfterChildrenLoading()
{
    DUI::SmartComponent::UpdateAfterChildrenLoading();
    // Both lookups may give null; the code that uses them tests for that.
    mSaveShadower = GetChildComponent("Save Current Project Shadower", true);
    mMenuButton = GetChildComponent("Current Concert Menu Button", true);
}

// The name popup is optional, and without it the commands that need a name do nothing. The message
// box and the list are required, so their absence stops the loading.
void ProjectComponent::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent::InitAfterAllGUILoaded(inBuilder);
    mNamePopup = dynamic_cast<ProjectSavePopup*>(FindFromRoot(inBuilder, ProjectSavePopup::kName));
    if (!mNamePopup)
        NLOG("gui", kLogWarning, "Component ", ProjectSavePopup::kName, " not found, projects are disabled.");
    mMessagePopup = dynamic_cast<MessagePopup*>(FindFromRoot(inBuilder, MessagePopup::kMessagePopupName));
    if (!mMessagePopup)
        throw std::runtime_error(std::string("Mandatory component ") + MessagePopup::kMessagePopupName +
                                 " not found  in BrowserToolbarPreset");
    mList = dynamic_cast<ProjectList*>(FindFromRoot(inBuilder, ProjectList::kName));
    if (!mList)
        throw std::runtime_error(std::string("Mandatory component ") + ProjectList::kName +
                                 " not found  in BrowserToolbarPreset");
    mListButton = dynamic_cast<Button*>(FindFromRoot(inBuilder, "Open Project List"));
    if (mManager)
    {
        // The label starts from the recorded name, since a concert may not have been loaded yet at
        // this point.
        const std::string current = mManager->ReadCurrentProjectName();
        UpdateProjectName(current.empty() ? ProjectManager::kNoProjectLabel : current);
    }
}

std::string ProjectComponent::MakeLabel(const std::string& inName) const
{
    // A name longer than kMaxLabel is cut to its first 19 bytes plus three dots. The star for
    // unsaved changes is added after the cut, so a long name cannot hide it.
    std::string label = inName.size() > kMaxLabel ? inName.substr(0, 19) + "..." : inName;
    if (mManager && mManager->IsModified())
        label += "*";
    return label;
}

// An empty name means that there is no current concert. The list button is then switched on and
// shows the label for an unsaved concert. Does nothing until InitAfterAllGUILoaded has found the
// button.
void ProjectComponent::UpdateProjectName(const std::string& inName)
{
    if (!mListButton)
        return;
    if (inName.empty())
        mListButton->SetToggleState(true);
    // Shown while there are unsaved changes, and also when there is no manager to ask.
    if (mSaveShadower)
        mSaveShadower->setVisible(!mManager || mManager->IsModified());
    // No current concert: the unsaved one's label, whoever tells.
    mListButton->SetText(MakeLabel(inName.empty() ? ProjectManager::kNoProjectLabel : inName));
    mListButton->repaint();
}

void ProjectComponent::Refuse(const std::string& inMessage)
{
    if (!mMessagePopup)
    {
        NLOG("gui", kLogWarning, "Action canceled: ", inMessage);
        return;
    }
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Action canceled");
    mMessagePopup->SetMessage(inMessage);
    mMessagePopup->ResizeToMessage(inMessage);
    mMessagePopup->SetButton(1, "Ok", [] { return true; }, false);
    mMessagePopup->Open(std::string());
}

// Asks whether to save before an action that would drop the current changes; inContinuation is
// that action. "No" runs it at once, "Yes" runs it only after a successful save. Without a message
// box nothing is asked and the action does not run.
void ProjectComponent::AskToSave(const std::string& inMessage, std::function<void()> inContinuation)
{
    if (!mMessagePopup)
        return;
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Warning");
    mMessagePopup->SetMessage(inMessage);
    mMessagePopup->ResizeToMessage(inMessage);
    // Both buttons must share a single continuation. Copies of a std::function would each keep
    // their own, and emptying one would leave the other ready to run.
    auto continuation = std::make_shared<std::function<void()>>(std::move(inContinuation));
    std::weak_ptr<ProjectComponent*> alive = mAlive;
    // Whichever answer comes first runs the continuation; it never runs twice.
    const auto runOnce = [continuation] {
        // Moved out and cleared before the call, so a continuation that leads back here finds
        // nothing left to run.
        std::function<void()> work = std::move(*continuation);
        *continuation = nullptr;
        if (work)
            work();
    };
    mMessagePopup->SetButton(1, "No", [runOnce] {
        runOnce();
        return true;
    }, true);
    mMessagePopup->SetButton(0, "Yes", [alive, runOnce] {
        auto panel = alive.lock();
        if (!panel)
            return true;
        // A third outcome, AskedForName, matches neither branch: the name popup has only just
        // opened and nothing is saved yet, so the action does not run.
        const SaveOutcome outcome = (*panel)->SaveProject();
        if (outcome == SaveOutcome::Saved)
            runOnce();
        else if (outcome == SaveOutcome::Failed)
            (*panel)->TellLater("The concert could not be saved. Your changes are kept and nothing else was done.");
        return true;
    }, true);
    mMessagePopup->Open(std::string());
}

// Tells three cases apart. Saved and Failed are final answers, while AskedForName only says that
// the name popup was asked for; it is returned before the user has typed anything.
ProjectComponent::SaveOutcome ProjectComponent::SaveProject()
{
    if (!mManager)
        return SaveOutcome::Failed;
    if (!mManager->ReadCurrentProjectName().empty())
    {
        // A name is recorded but no concert is current, so there is nothing to write. This counts
        // as a failure and does not ask for a new name.
        if (mManager->GetCurrentProjectName().empty())
            return SaveOutcome::Failed;
        return mManager->SaveProject(mManager->GetCurrentProjectName()) ? SaveOutcome::Saved : SaveOutcome::Failed;
    }
    NLOG("project", kLogNotice, "Trying to save a new project. Redirecting to SaveAs.");
    SaveProjectAs();
    return SaveOutcome::AskedForName;
}

void ProjectComponent::Tell(const std::string& inMessage)
{
    ShowFailure(mMessagePopup, inMessage);
}

void ProjectComponent::TellFailure(const std::string& inMessage)
{
    TellLater(inMessage);
}

// Used from inside a button's callback, where the message box is still busy with the question;
// opening it again directly would collide with its closing.
void ProjectComponent::TellLater(const std::string& inMessage)
{
    // Shown once the popup that asked has closed.
    std::weak_ptr<ProjectComponent*> alive = mAlive;
    juce::MessageManager::callAsync([alive, inMessage] {
        if (auto panel = alive.lock())
            (*panel)->Guard("TellLater", [&] { (*panel)->Tell(inMessage); });
    });
}

// With an empty inRenamed the current concert is saved under inName; otherwise the concert
// inRenamed is renamed to it. The manager must not be null here, which both callers check.
bool ProjectComponent::SaveUnderNewName(const std::string& inName, const std::string& inRenamed)
{
    // The manager makes the name current before it writes: a failed save gives the old one back.
    const std::string old = mManager->GetCurrentProjectName();
    if (inRenamed.empty() ? mManager->SaveProject(inName) : mManager->RenameProject(inRenamed, inName))
        return true;
    mManager->RestoreCurrentProjectName(old);
    Tell(ConcertFailure(inName, "saved"));
    return false;
}

void ProjectComponent::SaveProjectAs()
{
    if (!mManager || !mNamePopup)
        return;
    mNamePopup->SetTexts(mManager->GetCurrentProjectName() + " Copy", "Save As");
    mNamePopup->Show([this](const std::string& inName) { Guard("SaveAs", [&] { SaveAsAction(inName); }); },
                     std::string());
    if (mList)
        mList->Refresh();
}

// The name is checked for form first and for being free second, so an invalid name gets the
// message that fits it. An existing concert is never overwritten from here.
void ProjectComponent::SaveAsAction(const std::string& inName)
{
    if (!mManager)
        return;
    if (!IsFileNameAllowed(inName) || !ProjectManager::IsSafeProjectName(inName))
        Refuse("This concert name is not allowed");
    else if (!mManager->IsProjectNameFree(inName))
        Refuse("This concert name already exists.");
    else
        SaveUnderNewName(inName);
}

void ProjectComponent::NewProject()
{
    if (!mNamePopup)
        return;
    mNamePopup->SetTexts(std::string(), "New Concert");
    mNamePopup->Show([this](const std::string& inName) { Guard("NewProject", [&] { NewProjectAction(inName); }); },
                     std::string());
}

void ProjectComponent::NewProjectAction(const std::string& inName)
{
    const bool invalid = inName.empty() || !IsFileNameAllowed(inName) || !ProjectManager::IsSafeProjectName(inName);
    // A missing manager counts as a taken name, which keeps the call below from using a null
    // pointer.
    const bool taken = !mManager || !mManager->IsProjectNameFree(inName);
    if (!invalid && !taken)
        mManager->NewProject(inName);
    else
        Refuse(invalid ? "This concert name is not allowed." : "This concert name already exists.");
}

// Saves or renames without refusing a name that is taken: it adds a number until the name is free.
// Returns true only when the manager has succeeded.
bool ProjectComponent::SaveAsWithFreeName(const std::string& inName, const std::string& inRenamed)
{
    if (!mManager)
        return false;
    if (inName.empty() || !IsFileNameAllowed(inName) || !ProjectManager::IsSafeProjectName(inName))
    {
        Refuse("This concert name is not allowed");
        return false;
    }
    std::string name = inName;
    // If "Live" and "Live (1)" exist, the loop ends with "Live (2)". The number is always added to
    // the original name, so the suffixes do not pile up.
    for (int k = 1; !mManager->IsProjectNameFree(name); ++k)
        name = inName + " (" + std::to_string(k) + ")";
    // Taken before the save, because SelectNewName finds the new concert by comparing the names
    // before and after.
    const std::vector<std::string> before = mManager->GetProjectNames();
    if (!SaveUnderNewName(name, inRenamed))
        return false;
    SelectNewName(before);
    return true;
}

void ProjectComponent::RenameAction(const std::string& inNewName, const std::string& inOldName)
{
    if (!mManager)
        return;
    // A taken name is refused here, so a rename does not end up under a numbered name that the
    // user did not type. The other checks on the name follow in SaveAsWithFreeName.
    if (!mManager->IsProjectNameFree(inNewName))
        Refuse("This concert name already exists.");
    else
        SaveAsWithFreeName(inNewName, inOldName);
}

void ProjectComponent::SelectNewName(const std::vector<std::string>& inBefore)
{
    if (!mList || !mManager)
        return;
    const std::string added = AddedName(inBefore, mManager->GetProjectNames());
    if (added.empty())
        return;
    // The refresh has to come first, because SelectProject looks through the rows and the new
    // concert has none yet.
    mList->Refresh();
    mList->SelectProject(added);
}

void ProjectComponent::ImportProject()
{
    if (!mManager)
        return;
    // Kept in a member because the dialog runs asynchronously and needs the chooser until the user
    // answers.
    mChooser = std::make_unique<juce::FileChooser>("Import Concert", juce::File(),
                                                   std::string("*") + ProjectManager::kExtension);
    std::weak_ptr<ProjectComponent*> alive = mAlive;
    mChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [alive](const juce::FileChooser& inChooser) {
                              auto panel = alive.lock();
                              if (!panel)
                                  return;
                              const juce::File file = inChooser.getResult();
                              (*panel)->Guard("ImportProject", [&] {
                                  if (file == juce::File())
                                  {
                                      // A cancelled choice imports nothing and closes the message
                                      // box if there is one.
                                      if ((*panel)->mMessagePopup)
                                          (*panel)->mMessagePopup->Close(std::string());
                                  }
                                  else
                                      (*panel)->ImportChosenFile(file.getFullPathName().toStdString());
                              });
                          });
}

void ProjectComponent::ImportChosenFile(const std::string& inPath)
{
    if (!mManager)
        return;
    const std::string extension = ProjectManager::kExtension;
    // The length is tested first: with an extension of 4 characters, a path of 2 would make the
    // subtraction wrap around and compare would throw. A path that is only the extension is turned
    // away too, and the comparison is case sensitive. Other files are ignored without a message.
    if (inPath.size() <= extension.size() || inPath.compare(inPath.size() - extension.size(), extension.size(), extension) != 0)
        return;
    const std::vector<std::string> before = mManager->GetProjectNames();
    if (!mManager->ImportProject(inPath))
    {
        Refuse("An error occured while importing " + inPath);
        return;
    }
    SelectNewName(before);
}

// The numbers are the ids that OnMenuResult switches on and do not follow the order on screen, so
// an item can move freely but must keep its id. The last two items depend on what is selected in
// the playlist view when the menu is built.
juce::PopupMenu ProjectComponent::BuildCurrentConcertMenu() const
{
    juce::PopupMenu menu;
    menu.addItem(8, "Save Concert As");
    menu.addItem(1, "Rename Concert");
    menu.addItem(2, "Revert changes on Concert");
    menu.addItem(4, "Import Song or Preset");
    menu.addItem(9, "Import Concert");
    menu.addItem(3, "Export Concert");
    menu.addItem(7, "Delete Concert");
    if (PlaylistComponent* view = FindPlaylistComponent(mController->GetPlaylistController()))
    {
        if (view->IsSingleSongSelected())
        {
            menu.addSeparator();
            menu.addItem(5, "Save Preset As");
        }
        if (view->IsOnlyPlaylistsSelected())
        {
            menu.addSeparator();
            menu.addItem(6, "Export " + GetPlaylistTerm(true));
        }
    }
    return menu;
}

void ProjectComponent::ShowCurrentConcertMenu()
{
    juce::PopupMenu menu = BuildCurrentConcertMenu();
    juce::PopupMenu::Options options;
    if (mMenuButton)
        options = options.withTargetComponent(mMenuButton);
    std::weak_ptr<ProjectComponent*> alive = mAlive;
    const auto launch = mMenuLauncher ? mMenuLauncher : PopupMenuLauncher(&LaunchPopupMenuAsync);
    launch(menu, options, [alive](int inResult) {
        if (auto panel = alive.lock())
            (*panel)->Guard("ShowCurrentConcertMenu", [&] { (*panel)->OnMenuResult(inResult); });
    });
}

void ProjectComponent::OnMenuResult(int inResult)
{
    // Looked up again instead of being carried over from the menu, because the view may have
    // changed while the menu was open.
    PlaylistComponent* view = FindPlaylistComponent(mController->GetPlaylistController());
    switch (inResult)
    {
    case 8: SaveProjectAs(); break;
    case 1:
        if (mManager && mNamePopup)
        {
            // Copied into the callback, so the rename applies to the concert that was current when
            // the popup opened.
            const std::string old = mManager->GetCurrentProjectName();
            mNamePopup->SetTexts(old, "Rename Concert");
            mNamePopup->Show([this, old](const std::string& inName) {
                Guard("RenameConcert", [&] { RenameAction(inName, old); });
            }, std::string());
        }
        break;
    case 2:
        if (mManager)
        {
            const std::string name = mManager->GetCurrentProjectName();
            // Reverting means loading the current concert again. Both flags are true here, whereas
            // a click on a row passes false for both.
            if (!mManager->LoadProject(name, true, true))
                Tell(ConcertFailure(name, "loaded"));
        }
        break;
    case 4:
        if (view)
            view->ImportInPlaylists();
        break;
    case 9: ImportProject(); break;
    case 3:
        if (mManager)
        {
            const std::string name = mManager->GetCurrentProjectName();
            std::weak_ptr<ProjectComponent*> alive = mAlive;
            // The name is fixed when the dialog opens, so the export concerns that concert even if
            // another one becomes current before the user answers.
            ChooseExportFile(mChooser, mDialogLauncher, name, [alive, name](const std::string& inPath) {
                auto panel = alive.lock();
                if (panel && (*panel)->mManager && !inPath.empty() && !(*panel)->mManager->ExportProject(name, inPath))
                    (*panel)->Tell(ConcertFailure(name, "exported to " + inPath));
            });
        }
        break;
    case 7:
        if (mManager && mListButton && mList)
        {
            mListButton->SetToggleState(true);
            // True asks for the playlist view to close as well, since it belongs to the concert
            // being deleted. The list asks the question and does the deleting.
            mList->ConfirmDelete(mManager->GetCurrentProjectName(), true);
        }
        break;
    case 5:
        if (view)
            view->SaveSelectedAsPreset();
        break;
    case 6:
        if (view)
            view->ExportSelectedPlaylists();
        break;
    // A menu closed without a choice gives 0 and ends here.
    default: break;
    }
}

// ---- Drop area ----

ProjectDragAndDropHelper::ProjectDragAndDropHelper(const std::string& inName)
    : DUI::SmartComponent(inName)
{
}

void ProjectDragAndDropHelper::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent::InitAfterAllGUILoaded(inBuilder);
    mMessageContainer = FindFromRoot(inBuilder, "DragnDrop message container");
}

void ProjectDragAndDropHelper::ShowMessage(bool inVisible)
{
    // The message container is optional; a layout without it simply shows no message during a
    // drag.
    if (mMessageContainer)
        mMessageContainer->setVisible(inVisible);
}

} // namespace Norvane::JuceNorvaneLib
