/*
 * Builds a view's components and actions from an XML file and looks after the objects they share.
 * BuildUI guards the whole run: BuildFromFile reads the sections in a fixed order, then
 * FinishBuild runs the steps that need all components to exist. The sections communicate through
 * mContext, which holds the name tables, constants, styles and flags. An exception that reaches
 * BuildUI undoes the build through DetachBuiltComponents. The XML documents are released at the
 * end of each run, whether it succeeded or not.
 */
#include "DeclarativeUI/UIBuilder.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "FileTools.h"
#include "MidiConfig/MidiAssignmentConfig.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "NLookAndFeel.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <fstream>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

bool IsStandaloneApplication()
{
    return juce::JUCEApplicationBase::isStandaloneApp();
}

} // namespace

UIBuilder::UIBuilder(IPresetManager* inPresetManager, IMidiAssignmentManager* inMidiAssignmentManager,
                     SmartComponent* inRootComponent, int32_t inSlotIndex)
    : mRootComponent(inRootComponent), mPresetManager(inPresetManager), mMidiAssignmentManager(inMidiAssignmentManager)
{
    // -1 stands for no size parameter; GetSizeParamController creates nothing while it is set.
    mContext.mSizeParamId = -1;
    mContext.mScale = 1.0f;
    mContext.mCheckBounds = true;
    ResetLayoutConstants();
    mContext.mRootComponent = inRootComponent;
    mContext.mSlotIndex = inSlotIndex;
    mContext.mResourcesFolder = Resources::GetInstance()->GetResourcesFolder();
    mContext.mGenerator = this;
    // The callback holds this builder's address, so a copy of the context must not call it after
    // the builder is gone.
    mContext.mParamNameToId = [this](const std::string& inComponent, const std::string& inParam, bool& ioInternal) {
        return GetParamIdFromName(inComponent, inParam, ioInternal);
    };
    mContext.mStrict = false;
    mContext.mRecordUsedComponents = false;
    mContext.mMidiAssignmentManager = inMidiAssignmentManager;
    mContext.mStandalone = IsStandaloneApplication();
    // The assignment manager has to agree with the channel and controller counts compiled in here;
    // a mismatch stops construction. Without a manager there is nothing to compare.
    if (inMidiAssignmentManager &&
        !inMidiAssignmentManager->MatchesConfigLayout(MidiAssignmentConfig::kNbChannels,
                                                      MidiAssignmentConfig::kNbControllersPerChannel))
        throw CException("MidiAssignmentConfig NbChannels/kNbControllersPerChannel not linked to values on VST3 side",
                         "Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::UIBuilder", __LINE__);
    mContext.mComponents.clear();
    // The root is entered under a fixed name so that lookups by name can find it like other
    // components. DetachBuiltComponents puts the same entry back after clearing the table.
    if (inRootComponent)
        mContext.mComponents["View Component"] = inRootComponent;
}

UIBuilder::~UIBuilder()
{
    mContext.mActions.clear();
    mStyleCopies.clear();
    mBuildDocuments.clear();
    mBuildBuffers.clear();
    mSizeParamController.reset();
    // This destroys the tooltip managers, whose destructor calls RemoveListener on each component
    // still registered. Those components must therefore still exist here, or have reported their
    // deletion to the manager before.
    ResetSharedComponents();
    mComponentTimes.clear();
    mActionTimes.clear();
}

void UIBuilder::SetBuildFlags(uint32_t inFlags)
{
    mFlags = inFlags;
    mContext.mStrict = (inFlags & kFlagStrict) != 0;
    mContext.mRecordUsedComponents = (inFlags & kFlagRecordUsedComponents) != 0;
    if (mRootComponent)
        mRootComponent->mDebugFlags = static_cast<int32_t>(inFlags);
    // This reaches the components registered so far; one added to the table later does not get its
    // flags from this loop.
    for (auto& [name, component] : mContext.mComponents)
        if (component)
            component->mDebugFlags = static_cast<int32_t>(inFlags);
}

SmartComponent* UIBuilder::FindComponent(const std::string& inName) const
{
    return mContext.FindComponent(inName);
}

ISmartComponentListener* UIBuilder::FindAction(const std::string& inName) const
{
    return mContext.FindAction(inName);
}

