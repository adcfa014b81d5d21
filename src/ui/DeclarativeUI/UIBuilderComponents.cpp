// The components pass: component elements through the factory, and components described in
// separate GUI files.
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <chrono>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

// Copied by length, because rapidxml names and values point into the source text and need not end
// in a zero.
std::string ComponentNameOf(const rapidxml::xml_node<char>* inNode)
{
    return std::string(inNode->name(), inNode->name_size());
}

std::string ComponentValueOf(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// From the steady clock, so a change of the system time can't make a duration negative. Only
// differences between two results mean anything.
int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Library GUI files whose actions the builders of the instrument views do not build.
bool IsMainEditorOnlyFile(const std::string& inName)
{
    static const char* const kFiles[] = {
        "gui_xml/gui-preset-info-generated.xml",
        "gui_xml/gui-about-generated.xml",
        "gui_xml/gui-preset-browser-generated.xml",
        "gui_xml/gui-preset-browser-common-generated.xml",
        "gui_xml/gui-preset-browser-with-info-generated.xml",
        "gui_xml/gui-toolbar-generated.xml",
        "gui_xml/gui-bottom-toolbar-generated.xml",
        "gui_xml/gui-preset-browser-common-overriden.xml",
        "gui_xml/gui-preset-browser-with-info-overriden.xml",
        "gui_xml/gui-preset-info-overriden.xml",
        "gui_xml/QMT-tutorial-generated.xml",
    };
    // The match is exact and is made on the file name as the element gives it, after string
    // constants, not on the resolved path.
    return std::any_of(std::begin(kFiles), std::end(kFiles), [&](const char* inFile) { return inName == inFile; });
}

// Whether an element has child elements or text.
bool HasContent(const rapidxml::xml_node<char>* inElement)
{
    for (const auto* child = inElement->first_node(); child; child = child->next_sibling())
        if (child->type() == rapidxml::node_element || child->type() == rapidxml::node_data ||
            child->type() == rapidxml::node_cdata)
            return true;
    // Text may also sit on the element itself without a data node, so the value is checked last.
    // Comment nodes count as no content.
    return inElement->value_size() != 0;
}

} // namespace

// A nested "components" element is only a grouping: its children go to the same parent at the same
// depth. "params" is skipped here. Failures leave as exceptions, and the result is always true.
bool UIBuilder::BuildChildren(XmlNode* inElement, SmartComponent* inComponent, int inDepth)
{
    UIBuilderUtils::ForEachChildNode(
        inElement, mContext,
        [&](XmlNode* inChild) {
            const std::string name = ComponentNameOf(inChild);
            if (name == "components")
                BuildChildren(inChild, inComponent, inDepth);
            else if (name != "params")
                BuildComponentNode(inChild, inComponent, inDepth);
        },
        UIBuilderUtils::kExpandNumericConstants | UIBuilderUtils::kExpandTimed);
    return true;
}

