/*
 * Turns sample status reports into rows of a popup and lets the user point a row at a file.
 * SampleStatusChanged adds or removes rows and opens or closes the window; a click on a row button
 * posts a LocateMessage, whose handling opens the file dialog, and FinishLocate passes the choice
 * to the samples manager and feeds the outcome back into SampleStatusChanged. The vectors
 * mEntries, mRowButtons and mRowPathBoxes are parallel, with one index standing for one row.
 * Layout works from ratios to the width that UpdateAfterChildrenLoading records, so it does
 * nothing of its own before that has run.
 */
#include "dialogs/SampleMissingPopup.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NFont.h"
#include "ReplacingFileWriter.h"
#include "actions/SamplesManagerLife.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocation = "jucenorvanelib/src/dialogs/SampleMissingPopup";

bool IsMissingStatus(int inStatus)
{
    // An empty path means there is nothing to locate, so it does not count as missing. A status
    // other than these two does, including one added later.
    return inStatus != ISamplesManager::kSampleOk && inStatus != ISamplesManager::kSampleEmptyPath;
}

// The part after the last separator ("/" or "\").
std::string LastComponent(const std::string& inPath)
{
    // Accepting both separators lets a path written on another system work: "C:\kits\kick.wav"
    // gives "kick.wav". A path ending in a separator gives an empty string.
    const std::size_t at = inPath.find_last_of("/\\");
    return at == std::string::npos ? inPath : inPath.substr(at + 1);
}

// Copies a file's bytes over another through a temporary file beside the target.
bool CopyReplacing(const fs::path& inSource, const std::string& inTarget, std::string& outError)
{
    std::ifstream source(inSource, std::ios::binary);
    if (!source)
    {
        outError = "the chosen file cannot be read";
        return false;
    }
    ReplacingFileWriter writer(inTarget);
    if (!writer.Open())
    {
        outError = writer.GetError();
        return false;
    }
    // One buffer of 1,048,576 bytes is reused, so memory use does not grow with the file.
    std::vector<char> buffer(1 << 20);
    while (source)
    {
        source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail flag, yet its bytes still have to
        // be written, hence gcount rather than the stream state. A file of 2.5 MiB arrives as 1, 1
        // and 0.5 MiB; one of exactly 1 MiB ends with a read of 0 bytes, which is skipped.
        const std::streamsize count = source.gcount();
        if (count > 0 && !writer.Write(std::string(buffer.data(), static_cast<size_t>(count))))
        {
            outError = writer.GetError();
            return false;
        }
    }
    // Reaching the end also leaves the stream in a failed state, so testing for failure would
    // reject good copies; bad() singles out a real read error.
    if (source.bad())
    {
        outError = "the chosen file cannot be read";
        return false;
    }
    // Commit runs only after Finish has succeeded, and the earlier returns leave before it, so a
    // partly read source is not committed.
    if (!writer.Finish() || !writer.Commit())
    {
        outError = writer.GetError();
        return false;
    }
    return true;
}

} // namespace

SampleMissingPopupAttributes SampleMissingPopupAttributes::Read(DeclarativeUI::UIBuilderContext& ioContext)
{
    const auto colour = [&](const char* inName) { return NColour::GetColourFromString(ioContext, inName); };
    const std::string typeface = GetConstStringAlias(ioContext, "BROWSER_FONT");
    const auto font = [&](const char* inHeight) {
        return NFont::GetInstance()->GetFont(typeface).withHeight(GetConstFloatAlias(ioContext, inHeight));
    };
    SampleMissingPopupAttributes attributes;
    attributes.pathTextColour = colour("BROWSER_GLOB_COLOR_1");
    attributes.pathBackgroundColour = colour("BROWSER_INFOS_CONTAINER_BG_COLOR");
    attributes.pathFont = font("BROWSER_INFO_FONTSIZE_TEXT");
    attributes.buttonTextColour = colour("BROWSER_GLOB_COLOR_1");
    attributes.buttonBackgroundColour = colour("BROWSER_INFOS_CONTAINER_BG_COLOR");
    attributes.buttonHoverColour = colour("BROWSER_INFOS_CONTAINER_BG_2");
    attributes.buttonFont = font("BROWSER_FONTSIZE_TITLE_2");
    return attributes;
}

SampleMissingPopup::SampleMissingPopup(const std::string& inName, SampleMissingPopupAttributes inAttributes)
    // Escape closes it like Ok: the rows stay and the next missing-sample report opens it again.
    : NTopLevelComponent(inName, false, true, true, false, true), mAttributes(std::move(inAttributes))
{
}