SmartComponent* UIBuilder::GetComponentFromAttribute(const XmlAttribute* inAttribute, const std::string& inAttributeName,
                                                     const std::string& inNodeName, bool inRequired) const
{
    // A missing attribute is an error only when it is required; otherwise the result is null. A
    // name that is given but matches no component throws in both cases.
    if (inRequired)
        xml_tools::CheckRequiredAttribute(inAttribute, kUIBuilderLocation, __LINE__, inAttributeName);
    if (!inAttribute)
        return nullptr;
    // The value is read by its size, not up to a zero byte, and string constants are replaced
    // before the lookup, so the XML may name a component through a constant.
    const std::string name = ApplyStringConstants(std::string(inAttribute->value(), inAttribute->value_size()),
                                                  mContext.mStringConstants);
    SmartComponent* component = mContext.FindComponent(name);
    if (!component)
        NUIB_THROW("Widget (" + name + ") not found on node " + inNodeName);
    return component;
}

void UIBuilder::SetDebugListener(ISmartComponentListener* inListener)
{
    if (inListener == mDebugListener)
        return;
    // The old listener leaves all components before the new one is added, so a component does not
    // report to both. Passing null just removes the old one.
    for (auto& [name, component] : mContext.mComponents)
        if (component && mDebugListener)
            component->RemoveListener(mDebugListener);
    mDebugListener = inListener;
    if (mDebugListener)
        for (auto& [name, component] : mContext.mComponents)
            if (component)
                component->AddListener(mDebugListener);
}

bool UIBuilder::BuildCustomSharedComponent(XmlNode* /*inElement*/)
{
    return true;
}

SmartComponent* UIBuilder::CreateCustomComponent(XmlNode* /*inElement*/, const std::string& /*inTitle*/)
{
    return nullptr;
}

ISmartComponentListener* UIBuilder::CreateCustomAction(XmlNode* /*inElement*/, const std::string& /*inTitle*/)
{
    return nullptr;
}

int32_t UIBuilder::GetParamIdFromName(const std::string& /*inComponentName*/, const std::string& inParamName,
                                      bool& /*ioInternal*/)
{
    // Here the parameter name is the id written as text: "12" gives 12. Text that does not start
    // with a number makes stoi throw, which during a build ends in BuildUI's error handling.
    return std::stoi(inParamName);
}

std::pair<std::string, std::string> UIBuilder::ComputeSlotResourceFolders(const std::string& inSlotName,
                                                                          const std::string& inPath)
{
    const std::string separator = GetPathSeparator();
    // The base lies three directory steps above the file: for /a/b/c/view.xml it is /a, and a slot
    // S then gets /a/S/resources as its second folder.
    const std::string base = GetDirectoryOfPath(GetDirectoryOfPath(GetDirectoryOfPath(inPath)));
    const std::string second = base + separator + inSlotName + separator + "resources";
    std::string folder;
    if (GetFolderOrParentOfData(base, folder))
        return {second, second};
    return {GetDirectoryOfPath(folder) + separator + inSlotName + separator + "resources", second};
}

bool UIBuilder::BuildUI(const std::string& inPath, const std::string& inSlotName, bool inAddResourceFolders)
{
    CTiming timing("Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::BuildUI");
    mXmlPath = inPath;
    mSlotName = inSlotName;
    bool result = false;
    // The file is opened just to see whether it can be read, and the temporary stream closes at
    // once. On failure the existing components stay untouched, while the closing steps below still
    // run.
    if (!std::ifstream(inPath).is_open())
    {
        mLastError = "[XML] File not existing " + inPath;
        NLOG("gui", kLogError, NLOG_LOCATION, mLastError);
    }
    else
    {
        NLOG("gui", kLogNotice, "[XML] Parse file ", inPath);
        // The list is emptied so that undoing a failed build removes the root children added by
        // this run and not those of an earlier one.
        mAddedToRoot.clear();
        try
        {
            if (inAddResourceFolders)
            {
                if (inSlotName.empty())
                {
                    Resources::GetInstance()->AddNewResourcesPath(GetDirectoryOfPath(inPath));
                }
                else
                {
                    const auto folders = ComputeSlotResourceFolders(inSlotName, inPath);
                    NLOG("init", kLogNotice, "[BuildUI Slot] Tonebay : instrument_resources_path : ", folders.first);
                    Resources::GetInstance()->AddNewResourcesPath(folders.first);
                    Resources::GetInstance()->AddNewResourcesPath(folders.second);
                }
            }
            // A false result without an exception keeps what was built; DetachBuiltComponents runs
            // for exceptions alone.
            result = BuildFromFile(inPath);
        }
        catch (const std::exception& error)
        {
            mLastError = "[XML] Error on parse file " + inPath + " : " + error.what();
            NLOG("gui", kLogError, NLOG_LOCATION, mLastError);
            result = false;
            DetachBuiltComponents();
        }
        catch (...)
        {
            mLastError = "[XML] Error on parse file " + inPath;
            NLOG("gui", kLogError, NLOG_LOCATION, mLastError);
            result = false;
            DetachBuiltComponents();
        }
    }
    // The used components are written after a failed build too. An error in writing them is logged
    // and does not change the result of the build.
    try
    {
        WriteUsedComponentsFile();
    }
    catch (const std::exception& error)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "Could not write the used components: ", error.what());
    }
    ReleaseBuildDocuments();
    return result;
}

