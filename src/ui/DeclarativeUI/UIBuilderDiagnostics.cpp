// Help for the authors of GUI files: the used-components record and the positions of moved
// components, saved into copies of the GUI files.
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "FileTools.h"
#include "Resources.h"
#include "xml_tools.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

// Writes a new integer value into the element's attribute (the text lives in the document).
void WriteInteger(rapidxml::xml_document<char>& ioDocument, rapidxml::xml_attribute<char>* ioAttribute, double inValue)
{
    char text[32];
    // The cast cuts toward zero, so 12.9 is saved as 12 and -3.7 as -3.
    std::snprintf(text, sizeof(text), "%i", static_cast<int>(inValue));
    // rapidxml attributes keep a pointer, not a copy, so the digits go into the document's pool;
    // the local buffer is gone before the document is saved.
    ioAttribute->value(ioDocument.allocate_string(text));
}

// One axis of a saved position: "x" (or "y"), else "offset-x" against the previous sibling's far
// edge, else "center-x".
void SavePosition(rapidxml::xml_document<char>& ioDocument, rapidxml::xml_node<char>* ioElement, const char* inPlain,
                  const char* inOffset, const char* inCenter, int inPosition, int inSize, int inPreviousEnd, float inFactor)
{
    // Only the first attribute found is rewritten, so the element keeps the form it was written
    // in, and one with none of the three stays unchanged. With position 100, size 40, previous end
    // 80 and factor 1, "x" becomes 100, "offset-x" 20 and "center-x" 120.
    if (auto* plain = ioElement->first_attribute(inPlain))
        WriteInteger(ioDocument, plain, inPosition * inFactor);
    else if (auto* offset = ioElement->first_attribute(inOffset))
        WriteInteger(ioDocument, offset, (inPosition - inPreviousEnd) * inFactor);
    else if (auto* center = ioElement->first_attribute(inCenter))
        WriteInteger(ioDocument, center, inPosition * inFactor + inSize * inFactor * 0.5f);
}

} // namespace

std::string UIBuilder::GetUsedComponentsPath() const
{
    const std::string folder = mDiagnosticsFolder.empty() ? GetDirectoryOfPath(mXmlPath) : mDiagnosticsFolder;
    return folder + "/" + "usedcomponents_" + RemoveFileExtension(GetFileNameOfPath(mXmlPath)) + ".csv";
}

void UIBuilder::WriteUsedComponentsFile()
{
    // This test comes before the stream is opened, because opening truncates: a build without
    // recording leaves an earlier record intact.
    if (!mContext.mRecordUsedComponents)
        return;
    const std::string path = GetUsedComponentsPath();
    NLOG("description", kLogNotice, "Record all used components on file ", path);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // A comma follows the last name too, so two names give "a,b,".
    for (const std::string& name : mContext.mUsedComponents)
        file << name << ",";
}

bool UIBuilder::CheckTutorialsAreValid()
{
    // Without a hook in the catalog the tutorials count as valid.
    return !mCatalog.mCheckTutorials || mCatalog.mCheckTutorials(*this, mLastError);
}

// Maps a GUI file to its positions copy: main.xml becomes main.positions.xml, in the diagnostics
// folder when one is set, else beside the file.
std::string UIBuilder::GetDiagnosticsPath(const std::string& inPath) const
{
    const std::string folder = mDiagnosticsFolder.empty() ? GetDirectoryOfPath(inPath) : mDiagnosticsFolder;
    const std::string name = GetFileNameOfPath(inPath);
    // (GetFileExtension answers the whole name when it has no dot.)
    const std::string extension = name.find('.') == std::string::npos ? std::string() : GetFileExtension(name);
    const std::string stem = RemoveFileExtension(name);
    std::string copy = folder + "/" + stem + ".positions";
    if (!extension.empty())
        copy += (extension[0] == '.' ? "" : ".") + extension;
    // Dot segments are folded by text alone, so the copy need not exist yet.
    return std::filesystem::absolute(copy).lexically_normal().string();
}