// Makes one element into a component in a fixed order: create, add to the parent, build the
// children, then let the component finish with its children present. The parent may be null.
void UIBuilder::BuildComponentNode(XmlNode* inElement, SmartComponent* inParent, int inDepth)
{
    const std::string elementName = ComponentNameOf(inElement);
    // Recorded before the names below are skipped, so those appear in the set too.
    if (mContext.mRecordUsedComponents)
        mContext.mUsedComponents.insert(elementName);
    // These elements make no component of their own. They leave before the title check, which
    // would otherwise refuse those without a title.
    if (elementName == "graphics" || elementName == "multiple_params" || elementName == "input-submenu" ||
        elementName == "output-submenu" || elementName == "submenu" || elementName == "signals")
        return;
    // Checks its own title and may add several components or none, so it takes no part in the
    // creation and timing below.
    if (elementName == "xmlfile_component")
    {
        BuildXMLFileComponentNode(inParent, inDepth, inElement);
        return;
    }
    const int64_t start = NowMicroseconds();
    const XmlAttribute* titleAttribute = inElement->first_attribute("title");
    if (!titleAttribute)
        NUIB_THROW(elementName + ": Attribute (" + "title" + ") required not defined." + " Parent: " +
                   (inParent ? inParent->getName().toStdString() : std::string()));
    if (mContext.mRecordUsedComponents)
        for (const XmlAttribute* attribute = inElement->first_attribute(); attribute;
             attribute = attribute->next_attribute())
            mContext.mUsedComponents.insert(std::string(attribute->name(), attribute->name_size()));
    const std::string title = ApplyStringConstants(ComponentValueOf(titleAttribute), mContext.mStringConstants);

    // A creator may clear this when the element's children are not components, as the slider
    // branch of CreateComponent does.
    bool buildChildren = true;
    SmartComponent* component = nullptr;
    // Covers only this element's creation and attributes. Children are built outside the block, so
    // an error in a child is not located again at each ancestor.
    try
    {
        component = CreateComponent(inElement, elementName, title, buildChildren);
        if (component)
            AddComponent(inParent, component, inElement);
    }
    catch (const std::exception& error)
    {
        // The refusal names where the element is written: file, line, element and title.
        UIBuilderUtils::ThrowLocatedAt(inElement, error, "Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildComponentNode",
                                       __LINE__);
    }
    // Null means that no creator knew the element, or that one answered with nothing. The message
    // is indented by four spaces per level, so depth 2 gives eight. A negative depth counts as
    // zero, since the cast would turn it into a huge length.
    if (!component)
    {
        const std::string location = "Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildComponentNode";
        throw CException("[XML] " + std::string(static_cast<size_t>(std::max(inDepth, 0)) * 4, ' ') + "(" +
                             std::to_string(inDepth) + ") Node not existing " + elementName + " title = " + title,
                         location, __LINE__);
    }
    // Microseconds summed per element name. The children's time is left out, as they add to the
    // sums of their own names.
    int32_t& time = mComponentTimes[elementName];
    time += static_cast<int32_t>(NowMicroseconds() - start);

    if (buildChildren && !BuildChildren(inElement, component, inDepth + 1))
        throw CException("[XML] Error to build children of node " + elementName + " title = " + title,
                         "Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildComponentNode", __LINE__);
    const int64_t after = NowMicroseconds();
    try
    {
        component->UpdateAfterChildrenLoading();
    }
    catch (const std::exception& error)
    {
        // What the element's own attributes ask of its children is refused where it is written.
        UIBuilderUtils::ThrowLocatedAt(inElement, error, "Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildComponentNode",
                                       __LINE__);
    }
    mComponentTimes[elementName] += static_cast<int32_t>(NowMicroseconds() - after);
}

// Takes ownership of the component. If reading its attributes throws, the local owner deletes it;
// after RegisterChild the parent is responsible for it.
void UIBuilder::AddComponent(SmartComponent* inParent, SmartComponent* inComponent, XmlNode* inElement)
{
    // Owned here until the parent's child list takes it.
    std::unique_ptr<SmartComponent> owned(inComponent);
    inComponent->setVisible(true);
    if (inParent)
        inParent->addChildComponent(inComponent);
    inComponent->AttachRenderState();
    // These names live in two tables, and both are zeroed. GetConstantsAndVariables starts from
    // the variables and its insert keeps existing entries, so a stale variable would win over the
    // constant reset here.
    ResetLayoutConstants();
    // The layout reads its position variables from here: none may stay from another component.
    for (const char* name : {"PW", "PH", "PXB", "PXE", "PYB", "PYE", "FILL"})
        mContext.mVariables[name] = 0.0;
    SmartComponent::GetSmartComponentAttribute(inElement, inComponent, mContext);
    if (mShared.mTextTooltipManager && !inComponent->mTooltip.empty())
        mShared.mTextTooltipManager->RegisterComponent(inComponent);
    const std::string name = inComponent->getName().toStdString();
    if (inParent)
    {
        inParent->RegisterChild(owned.release());
        if (inParent == mRootComponent)
            mAddedToRoot.push_back(name);
    }
    // Names are unique over the whole build context, not per parent, so two spliced files can't
    // both add a component of the same name.
    if (mContext.mComponents.count(name) != 0)
        NUIB_THROW("Component " + name + " already found.");
    // With a parent, the local owner is already empty, so the pointer is fetched back by name.
    // Without one, it lets go here, and the table keeps a plain pointer that owns nothing.
    mContext.mComponents[name] = inParent ? inParent->GetChildComponent(name, false) : owned.release();
}

