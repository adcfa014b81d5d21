/*
 * A button that hands audio file paths to a samples manager and shows whether the last load
 * worked. Paths arrive through slots: one goes straight to LoadSample, the checked one through
 * TryLoadSample, which opens the file and tests its length first, and deletion loads an empty
 * path. SampleLoader carries out the load, emits signals and can keep a short name in a second
 * parameter. Results, whether returned, reported by the manager as a listener call or found when
 * the GUI opens, go through ShowLoadResult, which sets the error text that PaintBackground turns
 * into a frame.
 */
#include "widgets/SampleLoader.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "FileTools.h"
#include "WidePath.h"
#include "actions/SamplesManager.h"
#include "actions/SamplesManagerLife.h"
#include "dialogs/MessagePopup.h"
#include "widgets/ButtonControlled.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace {

using XmlNode = rapidxml::xml_node<char>;
namespace Utils = DeclarativeUI::UIBuilderUtils;

constexpr const char* kLocation = "Norvane::JuceNorvaneLib::SampleLoader";
// Indexed by role, so the order must match the kRole constants; the constructor passes both as
// leading names of the parameter list.
constexpr const char* kRoleNames[] = {"sample-object", "sample-short-name"};
// Above this many frames, frames x 1000 does not fit in 64 bits.
constexpr uint64_t kMostFramesForDuration = 18446744073709551ull;
// The frame drawn around the loader while its last load failed.
const juce::Colour kErrorColour(0xffd0503cu);

// An unsigned decimal number of milliseconds: the leading digits of the text (after blanks), 0
// when there are none; a number too large for 64 bits reads as the largest.
uint64_t ParseMilliseconds(const std::string& inText)
{
    std::size_t at = 0;
    // The cast matters: isspace and isdigit are undefined for negative values, which a plain char
    // may hold for non-ASCII text.
    while (at < inText.size() && std::isspace(static_cast<unsigned char>(inText[at])))
        ++at;
    uint64_t value = 0;
    for (; at < inText.size() && std::isdigit(static_cast<unsigned char>(inText[at])); ++at)
    {
        const uint64_t digit = static_cast<uint64_t>(inText[at] - '0');
        // Tests before multiplying, so value * 10 + digit cannot wrap. With value
        // 1844674407370955161, a digit 5 still fits, while a digit 6 lowers the bound to
        // 1844674407370955160 and the limit is returned.
        if (value > (ISampleLoader::kNoMaximumDuration - digit) / 10)
            return ISampleLoader::kNoMaximumDuration;
        value = value * 10 + digit;
    }
    return value;
}

// A number of seconds as "%f" prints it, without trailing zeros and without a trailing point.
std::string SecondsText(uint64_t inMilliseconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(static_cast<float>(inMilliseconds * 0.001)));
    std::string seconds = text;
    // Zeros are trimmed only behind a point: 1500 ms gives "1.500000", then "1.5"; 2000 ms gives
    // "2.000000", then "2.", then "2". Without a point in the text, trimming could eat zeros of
    // the whole number.
    if (seconds.find('.') != std::string::npos)
    {
        seconds.erase(seconds.find_last_not_of('0') + 1);
        if (!seconds.empty() && seconds.back() == '.')
            seconds.pop_back();
    }
    return seconds;
}

// Works on its own copy, so LoadSample can still give the manager the path exactly as it came.
std::string WithSlashes(std::string inPath)
{
    std::replace(inPath.begin(), inPath.end(), '\\', '/');
    return inPath;
}

} // namespace

// The code is the index into the table, so the texts must stay in the order of the result codes. A
// code outside 0 to 10 yields an empty string rather than null, which lets callers log the result
// directly.
const char* GetSampleResultText(int inCode)
{
    static const char* const kTexts[] = {"Success",
                                         "Internal error",
                                         "Indexer not found",
                                         "Path not found in indexer",
                                         "Path doesn't exist on filesystem",
                                         "Invalid folder path format",
                                         "File not found on filesystem",
                                         "Invalid filename format",
                                         "Invalid node dependency",
                                         "Empty sample",
                                         "Path to sample file is too long"};
    constexpr int kCount = static_cast<int>(sizeof kTexts / sizeof kTexts[0]);
    return inCode >= 0 && inCode < kCount ? kTexts[inCode] : "";
}