SampleMissingPopup::~SampleMissingPopup()
{
    // The dialog goes first, before the state that its callback works on.
    mChooser.reset();
    // AddSamplesManager put a raw pointer to this popup into the mListeners of the managers, so
    // the ties must be cut before the popup is gone.
    for (ManagerEntry& entry : mManagers)
        LeaveSamplesManager(entry.manager, this);
    for (auto& button : mRowButtons)
        button->RemoveListener(this);
    // Null when loading did not get as far as finding the button.
    if (mOkButton)
        mOkButton->RemoveListener(this);
    mRowButtons.clear();
    mRowPathBoxes.clear();
}

SampleMissingPopup* SampleMissingPopup::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                               DeclarativeUI::UIBuilderContext& ioContext)
{
    if (inName != kSampleMissingPopupName)
        throw CException("sample-missing-popup must have title=\"SampleMissingPopup\".", kLocation, __LINE__);
    // The unique_ptr frees the popup if reading the attribute throws. After release() the caller
    // owns it.
    auto popup = std::make_unique<SampleMissingPopup>(inName, SampleMissingPopupAttributes::Read(ioContext));
    popup->mCopyNoRelocate =
        DeclarativeUI::UIBuilderUtils::GetBoolAttribute("copy-no-relocate", inNode, nullptr, false, ioContext);
    return popup.release();
}

void SampleMissingPopup::UpdateAfterChildrenLoading()
{
    NTopLevelComponent::UpdateAfterChildrenLoading();
    mTop = GetChildComponent("SampleMissingPopup Top", true);
    mBottom = GetChildComponent("SampleMissingPopup Bottom", true);
    if (!mTop || !mBottom)
        throw CException("Missing mandatory Top and/or Bottom part in SampleMissingPopup", kLocation, __LINE__);
    const float width = static_cast<float>(getWidth());
    // A popup laid out at no width keeps its ratios at their start values: nothing divides by 0.
    if (width > 0.0f)
    {
        // With a width of 500 and a Top 50 high the ratio is 0.1, so at a width of 1000 the Top
        // becomes 100 high.
        mTopHeightRatio = static_cast<float>(mTop->getHeight()) / width;
        mBottomHeightRatio = static_cast<float>(mBottom->getHeight()) / width;
    }
    // The cast gives null both for a missing component and for one that is not a Button, so both
    // end in the exception below.
    mOkButton = dynamic_cast<Button*>(GetChildComponent("SampleMissingPopup Ok Button", true));
    if (!mOkButton)
        throw CException("Missing mandatory Ok Button in SampleMissingPopup", kLocation, __LINE__);
    mOkButton->AddListener(this);
    if (width > 0.0f)
    {
        // A row is 100 pixels high at the loading width: loaded at 500 the ratio is 0.2, and at a
        // width of 1000 a row is 200 high.
        mRowHeightRatio = 100.0f / width;
        // Taken in points because UpdateSizeFromParent sets the size with withPointHeight; mixing
        // in the pixel height would change the text size.
        mPathFontRatio = mAttributes.pathFont.getHeightInPoints() / width;
        mButtonFontRatio = mAttributes.buttonFont.getHeightInPoints() / width;
    }
    UpdateSizeFromParent();
}

int SampleMissingPopup::GetHeightForWidth() const
{
    const float width = static_cast<float>(getWidth());
    const float rows = static_cast<float>(mEntries.size());
    // With ratios 0.2 for a row and 0.1 for Top and Bottom, three rows at width 500 need 300 + 50
    // + 50 = 400. The rows are truncated as a sum, while the layout truncates a single row, so at
    // width 503 the rows get 301 pixels and use 300.
    return static_cast<int>(rows * mRowHeightRatio * width) + static_cast<int>(width * mBottomHeightRatio) +
           static_cast<int>(width * mTopHeightRatio);
}