// Loads another GUI file and builds it in place: constants first, then styles, components and
// actions, since each may use what came before. The constants stay in the shared context
// afterwards, while the file's own styles are taken out again.
void UIBuilder::BuildXMLFileComponentNode(SmartComponent* inParent, int inDepth, XmlNode* inElement)
{
    const XmlAttribute* titleAttribute = inElement->first_attribute("title");
    xml_tools::CheckRequiredAttribute(titleAttribute, kUIBuilderLocation, __LINE__, "title");
    const std::string title = ApplyStringConstants(ComponentValueOf(titleAttribute), mContext.mStringConstants);
    const std::string location = "Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildXMLFileComponentNode";
    if (HasContent(inElement))
        throw CException("XML File component " + title + " Should not have children", location, __LINE__);
    // A file that splices in itself, directly or through others, would never end.
    if (mXmlFileDepth >= kMaxXmlFileDepth)
        throw CException("XML File component " + title + " nested more than " + std::to_string(kMaxXmlFileDepth) +
                             " files deep",
                         location, __LINE__);
    CTiming timing("XML File component " + title, kLogInfo);

    const XmlAttribute* fileAttribute = inElement->first_attribute("filename");
    // A missing attribute becomes an empty name and is left to the lookup below.
    const std::string fileName =
        fileAttribute ? ApplyStringConstants(ComponentValueOf(fileAttribute), mContext.mStringConstants) : std::string();
    std::string folder;
    const bool found = Resources::GetInstance()->FindFile(fileName, folder, true);
    // Plain joining with no separator added, so the folder has to end with its own.
    const std::string path = found ? folder + fileName : fileName;
    if (NorvaneImageManager::GetInstance()->IsCheckingPathCase())
        NorvaneImageManager::GetInstance()->CheckPathCase(path);
    // Logged before the missing file is refused, so the log shows the path that was tried.
    NLOG("gui", kLogInfo, "Read xmlfilecomponent ", path);
    if (!found)
        throw CException("File not found " + path, location, __LINE__);

    // The nodes point into the buffer and the style table points to nodes, so both must live until
    // the whole file is built.
    XmlDocument document;
    std::string buffer;
    XmlNode* root = xml_tools::LoadFileAndGetRootNode(path, &document, buffer);
    xml_tools::CheckRequiredNode(root, kUIBuilderLocation, __LINE__, "rootnode in file " + path);
    const xml_tools::ScopedSourceText source(buffer, path);

    // Counts the files open at once and counts down on exceptions too. The limit is tested before
    // the increment, so at most kMaxXmlFileDepth files are open together.
    struct DepthGuard
    {
        int& mDepth;
        explicit DepthGuard(int& ioDepth) : mDepth(ioDepth) { ++mDepth; }
        ~DepthGuard() { --mDepth; }
    } depthGuard(mXmlFileDepth);

    // Whatever happens, no style may stay pointing into this document once it goes.
    struct StyleGuard
    {
        UIBuilder& mBuilder;
        const XmlDocument* mDocument;
        // The guard is declared after the document and so runs before it is destroyed.
        ~StyleGuard() { mBuilder.ForgetStylesOf({mDocument}); }
    } styleGuard{*this, &document};

    // The file adds to the constants of the running build, so the reserved ones are not set up
    // again. A null node is accepted.
    BuildConstantsAndMacrosNode(root->first_node("constants"), false);
    const auto stylesBefore = mContext.mPredefinedStyles;
    XmlNode* styles = root->first_node("predefined-styles");
    if (styles)
        BuildPredefinedStylesNode(styles);
    // Taken before the components are built, so the difference between the two copies holds this
    // file's declarations and none from files nested in it.
    const auto stylesAfter = mContext.mPredefinedStyles;

    XmlNode* components = root->first_node("components");
    xml_tools::CheckRequiredNode(components, kUIBuilderLocation, __LINE__, "components in file " + path);
    // Without attributes the children go straight into the parent. A single attribute is enough to
    // make a container named by the title, which takes its layout from the "components" element.
    if (components->first_attribute() == nullptr)
    {
        BuildChildren(components, inParent, inDepth);
    }
    else
    {
        auto* container = new SmartComponent(title);
        AddComponent(inParent, container, components);
        BuildChildren(components, container, inDepth);
        // The container doesn't pass through BuildComponentNode, so this last step has to be
        // called here.
        container->UpdateAfterChildrenLoading();
    }

    if (styles)
        ForgetStylesDeclaredBetween(stylesBefore, stylesAfter);

    // By now the file's components are in mContext.mComponents, where actions can find them by
    // name.
    if (XmlNode* actions = root->first_node("actions"))
    {
        if (mContext.mSlotIndex != 0 && IsMainEditorOnlyFile(fileName))
        {
            if (inParent)
            {
                // Stands in for the actions under the same title. It bypasses AddComponent, so it
                // gets no attributes and no entry among the named components.
                inParent->RegisterChild(new SmartComponent(title));
                if (inParent == mRootComponent)
                    mAddedToRoot.push_back(title);
            }
        }
        else
        {
            BuildActionsNode(actions);
        }
    }
}