bool UIBuilder::BuildFromFile(const std::string& inPath)
{
    // The parsed nodes point into the text buffer, so document and buffer are members that live on
    // together until ReleaseBuildDocuments, beyond the end of this method.
    mDocument = std::make_unique<XmlDocument>();
    mDocumentBuffer = std::make_unique<std::string>();
    XmlNode* root = nullptr;
    try
    {
        root = xml_tools::LoadFileAndGetRootNode(inPath, mDocument.get(), *mDocumentBuffer);
    }
    catch (const std::exception& error)
    {
        // The parser's message is matched just to log a more helpful hint; the same exception then
        // goes on to BuildUI.
        if (std::string(error.what()).find("with message: \"expected element name\"") != std::string::npos)
            NLOG("gui", kLogError, NLOG_LOCATION,
                 " Error parsing the XML document, you might have too many closing brackets ", inPath);
        throw;
    }
    const xml_tools::ScopedSourceText source(*mDocumentBuffer, inPath);
    if (!root)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Error on opening XML document ", inPath);
        xml_tools::CheckRequiredNode(nullptr, kUIBuilderLocation, __LINE__, "rootnode");
    }

    bool result = true;
    // The look-and-feel is one instance shared by all builders, so the builder of slot 0 alone
    // sets it up and the others leave it as it is.
    if (mContext.mSlotIndex == 0)
        result = NLookAndFeel::GetInstance()->InitFromXML(root->first_node("lookandfeel"), mContext);

    // The call stands before "&& result" so that it runs even after an earlier section returned
    // false; the other way round, the first failure would skip the rest. Constants come before the
    // sections that may refer to them.
    result = BuildConstantsAndMacrosNode(root->first_node("constants"), true) && result;
    result = BuildResolutionsNode(root->first_node("resolutions")) && result;
    result = BuildPredefinedStylesNode(root->first_node("predefined-styles")) && result;
    result = BuildSharedComponentsNode(root->first_node("sharedcomponents")) && result;

    {
        CTiming timing("BuildComponentsNode");
        XmlNode* components = root->first_node("components");
        xml_tools::CheckRequiredNode(components, kUIBuilderLocation, __LINE__, "components");
        // A root without a parent supplies its size as constants before its children are built:
        // 800 by 600 gives PW = 800 and PH = 600. A dimension of zero is not set yet and leaves
        // its constant alone.
        if (mRootComponent && !mRootComponent->getParentComponent())
        {
            if (mRootComponent->getWidth() != 0)
                mContext.mNumericConstants["PW"] = mRootComponent->getWidth();
            if (mRootComponent->getHeight() != 0)
                mContext.mNumericConstants["PH"] = mRootComponent->getHeight();
        }
        // A "components" element without attributes leaves the root as the view made it.
        if (mRootComponent && components->first_attribute())
            SmartComponent::GetSmartComponentAttribute(components, mRootComponent, mContext);
        result = BuildChildren(components, mRootComponent, 0) && result;
    }

    // Actions are optional and come after the components, so that the components they name can
    // already be found.
    if (XmlNode* actions = root->first_node("actions"))
        result = BuildActionsNode(actions) && result;

    FinishBuild();
    return result;
}