void SampleMissingPopup::UpdateSizeFromParent()
{
    NTopLevelComponent::UpdateSizeFromParent();
    // Before loading there is no Top or Bottom to place. mResizing stops a call that comes back in
    // here from the setSize below, which would otherwise lay out twice or recurse.
    if (mResizing || !mTop || !mBottom)
        return;
    const int height = GetHeightForWidth();
    if (height != getHeight())
    {
        mResizing = true;
        setSize(getWidth(), height);
        mResizing = false;
    }

    const int width = getWidth();
    const int fullHeight = getHeight();
    mTop->setBounds(mTop->getX(), 0, mTop->getWidth(), static_cast<int>(static_cast<float>(width) * mTopHeightRatio));
    const int bottom = static_cast<int>(static_cast<float>(width) * mBottomHeightRatio);
    mBottom->setBounds(mBottom->getX(), fullHeight - bottom, mBottom->getWidth(), bottom);

    const int row = static_cast<int>(static_cast<float>(width) * mRowHeightRatio);
    // At width 500 with rows of 100 the margin is 10, the content 80 and the gap 16. The path box
    // then spans 16 to 349, and the button starts at 365 and is 119 wide, which leaves a gap of 16
    // at the right edge.
    const int margin = row / 10;
    const int content = row - 2 * margin;
    const int gap = width / 30;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
    {
        const int y = mTop->getY() + mTop->getHeight() + static_cast<int>(i) * row + margin;
        // Indexing by mEntries is valid only while the three row vectors have the same length, so
        // layout must not run halfway through adding or removing a row.
        TextBox& box = *mRowPathBoxes[i];
        box.setBounds(gap, y, (2 * width) / 3, content);
        const int buttonX = box.getX() + box.getWidth() + gap;
        mRowButtons[i]->setBounds(buttonX, y, width - (box.getX() + box.getWidth()) - 2 * gap, content);
    }

    // The fonts follow the width: the height they had at loading times the width over that width.
    if (width > 0)
    {
        // The scaled fonts are stored back because AddEntry gives them to new rows. Working from
        // the loading ratio instead of the current size keeps repeated resizes from drifting.
        mAttributes.pathFont = mAttributes.pathFont.withPointHeight(static_cast<float>(width) * mPathFontRatio);
        mAttributes.buttonFont = mAttributes.buttonFont.withPointHeight(static_cast<float>(width) * mButtonFontRatio);
        for (std::size_t i = 0; i < mEntries.size(); ++i)
        {
            mRowPathBoxes[i]->SetFont(mAttributes.pathFont);
            mRowButtons[i]->SetFont(mAttributes.buttonFont);
        }
    }
}

void SampleMissingPopup::ResizeToEntries()
{
    const int height = GetHeightForWidth();
    // JUCE does not call resized() when the size stays the same, so in that case the rows are laid
    // out directly.
    if (height != getHeight())
        setSize(getWidth(), height);
    else
        UpdateSizeFromParent();
}

void SampleMissingPopup::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                                 const juce::MouseEvent& inEvent)
{
    // mOkButton is null before loading; without the null test a null component would match it and
    // close the popup.
    if (inComponent != nullptr && inComponent == mOkButton)
    {
        Close("");
        return;
    }
    for (std::size_t i = 0; i < mRowButtons.size(); ++i)
        if (inComponent == mRowButtons[i].get())
        {
            // The message carries copies of the id and path instead of the row index, because rows
            // may shift before it is handled. Posting it also lets the click finish first, so the
            // row and its button can be removed while locating.
            postMessage(new LocateMessage(mEntries[i].sampleId, mEntries[i].path));
            return;
        }
    NTopLevelComponent::onSmartComponentClicked(inComponent, inEvent);
}

void SampleMissingPopup::AddSamplesManager(ISamplesManager* inManager)
{
    if (!inManager)
        return;
    for (const ManagerEntry& entry : mManagers)
        if (entry.manager == inManager)
            return;
    // The ids are a copy taken at this moment, and Locate and RemoveSamplesManager go by that
    // copy. A manager already in the list returned above, so its ids are not read again.
    mManagers.push_back({inManager, inManager->GetSampleParamIds()});
    inManager->mListeners.insert(this);
}

void SampleMissingPopup::RemoveSamplesManager(ISamplesManager* inManager)
{
    const auto found = std::find_if(mManagers.begin(), mManagers.end(),
                                    [inManager](const ManagerEntry& inEntry) { return inEntry.manager == inManager; });
    if (found == mManagers.end())
        return;
    // Leaving the listeners first keeps the manager from reporting a sample back in while its rows
    // are being removed.
    inManager->mListeners.erase(this);
    // RemoveEntry resizes the popup and so runs component code. Copying the ids, and searching for
    // the manager again before the erase, avoids relying on an iterator across those calls.
    const std::vector<uint32_t> ids = found->sampleIds;
    for (uint32_t id : ids)
        RemoveEntry(id);
    mManagers.erase(std::find_if(mManagers.begin(), mManagers.end(), [inManager](const ManagerEntry& inEntry) {
        return inEntry.manager == inManager;
    }));
}

