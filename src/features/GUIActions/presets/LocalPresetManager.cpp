/*
 * Saves the values of chosen groups of parameters as small XML files and loads them back into the
 * same parameters. Create reads the groups, called targets, from the interface description and
 * binds their ids, and the folder setters build one index over factory and user presets. Loading
 * and saving both begin with InitParamIdsFromTarget, whose ordered list gives meaning to the ids
 * in a file, so both must build it alike. A load writes the parameters, stores the preset's name
 * in the target's name parameter and tells the handlers. Most failures leave a code in mLastError
 * for GetLastErrorMessage.
 */
#include "GUIActions/presets/LocalPresetManager.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "FileTools.h"
#include "GUIActions/presets/LocalPresetFiles.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace UBU = DeclarativeUI::UIBuilderUtils;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCategory = "Local Preset Manager";
constexpr const char* kLocalPresetsLocation = "jucenorvanelib/src/GUIActions/presets/LocalPresetManager";

// An absent attribute and an empty one both give an empty string. The text is built with its
// explicit size, as rapidxml does not promise a terminating zero in every parse mode.
std::string AttributeText(const char* inName, rapidxml::xml_node<char>* inElement, rapidxml::xml_node<char>* inStyle,
                          const DUI::UIBuilderContext& inContext)
{
    const rapidxml::xml_attribute<char>* attribute = UBU::GetAttribute(inName, inElement, inStyle);
    if (attribute == nullptr)
        return {};
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

bool BoolAttribute(const char* inName, rapidxml::xml_node<char>* inElement, rapidxml::xml_node<char>* inStyle,
                   const DUI::UIBuilderContext& inContext)
{
    const rapidxml::xml_attribute<char>* attribute = UBU::GetAttribute(inName, inElement, inStyle);
    if (attribute == nullptr)
        return false;
    return xml_tools::GetBoolAttributeWithConstants(attribute, inElement->name(), inContext.mNumericConstants);
}

// The controller that carries exactly this parameter among the binding's entries, or null.
IParameterController* ControllerOf(DUI::IViewControlled& inBinding, int32_t inParamId)
{
    // Compares the id the controller itself reports, not the one in the entry, so an entry whose
    // controller stands for another parameter does not match.
    for (DUI::ParamControllerEntry& entry : inBinding.GetEntries())
        if (entry.mController && entry.mController->GetParamId() == inParamId)
            return entry.mController.get();
    return nullptr;
}

// Whether a component and all its parents are visible on a window that is not minimised.
bool IsComponentShowing(const juce::Component* inComponent)
{
    if (inComponent == nullptr || !inComponent->isShowing())
        return false;
    const juce::ComponentPeer* peer = inComponent->getPeer();
    return peer == nullptr || !peer->isMinimised();
}

// Collects what the manager's constructor needs while the XML is read. mTargets and
// mPresetNameParams grow together, one element per block, so the same index names a target in
// both. mBoundIds gathers the ids met on the way, because the manager can only reach parameters it
// is bound to itself.
struct CreationContext
{
    DUI::UIBuilderContext& mContext;
    const std::string& mTitle;
    std::vector<int32_t> mBoundIds;
    std::vector<std::vector<LocalPresetManager::ControlledItem>> mTargets;
    std::vector<int32_t> mPresetNameParams;

    int32_t IdOf(const std::string& inName)
    {
        bool internal = false;
        return mContext.mParamNameToId(mTitle, inName, internal);
    }
    // Needs a target opened by ReadControlledBlock, since it adds to the last one. The item keeps
    // the view pointer and -1 as id; the view's parameters are read from it again at each load or
    // save.
    void AddView(DUI::IViewControlled* inView)
    {
        mTargets.back().push_back({inView, -1});
        for (const DUI::ParamControllerEntry& entry : inView->GetEntries())
            mBoundIds.push_back(entry.mParamId);
    }
    void AddViewsRecursively(juce::Component* inComponent)
    {
        if (inComponent == nullptr)
            return;
        if (auto* view = dynamic_cast<DUI::IViewControlled*>(inComponent))
            AddView(view);
        // Descends only through children that are SmartComponents, so whatever lies below another
        // kind of child is not reached.
        for (int i = 0; i < inComponent->getNumChildComponents(); ++i)
            if (auto* child = dynamic_cast<DUI::SmartComponent*>(inComponent->getChildComponent(i)))
                AddViewsRecursively(child);
    }
    void ReadControlled(rapidxml::xml_node<char>* inElement)
    {
        rapidxml::xml_node<char>* style = UBU::GetPredefinedStyleNode(
            inElement->first_attribute("predefined-style"), mContext.mPredefinedStyles, mContext.mStringConstants);
        const std::string name = AttributeText("name", inElement, style, mContext);
        const std::string param = AttributeText("param", inElement, style, mContext);
        if (!name.empty() && !param.empty())
            throw CException(mTitle + ": controlled can't have both 'name' and 'param' attribute.", kLocalPresetsLocation, 120);
        if (name.empty() && param.empty())
            throw CException(mTitle + ": controlled requires either 'name' or 'param' attribute.", kLocalPresetsLocation, 122);
        if (!param.empty())
        {
            const int32_t id = IdOf(param);
            mBoundIds.push_back(id);
            // A null view marks an item that stands for a single parameter, which is how
            // CollectParamIds tells the two kinds apart.
            mTargets.back().push_back({nullptr, id});
            return;
        }
        // A component of that name takes precedence over an action. If neither a view nor an
        // action that is one is found, the element adds nothing to the target.
        if (DUI::SmartComponent* component = mContext.FindComponent(name))
        {
            if (BoolAttribute("recursive", inElement, style, mContext))
                AddViewsRecursively(component);
            else if (auto* view = dynamic_cast<DUI::IViewControlled*>(component))
                AddView(view);
            return;
        }
        if (auto* view = dynamic_cast<DUI::IViewControlled*>(mContext.FindAction(name)))
            AddView(view);
    }
    void ReadControlledBlock(rapidxml::xml_node<char>* inElement)
    {
        mTargets.emplace_back();
        rapidxml::xml_node<char>* style = UBU::GetPredefinedStyleNode(
            inElement->first_attribute("predefined-style"), mContext.mPredefinedStyles, mContext.mStringConstants);
        const std::string nameParam = AttributeText("preset-name-param", inElement, style, mContext);
        // The -1 keeps this list in step with mTargets when a block has no name parameter.
        if (nameParam.empty())
            mPresetNameParams.push_back(-1);
        else
        {
            const int32_t id = IdOf(nameParam);
            mBoundIds.push_back(id);
            mPresetNameParams.push_back(id);
        }
        UBU::BuildExpandedChildren(inElement, mContext, "controlled",
                                   [this](rapidxml::xml_node<char>* inChild) { ReadControlled(inChild); }, 0);
    }
};

} // namespace

