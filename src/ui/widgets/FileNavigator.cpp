/*
 * Lets the user pick a file or folder, step through its neighbours and pass the result on. A click
 * or the "OpenFileBrowser" slot reaches OpenFileBrowser, whose dialog answers later through
 * ChoosePath; that tests the path, writes it to the parameter and hands it to SelectFile. Stepping
 * goes straight to SelectFile, which sets mCurrentPath, the starting point of the next step. In
 * the other direction UpdateViewFromModel only fills mLastPath, a start location for the dialog.
 * The selector and the buttons take part once UpdateAfterChildrenLoading has looked them up.
 */
#include "widgets/FileNavigator.h"

#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "FileTools.h"
#include "JuceText.h"
#include "StringTools.h"
#include "WidePath.h"
#include "widgets/BoundController.h"
#include "widgets/Button.h"
#include "xml_tools.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;
using namespace DeclarativeUI;

namespace {

constexpr const char* kEmptySelectorText = "Click to choose a file";

std::string WithSlashes(std::string inText)
{
    std::replace(inText.begin(), inText.end(), '\\', '/');
    return inText;
}

fs::path PathOf(const std::u16string& inPath)
{
    return fs::u8path(FromWidePath(inPath));
}

std::string TextOf(const fs::path& inPath)
{
    return WithSlashes(inPath.u8string());
}

// Uses the overload with an error code, so a path that cannot be queried gives false instead of
// throwing. Symbolic links are followed: a link whose target is gone counts as missing.
bool Exists(const fs::path& inPath)
{
    std::error_code error;
    const fs::file_status status = fs::status(inPath, error);
    return !error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
}

bool IsFolder(const fs::path& inPath)
{
    std::error_code error;
    return fs::is_directory(inPath, error);
}

} // namespace

void LaunchPlatformFileDialog(std::unique_ptr<juce::FileChooser>& ioChooser, juce::Component* inOwner,
                              const FileDialogRequest& inRequest, std::function<void(const fs::path&)> inDone)
{
    // JUCE takes absolute locations only.
    const juce::File start =
        inRequest.mStart.is_absolute() ? juce::File(ToJuceString(inRequest.mStart.u8string())) : juce::File();
    // The chooser must outlive this call, because launchAsync returns before the user has
    // answered. Assigning a new one destroys the previous chooser and, with it, a dialog still
    // open.
    ioChooser = std::make_unique<juce::FileChooser>(ToJuceString(inRequest.mTitle), start,
                                                    ToJuceString(inRequest.mPatterns), true);
    const int flags = juce::FileBrowserComponent::openMode |
                      (inRequest.mFolders ? juce::FileBrowserComponent::canSelectDirectories
                                          : juce::FileBrowserComponent::canSelectFiles);
    juce::Component::SafePointer<juce::Component> owner(inOwner);
    ioChooser->launchAsync(flags, [owner, done = std::move(inDone)](const juce::FileChooser& inChooser) {
        if (owner == nullptr)
            return;
        const juce::Array<juce::File> results = inChooser.getResults();
        done(results.isEmpty() ? fs::path() : fs::u8path(results.getReference(0).getFullPathName().toStdString()));
    });
}

FileNavigator::FileNavigator(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId,
                             int32_t inMode, const std::string& inWildcard)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , IViewControlled(inGenerator, inParamId, this)
    , mMode(inMode)
    , mWildcard(inWildcard)
{
    Signals::RegisterSignal("FileChanged", &mFileChanged);
    Signals::RegisterSignal("FileChangedVoid", &mFileChangedVoid);
    Slots::RegisterSlot("OpenFileBrowser", std::function<void()>([this] {
                     Guard("OpenFileBrowser", [this] { OpenFileBrowser(true); });
                 }));
    Slots::RegisterSlot("UseDefaultPath", std::function<void(int)>([this](int inValue) { mUseDefaultPath = inValue > 0; }));
}

FileNavigator::~FileNavigator()
{
    // Connections end first because the slot lambdas hold this. Dropping the chooser then abandons
    // a dialog still open, and the listeners come off the children before the base classes are
    // torn down.
    ExpireSlotConnections();
    mChooser.reset();
    DetachFromChildren();
    // The controllers go while the navigator is whole.
    ClearEntries();
}