void SampleMissingPopup::SampleStatusChanged(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath)
{
    // Tells FinishLocate that the manager has already reported, so that it does not handle the
    // same result twice.
    mStatusReported = true;
    if (IsMissingStatus(inStatus))
    {
        // The row is added before opening, so the popup has its new height when it appears.
        AddEntry(inSampleParamId, inFullPath);
        if (!isVisible())
            Open("");
    }
    else
    {
        RemoveEntry(inSampleParamId);
        if (mEntries.empty() && isVisible())
            Close("");
    }
}

void SampleMissingPopup::AddEntry(uint32_t inSampleId, const std::string& inPath)
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].sampleId == inSampleId)
        {
            // A sample already listed keeps its row and just shows the new path. Ids therefore
            // stay unique, which RemoveEntry relies on when it stops at the first match.
            mEntries[i].path = inPath;
            mRowPathBoxes[i]->SetTextAndCaret(inPath);
            return;
        }
    mEntries.push_back({inSampleId, inPath});
    mRowButtons.push_back(std::make_unique<Button>(std::string(), false));
    mRowPathBoxes.push_back(std::make_unique<TextBox>(std::string(), TextBoxAttributes()));
    Button& button = *mRowButtons.back();
    TextBox& box = *mRowPathBoxes.back();

    // The caption is chosen when the row is made; a later SetCopyNoRelocate does not relabel
    // existing rows.
    button.SetDisplayedText(mCopyNoRelocate ? "Reimport" : "Locate");
    box.SetTextAndCaret(inPath);
    box.SetTextColour(mAttributes.pathTextColour);
    box.mBgColour = mAttributes.pathBackgroundColour;
    box.SetFont(mAttributes.pathFont);
    button.SetTextColour(mAttributes.buttonTextColour);
    button.mBgColour = mAttributes.buttonBackgroundColour;
    button.mHoverColour = mAttributes.buttonHoverColour;
    button.SetFont(mAttributes.buttonFont);
    button.AddListener(this);
    button.setVisible(true);
    box.setVisible(true);
    addAndMakeVisible(box);
    addAndMakeVisible(button);
    // Comes last because the layout reads the button and box of each entry, and all three vectors
    // now have the new row.
    ResizeToEntries();
}

void SampleMissingPopup::RemoveEntry(uint32_t inSampleId)
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
    {
        if (mEntries[i].sampleId != inSampleId)
            continue;
        mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(i));
        // The listener is removed while the button still exists, and the resize waits until the
        // three vectors have shrunk together. An id without a row changes nothing.
        mRowButtons[i]->RemoveListener(this);
        mRowButtons.erase(mRowButtons.begin() + static_cast<std::ptrdiff_t>(i));
        mRowPathBoxes.erase(mRowPathBoxes.begin() + static_cast<std::ptrdiff_t>(i));
        ResizeToEntries();
        return;
    }
}

void SampleMissingPopup::handleMessage(const juce::Message& inMessage)
{
    const auto* locate = dynamic_cast<const LocateMessage*>(&inMessage);
    if (!locate)
        return;
    Guard("handleMessage", [&] { Locate(locate->sampleId, locate->path); });
}

void SampleMissingPopup::Locate(uint32_t inSampleId, const std::string& inPath)
{
    ISamplesManager* manager = nullptr;
    for (const ManagerEntry& entry : mManagers)
        if (std::find(entry.sampleIds.begin(), entry.sampleIds.end(), inSampleId) != entry.sampleIds.end())
        {
            manager = entry.manager;
            break;
        }
    // A sample no manager listed when it was added has nobody to take the file.
    if (!manager)
    {
        NLOG("gui", kLogWarning, "[SAMPLE MISSING] no samples manager holds sample ", inSampleId);
        return;
    }

    FileDialogRequest request;
    const std::vector<std::string>& extensions = manager->GetExtensions();
    // Extensions ".wav" and ".aif" become "*.wav;*.aif". No dot is added here, so the extensions
    // must bring their own.
    for (std::size_t i = 0; i < extensions.size(); ++i)
        request.mPatterns += (i == 0 ? "*" : ";*") + extensions[i];
    request.mTitle = "Locate Sample " + LastComponent(inPath);
    request.mStart = fs::u8path(inPath);

    juce::Component::SafePointer<SampleMissingPopup> self(this);
    // The callback can run long after this method returns. It holds its own copies of the id and
    // path, since inPath refers into a message that is deleted after handling, and a SafePointer
    // that turns null if the popup is destroyed meanwhile. An empty choice changes nothing.
    auto done = [self, inSampleId, inPath](const fs::path& inChosen) {
        if (self == nullptr || inChosen.empty())
            return;
        self->Guard("Locate", [&] {
            // The manager may have gone while the dialog was open.
            for (const ManagerEntry& entry : self->mManagers)
                if (std::find(entry.sampleIds.begin(), entry.sampleIds.end(), inSampleId) != entry.sampleIds.end())
                {
                    self->FinishLocate(inSampleId, *entry.manager, inPath, inChosen.u8string());
                    return;
                }
        });
    };
    if (mLauncher)
        mLauncher(request, std::move(done));
    else
        LaunchPlatformFileDialog(mChooser, this, request, std::move(done));
}