// Either side may be destroyed first: the handler takes itself off the manager's list here, and
// the manager's destructor clears mManager in the handlers it still has.
LocalPresetManager::GuiHandler::~GuiHandler()
{
    if (mManager != nullptr)
        mManager->RemoveHandler(this);
}

LocalPresetManager* LocalPresetManager::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                               DUI::UIBuilderContext& ioContext)
{
    // The blocks are read before the manager exists, because its constructor takes the full list
    // of ids to bind.
    CreationContext reading{ioContext, inTitle, {}, {}, {}};
    UBU::BuildExpandedChildren(inElement, ioContext, "controlled-block",
                               [&reading](rapidxml::xml_node<char>* inChild) { reading.ReadControlledBlock(inChild); },
                               0);

    // Held by a unique_ptr because the attribute and handler checks below may throw; release()
    // hands it to the caller at the end.
    auto manager = std::make_unique<LocalPresetManager>(inTitle, ioContext.mGenerator, reading.mBoundIds,
                                                        std::move(reading.mTargets),
                                                        std::move(reading.mPresetNameParams));
    rapidxml::xml_node<char>* style = UBU::GetPredefinedStyleNode(
        inElement->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);

    const rapidxml::xml_attribute<char>* extension = UBU::GetAttribute("extension", inElement, style);
    xml_tools::CheckRequiredAttribute(extension, kLocalPresetsLocation, 200, "extension", inTitle);
    // The extension has to be known before SetPresetFolder, which lists the files and filters them
    // by it.
    manager->SetExtension(AttributeText("extension", inElement, style, ioContext));
    const rapidxml::xml_attribute<char>* path = UBU::GetAttribute("path", inElement, style);
    xml_tools::CheckRequiredAttribute(path, kLocalPresetsLocation, 203, "path", inTitle);
    manager->SetPresetFolder(ioContext.mResourcesFolder, AttributeText("path", inElement, style, ioContext));
    manager->SetOptions(BoolAttribute("show-subfolders", inElement, style, ioContext),
                        BoolAttribute("save-only-shown-targets", inElement, style, ioContext),
                        BoolAttribute("save-all-targets", inElement, style, ioContext));

    // The attribute may be repeated, one handler each, which is why the loop goes on with
    // next_attribute.
    for (rapidxml::xml_attribute<char>* attribute = inElement->first_attribute("handler"); attribute != nullptr;
         attribute = attribute->next_attribute("handler"))
    {
        const std::string name =
            ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), ioContext.mStringConstants);
        DUI::SmartComponent* component = ioContext.FindComponent(name);
        if (component == nullptr)
            throw CException("Local Preset Manager : handler " + name + " not found.", kLocalPresetsLocation, 215);
        auto* handler = dynamic_cast<GuiHandler*>(component);
        if (handler == nullptr)
            throw CException("Local Preset Manager : handler " + name + " not a GuiHandler.", kLocalPresetsLocation, 218);
        // Comes after the folders and options are set, since AddHandler calls OnManagerLinked at
        // once.
        manager->AddHandler(handler);
    }
    // The number is a position among the entries of a view, not a parameter id; CollectParamIds
    // compares it with its loop counter.
    if (const rapidxml::xml_attribute<char>* prioritary = inElement->first_attribute("prioritary-param"))
        manager->SetPrioritaryParam(std::atoi(std::string(prioritary->value(), prioritary->value_size()).c_str()));
    return manager.release();
}

