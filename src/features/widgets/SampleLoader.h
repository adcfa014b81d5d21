#pragma once

#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "actions/ISamplesManager.h"
#include "widgets/Button.h"
#include "widgets/SampleFile.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

class MessagePopup;

// The text of a samples manager's result code; empty for a code it does not give.
const char* GetSampleResultText(int inCode);

// The short name of a sample path: trailing separators dropped, the last component of the path
// ("/" or "\"), without its extension. "C:/Samples/Kick 01.wav" -> "Kick 01", "C:\Samples\" -> "Samples".
std::string GetSampleShortName(const std::string& inPath);

// A button that loads a user's audio file into a sample parameter through the slot's samples
// manager. Its slots take a path: "FileSelected" loads it at once, "FileSelectedChecked" first
// opens it and tests its duration against the limits, "FileDeleted" loads an empty path. Open and
// duration failures are shown in the editor's message popup (or logged when the popup is off);
// load results other than success and an empty path leave the error text "Error". Message thread
// only.
class ISampleLoader : public Button, public ISamplesManager::IListener
{
public:
    static constexpr uint64_t kNoMaximumDuration = std::numeric_limits<uint64_t>::max();

    // Throws CException "[SAMPLE LOADER] Unable to find samples manager" without a manager.
    ISampleLoader(const std::string& inName, ISamplesManager* inSamplesManager);
    ~ISampleLoader() override;

    // Opens the file and tests it; loads it when it passes. False when the file does not open,
    // is empty, has no sample rate or lies outside the duration limits (nothing loaded then), and
    // when the load left an error. Errors of the audio-file library's loading reach the caller.
    virtual bool TryLoadSample(const std::string& inPath);
    virtual void LoadSample(const std::string& inPath) = 0;
    // Codes 0 and 9 clear the error text; any other sets "Error" and logs the code's text.
    virtual void ShowLoadResult(int inCode);

    // Looks up the "MessagePopup" when the popup is on (std::runtime_error without one).
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void PaintBackground(juce::Graphics& g) override;

    void SetDurationLimits(uint64_t inMinimumMs, uint64_t inMaximumMs);
    void SetShowMessagePopup(bool inShow) { mShowMessagePopup = inShow; }
    uint64_t GetMinimumDuration() const { return mMinimumDuration; }
    uint64_t GetMaximumDuration() const { return mMaximumDuration; }
    bool GetShowMessagePopup() const { return mShowMessagePopup; }
    const std::string& GetErrorText() const { return mErrorText; }
    MessagePopup* GetPopup() const { return mPopup; }
    const SampleFile& GetSampleFile() const { return mSampleFile; }

    // Reads "show-message-popup", "max-duration" and "min-duration".
    void ReadLoaderAttributes(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext);

protected:
    ISamplesManager* mSamplesManager;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalSampleLoaded;

private:
    // The message popup's error report, or a log line when there is no popup to show it in.
    void ReportError(const std::string& inMessage);

    SampleFile mSampleFile;
    uint64_t mMaximumDuration = kNoMaximumDuration;
    uint64_t mMinimumDuration = 0;
    MessagePopup* mPopup = nullptr;
    bool mShowMessagePopup = true;
    std::string mErrorText;
};

// The "sampleloader" element: a sample loader bound to the sample parameter (role
// "sample-object") and, optionally, to a data parameter that receives the loaded sample's short
// name (role "sample-short-name"). Emits "SampleNameLoaded" (file name), "SampleNameLoadedNoExt"
// (without extension) and "SampleLoaded" after every load.
class SampleLoader : public ISampleLoader, public DeclarativeUI::IViewControlledWithParamList
{
public:
    enum Role : std::size_t
    {
        kRoleSampleObject = 0,
        kRoleSampleShortName = 1,
    };

    // Throws CException when the sample parameter is not bound or a name is not a role.
    SampleLoader(const std::string& inName, ISamplesManager* inSamplesManager,
                 DeclarativeUI::IParameterControllerGenerator* inGenerator, DeclarativeUI::ParamListInfo&& inInfo);
    ~SampleLoader() override;

    // The creator of "sampleloader": the parameter "param" is the sample parameter; the builder
    // context gives the slot's samples manager.
    static SampleLoader* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                DeclarativeUI::UIBuilderContext& ioContext);
    // The same with the samples manager given.
    static SampleLoader* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                ISamplesManager* inSamplesManager, DeclarativeUI::UIBuilderContext& ioContext);

    void LoadSample(const std::string& inPath) override;
    void SampleStatusChanged(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath) override;
    void UpdateViewFromModel(int32_t /*inParamId*/) override {}

    // Shows the result of the sample the manager holds for the sample parameter.
    void UpdateAfterChildrenLoading() override;
    // A click belongs to MIDI learn while the sample parameter shows a learn highlight.
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;

private:
    // Writes the short name of the path into the short-name parameter, padded with zero bytes or
    // cut to that parameter's data size, without notification.
    void StoreShortName(const std::string& inPath);

    std::unique_ptr<DeclarativeUI::SignalString> mSignalSampleNameLoaded;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalSampleNameLoadedNoExt;
};

} // namespace Norvane::JuceNorvaneLib