void UIBuilder::RunAfterLoadStep(const std::string& inName, const std::function<void()>& inStep)
{
    try
    {
        inStep();
    }
    catch (const std::exception& error)
    {
        NLOG("gui", kLogError, "InitAfterAllGUILoaded of ", inName, " failed: ", error.what());
        // When used components are recorded the error is thrown on, and BuildUI then takes down
        // the whole build. Exceptions not derived from std::exception pass through here in either
        // case.
        if (mContext.mRecordUsedComponents)
            throw;
    }
}

void UIBuilder::FinishBuild()
{
    if (mShared.mMessageManager)
    {
        SmartComponent* parent = nullptr;
        if (!mShared.mMessageManagerParent.empty())
        {
            // The parent is looked up by name at this late point because it may be any component
            // the XML has built. An unknown name throws and so undoes the build.
            parent = mContext.FindComponent(mShared.mMessageManagerParent);
            if (!parent)
                NUIB_THROW("Couldn't find component " + mShared.mMessageManagerParent + " (parent of messagemanager)");
            if (mContext.mMessageManager)
            {
                // addChildComponent does not change visibility, hence the separate setVisible; the
                // index -1 puts the message manager in front of its siblings.
                mContext.mMessageManager->setVisible(true);
                parent->addChildComponent(mContext.mMessageManager, -1);
            }
        }
        mShared.mMessageManager->UpdateAfterChildrenLoading();
    }
    {
        CTiming timing("InitAfterAllGUILoaded");
        // Copies: an initialisation may register further entries.
        const auto components = mContext.mComponents;
        // One component that cannot finish its set-up is logged and left as it is: the editor opens
        // with the others, except in a checking build, which fails.
        for (const auto& entry : components)
        {
            SmartComponent* component = entry.second;
            if (component)
                RunAfterLoadStep(entry.first, [&] { component->InitAfterAllGUILoaded(this); });
        }
        // The table owns the actions, so plain pointers are copied. An initialisation may add
        // actions, which are not visited by this loop, but must not remove one that is still to be
        // visited.
        std::vector<std::pair<std::string, ISmartComponentListener*>> actions;
        for (auto& [name, action] : mContext.mActions)
            if (action)
                actions.emplace_back(name, action.get());
        for (const auto& entry : actions)
        {
            ISmartComponentListener* action = entry.second;
            RunAfterLoadStep(entry.first, [&] { action->InitAfterAllGUILoaded(this); });
        }
    }
    {
        CTiming timing("InitAsynchronouslyAtTheEnd (not asynchronous for now)");
        // A fresh copy is taken so that components registered during the initialisation above are
        // included. These calls are not wrapped in RunAfterLoadStep, so an exception here fails
        // the build.
        const auto components = mContext.mComponents;
        for (auto& [name, component] : components)
            if (component)
                component->InitAsynchronouslyAtTheEnd();
    }
    // The sum is kept in microseconds and divided once at the end, so short times still count:
    // three entries of 700 each print 0 ms, while the total prints 2 ms.
    int64_t sum = 0;
    for (const auto* times : {&mComponentTimes, &mActionTimes})
        for (const auto& [key, microseconds] : *times)
        {
            NLOG("timing", kLogInfo, "[", key, "] BuildUI Loading time : ", microseconds / 1000, " ms.");
            sum += microseconds;
        }
    NLOG("timing", kLogInfo, "[CONSTANTS] BuildUI Loading time : ", mConstantsTime / 1000, " ms.");
    NLOG("timing", kLogInfo, "[COMPONENTS+ACTIONS] BuildUI Loading time : ", sum / 1000, " ms.");
    NLOG("timing", kLogNotice, "[IMAGES] BuildUI Loading time : ",
         NorvaneImageManager::GetInstance()->GetTotalLoadTimeUs() / 1000, " ms.");
    NLOG("timing", kLogNotice, "[XML] Parse file OK. (", mContext.mComponents.size(), " Components)");
}