LocalPresetManager::LocalPresetManager(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                       const std::vector<int32_t>& inParamIds,
                                       std::vector<std::vector<ControlledItem>> inTargets,
                                       std::vector<int32_t> inPresetNameParams)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      DUI::ISmartComponentListener(inTitle),
      mTargets(std::move(inTargets)),
      mPresetNameParams(std::move(inPresetNameParams))
{
    // Keeps a std::exception from a slot out of the code that emitted the signal and logs it with
    // the slot's name.
    const auto guarded = [this](const char* inWhat, const std::function<void()>& inCall) {
        try
        {
            inCall();
        }
        catch (const std::exception& e)
        {
            NLOG(kCategory, kLogError, " ", inWhat, " : ", e.what());
        }
    };
    DUI::Slots::RegisterSlot<void()>("LoadPrevious", std::function<void()>([this, guarded] {
                             guarded("LoadPrevious", [this] {
                                 // Steps back with wrap-around: among 5 presets, 0 turns into 5
                                 // and loads 4, while 3 loads 2. In an empty list 0 - 1 wraps to
                                 // the largest uint64_t, which GetPresetPathFromIdx refuses.
                                 const uint64_t i = mCurrentPreset == 0 ? GetNbPresets() : mCurrentPreset;
                                 LoadPreset(i - 1, mCurrentTarget);
                             });
                         }));
    DUI::Slots::RegisterSlot<void()>("LoadNext", std::function<void()>([this, guarded] {
                             guarded("LoadNext", [this] {
                                 // Nothing to step through in an empty list.
                                 if (GetNbPresets() == 0)
                                     return;
                                 // From the last of 5 presets, (4 + 1) % 5 leads back to 0.
                                 LoadPreset((mCurrentPreset + 1) % GetNbPresets(), mCurrentTarget);
                             });
                         }));
    DUI::Slots::RegisterSlot<void(int)>("LoadIdx", std::function<void(int)>([this, guarded](int inIndex) {
                                guarded("LoadIdx", [this, inIndex] {
                                    // An index outside the list is ignored without setting an
                                    // error. The sign is tested first, as a negative value would
                                    // turn into a huge one in the cast.
                                    if (inIndex >= 0 && static_cast<uint64_t>(inIndex) < GetNbPresets())
                                        LoadPreset(static_cast<uint64_t>(inIndex), mCurrentTarget);
                                });
                            }));
}

// Slot connections are ended first, so that no signal reaches a half-destroyed manager. Clearing
// mManager then keeps the handlers' own destructors from calling into it.
LocalPresetManager::~LocalPresetManager()
{
    ExpireSlotConnections();
    for (GuiHandler* handler : mHandlers)
        handler->mManager = nullptr;
}

void LocalPresetManager::SetPresetFolder(const std::string& inResourcesFolder, const std::string& inPath)
{
    if (inPath.empty())
        throw CException("Local Preset Manager : The preset path is empty.", kLocalPresetsLocation, 270);
    // Looks at the path part by part, so "Env/../Other" is refused for its middle part while a
    // name such as "a..b" passes. This keeps the joined path below the folders it is appended to.
    for (const fs::path& part : fs::path(inPath))
        if (part == ".." || part.is_absolute())
            throw CException("Local Preset Manager : invalid preset path " + inPath, kLocalPresetsLocation, 273);
    std::string resources = inResourcesFolder;
    while (!resources.empty() && (resources.back() == '/' || resources.back() == '\\'))
        resources.pop_back();
    mFactoryFolder = resources + "/" + inPath + "/Factory/";
    const std::string userFolder = Norvane::Resources::GetInstance()->GetUserFolder();
    // Without a user folder the path stays empty: UpdatePresetList then lists no user presets and
    // SavePreset refuses to write.
    mUserFolder = userFolder.empty() ? std::string() : userFolder + "/Local Presets/" + inPath + "/User/";
    UpdatePresetList();
}