// The unique_ptr frees the half-built navigator if reading a later attribute throws; release at
// the end passes ownership to the caller.
FileNavigator* FileNavigator::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     UIBuilderContext& ioContext)
{
    // Attributes come from the element itself: its style is not consulted.
    int32_t paramId = -1;
    if (inNode->first_attribute("param"))
        paramId = ParametersAttributes(inNode, inName, ioContext, "param").mId;
    const rapidxml::xml_attribute<char>* wildcard = inNode->first_attribute("wildcard");
    const rapidxml::xml_attribute<char>* mode = inNode->first_attribute("mode");
    auto navigator = std::make_unique<FileNavigator>(
        inName, ioContext.mGenerator, paramId,
        mode ? UIBuilderUtils::NamingAttribute("mode", mode->value(), [&] { return StoiWithFixedTexts(mode->value()); })
             : 0,
        wildcard ? std::string(wildcard->value(), wildcard->value_size()) : std::string("*"));
    navigator->SetSelectorName(
        UIBuilderUtils::GetStringAttribute("selector-name", inNode, nullptr, "file_selector", ioContext.mStringConstants));

    std::string programData;
    // The constant must be in the table before the loop below expands the paths. It goes into the
    // caller's context, so it remains there after this call.
    if (GetKnownFolderPath(KnownFolder::ProgramData, programData))
        ioContext.mStringConstants["__PROGRAM_DATA__"] = programData;
    // The attribute may be repeated, as candidates in order of preference: if the first path is
    // missing and the second exists, the second becomes the default. If none exists, mDefaultPath
    // stays empty.
    for (const rapidxml::xml_attribute<char>* path = inNode->first_attribute("default-path"); path;
         path = path->next_attribute("default-path"))
    {
        const fs::path candidate = fs::u8path(
            ::ApplyStringConstants(std::string(path->value(), path->value_size()), ioContext.mStringConstants));
        if (Exists(candidate))
        {
            navigator->SetDefaultPath(candidate);
            break;
        }
    }
    navigator->SetDialogTitle(UIBuilderUtils::GetStringAttribute(
        "navigator-title", inNode, nullptr, "Please select the moose you want to load...", ioContext.mStringConstants));
    navigator->UpdateViewFromModel(paramId);
    return navigator.release();
}

void FileNavigator::UpdateAfterChildrenLoading()
{
    // Detaching first lets this run again: otherwise children found by an earlier lookup would
    // keep a listener that the destructor no longer knows of.
    DetachFromChildren();
    mSelector = GetChildComponent(mSelectorName);
    // A child of this name that is not a Button casts to null and is skipped below, like an absent
    // one.
    mNextButton = dynamic_cast<Button*>(GetChildComponent("next_file"));
    mPreviousButton = dynamic_cast<Button*>(GetChildComponent("previous_file"));
    for (SmartComponent* child : {mSelector, mNextButton, mPreviousButton})
        if (child)
            child->AddListener(this);
}

void FileNavigator::DetachFromChildren()
{
    for (SmartComponent* child : {mSelector, mNextButton, mPreviousButton})
        if (child)
            child->RemoveListener(this);
    mSelector = mNextButton = mPreviousButton = nullptr;
}

void FileNavigator::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("onSmartComponentClicked", [&] {
        if (ShowsMidiLearnHighlight(*this))
            return;
        if (inComponent == mSelector)
            OpenFileBrowser(true);
        else if (inComponent == mNextButton)
            SelectNextFile(1);
        else if (inComponent == mPreviousButton)
            SelectNextFile(-1);
    });
}

