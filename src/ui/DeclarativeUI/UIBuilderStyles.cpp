// The predefined-styles pass: named sets of attributes that components take as defaults, declared
// in the GUI file, in style files, through loops and alias blocks, and derived from one another.
//
// A plain style is its own element; the copies made for loops, alias blocks and derived styles are
// held by the builder for its own life (mStyleCopies). The elements of the GUI file and of style
// files live as long as the build, which forgets their styles before it releases them.
#include "DeclarativeUI/UIBuilder.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/UIBuilderUtilsInternal.h"

#include "CException.h"
#include "CLog.h"
#include "Resources.h"
#include "xml_tools.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

using UIBuilderUtils::Internal::NameOf;
using UIBuilderUtils::Internal::OwnAttribute;
using UIBuilderUtils::Internal::RequiredOwnValue;
using UIBuilderUtils::Internal::ValueOf;

// How deep style files may name further style files (a file naming itself would never end).
constexpr int kMaxStyleFileDepth = 16;
int sStyleFileDepth = 0;

struct StyleFileDepth
{
    StyleFileDepth()
    {
        if (sStyleFileDepth >= kMaxStyleFileDepth)
            NUIB_THROW("predef-xml-file: style files name each other more than " +
                       std::to_string(kMaxStyleFileDepth) + " levels deep");
        ++sStyleFileDepth;
    }
    ~StyleFileDepth() { --sStyleFileDepth; }
    StyleFileDepth(const StyleFileDepth&) = delete;
    StyleFileDepth& operator=(const StyleFileDepth&) = delete;
};

struct StyleNames
{
    std::string mName;
    bool mDerived = false;
    std::string mBase;
};

// The style's title with the string constants applied: its name up to the first ':', the base
// style's name after it.
StyleNames ReadStyleNames(const UIBuilder::XmlNode* inElement,
                          const std::map<std::string, std::string>& inStringConstants)
{
    const std::string title =
        ApplyStringConstants(RequiredOwnValue(inElement, "title", kUIBuilderLocation), inStringConstants);
    const size_t colon = title.find(':');
    if (colon == std::string::npos)
        return {title, false, std::string()};
    return {title.substr(0, colon), true, title.substr(colon + 1)};
}

// The one document that holds the builder's style copies.
UIBuilder::XmlDocument& StyleStorage(std::vector<std::unique_ptr<UIBuilder::XmlDocument>>& ioCopies)
{
    if (ioCopies.empty())
        ioCopies.push_back(std::make_unique<UIBuilder::XmlDocument>());
    return *ioCopies.front();
}

} // namespace

bool UIBuilder::BuildPredefinedStylesNode(XmlNode* inNode)
{
    if (!inNode)
        return true;
    const UIBuilderUtils::Internal::ExpansionBudget budget;
    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string kind = NameOf(child);
        if (kind == "predef-xml-file")
            BuildPredefinedStylesFile(child);
        else if (kind == "predefined-style")
            DeclarePredefinedStyle(child);
        else if (kind == "array")
            BuildPredefinedStylesArray(child);
        else if (kind == "for")
        {
            std::vector<UIBuilderUtils::ForLoopSource> sources = UIBuilderUtils::ReadForLoopSources(child, mContext);
            for (;;)
            {
                bool goesOn = true;
                for (UIBuilderUtils::ForLoopSource& source : sources)
                    if (!UIBuilderUtils::StepForLoopSource(source, mContext.mStringConstants,
                                                           &mContext.mNumericConstants))
                        goesOn = false;
                if (!goesOn)
                    break;
                UIBuilderUtils::Internal::ExpansionBudget::Charge();
                XmlDocument& storage = StyleStorage(mStyleCopies);
                const std::map<std::string, std::string> constants = mContext.mStringConstants;
                BuildPredefinedStylesNode(xml_tools::CloneNodeWithConstants("for", &storage, child, constants));
            }
            // A source that stepped on in the last round loses its constant too.
            for (const UIBuilderUtils::ForLoopSource& source : sources)
            {
                mContext.mStringConstants.erase(source.mConstantName);
                if (!source.IsLetterMode())
                    mContext.mNumericConstants.erase(source.mConstantName);
            }
        }
        else
            NUIB_THROW("predefined-styles    - Node not existing    " + kind);
    }
    return true;
}

