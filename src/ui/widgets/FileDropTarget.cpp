/*
 * Accepts files or folders dragged onto a component, changes its look while they hover and emits
 * signals when they are dropped. The attributes are parsed once, including a wildcard or regex
 * compiled to a single pattern, and AcceptsPaths applies them to each drag. Entering saves the
 * present colour and text before replacing them; leaving or dropping puts them back. The flag
 * mDragShown ties these steps together, so the saved look is taken and restored once per hover.
 */
#include "widgets/FileDropTarget.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"

#include <filesystem>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;
using namespace DeclarativeUI;

namespace {

constexpr const char* kLocation = "Norvane::JuceNorvaneLib::FileDropTarget";

// For a wildcard the compiled expression differs from what the XML says, so inText carries the
// original wording for the error message.
std::regex Compile(const std::string& inExpression, const std::string& inKind, const std::string& inText)
{
    try
    {
        return std::regex(inExpression, std::regex::ECMAScript);
    }
    catch (const std::regex_error& e)
    {
        throw CException("Bad " + inKind + " in filedroptarget: \"" + inText + "\" : " + e.what(), kLocation, __LINE__);
    }
}

} // namespace

std::string FileDropTarget::WildcardToRegex(const std::string& inWildcard)
{
    static const std::string kSpecial = "\\^.$()[]*+?/;";
    std::string expression;
    // Each input character adds at most two to the result, so this avoids any regrowth.
    expression.reserve(inWildcard.size() * 2);
    for (char c : inWildcard)
    {
        if (kSpecial.find(c) == std::string::npos)
            expression += c;
        else if (c == '*')
            expression += ".*";
        else if (c == '?')
            expression += '.';
        else if (c == ';')
            expression += '|';
        else
        {
            // The remaining characters of the list get a backslash: "*.wav;*.aif" becomes
            // ".*\.wav|.*\.aif".
            expression += '\\';
            expression += c;
        }
    }
    return expression;
}

FileDropTargetAttributes FileDropTarget::GetFileDropTargetAttribute(rapidxml::xml_node<char>* inNode,
                                                                    const UIBuilderContext& inContext)
{
    const UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), inContext.mPredefinedStyles, inContext.mStringConstants);
    FileDropTargetAttributes attributes;
    attributes.mAcceptFile = UIBuilderUtils::GetBoolAttribute("accept-file", inNode, style, true, inContext);
    attributes.mAcceptFolder = UIBuilderUtils::GetBoolAttribute("accept-folder", inNode, style, false, inContext);
    attributes.mAcceptMultiple = UIBuilderUtils::GetBoolAttribute("accept-multiple", inNode, style, false, inContext);
    attributes.mUseBgColor = UIBuilderUtils::GetBoolAttribute("use-bg-color", inNode, style, false, inContext);
    const std::string wildcard =
        UIBuilderUtils::GetStringAttribute("wildcard", inNode, style, std::string(), inContext.mStringConstants);
    const std::string regex =
        UIBuilderUtils::GetStringAttribute("regex", inNode, style, std::string(), inContext.mStringConstants);
    // Both forms fill the same mPattern, so only one may be given.
    if (!wildcard.empty() && !regex.empty())
        throw CException("filedroptarget: pattern and regex are mutually exclusive.", kLocation, __LINE__);
    if (!wildcard.empty())
    {
        attributes.mPattern = Compile(WildcardToRegex(wildcard), "wildcard", wildcard);
        attributes.mHasPattern = true;
    }
    else if (!regex.empty())
    {
        attributes.mPattern = Compile(regex, "regex", regex);
        attributes.mHasPattern = true;
    }
    // Without "fg-color-drag" the drag colour is fully transparent.
    attributes.mDragColour =
        NColour::GetColourAttribute("fg-color-drag", inNode, style, juce::Colour(0x00000000u), inContext);
    attributes.mDragText =
        UIBuilderUtils::GetStringAttribute("drag-text", inNode, style, std::string(), inContext.mStringConstants);
    return attributes;
}

FileDropTarget::FileDropTarget(const std::string& inName, FileDropTargetAttributes&& inAttributes)
    : SmartComponentOver(inName)
    , FileDropTargetAttributes(std::move(inAttributes))
{
    // The signals are registered by address, which ties them to this object; they are members and
    // already constructed when this body runs.
    RegisterSignal("FileDropped", &mFileDropped);
    RegisterSignal("FileDroppedCoords", &mFileDroppedCoords);
    RegisterSignal("FileDroppedVoid", &mFileDroppedVoid);
    RegisterSignal("MultipleFilesDropped", &mMultipleFilesDropped);
}