std::string GetSampleShortName(const std::string& inPath)
{
    // Slashes are unified first, so trailing separators of both kinds are dropped: "kits\Kick\"
    // becomes "kits/Kick". Otherwise the part after the last separator would be empty.
    std::string path = WithSlashes(inPath);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return RemoveFileExtension(GetFileNameOfPath(path));
}

// ---- ISampleLoader ----------------------------------------------------------------------------

ISampleLoader::ISampleLoader(const std::string& inName, ISamplesManager* inSamplesManager)
    : Button(inName, false), mSamplesManager(inSamplesManager)
{
    // Must precede the listener insertion, which dereferences the pointer.
    if (!mSamplesManager)
        throw CException("[SAMPLE LOADER] Unable to find samples manager", kLocation, __LINE__);
    mSamplesManager->mListeners.insert(this);

    // The member keeps ownership and registration gets a raw pointer, so the signal has to exist
    // before it is registered.
    mSignalSampleLoaded = std::make_unique<DeclarativeUI::SignalVoid>();
    Signals::RegisterSignal("SampleLoaded", mSignalSampleLoaded.get());
    // What a slot throws (the audio-file library missing) is logged, never passed to the signal.
    Slots::RegisterSlot("FileSelected", std::function<void(const std::string&)>([this](const std::string& inPath) {
                            Guard("FileSelected", [&] { LoadSample(inPath); });
                        }));
    Slots::RegisterSlot("FileSelectedChecked",
                        std::function<void(const std::string&)>([this](const std::string& inPath) {
                            Guard("FileSelectedChecked", [&] { TryLoadSample(inPath); });
                        }));
    Slots::RegisterSlot("FileDeleted",
                        std::function<void()>([this] { Guard("FileDeleted", [&] { LoadSample(std::string()); }); }));
}

// Also runs when a derived constructor throws after this base was built, so the manager is not
// left with a pointer to a dead listener.
ISampleLoader::~ISampleLoader()
{
    ExpireSlotConnections();
    // The slot's manager may be gone already when the editor is released after it.
    LeaveSamplesManager(mSamplesManager, this);
}

void ISampleLoader::SetDurationLimits(uint64_t inMinimumMs, uint64_t inMaximumMs)
{
    mMinimumDuration = inMinimumMs;
    mMaximumDuration = inMaximumMs;
}

void ISampleLoader::ReadLoaderAttributes(XmlNode* inNode, DeclarativeUI::UIBuilderContext& ioContext)
{
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    mShowMessagePopup = Utils::GetBoolAttribute("show-message-popup", inNode, style, true, ioContext);
    // An absent attribute leaves the current limit alone. A present one without leading digits
    // reads as 0, which as a maximum admits nothing of 1 ms or longer.
    if (Utils::GetAttribute("max-duration", inNode, style))
        mMaximumDuration = ParseMilliseconds(
            Utils::GetStringAttribute("max-duration", inNode, style, std::string(), ioContext.mStringConstants));
    if (Utils::GetAttribute("min-duration", inNode, style))
        mMinimumDuration = ParseMilliseconds(
            Utils::GetStringAttribute("min-duration", inNode, style, std::string(), ioContext.mStringConstants));
}

void ISampleLoader::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    Button::InitAfterAllGUILoaded(inBuilder);
    if (mShowMessagePopup)
        mPopup = MessagePopup::FindMandatory(inBuilder);
}

void ISampleLoader::ReportError(const std::string& inMessage)
{
    // Falls back to the log when popups are switched off, and also while mPopup is unset, since it
    // is looked up in InitAfterAllGUILoaded.
    if (!mShowMessagePopup || !mPopup)
    {
        NLOG("gui", kLogWarning, "[SAMPLE LOADER] ", getName().toStdString(), ": ", inMessage);
        return;
    }
    mPopup->Reset();
    mPopup->SetTitle("Error");
    mPopup->SetMessage(inMessage);
    mPopup->Open("");
}