void LocalPresetManager::SetUserFolder(const std::string& inFolder)
{
    mUserFolder = inFolder;
    // File paths are made by plain concatenation, so the folder must end in a slash; an empty one
    // stays empty, as that means there is none.
    if (!mUserFolder.empty() && mUserFolder.back() != '/')
        mUserFolder += "/";
    UpdatePresetList();
}

void LocalPresetManager::SetOptions(bool inShowSubfolders, bool inSaveOnlyShownTargets, bool inSaveAllTargets)
{
    mShowSubfolders = inShowSubfolders;
    mSaveOnlyShownTargets = inSaveOnlyShownTargets;
    mSaveAllTargets = inSaveAllTargets;
}

// A handler belongs to one manager at a time, so it is taken off its former one first. Null and
// repeated handlers are ignored, and OnManagerLinked comes last, when the link holds on both
// sides.
void LocalPresetManager::AddHandler(GuiHandler* inHandler)
{
    if (inHandler == nullptr || std::find(mHandlers.begin(), mHandlers.end(), inHandler) != mHandlers.end())
        return;
    if (inHandler->mManager != nullptr && inHandler->mManager != this)
        inHandler->mManager->RemoveHandler(inHandler);
    mHandlers.push_back(inHandler);
    inHandler->mManager = this;
    inHandler->OnManagerLinked();
}

void LocalPresetManager::RemoveHandler(GuiHandler* inHandler)
{
    mHandlers.erase(std::remove(mHandlers.begin(), mHandlers.end(), inHandler), mHandlers.end());
    // The back pointer is cleared only if it still points here, so a handler that is linked to
    // another manager keeps that link.
    if (inHandler != nullptr && inHandler->mManager == this)
        inHandler->mManager = nullptr;
}

// Rebuilds both lists from disk. Only the factory list puts "Default" first. Preset indices run
// through the factory list and then the user list, so a new or removed file can shift the index of
// those after it.
void LocalPresetManager::UpdatePresetList()
{
    mFactoryPresets.clear();
    mUserPresets.clear();
    if (!mFactoryFolder.empty())
        mFactoryPresets = LocalPresetFiles::ListPresets(mFactoryFolder, mExtension, mShowSubfolders, true);
    if (!mUserFolder.empty())
        mUserPresets = LocalPresetFiles::ListPresets(mUserFolder, mExtension, mShowSubfolders, false);
}

// The index must be below the total of both lists, which the callers check. With 3 factory
// presets, index 4 is the second user preset. The entry may contain a subfolder, as in
// "Pads/Warm".
std::string LocalPresetManager::FolderOfIndex(uint64_t inIndex, std::string& outEntry)
{
    if (inIndex < mFactoryPresets.size())
    {
        outEntry = mFactoryPresets[inIndex];
        return mFactoryFolder;
    }
    outEntry = mUserPresets[inIndex - mFactoryPresets.size()];
    return mUserFolder;
}

std::string LocalPresetManager::GetPresetPathFromIdx(uint64_t inIndex)
{
    if (inIndex >= GetNbPresets())
    {
        NLOG(kCategory, kLogError, " Preset idx out of bounds.");
        mLastError = kFileNotFound;
        return {};
    }
    std::string entry;
    const std::string path = FolderOfIndex(inIndex, entry) + entry + "." + mExtension;
    std::error_code error;
    // The lists are a snapshot, so the file may have gone since. The error_code form makes a
    // failed query count as no file instead of throwing.
    if (!fs::is_regular_file(path, error))
    {
        mLastError = kCorrupted;
        return {};
    }
    return path;
}

// Returns the name without its subfolder, so two entries from different subfolders can give the
// same text.
std::string LocalPresetManager::GetPresetNameFromIdx(uint64_t inIndex)
{
    if (inIndex >= GetNbPresets())
    {
        NLOG(kCategory, kLogError, " Preset idx out of bounds.");
        mLastError = kFileNotFound;
        return {};
    }
    std::string entry;
    FolderOfIndex(inIndex, entry);
    return LocalPresetFiles::DisplayName(entry, mShowSubfolders);
}

