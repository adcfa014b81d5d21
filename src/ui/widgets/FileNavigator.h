#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// What the navigator asks of a file dialog: its title, where it starts (empty: anywhere), the file
// patterns ("*.wav;*.aif"), and whether it chooses one folder rather than one file to open.
struct FileDialogRequest
{
    std::string mTitle;
    std::filesystem::path mStart;
    std::string mPatterns;
    bool mFolders = false;
};

// Opens a file dialog without waiting for it; calls back once on the message thread with the
// chosen path, or an empty one when the user cancelled.
using FileDialogLauncher =
    std::function<void(const FileDialogRequest& inRequest, std::function<void(const std::filesystem::path&)> inDone)>;

// The platform's file dialog, asynchronous so that it works with the host's run loop as with the
// module's own message thread; ioChooser keeps it alive. Nothing is called back once the owner is
// gone.
void LaunchPlatformFileDialog(std::unique_ptr<juce::FileChooser>& ioChooser, juce::Component* inOwner,
                              const FileDialogRequest& inRequest,
                              std::function<void(const std::filesystem::path&)> inDone);

// A container that chooses a file (mode 0) or a folder (mode 1) through the platform's file dialog
// and steps to the next or previous one of the same folder. Its child named by the selector name
// shows the chosen name and opens the dialog; its buttons "next_file" and "previous_file" step.
// A chosen path is stored in the bound data parameter (at most kPathBlockSize bytes of UTF-8
// with its terminating zero; a longer one is refused) and announced through "FileChanged" (the
// path) and "FileChangedVoid". Any other mode makes the dialog and the stepping do nothing.
// Message thread only.
class FileNavigator : public DeclarativeUI::SmartComponent,
                      public DeclarativeUI::ISmartComponentListener,
                      public DeclarativeUI::IViewControlled
{
public:
    // The bytes of the data block a chosen path is written into.
    static constexpr uint32_t kPathBlockSize = 256;

    FileNavigator(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                  int32_t inParamId, int32_t inMode, const std::string& inWildcard);
    ~FileNavigator() override;

    // The creator of "file_navigator". Without "param" the navigator stores no path anywhere.
    static FileNavigator* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    // Opens the file dialog (modes 0 and 1; false, and nothing opens, for any other mode). The
    // chosen path arrives later in ChoosePath.
    virtual bool OpenFileBrowser(bool inNotify);
    // What the dialog answers: an empty path (cancelled) or a path that the mode refuses, or that
    // does not fit the parameter's data block, changes nothing; otherwise the path is stored in the
    // parameter, then selected. True when it was selected.
    bool ChoosePath(const std::filesystem::path& inPath, bool inNotify);
    // Selects the entry step places away (+1 or -1) in the current path's folder, wrapping around.
    bool SelectNextFile(int inStep);
    // Shows and announces the path. An empty path clears the selection and shows
    // "Click to choose a file"; a missing path, or one of the wrong kind for the mode, is refused.
    bool SelectFile(const std::u16string& inPath, bool inNotify);

    void UpdateAfterChildrenLoading() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    // The dialog the navigator opens; the platform's by default.
    void SetDialogLauncher(FileDialogLauncher inLauncher) { mLauncher = std::move(inLauncher); }
    void SetDefaultPath(const std::filesystem::path& inPath) { mDefaultPath = inPath; }
    void SetDialogTitle(const std::string& inTitle) { mTitle = inTitle; }
    void SetSelectorName(const std::string& inName) { mSelectorName = inName; }

    const std::u16string& GetCurrentPath() const { return mCurrentPath; }
    const std::filesystem::path& GetDefaultPath() const { return mDefaultPath; }
    const std::filesystem::path& GetLastPath() const { return mLastPath; }
    const std::string& GetDialogTitle() const { return mTitle; }
    const std::string& GetWildcard() const { return mWildcard; }
    int32_t GetMode() const { return mMode; }
    bool UsesDefaultPath() const { return mUseDefaultPath; }
    DeclarativeUI::SmartComponent* GetSelector() const { return mSelector; }

private:
    // Whether the path exists and is of the mode's kind.
    bool AcceptsPath(const std::filesystem::path& inPath) const;
    // Writes the path into the bound data parameter inside one gesture, when it differs; false
    // when it does not fit the block.
    bool StorePath(const std::filesystem::path& inPath);
    void SetSelectorText(const std::string& inText);
    void DetachFromChildren();

    std::string mSelectorName = "file_selector";
    std::string mTitle = "Please select the moose you want to load...";
    std::filesystem::path mDefaultPath;
    std::filesystem::path mLastPath;
    int32_t mMode = 0;
    DeclarativeUI::SmartComponent* mSelector = nullptr;
    DeclarativeUI::SmartComponent* mNextButton = nullptr;
    DeclarativeUI::SmartComponent* mPreviousButton = nullptr;
    std::string mWildcard = "*";
    std::u16string mCurrentPath;
    DeclarativeUI::SignalString mFileChanged;
    DeclarativeUI::SignalVoid mFileChangedVoid;
    bool mUseDefaultPath = false;
    FileDialogLauncher mLauncher;
    // The platform dialog under way (kept alive until it answers).
    std::unique_ptr<juce::FileChooser> mChooser;
};

} // namespace Norvane::JuceNorvaneLib