void UIBuilder::DeclarePredefinedStyle(XmlNode* inElement)
{
    const StyleNames names = ReadStyleNames(inElement, mContext.mStringConstants);
    const std::string& name = names.mName;
    XmlNode* style = nullptr;
    if (!names.mDerived)
    {
        if (mContext.mPredefinedStyles.count(name) != 0)
            NUIB_THROW("Style    " + name + " already found    in predefined styles");
        style = inElement;
    }
    else
    {
        const auto base = mContext.mPredefinedStyles.find(names.mBase);
        if (base == mContext.mPredefinedStyles.end())
            NUIB_THROW("Style    " + names.mBase + " not found in predefined styles so " + name + " can't inherits from");
        if (mContext.mPredefinedStyles.count(name) != 0)
            NUIB_THROW("Style    " + name + " already found    in predefined styles");
        // The base's values as they read now, then the declaring element's attributes over them
        // (copied: the declaring element keeps its title for UndeclarePredefinedStyle).
        XmlDocument& storage = StyleStorage(mStyleCopies);
        style = xml_tools::CloneNodeWithConstants(NameOf(base->second), &storage, base->second,
                                                  mContext.mStringConstants);
        for (const XmlAttribute* attribute = inElement->first_attribute(); attribute;
             attribute = attribute->next_attribute())
        {
            const std::string attributeName(attribute->name(), attribute->name_size());
            const std::string value = ValueOf(attribute);
            if (XmlAttribute* same = style->first_attribute(attributeName.c_str(), attributeName.size()))
                style->remove_attribute(same);
            // Both texts are copied with their terminating zero, like the parser leaves them.
            style->prepend_attribute(storage.allocate_attribute(
                storage.allocate_string(attributeName.c_str(), attributeName.size() + 1),
                storage.allocate_string(value.c_str(), value.size() + 1), attributeName.size(), value.size()));
        }
        if (XmlAttribute* title = style->first_attribute("title"))
            style->remove_attribute(title);
    }
    mContext.mPredefinedStyles.emplace(name, style);
    if (sStyleFileDepth > 0)
        mStyleFileStyles.insert(style);
}

void UIBuilder::UndeclarePredefinedStyle(XmlNode* inElement)
{
    mContext.mPredefinedStyles.erase(ReadStyleNames(inElement, mContext.mStringConstants).mName);
}

void UIBuilder::BuildPredefinedStylesFile(XmlNode* inElement)
{
    mBuildDocuments.push_back(std::make_unique<XmlDocument>());
    mBuildBuffers.push_back(std::make_unique<std::string>());
    XmlDocument& document = *mBuildDocuments.back();
    std::string& buffer = *mBuildBuffers.back();
    const std::string fileName = RequiredOwnValue(inElement, "filename", kUIBuilderLocation);
    std::string folder;
    const bool found = Resources::GetInstance()->FindFile(fileName, folder, true);
    const std::string path = found ? folder + fileName : fileName;
    NLOG("gui", kLogInfo, "Read xmlfilecomponent ", path);
    if (!found)
        return;
    const StyleFileDepth depth;
    XmlNode* root = xml_tools::LoadFileAndGetRootNode(path, &document, buffer);
    xml_tools::CheckRequiredNode(root, kUIBuilderLocation, __LINE__, "rootnode in file " + path);
    BuildPredefinedStylesNode(root->first_node("predefined-styles"));
}

void UIBuilder::BuildPredefinedStylesArray(XmlNode* inElement)
{
    for (const AliasMapEntry& entry : ReplaceNodeGetListOfAliasMap(inElement, mContext))
    {
        UIBuilderUtils::ApplyAliasMap(entry.mAliases, mContext.mStringConstants);
        XmlNode* styles = entry.mElement->first_node("predefined-styles");
        xml_tools::CheckRequiredNode(styles, kUIBuilderLocation, __LINE__, "predefined-styles");
        XmlDocument& storage = StyleStorage(mStyleCopies);
        BuildPredefinedStylesNode(
            xml_tools::CloneNodeWithConstants("predefined-styles", &storage, styles, mContext.mStringConstants));
    }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