namespace {

// The root of a preset file, or null (with the error code) when it cannot be opened.
xml_tools::Node* OpenPreset(const std::string& inPath, xml_tools::Document& ioDocument, std::string& ioBuffer,
                            int32_t& ioError)
{
    // Leaves ioError alone: an empty path comes from GetPresetPathFromIdx, which has already
    // recorded why.
    if (inPath.empty())
    {
        NLOG(kCategory, kLogError, " OpenPreset : specified path is empty.");
        return nullptr;
    }
    xml_tools::Node* root = nullptr;
    try
    {
        // rapidxml nodes point into the parsed text, so the caller supplies both document and
        // buffer and must keep them as long as it uses the root.
        root = xml_tools::LoadFileAndGetRootNode(inPath, &ioDocument, ioBuffer);
    }
    catch (const std::exception& e)
    {
        // A truncated, too deeply nested or non-XML file: reported, never thrown at the caller.
        NLOG(kCategory, kLogError, " Corrupted preset file (", inPath, "): ", e.what());
        ioError = LocalPresetManager::kCorrupted;
        return nullptr;
    }
    if (root == nullptr)
    {
        NLOG(kCategory, kLogError, " Error on opening XML file (", inPath, ")");
        ioError = LocalPresetManager::kCannotOpen;
    }
    return root;
}

// outFound tells a missing attribute from one that is present but empty, as both give an empty
// string.
std::string AttributeOf(const xml_tools::Node* inNode, const char* inName, bool& outFound)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inName);
    outFound = attribute != nullptr;
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// Only the exact flag "Factory" protects a file. A missing node, a missing flag or an unknown word
// counts as a user preset.
bool IsFactoryFlagged(const xml_tools::Node* inRoot)
{
    const xml_tools::Node* protection = inRoot->first_node("protection");
    if (protection == nullptr)
        return false;
    bool found = false;
    const std::string flag = AttributeOf(protection, "flag", found);
    if (!found || flag == "User")
        return false;
    if (flag == "Factory")
        return true;
    NLOG(kCategory, kLogError, " Unkonwn protection flag. Set to User by default");
    return false;
}

} // namespace

// Fills mParamIds with the ordered parameters of a target, or of all targets with mSaveAllTargets,
// though the given target must exist in that case too. A position in this list is the "id" written
// to a file, so a change in the order or in the filter below would give existing presets another
// meaning.
bool LocalPresetManager::InitParamIdsFromTarget(uint64_t inTarget)
{
    if (inTarget >= mTargets.size())
    {
        NLOG(kCategory, kLogError, " Trying to set param ids from an out of bounds target");
        mLastError = kCannotLoadSave;
        return false;
    }
    mParamIds.clear();
    if (mSaveAllTargets)
    {
        for (const std::vector<ControlledItem>& target : mTargets)
            for (const ControlledItem& item : target)
                CollectParamIds(item);
    }
    else
        for (const ControlledItem& item : mTargets[inTarget])
            CollectParamIds(item);
    // Parameters without a controller here, or that presets do not keep, are dropped before
    // positions are handed out. What remains has a controller, which SavePreset relies on.
    mParamIds.erase(std::remove_if(mParamIds.begin(), mParamIds.end(),
                                   [this](const ParamIdEntry& inEntry) {
                                       IParameterController* controller = ControllerOf(*this, inEntry.mParamId);
                                       return controller == nullptr || !controller->IsStored();
                                   }),
                    mParamIds.end());
    return true;
}

// Appends the parameters of one item. Hidden components are still listed, only with mStored false,
// so visibility does not move the positions of the other parameters.
void LocalPresetManager::CollectParamIds(const ControlledItem& inItem)
{
    if (inItem.mView == nullptr)
    {
        mParamIds.push_back({inItem.mParamId, true});
        return;
    }
    bool stored = true;
    if (mSaveOnlyShownTargets)
        if (auto* component = dynamic_cast<juce::Component*>(inItem.mView))
            stored = IsComponentShowing(component);
    const std::vector<DUI::ParamControllerEntry>& entries = inItem.mView->GetEntries();
    for (size_t k = 0; k < entries.size(); ++k)
    {
        // Prefers the id the controller reports, because ControllerOf searches by that one; the
        // entry's own id is used when there is no controller.
        const int32_t id = entries[k].mController ? entries[k].mController->GetParamId() : entries[k].mParamId;
        // Goes in front of the whole list, not just of this view, so that it is the first to be
        // written when a file holds it first. With position 1, a view of a, b, c gives b, a, c.
        if (static_cast<int64_t>(k) == mPrioritaryParam)
            mParamIds.insert(mParamIds.begin(), {id, stored});
        else
            mParamIds.push_back({id, stored});
    }
}