// Removes the styles that appear only in the second copy or point to a different node there. With
// {a: n1} before and {a: n1, b: n2} after, only b goes.
void UIBuilder::ForgetStylesDeclaredBetween(const std::map<std::string, XmlNode*>& inBefore,
                                            const std::map<std::string, XmlNode*>& inAfter)
{
    for (const auto& [name, node] : inAfter)
    {
        const auto previous = inBefore.find(name);
        if (previous != inBefore.end() && previous->second == node)
            continue;
        // Styles of files read through "predef-xml-file" stay declared, derived and loop-made ones too.
        if (mStyleFileStyles.count(node) != 0)
            continue;
        // Looked up again because the components built since may have changed the table. An entry
        // that now points to another node is left alone.
        const auto current = mContext.mPredefinedStyles.find(name);
        if (current != mContext.mPredefinedStyles.end() && current->second == node)
            mContext.mPredefinedStyles.erase(current);
    }
}

bool UIBuilder::CreateSlider(SmartComponent*& outWidget, XmlNode* inElement, const std::string& inElementName,
                             const std::string& inTitle)
{
    // Cleared first, so the caller gets null when the catalogue has no slider function or that
    // function declines.
    outWidget = nullptr;
    return mCatalog.mSliders && mCatalog.mSliders(*this, inElement, inElementName, inTitle, outWidget);
}

// Tries the catalogue by element name, then the sliders, then the custom components. A creator
// hands the element on by setting passedOn; a null result without it is final, and
// BuildComponentNode refuses it.
SmartComponent* UIBuilder::CreateComponent(XmlNode* inElement, const std::string& inElementName,
                                           const std::string& inTitle, bool& ioBuildChildren)
{
    if (!inElementName.empty())
        if (const ElementCatalog::ComponentCreator* creator = mCatalog.FindComponent(inElementName))
        {
            bool passedOn = false;
            SmartComponent* widget =
                (*creator)(ComponentRequest{*this, inElement, inElementName, inTitle, ioBuildChildren, passedOn});
            if (!passedOn)
                return widget;
        }
    SmartComponent* slider = nullptr;
    if (CreateSlider(slider, inElement, inElementName, inTitle))
    {
        ioBuildChildren = false;
        return slider;
    }
    return CreateCustomComponent(inElement, inTitle);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