// Returns true only if the file opens, its length is within both limits and LoadSample ends
// without an error text. Both limits are inclusive.
bool ISampleLoader::TryLoadSample(const std::string& inPath)
{
    LibSndFile& library = GetLibSndFile();
    // An empty path opens nothing and fails, so a test never passes on a file tested before.
    const bool opened = mSampleFile.Open(ToWidePath(inPath), library.mWideOpen);
    const SF_INFO& info = mSampleFile.GetInfo();
    // A file that opens but has no frames is refused too, and the sample rate test protects the
    // division below from zero.
    if (!opened || info.frames <= 0 || info.samplerate <= 0)
    {
        // This mErrorText is a function pointer of the library, not the loader's own text. It may
        // be unset or return null; the message then ends after its fixed part.
        const char* libraryText = library.mErrorText ? library.mErrorText(nullptr) : nullptr;
        ReportError(std::string("An error happened while opening the sample. ") + (libraryText ? libraryText : ""));
        return false;
    }

    const uint64_t frames = static_cast<uint64_t>(info.frames);
    // Whole milliseconds, rounded down: 66150 frames at 44100 Hz give 1500. For a huge frame count
    // the product wraps, so the result counts only together with the frame test that follows.
    const uint64_t duration = frames * 1000 / static_cast<uint64_t>(info.samplerate);
    if (frames > kMostFramesForDuration || duration < mMinimumDuration || duration > mMaximumDuration)
    {
        // A duration that is valid and not above the maximum must have failed the minimum. When
        // the limits contradict each other, say minimum 5000 and maximum 2000, a 3000 ms file is
        // reported as too long.
        if (frames <= kMostFramesForDuration && duration <= mMaximumDuration)
            ReportError("Sample is shorter than " + SecondsText(mMinimumDuration) + " seconds ");
        else
            ReportError("Sample is longer than " + std::to_string(mMaximumDuration / 1000) + " seconds ");
        return false;
    }

    LoadSample(inPath);
    return mErrorText.empty();
}

void ISampleLoader::ShowLoadResult(int inCode)
{
    // An empty path counts as a good result because that is how a sample is removed. The error
    // text serves as a flag: TryLoadSample and PaintBackground test whether it is empty.
    if (inCode == ISamplesManager::kSampleOk || inCode == ISamplesManager::kSampleEmptyPath)
        mErrorText.clear();
    else
    {
        mErrorText = "Error";
        NLOG("internal", kLogError, "[SAMPLE LOADER] Error loading sample: ", GetSampleResultText(inCode));
    }
    repaint();
}

void ISampleLoader::PaintBackground(juce::Graphics& g)
{
    Button::PaintBackground(g);
    if (mErrorText.empty() || getWidth() <= 0 || getHeight() <= 0)
        return;
    g.setColour(kErrorColour);
    // The thickness is a sixteenth of the shorter side, at least one pixel: 64 by 32 gives 2,
    // while 10 by 10 would give 0 and is raised to 1.
    g.drawRect(getLocalBounds(), std::max(1, std::min(getWidth(), getHeight()) / 16));
}

// ---- SampleLoader -----------------------------------------------------------------------------

SampleLoader::SampleLoader(const std::string& inName, ISamplesManager* inSamplesManager,
                           DeclarativeUI::IParameterControllerGenerator* inGenerator,
                           DeclarativeUI::ParamListInfo&& inInfo)
    : ISampleLoader(inName, inSamplesManager)
    , IViewControlledWithParamList(
          inGenerator, this,
          DeclarativeUI::ParamListInfo::CopyWithLeadingNames(inInfo, {kRoleNames[0], kRoleNames[1]}))
{
    // The sample parameter is the one role that is required. The short name is optional, and later
    // code recognises its absence by the id -1.
    CheckRequiredParam(inName, kRoleSampleObject);
    mSignalSampleNameLoaded = std::make_unique<DeclarativeUI::SignalString>();
    mSignalSampleNameLoadedNoExt = std::make_unique<DeclarativeUI::SignalString>();
    Signals::RegisterSignal("SampleNameLoaded", mSignalSampleNameLoaded.get());
    Signals::RegisterSignal("SampleNameLoadedNoExt", mSignalSampleNameLoadedNoExt.get());
}

SampleLoader::~SampleLoader()
{
    // Done here as well as in the base: once the base destructor runs, a virtual call to
    // LoadSample no longer reaches this class.
    ExpireSlotConnections();
}

SampleLoader* SampleLoader::Create(XmlNode* inNode, const std::string& inName,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                   DeclarativeUI::UIBuilderContext& ioContext)
{
    return Create(inNode, inName, inGenerator, ioContext.mSamplesManager, ioContext);
}