std::vector<LocalPresetManager::ParamIdEntry> LocalPresetManager::GetParamIdsOfTarget(uint64_t inTarget)
{
    if (!InitParamIdsFromTarget(inTarget))
        return {};
    // The list is moved out and the member cleared explicitly, as a moved-from vector is not
    // guaranteed to be empty.
    std::vector<ParamIdEntry> ids = std::move(mParamIds);
    mParamIds.clear();
    return ids;
}

// Reads and checks the file completely before the first parameter is written, so a file refused
// for its structure changes nothing. Single bad entries are skipped later, and the load still
// counts as successful.
bool LocalPresetManager::LoadPreset(uint64_t inIndex, uint64_t inTarget)
{
    mLastError = kNoError;
    if (!InitParamIdsFromTarget(inTarget))
        return false;
    xml_tools::Document document;
    std::string buffer;
    xml_tools::Node* root = OpenPreset(GetPresetPathFromIdx(inIndex), document, buffer, mLastError);
    if (root == nullptr)
        return false;

    // The size node states how many params the file should have; comparing it with the nodes
    // present catches files that lost or gained entries.
    const xml_tools::Node* size = root->first_node("size");
    if (size == nullptr)
    {
        NLOG(kCategory, kLogError, " Invalid preset : no size node found.");
        mLastError = kCorrupted;
        return false;
    }
    bool found = false;
    const std::string count = AttributeOf(size, "nb-params", found);
    if (!found)
    {
        NLOG(kCategory, kLogError, " Invalid preset : invalid size node format.");
        mLastError = kCorrupted;
        return false;
    }
    int64_t paramCount = 0;
    for (const xml_tools::Node* param = root->first_node("param"); param != nullptr;
         param = param->next_sibling("param"))
        ++paramCount;
    if (std::atoi(count.c_str()) != paramCount)
    {
        NLOG(kCategory, kLogError, " Invalid preset : inconsistent nb of param between size node and param nodes.");
        mLastError = kCorrupted;
        return false;
    }
    struct Entry
    {
        int64_t mIndex;
        std::string mText;
    };
    // Collected first and applied afterwards, so that a param without a value ends the load while
    // the parameters are still untouched.
    std::vector<Entry> entries;
    for (const xml_tools::Node* param = root->first_node("param"); param != nullptr;
         param = param->next_sibling("param"))
    {
        bool hasId = false;
        bool hasValue = false;
        const std::string id = AttributeOf(param, "id", hasId);
        std::string text = AttributeOf(param, "value", hasValue);
        if (!hasValue)
        {
            mLastError = kCorrupted;
            return false;
        }
        // Without an id the place in the file serves as index: the third param then means position
        // 2 in mParamIds.
        entries.push_back({hasId ? static_cast<int64_t>(std::atoi(id.c_str())) : static_cast<int64_t>(entries.size()),
                           std::move(text)});
    }

    // The preset sets each parameter to its own value, linked ones included.
    const DeclarativeUI::ScopedOutsideWrite outside;
    for (size_t position = 0; position < entries.size(); ++position)
    {
        const Entry& entry = entries[position];
        // A file may come from anywhere: an index outside the list names no parameter.
        if (entry.mIndex < 0 || entry.mIndex >= static_cast<int64_t>(mParamIds.size()))
        {
            NLOG(kCategory, kLogError, " Skipping preset entry ", position, " : no parameter at index ", entry.mIndex);
            continue;
        }
        const int32_t paramId = mParamIds[static_cast<size_t>(entry.mIndex)].mParamId;
        IParameterController* controller = ControllerOf(*this, paramId);
        if (controller == nullptr)
            continue;
        if (controller->IsData())
        {
            std::vector<uint8_t> bytes;
            if (!LocalPresetFiles::DecodeBase64(entry.mText, bytes))
                NLOG(kCategory, kLogError, " Error while reading preset (bad data for param index ", position,
                     " - name ", controller->GetName(), ")");
            // Fits the bytes to the parameter's own size: for a size of 8, 5 decoded bytes gain
            // three zeros and 10 lose the last two. Text that breaks off early is thus applied as
            // far as it was decoded.
            bytes.resize(controller->GetData().mSize, 0);
            SetParamData(paramId, {bytes.data(), static_cast<uint32_t>(bytes.size())}, true);
        }
        else
        {
            const float value = static_cast<float>(std::atof(entry.mText.c_str()));
            // Normalised values only: NaN, infinities and values out of 0..1 never reach a parameter.
            if (!(value >= 0.0f && value <= 1.0f))
            {
                NLOG(kCategory, kLogError, " Skipping preset entry ", position, " : value out of range (",
                     entry.mText, ")");
                continue;
            }
            SetParamValue(paramId, value, true);
        }
    }
    // The list is only needed during one load or save; the next one builds it anew, as visibility
    // and options may have changed.
    mParamIds.clear();
    const std::string name = GetPresetNameFromIdx(inIndex);
    SetStringParam(inTarget, name);
    // Set only after a successful load, so that LoadPrevious and LoadNext step on from the preset
    // last loaded.
    mCurrentTarget = inTarget;
    mCurrentPreset = inIndex;
    // The name parameter's own write does not come back here: the views learn of the loaded
    // preset directly, whoever asked for the load (a view, the previous and next steps).
    NotifyPresetName(inTarget, name);
    return true;
}

