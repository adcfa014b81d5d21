#pragma once

#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <regex>
#include <string>

namespace Norvane::JuceNorvaneLib {

// What a drop target accepts and how it looks while an accepted drag hovers over it.
struct FileDropTargetAttributes
{
    bool mAcceptFile = true;
    bool mAcceptFolder = false;
    bool mAcceptMultiple = false;
    // The drag colour replaces "bg-color" instead of "fg-color".
    bool mUseBgColor = false;
    // The whole path of a dropped regular file must match it (case-sensitive) when mHasPattern.
    std::regex mPattern;
    bool mHasPattern = false;
    juce::Colour mDragColour{0x00000000u};
    std::string mDragText;
};

// An area of the editor onto which files or folders are dragged from the desktop. While an
// accepted drag hovers it shows the drag colour and text, and shows again what it showed before
// when the drag leaves or drops. A drop emits, for each path in order, "FileDropped" (path) and
// "FileDroppedCoords" (path, x, y), then "FileDroppedVoid" and "MultipleFilesDropped" (the paths
// joined with ";"). Message thread only.
class FileDropTarget : public DeclarativeUI::SmartComponentOver,
                       public FileDropTargetAttributes,
                       public juce::FileDragAndDropTarget
{
public:
    FileDropTarget(const std::string& inName, FileDropTargetAttributes&& inAttributes);
    ~FileDropTarget() override;

    // The attributes of a "filedroptarget" element (then of its style); a bad or doubled pattern throws.
    static FileDropTargetAttributes GetFileDropTargetAttribute(rapidxml::xml_node<char>* inNode,
                                                               const DeclarativeUI::UIBuilderContext& inContext);
    // The regular expression of a wildcard: "*" any text, "?" one character, ";" between
    // alternatives, the other special characters taken literally.
    static std::string WildcardToRegex(const std::string& inWildcard);
    // Whether a drag of these paths is accepted (the modal state aside).
    bool AcceptsPaths(const juce::StringArray& inPaths) const;

    void UpdateAfterChildrenLoading() override;
    bool isInterestedInFileDrag(const juce::StringArray& inFiles) override;
    void fileDragEnter(const juce::StringArray& inFiles, int inX, int inY) override;
    void fileDragMove(const juce::StringArray&, int, int) override {}
    void fileDragExit(const juce::StringArray& inFiles) override;
    void filesDropped(const juce::StringArray& inFiles, int inX, int inY) override;

private:
    juce::Colour& ReplacedColour() { return mUseBgColor ? mBgColour : mForegroundColour; }
    void SaveLook();
    void RestoreLook();

    juce::Colour mSavedColour{0x00000000u};
    std::string mSavedText;
    DeclarativeUI::Signal<void(const std::string&)> mFileDropped;
    DeclarativeUI::Signal<void(const std::string&, int, int)> mFileDroppedCoords;
    DeclarativeUI::Signal<void()> mFileDroppedVoid;
    DeclarativeUI::Signal<void(const std::string&)> mMultipleFilesDropped;
    // A drag shows its look (between enter and exit or drop).
    bool mDragShown = false;
};

} // namespace Norvane::JuceNorvaneLib