SampleLoader* SampleLoader::Create(XmlNode* inNode, const std::string& inName,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                   ISamplesManager* inSamplesManager, DeclarativeUI::UIBuilderContext& ioContext)
{
    DeclarativeUI::ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The sample parameter comes first, in its role.
    if (parameters.mIds.empty() || parameters.mIds.front() != parameters.mId)
    {
        parameters.mIds.insert(parameters.mIds.begin(), parameters.mId);
        parameters.mNames.insert(parameters.mNames.begin(), kRoleNames[kRoleSampleObject]);
    }
    const ButtonToggleAttributes toggle = GetToggleAttribute(inNode, ioContext);
    // The parameters are moved from here and must not be read afterwards. The unique_ptr deletes
    // the loader if reading an attribute throws; on success, release() passes ownership to the
    // caller.
    auto loader = std::make_unique<SampleLoader>(inName, inSamplesManager, inGenerator,
                                                 DeclarativeUI::ParamListInfo(std::move(parameters)));
    loader->SetToggleAttributes(toggle);
    loader->ReadIconAttributesOf(inNode, "", ioContext);
    loader->ReadLoaderAttributes(inNode, ioContext);
    return loader.release();
}

void SampleLoader::LoadSample(const std::string& inPath)
{
    const int code = mSamplesManager->SetSampleFromPath(inPath, static_cast<uint32_t>(GetRoleParamId(kRoleSampleObject)),
                                                        true);
    const std::string fileName = GetFileNameOfPath(WithSlashes(inPath));
    // The signals go out whatever the result code is, so receiving one does not mean that the load
    // succeeded.
    Emit(mSignalSampleNameLoaded, fileName);
    Emit(mSignalSampleNameLoadedNoExt, RemoveFileExtension(fileName));
    Emit(mSignalSampleLoaded);
    // Needs both a short name parameter and a successful load, so a failed or empty path does not
    // overwrite the name here.
    if (GetRoleParamId(kRoleSampleShortName) != -1 && code == ISamplesManager::kSampleOk)
        StoreShortName(inPath);
    ShowLoadResult(code);
}

void SampleLoader::SampleStatusChanged(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath)
{
    Guard("SampleStatusChanged", [&] {
        // The manager's reports can concern other parameters, so those are ignored. The id is cast
        // because role ids are signed.
        if (static_cast<int32_t>(inSampleParamId) != GetRoleParamId(kRoleSampleObject))
            return;
        ShowLoadResult(inStatus);
        if (GetRoleParamId(kRoleSampleShortName) != -1)
            StoreShortName(inFullPath);
    });
}

void SampleLoader::StoreShortName(const std::string& inPath)
{
    const int32_t paramId = GetRoleParamId(kRoleSampleShortName);
    IParameterController* controller = GetParameterController(paramId);
    if (!controller)
        return;
    // The buffer is exactly as large as the parameter's data and starts zeroed, so a shorter name
    // leaves no rest of a longer one. With 8 bytes, "Kick" is followed by four zeros, while a
    // 9-byte name loses its last byte and has no closing zero.
    std::vector<char> bytes(controller->GetData().mSize, '\0');
    const std::string name = GetSampleShortName(inPath);
    std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
    SetParamData(paramId, {bytes.data(), static_cast<uint32_t>(bytes.size())}, false);
}

// Shows the state of a sample the parameter already holds, without loading it again, emitting
// signals or rewriting the short name. An empty stored path returns early and leaves the frame as
// it is.
void SampleLoader::UpdateAfterChildrenLoading()
{
    ISampleLoader::UpdateAfterChildrenLoading();
    const ISamplesManager::AudioSample sample =
        mSamplesManager->GetAudioSample(static_cast<uint32_t>(GetRoleParamId(kRoleSampleObject)));
    if (sample.mPathLength == 0 || sample.mPath[0] == '\0')
        return;
    std::string resolved;
    // Preset to the missing-file code, which stays in force if ResolveSample throws before a
    // status is assigned.
    int status = ISamplesManager::kSampleNoFile;
    try
    {
        status = mSamplesManager->ResolveSample(sample, resolved);
    }
    catch (const std::filesystem::filesystem_error& error)
    {
        // A path the file system refuses to look at: the sample shows as missing, the editor opens.
        NLOG("gui", kLogError, "The sample cannot be looked at: ", error.what());
    }
    ShowLoadResult(status);
}

// While the loader is highlighted for assignment, presses are withheld from the button; mouseUp
// applies the same test to releases.
void SampleLoader::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        if (!IsAssignmentHighlighted(*this))
            ISampleLoader::mouseDown(inEvent);
    });
}

void SampleLoader::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        if (!IsAssignmentHighlighted(*this))
            ISampleLoader::mouseUp(inEvent);
    });
}

} // namespace Norvane::JuceNorvaneLib