void LocalPresetManager::NotifyPresetName(uint64_t inTarget, const std::string& inName)
{
    // A handler may add or remove handlers while it is being told, so the loop runs over a copy.
    // The search in the live list skips one that was removed, and perhaps destroyed, in the
    // meantime.
    const std::vector<GuiHandler*> handlers = mHandlers;
    for (GuiHandler* handler : handlers)
        if (std::find(mHandlers.begin(), mHandlers.end(), handler) != mHandlers.end())
            handler->OnPresetNameChanged(inTarget, inName);
}

// Writes the current values of a target to a user preset and enters its name in the name
// parameter. An existing file is replaced unless inRefuseExisting is set. An empty name returns
// false without an error code, unlike a name that is not allowed.
bool LocalPresetManager::SavePreset(const std::string& inName, uint64_t inTarget, bool inRefuseExisting)
{
    mLastError = kNoError;
    if (inName.empty())
        return false;
    if (!LocalPresetFiles::IsPresetNameValid(inName) || mUserFolder.empty())
    {
        NLOG(kCategory, kLogError, " Invalid preset name or no user folder : ", inName);
        mLastError = kCannotCreate;
        return false;
    }
    if (!InitParamIdsFromTarget(inTarget))
        return false;
    std::error_code error;
    fs::create_directories(mUserFolder, error);
    const std::string file = mUserFolder + inName + "." + mExtension;
    if (inRefuseExisting && fs::exists(file, error))
    {
        mLastError = kAlreadyExisting;
        return false;
    }
    try
    {
        xml_tools::Document document;
        xml_tools::Node* root = xml_tools::CreateDocument(&document);
        if (root == nullptr)
        {
            NLOG(kCategory, kLogError, " Error on creating XML document.");
            mLastError = kCannotCreate;
            return false;
        }
        xml_tools::AppendAttribute(xml_tools::CreateNode(&document, "protection", root), "flag", "User");
        // Counts only the entries that are written, because LoadPreset compares this number with
        // the param nodes it finds.
        const auto stored = std::count_if(mParamIds.begin(), mParamIds.end(),
                                          [](const ParamIdEntry& inEntry) { return inEntry.mStored; });
        xml_tools::AppendAttribute(xml_tools::CreateNode(&document, "size", root), "nb-params", std::to_string(stored));
        for (size_t k = 0; k < mParamIds.size(); ++k)
        {
            if (!mParamIds[k].mStored)
                continue;
            // Not tested for null, since InitParamIdsFromTarget has removed the parameters without
            // a controller.
            IParameterController* controller = ControllerOf(*this, mParamIds[k].mParamId);
            std::string value;
            if (controller->IsData())
            {
                const ParamDataView data = controller->GetData();
                value = LocalPresetFiles::EncodeBase64(static_cast<const uint8_t*>(data.mData), data.mSize);
            }
            else
            {
                char text[64];
                // Keeps six decimals, so 0.1234567 is saved as 0.123457.
                std::snprintf(text, sizeof(text), "%f", static_cast<double>(controller->GetValue()));
                value = text;
            }
            // The id is the position in the whole list, not a running number. With three
            // parameters of which the second is not stored, the file holds ids 0 and 2 and a count
            // of 2, and the load finds the right parameters by them.
            xml_tools::CreateNodeWithAttributes(&document, "param", root, "id", std::to_string(k), "value", value);
        }
        // Written to a temporary beside the file, then renamed over it.
        if (!xml_tools::SaveFile(file, &document))
        {
            NLOG(kCategory, kLogError, " Failed to save preset ", file);
            mLastError = kCannotCreate;
            return false;
        }
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, "[XML] Error on write preset file ", file, " : ", e.what());
        mLastError = kCannotWrite;
        return false;
    }
    mParamIds.clear();
    // Lists the folder again so that the new file has an index.
    UpdatePresetList();
    SetStringParam(inTarget, inName);
    return true;
}