bool FileNavigator::OpenFileBrowser(bool inNotify)
{
    if (mMode != 0 && mMode != 1)
        return false;
    FileDialogRequest request;
    request.mTitle = mTitle;
    request.mFolders = mMode == 1;
    // The flag only sets a preference: if the preferred path is empty, the other one is used, and
    // if both are empty the start stays empty.
    request.mStart = mUseDefaultPath ? mDefaultPath : mLastPath;
    if (request.mStart.empty())
        request.mStart = mUseDefaultPath ? mLastPath : mDefaultPath;
    // An empty wildcard counts as blank too, since all_of is true for an empty range. The cast is
    // needed because isspace is undefined for negative char values, which UTF-8 bytes can produce.
    const bool blank = std::all_of(mWildcard.begin(), mWildcard.end(),
                                   [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    request.mPatterns = blank ? std::string("*") : mWildcard;

    // The dialog may answer after the navigator is deleted, and a launcher set from outside need
    // not check for that, so the callback does.
    juce::Component::SafePointer<FileNavigator> self(this);
    auto done = [self, inNotify](const fs::path& inPath) {
        if (self != nullptr)
            self->Guard("file dialog", [&] { self->ChoosePath(inPath, inNotify); });
    };
    if (mLauncher)
        mLauncher(request, std::move(done));
    else
        LaunchPlatformFileDialog(mChooser, this, request, std::move(done));
    return true;
}

bool FileNavigator::ChoosePath(const fs::path& inPath, bool inNotify)
{
    if (inPath.empty())
        return false;
    // The path is tested before anything is stored: a refused path leaves the parameter as it was.
    if (!AcceptsPath(inPath))
    {
        NLOG("gui", kLogWarning, getName().toStdString(), ": the chosen path is refused: ", TextOf(inPath));
        return false;
    }
    if (!StorePath(inPath))
    {
        NLOG("gui", kLogWarning, getName().toStdString(), ": the chosen path is longer than ", kPathBlockSize - 1,
             " bytes and is refused: ", TextOf(inPath));
        return false;
    }
    // The parameter is written before the signals go out, so their receivers run after the edit
    // gesture has ended.
    return SelectFile(ToWidePath(inPath.u8string()), inNotify);
}

bool FileNavigator::StorePath(const fs::path& inPath)
{
    // Without a parameter there is no block to fit, so a path of any length passes.
    if (GetParamIdFromIdx(0) == -1)
        return true;
    const std::string text = TextOf(inPath);
    // A cut path would name another file: a path that does not fit whole, with its terminating
    // zero, is not stored.
    if (text.size() >= kPathBlockSize)
        return false;
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return true;
    // The zero filling supplies the terminator and clears the tail, so equal paths give equal
    // blocks and memcmp can compare all 256 bytes.
    std::vector<char> block(kPathBlockSize, '\0');
    std::copy(text.begin(), text.end(), block.begin());
    // The size is tested before memcmp, which would otherwise read past the end of a shorter
    // stored block. An unchanged path opens no gesture.
    const ParamDataView stored = controller->GetData();
    const bool same = stored.mData && stored.mSize == kPathBlockSize &&
                      std::memcmp(stored.mData, block.data(), kPathBlockSize) == 0;
    if (same)
        return true;
    controller->BeginEdit();
    controller->SetData({block.data(), kPathBlockSize}, true);
    controller->EndEdit();
    return true;
}

bool FileNavigator::AcceptsPath(const fs::path& inPath) const
{
    if (!Exists(inPath))
        return false;
    const bool folder = IsFolder(inPath);
    // A mode other than 0 and 1 accepts either kind, as long as the path exists.
    return !(mMode == 1 && !folder) && !(mMode == 0 && folder);
}

bool FileNavigator::SelectFile(const std::u16string& inPath, bool inNotify)
{
    if (inPath.empty())
    {
        // The result is false although the view changes: nothing is selected, and no signal is
        // sent.
        mCurrentPath.clear();
        SetSelectorText(kEmptySelectorText);
        return false;
    }
    const fs::path path = PathOf(inPath);
    if (!AcceptsPath(path))
        return false;
    // Set before the signals, so a receiver that calls GetCurrentPath or SelectNextFile works from
    // the new path.
    mCurrentPath = inPath;
    SetSelectorText(WithSlashes(path.stem().u8string()));
    if (inNotify)
    {
        mFileChanged(TextOf(path));
        mFileChangedVoid();
    }
    return true;
}

bool FileNavigator::SelectNextFile(int inStep)
{
    if (mCurrentPath.empty())
        return false;
    const fs::path current = PathOf(mCurrentPath);
    const fs::path folder = current.parent_path();
    if (!IsFolder(folder) || (mMode != 0 && mMode != 1))
        return false;

    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    const fs::directory_iterator end;
    while (!error && it != end)
    {
        // A separate error code keeps a failed query on one entry from ending the loop; such an
        // entry counts as not being a folder.
        std::error_code kindError;
        const bool isFolder = it->is_directory(kindError);
        const fs::path& entry = it->path();
        if (mMode == 1 && isFolder)
            entries.push_back(entry);
        else if (mMode == 0 && !isFolder)
        {
            const std::string extension = entry.extension().u8string();
            // The extension is searched as plain text in the pattern list: in "*.wav;*.aif",
            // ".aif" is found and ".txt" is not. Names without an extension are kept.
            if (extension.empty() || mWildcard.find(extension) != std::string::npos)
                entries.push_back(entry);
        }
        it.increment(error);
    }
    // Entries gathered before the failure are still used below.
    if (error)
        NLOG("gui", kLogError, "an error occured while trying to iter through the path: ", TextOf(folder));
    if (mMode == 1)
        std::sort(entries.begin(), entries.end());
    if (entries.empty())
        return false;

    const auto found = std::find(entries.begin(), entries.end(), current);
    // A current path that is no longer listed gets -1, so a step of +1 leads to the first entry.
    int64_t position = found == entries.end() ? -1 : static_cast<int64_t>(found - entries.begin());
    const auto length = static_cast<int64_t>(entries.size());
    position += inStep;
    // Wraps both ways: with 5 entries, 0 - 1 = -1 becomes 4, the last one, while 4 + 1 = 5 becomes
    // 0 through the remainder.
    while (position < 0)
        position += length;
    return SelectFile(ToWidePath(entries[static_cast<std::size_t>(position % length)].u8string()), true);
}

void FileNavigator::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == -1)
        return;
    IParameterController* controller = FindDefaultController(*this);
    if (!controller || !controller->IsData())
        return;
    const ParamDataView data = controller->GetData();
    const auto* bytes = static_cast<const char*>(data.mData);
    // The search for the terminating zero stops at mSize, so a block without one is not overrun.
    // An empty block leaves mLastPath as it was.
    const std::size_t length = bytes ? strnlen(bytes, data.mSize) : 0;
    if (length > 0)
        mLastPath = fs::u8path(std::string(bytes, length));
}

void FileNavigator::SetSelectorText(const std::string& inText)
{
    if (!mSelector)
        return;
    mSelector->SetDisplayedText(inText);
    mSelector->repaint();
}

} // namespace Norvane::JuceNorvaneLib
