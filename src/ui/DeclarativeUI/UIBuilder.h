#pragma once

#include "DeclarativeUI/ElementCatalog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/Resolution.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {
class IMidiAssignmentManager;
class IPresetManager;
class SampleMissingPopup;
class Tooltip;
class TutorialAction;
} // namespace Norvane::JuceNorvaneLib

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class SmartComponent;

// The location of the errors that the builder and its passes throw.
constexpr const char* kUIBuilderLocation = "jucenorvanelib/src/DeclarativeUI/UIBuilder";

// Throws a CException located at the builder's source file.
#define NUIB_THROW(message) throw ::Norvane::CException((message), ::Norvane::JuceNorvaneLib::DeclarativeUI::kUIBuilderLocation, __LINE__)

// Builds an editor from its GUI XML file into a root component: the look-and-feel, constants,
// resolutions, predefined styles, shared components, components and actions sections, in that
// order; the component, action and shared-component elements it knows are those of its catalog.
// One builder per build of a slot (0: the instrument's own editor; 1 and 2: instrument views of a
// multi-instrument host); it owns its context, actions and shared objects, never the components,
// which belong to the tree under the root. Message thread only.
class UIBuilder : public IParameterControllerGenerator
{
public:
    using XmlNode = rapidxml::xml_node<char>;
    using XmlAttribute = rapidxml::xml_attribute<char>;
    using XmlDocument = rapidxml::xml_document<char>;

    // The refusal of a GUI that declares both a text tooltip and a message manager.
    static constexpr const char* kBothTooltipsMessage = "Can't have both \"text_tooltip\" and \"messagemanager\".";

    // Build flags.
    static constexpr uint32_t kFlagStrict = 2;
    static constexpr uint32_t kFlagRecordUsedComponents = 4;

    // Throws CException when the MIDI assignment manager's layout is not 16 x 130.
    UIBuilder(IPresetManager* inPresetManager, IMidiAssignmentManager* inMidiAssignmentManager,
              SmartComponent* inRootComponent, int32_t inSlotIndex);
    ~UIBuilder() override;

    UIBuilder(const UIBuilder&) = delete;
    UIBuilder& operator=(const UIBuilder&) = delete;

    // The parameter-controller generator: the builder of the core has no parameters.
    void DumpParametersInfo(bool /*inIncludeMidiHelpers*/) override {}
    IPresetManager* GetPresetManager() override { return mPresetManager; }
    IUndoSystem* GetUndoSystem() override { return mCatalog.mUndoSystem ? mCatalog.mUndoSystem(*this) : nullptr; }

    // Reads the GUI file and builds it under the root. False after a reported failure, whose text
    // GetLastError() gives; every error, of every pass, is caught here. A failed build leaves no
    // component of its own under the root.
    virtual bool BuildUI(const std::string& inPath, const std::string& inSlotName, bool inAddResourceFolders);
    // Resolution choice (scale, root size and menu font; image size variant; selection).
    virtual void UpdateRootCompSize();
    virtual void SetResolution(const std::string& inName);
    virtual void UpdateImagesForResolution();
    // Hooks for what neither the builder nor its catalog knows: "sharedcomponents" children,
    // component elements and action elements. The builder's own answers: true, null, null.
    virtual bool BuildCustomSharedComponent(XmlNode* inElement);
    virtual SmartComponent* CreateCustomComponent(XmlNode* inElement, const std::string& inTitle);
    virtual ISmartComponentListener* CreateCustomAction(XmlNode* inElement, const std::string& inTitle);
    // The identifier of a parameter named in the GUI XML; here the name read as a decimal number.
    virtual int32_t GetParamIdFromName(const std::string& inComponentName, const std::string& inParamName,
                                       bool& ioInternal);
    // The slider factory (the catalog's): true and a new slider for the slider element names.
    virtual bool CreateSlider(SmartComponent*& outWidget, XmlNode* inElement, const std::string& inElementName,
                              const std::string& inTitle);
    // The components pass.
    virtual bool BuildChildren(XmlNode* inElement, SmartComponent* inComponent, int inDepth);
    virtual void BuildComponentNode(XmlNode* inElement, SmartComponent* inParent, int inDepth);
    virtual void BuildXMLFileComponentNode(SmartComponent* inParent, int inDepth, XmlNode* inElement);