// Removes a user preset after two tests: its index must not lie in the bundle, and its file must
// not carry the factory flag.
bool LocalPresetManager::DeletePreset(uint64_t inIndex)
{
    mLastError = kNoError;
    const std::string path = GetPresetPathFromIdx(inIndex);
    if (path.empty())
        return false;
    // The bundle is never written: its presets are the factory's whatever their flag.
    if (IsIndexInBundle(inIndex))
    {
        mLastError = kFactoryProtected;
        return false;
    }
    bool factory = false;
    try
    {
        xml_tools::Document document;
        std::string buffer;
        // A local code, so that a file that cannot be opened does not leave an error behind when
        // its removal succeeds.
        int32_t openError = kNoError;
        if (xml_tools::Node* root = OpenPreset(path, document, buffer, openError))
            factory = IsFactoryFlagged(root);
    }
    catch (const std::exception& e)
    {
        // An unreadable user file can still be removed.
        NLOG(kCategory, kLogError, " DeletePreset : ", e.what());
    }
    if (factory)
    {
        mLastError = kFactoryProtected;
        return false;
    }
    std::error_code error;
    // remove also returns false, without an error, when the file no longer exists; both outcomes
    // are reported as a failure.
    if (!fs::remove(path, error) || error)
    {
        NLOG(kCategory, kLogError, " Could not remove preset ", path, " : ", error.message());
        mLastError = kCannotWrite;
        return false;
    }
    UpdatePresetList();
    return true;
}

// Stores a preset name as bytes in the target's name parameter, and does nothing if the target has
// none or it is not bound.
void LocalPresetManager::SetStringParam(uint64_t inTarget, const std::string& inText)
{
    if (inTarget >= mPresetNameParams.size() || mPresetNameParams[inTarget] == -1)
        return;
    const int32_t id = mPresetNameParams[inTarget];
    IParameterController* controller = ControllerOf(*this, id);
    if (controller == nullptr)
        return;
    uint32_t size = controller->GetData().mSize;
    // A name parameter without a fixed size takes the text and its terminating zero.
    if (size == 0)
        size = static_cast<uint32_t>(inText.size() + 1);
    std::vector<uint8_t> bytes(size, 0);
    // A text longer than the parameter is cut, and a shorter one is followed by zeros. In 4 bytes
    // "Bass" fills the whole block without a terminating zero, which GetPresetNameParamText allows
    // for.
    std::copy_n(inText.begin(), std::min<size_t>(inText.size(), size), bytes.begin());
    SetParamData(id, {bytes.data(), size}, false);
}

std::string LocalPresetManager::GetPresetNameParamText(uint64_t inTarget)
{
    if (inTarget >= mPresetNameParams.size() || mPresetNameParams[inTarget] == -1)
        return {};
    IParameterController* controller = ControllerOf(*this, mPresetNameParams[inTarget]);
    if (controller == nullptr)
        return {};
    const ParamDataView data = controller->GetData();
    const auto* bytes = static_cast<const char*>(data.mData);
    if (bytes == nullptr)
        return {};
    // Stops at the first zero or at the end of the data, so a name that fills the block completely
    // is read without running past it.
    return std::string(bytes, std::find(bytes, bytes + data.mSize, '\0'));
}

// Gives an empty text for a code that is not listed.
std::string LocalPresetManager::GetErrorMessage(int32_t inCode)
{
    switch (inCode)
    {
    case kNoError: return "No error.";
    case kCannotLoadSave: return "Could not load/save parameters.";
    case kFileNotFound: return "File not found.";
    case kCannotOpen: return "Could not open file.";
    case kCorrupted: return "Corrupted file.";
    case kCannotRead: return "Could not read file.";
    case kAlreadyExisting: return "Preset already existing. Please choose another name.";
    case kCannotCreate: return "Could not create file.";
    case kCannotWrite: return "Could not write in file.";
    case kFactoryProtected: return "Removing factory presets is not allowed.";
    default: return {};
    }
}

std::string LocalPresetManager::GetLastErrorMessage() const
{
    return GetErrorMessage(mLastError);
}

// Reacts only to the name parameters: when one changes, the handlers get the name now stored in
// it. -1 is turned away early because it marks targets without a name parameter and would be found
// in the list.
void LocalPresetManager::UpdateViewFromModel(int32_t inParamId)
{
    if (mHandlers.empty() || inParamId == -1)
        return;
    const auto found = std::find(mPresetNameParams.begin(), mPresetNameParams.end(), inParamId);
    if (found == mPresetNameParams.end())
        return;
    // The place in mPresetNameParams is the target's number, as both lists were filled together;
    // the first match counts if targets share a parameter.
    const auto target = static_cast<uint64_t>(found - mPresetNameParams.begin());
    NotifyPresetName(target, GetPresetNameParamText(target));
}

} // namespace Norvane::JuceNorvaneLib
