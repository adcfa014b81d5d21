#pragma once

#include "actions/ISamplesManager.h"
#include "widgets/FileNavigator.h"
#include "widgets/NTopLevelComponent.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class TextBox;

// The look of the popup's rows, read from the look's constants.
struct SampleMissingPopupAttributes
{
    juce::Colour pathTextColour;
    juce::Colour pathBackgroundColour;
    juce::Font pathFont;
    juce::Colour buttonTextColour;
    juce::Colour buttonBackgroundColour;
    juce::Colour buttonHoverColour;
    juce::Font buttonFont;

    // From the colours "BROWSER_GLOB_COLOR_1", "BROWSER_INFOS_CONTAINER_BG_COLOR",
    // "BROWSER_INFOS_CONTAINER_BG_2" and the typeface "BROWSER_FONT" at the heights
    // "BROWSER_INFO_FONTSIZE_TEXT" (paths) and "BROWSER_FONTSIZE_TITLE_2" (buttons). CException
    // when a constant is missing.
    static SampleMissingPopupAttributes Read(DeclarativeUI::UIBuilderContext& ioContext);
};

// The popup that lists the samples the instrument cannot find: one row per missing sample with its
// path and a button that locates the file. It listens to the samples managers of the slots, opens
// by itself with the first row and closes by itself when the last row goes. Locating picks a file
// and hands its path to the samples manager, unchanged, or (copy-no-relocate) after copying the file
// into the folder where the sample was expected. Message thread only.
class SampleMissingPopup : public NTopLevelComponent,
                           public ISamplesManager::IListener,
                           public juce::MessageListener
{
public:
    static constexpr const char* kSampleMissingPopupName = "SampleMissingPopup";

    struct MissingEntry
    {
        uint32_t sampleId = 0;
        std::string path;
    };
    struct ManagerEntry
    {
        ISamplesManager* manager = nullptr;
        std::vector<uint32_t> sampleIds;
    };
    // Posted by a row button so that the file dialog never runs inside the click.
    struct LocateMessage : juce::Message
    {
        LocateMessage(uint32_t inSampleId, std::string inPath) : sampleId(inSampleId), path(std::move(inPath)) {}
        uint32_t sampleId;
        std::string path;
    };

    SampleMissingPopup(const std::string& inName, SampleMissingPopupAttributes inAttributes);
    ~SampleMissingPopup() override;

    // The "sample-missing-popup" element: its title must be kSampleMissingPopupName (else
    // CException); reads "copy-no-relocate".
    static SampleMissingPopup* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    // Finds "SampleMissingPopup Top", "SampleMissingPopup Bottom" and the button
    // "SampleMissingPopup Ok Button" (CException without them) and takes the ratios of the layout.
    void UpdateAfterChildrenLoading() override;
    void UpdateSizeFromParent() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    void AddSamplesManager(ISamplesManager* inManager);
    // Forgets the manager and the rows of its samples (before the manager goes).
    void RemoveSamplesManager(ISamplesManager* inManager);

    void SampleStatusChanged(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath) override;
    void handleMessage(const juce::Message& inMessage) override;

    void AddEntry(uint32_t inSampleId, const std::string& inPath);
    void RemoveEntry(uint32_t inSampleId);
    int GetHeightForWidth() const;
    // Picks a file for the sample and hands it to the manager that lists the sample.
    void Locate(uint32_t inSampleId, const std::string& inPath);

    // The file dialog; the platform's asynchronous one unless a test sets another.
    void SetDialogLauncher(FileDialogLauncher inLauncher) { mLauncher = std::move(inLauncher); }
    void SetCopyNoRelocate(bool inCopy) { mCopyNoRelocate = inCopy; }
    bool GetCopyNoRelocate() const { return mCopyNoRelocate; }
    const std::vector<MissingEntry>& GetEntries() const { return mEntries; }
    const std::vector<ManagerEntry>& GetManagers() const { return mManagers; }
    Button* GetRowButton(std::size_t inRow) const { return mRowButtons.at(inRow).get(); }
    TextBox* GetRowPathBox(std::size_t inRow) const { return mRowPathBoxes.at(inRow).get(); }
    Button* GetOkButton() const { return mOkButton; }
    float GetRowHeightRatio() const { return mRowHeightRatio; }
    const SampleMissingPopupAttributes& GetPopupAttributes() const { return mAttributes; }

    // The path the located file gets when it is copied next to the expected path: the expected
    // folder plus the chosen file's name. Empty when the expected path has no absolute folder or the
    // name is not a plain file name (a separator, "." or ".."), so that the copy never lands
    // outside that folder.
    static std::string CopyTargetFor(const std::string& inExpectedPath, const std::string& inChosenPath);

private:
    void FinishLocate(uint32_t inSampleId, ISamplesManager& ioManager, const std::string& inExpectedPath,
                      const std::string& inChosen);
    std::string CopyIntoExpectedFolder(const std::string& inExpectedPath, const std::string& inChosen) const;
    void ResizeToEntries();

    bool mCopyNoRelocate = false;
    std::vector<MissingEntry> mEntries;
    std::vector<std::unique_ptr<Button>> mRowButtons;
    std::vector<std::unique_ptr<TextBox>> mRowPathBoxes;
    std::vector<ManagerEntry> mManagers;
    float mTopHeightRatio = 0.0f;
    float mBottomHeightRatio = 0.0f;
    float mRowHeightRatio = 0.0f;
    float mPathFontRatio = 1.0f;
    float mButtonFontRatio = 1.0f;
    DeclarativeUI::SmartComponent* mTop = nullptr;
    DeclarativeUI::SmartComponent* mBottom = nullptr;
    Button* mOkButton = nullptr;
    bool mResizing = false;
    SampleMissingPopupAttributes mAttributes;
    bool mStatusReported = false;
    FileDialogLauncher mLauncher;
    std::unique_ptr<juce::FileChooser> mChooser;
};

} // namespace Norvane::JuceNorvaneLib