    void SetBuildFlags(uint32_t inFlags);
    uint32_t GetBuildFlags() const { return mFlags; }
    const std::string& GetLastError() const { return mLastError; }
    const std::string& GetXmlPath() const { return mXmlPath; }
    const std::string& GetSlotName() const { return mSlotName; }
    UIBuilderContext& GetContext() { return mContext; }
    const UIBuilderContext& GetContext() const { return mContext; }
    SmartComponent* GetRootComponent() const { return mRootComponent; }
    IMidiAssignmentManager* GetMidiAssignmentManager() const { return mMidiAssignmentManager; }
    // What the builder knows beyond its own passes; filled before the first build.
    ElementCatalog& GetCatalog() { return mCatalog; }
    const ElementCatalog& GetCatalog() const { return mCatalog; }

    // The shared components of the current build; the catalog's shared-components hook makes
    // them. All go at the next shared-components pass, with a failed build or with the builder.
    struct SharedComponents
    {
        // The message manager, registered as "Message Manager": placed under the component named
        // mMessageManagerParent once the components exist, or at once under the root.
        std::unique_ptr<SmartComponent> mMessageManager;
        std::string mMessageManagerParent;
        std::unique_ptr<ParamTooltipManager> mParamTooltipManager;
        std::unique_ptr<TextTooltipManager> mTextTooltipManager;
        std::unique_ptr<Tooltip> mTooltip;
        // The others, by their element name.
        std::map<std::string, std::unique_ptr<juce::Component>> mByElement;
    };
    SharedComponents& GetSharedComponents() { return mShared; }
    // The shared component made for that element name; null when the GUI declares none.
    juce::Component* GetSharedComponent(const std::string& inElementName) const;

    // Lookups by exact name.
    SmartComponent* FindComponent(const std::string& inName) const;
    ISmartComponentListener* FindAction(const std::string& inName) const;
    // The component named by an attribute (string constants applied); null when the attribute is
    // absent and not required; throws when it is required and absent or names no component.
    SmartComponent* GetComponentFromAttribute(const XmlAttribute* inAttribute, const std::string& inAttributeName,
                                              const std::string& inNodeName, bool inRequired) const;
    void SetDebugListener(ISmartComponentListener* inListener);
    ISmartComponentListener* GetDebugListener() const { return mDebugListener; }

    // The two resources folders of an instrument slot's GUI file.
    static std::pair<std::string, std::string> ComputeSlotResourceFolders(const std::string& inSlotName,
                                                                          const std::string& inPath);

    // Constants and macros.
    bool BuildConstantsAndMacrosNode(XmlNode* inNode, bool inAddReservedConstants);
    void ResetLayoutConstants();
    void BuildConstantsFileNode(XmlNode* inNode);

    // Resolutions and the editor's size.
    bool BuildResolutionsNode(XmlNode* inNode);
    void SetBestResolution(int32_t inMaxWidth, int32_t inMaxHeight, float inDisplayScale);
    bool ZoomIn();
    bool ZoomOut();
    std::vector<Resolution> GetResolutions() const { return mContext.mResolutions; }

    // Predefined styles.
    bool BuildPredefinedStylesNode(XmlNode* inNode);
    void BuildPredefinedStylesFile(XmlNode* inElement);
    void DeclarePredefinedStyle(XmlNode* inElement);
    void UndeclarePredefinedStyle(XmlNode* inElement);
    void BuildPredefinedStylesArray(XmlNode* inElement);

    // Shared components.
    bool BuildSharedComponentsNode(XmlNode* inNode);

    // Component nodes: places a new component under its parent, lays it out and registers it.
    void AddComponent(SmartComponent* inParent, SmartComponent* inComponent, XmlNode* inElement);

    // The component factory: a new widget for the element name (the caller owns it), or null.
    // Clears ioBuildChildren for widgets that read their own children.
    SmartComponent* CreateComponent(XmlNode* inElement, const std::string& inElementName, const std::string& inTitle,
                                    bool& ioBuildChildren);

    // The actions pass and the action factory.
    bool BuildActionsNode(XmlNode* inNode);
    ISmartComponentListener* CreateAction(XmlNode* inElement, const std::string& inElementName,
                                          const std::string& inTitle);
    bool BuildConnect(XmlNode* inElement);
    bool BuildMultiConnect(XmlNode* inElement);
    static bool IsMainEditorOnlyComponent(const std::string& inName);

    // Commands of the built editor, answered by the catalog's hooks.
    void OpenAboutBox();
    void FocusSearchBar();
    std::vector<std::string> GetTutorialNames();