void UIBuilder::ReleaseBuildDocuments()
{
    // The style table may point into the documents going now: such entries go with them.
    std::vector<const XmlDocument*> released;
    if (mDocument)
        released.push_back(mDocument.get());
    for (const auto& document : mBuildDocuments)
        released.push_back(document.get());
    // This must come before the documents are destroyed, because finding out which document a
    // style belongs to means walking up its nodes.
    ForgetStylesOf(released);
    mStyleFileStyles.clear();
    mBuildDocuments.clear();
    mBuildBuffers.clear();
    mDocument.reset();
    mDocumentBuffer.reset();
}

void UIBuilder::ForgetStylesOf(const std::vector<const XmlDocument*>& inDocuments)
{
    // The loop header does not advance: erase already returns the following entry, and the other
    // branch steps by itself.
    for (auto entry = mContext.mPredefinedStyles.begin(); entry != mContext.mPredefinedStyles.end();)
    {
        // An entry with a null node, or with a node that hangs in no document, is kept.
        const XmlDocument* document = entry->second ? entry->second->document() : nullptr;
        if (document && std::find(inDocuments.begin(), inDocuments.end(), document) != inDocuments.end())
            entry = mContext.mPredefinedStyles.erase(entry);
        else
            ++entry;
    }
}

void UIBuilder::DetachBuiltComponents()
{
    // Components first, while the tooltip managers and actions that listen to them still live.
    if (mRootComponent)
        for (auto name = mAddedToRoot.rbegin(); name != mAddedToRoot.rend(); ++name)
        {
            // The unique_ptr takes the child over from the root's list, so the child is deleted at
            // the end of each pass, after it has left the JUCE parent. Children go in the reverse
            // order of their adding.
            std::unique_ptr<SmartComponent> child(mRootComponent->UnregisterChild(*name));
            if (child)
                mRootComponent->removeChildComponent(child.get());
        }
    mAddedToRoot.clear();
    // The table holds plain pointers, which no longer lead anywhere once the children are deleted,
    // so it is emptied and the root entered again.
    mContext.mComponents.clear();
    if (mRootComponent)
        mContext.mComponents["View Component"] = mRootComponent;
    mContext.mActions.clear();
    mTutorialAction = nullptr;
    mSampleMissingPopup = nullptr;
    ResetSharedComponents();
}

void UIBuilder::ResetSharedComponents()
{
    // The managers go first: their destructor still hides the tooltip on its display, so the
    // display must outlive them.
    mShared.mParamTooltipManager.reset();
    mShared.mTextTooltipManager.reset();
    // The entry is erased only if it points to this builder's own message manager; another
    // component registered under that name stays. It has to happen before the reset below, which
    // would leave a dangling pointer in the table.
    const auto registered = mContext.mComponents.find("Message Manager");
    if (registered != mContext.mComponents.end() && mShared.mMessageManager &&
        registered->second == mShared.mMessageManager.get())
        mContext.mComponents.erase(registered);
    mShared.mMessageManager.reset();
    mShared.mTooltip.reset();
    mShared.mMessageManagerParent.clear();
    mShared.mByElement.clear();
    // The context keeps plain copies of these pointers, which would dangle after the resets above.
    mContext.mMessageManager = nullptr;
    mContext.mParamTooltipManager = nullptr;
    mContext.mTextTooltipManager = nullptr;
}

juce::Component* UIBuilder::GetSharedComponent(const std::string& inElementName) const
{
    const auto found = mShared.mByElement.find(inElementName);
    return found == mShared.mByElement.end() ? nullptr : found->second.get();
}

void UIBuilder::OpenAboutBox()
{
    // Without a callback in the catalogue the request does nothing.
    if (mCatalog.mOpenAboutBox)
        mCatalog.mOpenAboutBox(*this);
}

void UIBuilder::FocusSearchBar()
{
    if (mCatalog.mFocusSearchBar)
        mCatalog.mFocusSearchBar(*this);
}

std::vector<std::string> UIBuilder::GetTutorialNames()
{
    return mCatalog.mTutorialNames ? mCatalog.mTutorialNames(*this) : std::vector<std::string>();
}

IParameterController* UIBuilder::GetSizeParamController()
{
    // The controller is created at the first request that finds a size parameter, then kept. Until
    // then the result is null and later calls try again, so an id set by a later build is picked
    // up.
    if (!mSizeParamController && mContext.mSizeParamId != -1)
        mSizeParamController = CreateParameterController(mContext.mSizeParamId, nullptr, nullptr);
    return mSizeParamController.get();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