// Joins the expected folder with the chosen name: "/kits/drums/kick.wav" and "/home/new/snare.wav"
// give "/kits/drums/snare.wav". The file keeps its chosen name and does not take the expected one.
std::string SampleMissingPopup::CopyTargetFor(const std::string& inExpectedPath, const std::string& inChosenPath)
{
    // The chosen file's own name: a backslash is a character of a name on this system, not a separator.
    const std::string name = fs::u8path(inChosenPath).filename().u8string();
    if (name.empty() || name == "." || name == "..")
        return std::string();
    const std::size_t at = inExpectedPath.find_last_of("/\\");
    if (at == std::string::npos)
        return std::string();
    std::string folderText = inExpectedPath.substr(0, at);
    std::replace(folderText.begin(), folderText.end(), '\\', '/');
    // For "/kick.wav" the text before the separator is empty, which stands for the root folder. A
    // relative folder is refused below, as it would depend on the current directory.
    const fs::path folder = fs::u8path(folderText.empty() ? std::string("/") : folderText).lexically_normal();
    if (!folder.is_absolute())
        return std::string();
    const fs::path target = (folder / fs::u8path(name)).lexically_normal();
    // The target is a direct child of the folder.
    if (target.parent_path() != folder)
        return std::string();
    return target.u8string();
}

// Returns the path to load. Whenever the copy is refused or fails, that is the chosen file itself,
// so the sample can still be used from where it lies.
std::string SampleMissingPopup::CopyIntoExpectedFolder(const std::string& inExpectedPath,
                                                       const std::string& inChosen) const
{
    const std::string target = CopyTargetFor(inExpectedPath, inChosen);
    if (target.empty())
    {
        NLOG("gui", kLogWarning, "[SAMPLE MISSING] not copied outside its folder: ", inChosen);
        return inChosen;
    }
    const fs::path targetPath = fs::u8path(target);
    const fs::path chosenPath = fs::u8path(inChosen);
    // Passing an error_code keeps these filesystem calls from throwing. The code itself is not
    // read: equivalent, for example, returns false when the target does not exist yet, and the
    // method goes on to copy.
    std::error_code error;
    // Names differing in case are different files here: only the very same file is already in place.
    if (targetPath == chosenPath.lexically_normal() || fs::equivalent(targetPath, chosenPath, error))
        return target;
    // symlink_status looks at the link itself; status would follow it and the link test below
    // could not succeed. A target that does not exist passes the checks.
    const fs::file_status targetStatus = fs::symlink_status(targetPath, error);
    // A link at the target could send the copy elsewhere: only a plain file is replaced.
    if (!fs::is_regular_file(chosenPath, error) || fs::is_symlink(targetStatus) ||
        (fs::exists(targetStatus) && !fs::is_regular_file(targetStatus)))
        return inChosen;
    // A failure is not tested here, because without the folder the writer cannot open its file and
    // CopyReplacing gives the reason.
    fs::create_directories(targetPath.parent_path(), error);
    // The copy goes to a temporary file renamed over the target once complete: a copy that fails
    // leaves the file that was there.
    std::string reason;
    if (!CopyReplacing(chosenPath, target, reason))
    {
        NLOG("gui", kLogWarning, "[SAMPLE MISSING] copy to ", target, " failed: ", reason);
        return inChosen;
    }
    return target;
}

void SampleMissingPopup::FinishLocate(uint32_t inSampleId, ISamplesManager& ioManager,
                                      const std::string& inExpectedPath, const std::string& inChosen)
{
    const std::string path = mCopyNoRelocate ? CopyIntoExpectedFolder(inExpectedPath, inChosen) : inChosen;
    // Cleared right before the call so that it reflects this call alone. If the manager reports
    // during SetSampleFromPath, the flag is set and the returned status is ignored; otherwise the
    // status is passed on by hand. Either way a found sample loses its row, and one still missing
    // keeps it with the path reported.
    mStatusReported = false;
    const int status = ioManager.SetSampleFromPath(path, inSampleId, true);
    if (!mStatusReported)
        SampleStatusChanged(inSampleId, status, path);
}

} // namespace Norvane::JuceNorvaneLib