FileDropTarget::~FileDropTarget()
{
    ExpireSlotConnections();
}

void FileDropTarget::UpdateAfterChildrenLoading()
{
    SaveLook();
}

void FileDropTarget::SaveLook()
{
    mSavedText = GetText();
    mSavedColour = ReplacedColour();
}

void FileDropTarget::RestoreLook()
{
    // Without a drag look on show there is nothing to undo, and writing back the saved values
    // would overwrite text or colour set since they were saved.
    if (!mDragShown)
        return;
    ReplacedColour() = mSavedColour;
    SetDisplayedText(mSavedText);
    mDragShown = false;
    repaint();
}

bool FileDropTarget::AcceptsPaths(const juce::StringArray& inPaths) const
{
    // More than one path needs accept-multiple, whatever the paths are. After this, one unsuitable
    // path refuses the whole drag.
    if ((!mAcceptFile && !mAcceptFolder) || (inPaths.size() > 1 && !mAcceptMultiple))
        return false;
    for (const juce::String& text : inPaths)
    {
        const std::string path = text.toStdString();
        std::error_code error;
        // JUCE's toStdString gives UTF-8, so u8path is needed for non-ASCII names where the
        // system's narrow encoding differs. status() follows symbolic links, so a link to a
        // regular file counts as a file.
        const fs::file_type type = fs::status(fs::u8path(path), error).type();
        // Only a missing path is an answer; any other failure to read the status refuses the drag.
        if (error && type != fs::file_type::not_found)
            return false;
        const bool file = type == fs::file_type::regular;
        const bool folder = type == fs::file_type::directory;
        // When only one kind is accepted, everything else is refused, a missing path included.
        // When both are, a missing path passes, and the check further down refuses devices, pipes,
        // sockets and unknown types.
        if (mAcceptFile && !mAcceptFolder && !file)
            return false;
        if (mAcceptFolder && !mAcceptFile && !folder)
            return false;
        if (type == fs::file_type::block || type == fs::file_type::character || type == fs::file_type::fifo ||
            type == fs::file_type::socket || type == fs::file_type::unknown)
            return false;
        // The pattern applies to regular files, not to folders, and must match the full path:
        // "*.wav" accepts "/a/b.wav" because its leading ".*" also covers the directories, whereas
        // "b.wav" alone does not.
        if (file && mHasPattern && !std::regex_match(path, mPattern))
            return false;
    }
    return true;
}

bool FileDropTarget::isInterestedInFileDrag(const juce::StringArray& inFiles)
{
    // Stays false unless the check runs to its end, so a failure inside it counts as a refusal.
    bool interested = false;
    Guard("isInterestedInFileDrag",
          [&] { interested = !isCurrentlyBlockedByAnotherModalComponent() && AcceptsPaths(inFiles); });
    return interested;
}

void FileDropTarget::fileDragEnter(const juce::StringArray&, int, int)
{
    Guard("fileDragEnter", [this] {
        // What shows now comes back when the drag leaves: it may differ from what showed when the
        // editor was built.
        if (!mDragShown)
            SaveLook();
        // Set before the look changes, so that RestoreLook can still undo a change that stopped
        // halfway.
        mDragShown = true;
        ReplacedColour() = mDragColour;
        SetDisplayedText(mDragText);
        repaint();
    });
}

void FileDropTarget::fileDragExit(const juce::StringArray&)
{
    Guard("fileDragExit", [this] { RestoreLook(); });
}

void FileDropTarget::filesDropped(const juce::StringArray& inFiles, int inX, int inY)
{
    Guard("filesDropped", [&] {
        // The normal look returns before any signal goes out, so text or colour that a receiver
        // sets in response is not overwritten.
        RestoreLook();
        std::string all;
        for (const juce::String& file : inFiles)
        {
            const std::string path = file.toStdString();
            mFileDropped(path);
            mFileDroppedCoords(path, inX, inY);
            // The separator goes in only between paths: "/a/x" and "/a/y" give "/a/x;/a/y", and a
            // single path is passed on unchanged.
            if (!all.empty())
                all += ';';
            all += path;
        }
        mFileDroppedVoid();
        mMultipleFilesDropped(all);
    });
}

} // namespace Norvane::JuceNorvaneLib