// Looks in this file first and, failing that, calls itself for the files it includes. False means
// the component was found in none of them or the copy could not be written; a file that does not
// load, or lacks rootnode or components, throws instead.
bool UIBuilder::SaveComponentBoundsInFile(SmartComponent* inComponent, const std::string& inPath)
{
    // The designer's file is never written: the positions go into a copy, which later saves update.
    const std::string copyPath = GetDiagnosticsPath(inPath);
    // Starting from an existing copy keeps the positions saved earlier for other components;
    // starting from the designer's file each time would drop them.
    const std::string sourcePath = std::filesystem::exists(copyPath) ? copyPath : inPath;

    XmlDocument document;
    // rapidxml nodes point into the text they were parsed from, so the buffer stays in scope until
    // the document has been saved.
    std::string buffer;
    bool loaded = false;
    try
    {
        loaded = xml_tools::LoadFile(sourcePath, &document, buffer, true);
    }
    catch (const std::exception& error)
    {
        // The hint depends on this exact wording of the parser's message; other errors skip the
        // log line but still end in the throw below.
        if (std::string(error.what()).find("with message: \"expected element name\"") != std::string::npos)
            NLOG("gui", kLogError, NLOG_LOCATION,
                 " Error parsing the XML document, you might have too many closing brackets ", sourcePath);
        throw std::exception();
    }
    XmlNode* root = loaded ? document.first_node("rootnode") : nullptr;
    if (!root)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Error on opening XML document ", sourcePath);
        NUIB_THROW("Node (" + std::string("rootnode") + ") required not defined ");
    }
    CTiming timing("BuildComponentsNode");
    XmlNode* components = root->first_node("components");
    if (!components)
        NUIB_THROW("Node (" + std::string("components") + ") required not defined ");

    XmlNode* element = FindComponentNode(inComponent, components);
    if (!element)
    {
        std::vector<std::string> files;
        CollectXmlFileComponentFiles(components, files);
        bool saved = false;
        // Once one file has taken the position, the remaining ones are not opened. Each file gets
        // its own copy, since the path is derived again in the nested call.
        for (const std::string& file : files)
            if (!saved && SaveComponentBoundsInFile(inComponent, file))
                saved = true;
        return saved;
    }

    const float displayScale =
        mRootComponent ? GetDisplayScale(mRootComponent->getScreenPosition()) : 1.0f;
    // Turns on-screen units back into those of the GUI file by undoing the zoom: at display scale
    // 1 and zoom 0.5 the factor is 2, so x = 50 is saved as 100. A zoom of zero counts as 1 to
    // avoid the division.
    const float factor = displayScale / (mContext.mScale != 0.0f ? mContext.mScale : 1.0f);
    int previousRight = 0;
    int previousBottom = 0;
    if (SmartComponent* parent = inComponent->FindParentSmartComponent())
    {
        juce::Component* previous = nullptr;
        for (int i = 0; i < parent->getNumChildComponents(); ++i)
        {
            if (parent->getChildComponent(i) == inComponent)
                break;
            // A child counts as a sibling only if the parent's lookup by name returns that very
            // child; others in the list do not move the reference edge.
            if (parent->GetChildComponent(parent->getChildComponent(i)->getName().toStdString(), false) ==
                parent->getChildComponent(i))
                previous = parent->getChildComponent(i);
        }
        // A first child has no previous sibling, so its offsets are measured from the parent's
        // origin.
        if (previous)
        {
            previousRight = previous->getRight();
            previousBottom = previous->getBottom();
        }
    }
    SavePosition(document, element, "x", "offset-x", "center-x", inComponent->getX(), inComponent->getWidth(),
                 previousRight, factor);
    SavePosition(document, element, "y", "offset-y", "center-y", inComponent->getY(), inComponent->getHeight(),
                 previousBottom, factor);
    if (!xml_tools::SaveFile(copyPath, &document))
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "Could not write the positions to ", copyPath);
        return false;
    }
    NLOG("gui", kLogNotice, "Saved the position of ", inComponent->getName().toStdString(), " to ", copyPath);
    return true;
}

// Searches depth first in document order, so with duplicate titles the first one wins. Titles are
// compared as they stand in the file, and null means no match.
UIBuilder::XmlNode* UIBuilder::FindComponentNode(SmartComponent* inComponent, XmlNode* inElement)
{
    const std::string name = inComponent->getName().toStdString();
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const XmlAttribute* title = child->first_attribute("title");
        if (title && std::string(title->value(), title->value_size()) == name)
            return child;
        if (XmlNode* found = FindComponentNode(inComponent, child))
            return found;
    }
    return nullptr;
}

void UIBuilder::CollectXmlFileComponentFiles(XmlNode* inElement, std::vector<std::string>& ioPaths)
{
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        // Other elements are searched at any depth, while an xmlfile_component is taken as a leaf
        // and its own children are not visited.
        if (std::string(child->name(), child->name_size()) != "xmlfile_component")
        {
            CollectXmlFileComponentFiles(child, ioPaths);
            continue;
        }
        const XmlAttribute* file = child->first_attribute("filename");
        xml_tools::CheckRequiredAttribute(file, kUIBuilderLocation, __LINE__, "filename");
        const std::string name(file->value(), file->value_size());
        std::string folder;
        // A name that cannot be resolved is logged and skipped, so the search goes on with the
        // other files.
        if (Resources::GetInstance()->FindFile(name, folder, false))
            ioPaths.push_back(folder + name);
        else
            NLOG("gui", kLogError, NLOG_LOCATION, "Could not get xml file: ", name);
    }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