    // Diagnostics for the authors of GUI files.
    void WriteUsedComponentsFile();
    // Shows every step of every tutorial once (the catalog's hook); false, with the error set,
    // when one names a missing component.
    bool CheckTutorialsAreValid();
    // Saves the component's position into a copy of the GUI file that declares it (the file itself
    // is never written): the copy lies in the diagnostics folder when one is set, else beside the
    // file. A copy already there is read and updated. True when a copy was written.
    bool SaveComponentBoundsInFile(SmartComponent* inComponent, const std::string& inPath);
    XmlNode* FindComponentNode(SmartComponent* inComponent, XmlNode* inElement);
    void CollectXmlFileComponentFiles(XmlNode* inElement, std::vector<std::string>& ioPaths);
    // Where the diagnostics write (empty: beside the GUI file); the copy a save writes for a file.
    void SetDiagnosticsFolder(const std::string& inFolder) { mDiagnosticsFolder = inFolder; }
    const std::string& GetDiagnosticsFolder() const { return mDiagnosticsFolder; }
    std::string GetDiagnosticsPath(const std::string& inPath) const;
    std::string GetUsedComponentsPath() const;

    SampleMissingPopup* mSampleMissingPopup = nullptr;
    TutorialAction* mTutorialAction = nullptr;

protected:
    // The work of BuildUI from the parse to the finishing phases; throws.
    bool BuildFromFile(const std::string& inPath);
    void FinishBuild();
    // Runs one after-load step of a component or action. A standard exception is logged; a checking
    // build (which records the used components) fails on it, other builds go on with the others.
    void RunAfterLoadStep(const std::string& inName, const std::function<void()>& inStep);
    // Takes the components that a failed build attached under the root off it and deletes them,
    // with its actions and shared objects.
    void DetachBuiltComponents();
    // Releases the documents of the build; the styles pointing into them are forgotten first.
    void ReleaseBuildDocuments();
    void ForgetStylesOf(const std::vector<const XmlDocument*>& inDocuments);
    // Forgets the styles that an XML-file component's own styles node declared (those of style
    // files it read stay).
    void ForgetStylesDeclaredBetween(const std::map<std::string, XmlNode*>& inBefore,
                                     const std::map<std::string, XmlNode*>& inAfter);
    // Deletes the shared objects of an earlier shared-components pass.
    void ResetSharedComponents();
    IParameterController* GetSizeParamController();

    uint32_t mFlags = 0;
    std::string mXmlPath;
    std::string mSlotName;
    std::string mLastError;
    SmartComponent* mRootComponent = nullptr;
    UIBuilderContext mContext;
    std::map<std::string, int32_t> mComponentTimes;
    std::map<std::string, int32_t> mActionTimes;
    int32_t mConstantsTime = 0;
    ElementCatalog mCatalog;
    SharedComponents mShared;
    std::unique_ptr<IParameterController> mSizeParamController;
    ISmartComponentListener* mDebugListener = nullptr;
    // Copies of predefined styles ("for" iterations, "array" entries, derived styles), kept for the
    // builder's life: the style table points into them.
    std::vector<std::unique_ptr<XmlDocument>> mStyleCopies;
    // The styles declared while a style file ("predef-xml-file") was read, plain, derived or made
    // by its loops: they stay declared after the XML-file component that read the file.
    std::set<const XmlNode*> mStyleFileStyles;
    // Files read during one build, with their text buffers; released at its end.
    std::vector<std::unique_ptr<XmlDocument>> mBuildDocuments;
    std::vector<std::unique_ptr<std::string>> mBuildBuffers;
    bool mResizing = false;
    IPresetManager* mPresetManager = nullptr;
    IMidiAssignmentManager* mMidiAssignmentManager = nullptr;
    std::string mDiagnosticsFolder;
    // Names that the current build registered under the root, so that a failed build takes its
    // components off again.
    std::vector<std::string> mAddedToRoot;
    // How many XML-file components are being built inside each other, and the most allowed.
    static constexpr int kMaxXmlFileDepth = 32;
    int mXmlFileDepth = 0;
    // The constants files being read inside each other, outermost first, and how deep they may go.
    static constexpr std::size_t kMaxConstantsFileDepth = 16;
    std::vector<std::string> mConstantsFiles;
    // The GUI file of the current build, with its text.
    std::unique_ptr<XmlDocument> mDocument;
    std::unique_ptr<std::string> mDocumentBuffer;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
