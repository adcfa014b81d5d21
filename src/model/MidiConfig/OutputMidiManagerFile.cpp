// The controllers file: the hardware controllers, the MIDI devices they are reached through and the
// actions that drive them.
#include "MidiConfig/OutputMidiManager.h"

#include "CException.h"
#include "CLog.h"
#include "Params/IParamManager.h"
#include "xml_tools.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace {

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// A controllers file describes a few devices: anything this big is refused unread.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;

// The position in this table is the ActionType code that ParseActionType returns, so the order
// must match the enum and the rows of kSupported: "lcd" at index 3 is kLcd.
const char* const kActionTypeNames[] = {"set_value", "set_led", "set_led_color", "lcd", "send_current_values"};
constexpr uint64_t kNbActionTypes = 5;

// Which protocol versions (1, 2) carry each action type.
constexpr bool kSupported[kNbActionTypes][2] = {
    {true, true}, {true, true}, {false, true}, {false, true}, {false, false}};

bool IsItemType(uint64_t inType)
{
    // Relies on the enum order: codes 0 to 2 (set_value, set_led, set_led_color) address items,
    // while 3 and 4 do not. A new type has to be numbered with this comparison in mind.
    return inType <= OutputMidiManager::kSetLedColor;
}

// The file's "rootnode"; null when the file cannot be read, is too big or has none. A text that is
// not well-formed XML throws.
const Node* LoadRoot(const std::string& inPath, xml_tools::Document& ioDocument, std::string& ioBuffer)
{
    std::error_code error;
    // The error_code overload reports a missing file through error instead of throwing, so the
    // caller gets null. A file of exactly 16 MiB still passes the check below.
    const std::uintmax_t size = std::filesystem::file_size(inPath, error);
    if (error || size > kMaxFileSize)
        return nullptr;
    // The controllers file of the bundle: both halves of every instance read it as they start.
    return xml_tools::LoadFileOnceAndGetRootNode(inPath, &ioDocument, ioBuffer);
}

std::string ValueOf(const Attribute* inAttribute)
{
    // Copies the text, so the result outlives the XML document. An absent attribute and an empty
    // one both give "", so callers for whom the difference matters test the pointer first.
    return inAttribute ? std::string(inAttribute->value(), inAttribute->value_size()) : std::string();
}

std::string RequiredAttribute(const Node* inNode, const char* inName)
{
    const Attribute* attribute = inNode->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName);
    return ValueOf(attribute);
}

// strtoul's reading: leading blanks and a sign accepted, trailing text ignored; false when no digit
// was read or the number is out of range.
bool ParseUnsigned(const std::string& inText, unsigned long& outValue)
{
    // strtoul sets errno on failure but does not clear it on success, so a stale ERANGE would make
    // a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(inText.c_str(), &end, 10);
    // end stays at the start when no digit was read, as for "" or "abc"; "12abc" passes and gives
    // 12.
    if (end == inText.c_str() || errno == ERANGE)
        return false;
    outValue = value;
    return true;
}

// strtol with base 0 into a 32-bit integer: decimal, "0x" hexadecimal or octal with a leading 0.
bool ParseSigned32(const std::string& inText, int32_t& outValue)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(inText.c_str(), &end, 0);
    // Where long has 64 bits, ERANGE alone would let through values that do not fit 32 bits, hence
    // the two explicit bounds.
    if (end == inText.c_str() || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    outValue = static_cast<int32_t>(value);
    return true;
}

void Throw(const std::string& inMessage)
{
    // The location recorded is this helper's, the same for every caller, so the message itself has
    // to say which controller or file is at fault.
    throw Norvane::CException(inMessage, __FILE__, __LINE__);
}

} // namespace

const rapidxml::xml_node<char>* OutputMidiManager::ReadControllersFile(const std::string& inPath,
                                                                       rapidxml::xml_document<char>& ioDocument,
                                                                       std::string& ioBuffer)
{
    // The returned node belongs to ioDocument, and rapidxml's names and values point into the
    // parsed text instead of being copied. The caller keeps both the document and the buffer alive
    // while it uses the node.
    return LoadRoot(inPath, ioDocument, ioBuffer);
}

std::vector<std::string> OutputMidiManager::ParseControllerNames(const std::string& inPath)
{
    xml_tools::Document document;
    std::string buffer;
    // The names are copied into strings before document and buffer are destroyed, so nothing
    // returned refers to the XML.
    return ParseControllerNames(LoadRoot(inPath, document, buffer), inPath);
}

std::vector<std::string> OutputMidiManager::ParseControllerNames(const Node* inRoot, const std::string& inPath)
{
    const Node* root = inRoot;
    if (!root)
    {
        NLOG("midi", kLogError, NLOG_LOCATION, " Error on opening XML file : ", inPath);
        return {};
    }
    // Tested before the default controller is required, so a file without controllers may also
    // leave out "defaultcontroller".
    if (!root->first_node("controller"))
    {
        NLOG("midi", kLogInfo, NLOG_LOCATION, inPath, ": no MIDI controller.");
        return {};
    }
    const Node* defaultController = root->first_node("defaultcontroller");
    xml_tools::CheckRequiredNode(defaultController, __FILE__, __LINE__, "defaultcontroller");
    // The default name goes first even when a controller of that name follows: default "A" with
    // controllers "A" and "B" gives A, A, B.
    std::vector<std::string> names{RequiredAttribute(defaultController, "name")};
    for (const Node* controller = root->first_node("controller"); controller;
         controller = controller->next_sibling("controller"))
        names.push_back(RequiredAttribute(controller, "name"));
    return names;
}

bool OutputMidiManager::LoadFromFile(const std::string& inPath, const MidiConfigManager::NameResolver& inNameToId)
{
    try
    {
        xml_tools::Document document;
        std::string buffer;
        const Node* root = LoadRoot(inPath, document, buffer);
        // The model copies what it needs out of the nodes, so document and buffer may go when the
        // try block ends. The resolver is passed by value, which leaves inNameToId intact for
        // RefuseFile.
        return LoadMIDIControllers(root, inPath, inNameToId);
    }
    catch (const Norvane::CException& exception)
    {
        RefuseFile(exception, inPath, inNameToId);
        // A bare throw passes on the original exception, after the manager has been emptied.
        throw;
    }
}

// Handles failures as LoadFromFile does, but the caller owns the parsed document, so other readers
// can use the same root before or after this call.
bool OutputMidiManager::LoadFromRoot(const Node* inRoot, const std::string& inPath,
                                     const MidiConfigManager::NameResolver& inNameToId)
{
    try
    {
        return LoadMIDIControllers(inRoot, inPath, inNameToId);
    }
    catch (const Norvane::CException& exception)
    {
        RefuseFile(exception, inPath, inNameToId);
        throw;
    }
}

void OutputMidiManager::RefuseFile(const std::exception& inError, const std::string& inPath,
                                   const MidiConfigManager::NameResolver& inNameToId)
{
    NLOG("midi", kLogError, "Error when parsing xml file: ", inError.what());
    // A null root runs just the resetting part of LoadMIDIControllers, which drops the half-read
    // controllers and returns false. It also logs its own "Error on opening" line after the one
    // above.
    LoadMIDIControllers(nullptr, inPath, inNameToId);
}

bool OutputMidiManager::LoadMIDIControllers(const Node* inRoot, const std::string& inPath,
                                            MidiConfigManager::NameResolver inNameToId)
{
    // Everything from an earlier load goes before the root is examined, so both early returns of
    // false leave no controllers and a closed output. A throw further down leaves a partly filled
    // model, which LoadFromFile and LoadFromRoot clear through RefuseFile.
    mControllers.clear();
    mControllerNames.clear();
    mControllerParamIds.clear();
    mOutput.reset();
    mCurrentControllerName.clear();
    // Stored before any action is read, because ParseParamAttribute turns names into ids through
    // this member.
    mNameToId = std::move(inNameToId);

    if (!inRoot)
    {
        NLOG("midi", kLogError, NLOG_LOCATION, " Error on opening XML file : ", inPath);
        return false;
    }
    if (!inRoot->first_node("controller"))
    {
        NLOG("midi", kLogInfo, NLOG_LOCATION, inPath, ": no output midi config.");
        return false;
    }
    const Node* defaultNode = inRoot->first_node("defaultcontroller");
    xml_tools::CheckRequiredNode(defaultNode, __FILE__, __LINE__, "defaultcontroller");
    const std::string defaultName = RequiredAttribute(defaultNode, "name");

    for (const Node* node = inRoot->first_node("controller"); node; node = node->next_sibling("controller"))
    {
        ControllerDescription description;
        description.mName = RequiredAttribute(node, "name");
        // Called for its check alone: a controller needs at least one "midiname". The loop below
        // then collects every repetition of the attribute, which rapidxml keeps as separate
        // entries.
        RequiredAttribute(node, "midiname");
        for (const Attribute* name = node->first_attribute("midiname"); name; name = name->next_attribute("midiname"))
            description.mMidiNames.push_back(ValueOf(name));
        for (const Attribute* name = node->first_attribute("inputname"); name; name = name->next_attribute("inputname"))
            description.mInputNames.push_back(ValueOf(name));
        if (description.mInputNames.empty())
            description.mInputNames = description.mMidiNames;
        // Input and output names are paired by position, so the lists must be equally long. Two
        // "midiname" with one "inputname" is refused; two with no "inputname" uses the midi names
        // for both.
        if (description.mInputNames.size() != description.mMidiNames.size())
            Throw(inPath + ": " + description.mName +
                  " : there must be as much midi input names as output names.(or don't give any input name to use "
                  "the same as output).");
        // The struct's default is false; a controller described in the file opens its output
        // unless "openoutput" says otherwise.
        description.mOpenOutput = true;
        if (const Attribute* open = node->first_attribute("openoutput"))
            description.mOpenOutput = xml_tools::GetBoolAttribute(open, node->name());
        mControllers.push_back(std::move(description));
        // The actions are read into the stored element, since description has been moved from. The
        // reference is used before the next push_back, which could move the elements.
        LoadControllerActions(node, mControllers.back());
    }

    bool described = false;
    for (const ControllerDescription& description : mControllers)
        described = described || description.mName == defaultName;
    // A default name that no controller carries gets an empty description at the end of the list,
    // with no midi names and mOpenOutput false. FindController below then returns an entry bearing
    // that name instead of the nameless mNoController.
    if (!described)
    {
        ControllerDescription empty;
        empty.mName = defaultName;
        mControllers.push_back(std::move(empty));
    }

    for (const ControllerDescription& description : mControllers)
    {
        mControllerNames.push_back(description.mName);
        for (const Action& action : description.mParamActions)
        {
            // Undoes the cast made in ParseParamAttribute, so ids above INT32_MAX come back
            // unchanged. Init actions, whose id is -1, are not in this list.
            const auto id = static_cast<uint32_t>(action.mParamId);
            if (std::find(mControllerParamIds.begin(), mControllerParamIds.end(), id) == mControllerParamIds.end())
                mControllerParamIds.push_back(id);
        }
    }

    // Passes a reference into mControllers, so this has to come after the last push_back.
    OpenControllerOutput(FindController(defaultName), -1);
    return true;
}

// Reads two layouts: an "action" node carries its own type, version and target, while an "actions"
// node shares one type and version among its "param" and "init" children. Single actions are
// stored before grouped ones, whatever their order in the file.
void OutputMidiManager::LoadControllerActions(const Node* inController, ControllerDescription& ioDescription)
{
    const std::string& context = ioDescription.mName;
    for (const Node* node = inController->first_node("action"); node; node = node->next_sibling("action"))
    {
        const uint64_t type = ParseActionType(node, context);
        // No protocol version is listed in kSupported for send_current_values, so a single action
        // gets version 1 without a lookup. Inside an "actions" group the lookup does take place
        // and refuses that type.
        const int32_t version = type == kSendCurrentValues ? 1 : ParseActionVersion(node, type, context);
        Action* action = nullptr;
        // The presence of "init" decides, not its value, and it wins over "param" when both are
        // given.
        if (node->first_attribute("init"))
        {
            if (type == kLcd)
                Throw(context + ": lcd action can't be done at init.");
            action = &ioDescription.mInitActions.emplace_back();
        }
        else if (node->first_attribute("param"))
        {
            action = &ioDescription.mParamActions.emplace_back();
            // Must precede ParseAction, which uses mParamId to compare the item list with the
            // parameter.
            ParseParamAttribute(node, *action, context);
        }
        else
        {
            Throw("  " + context +
                  ": single action node requires \"init\" or \"param\" attribute.\n  Did you mean \"actions\" instead "
                  "of \"action\" ?\n");
        }
        ParseAction(node, *action, type, version, context);
    }

    for (const Node* group = inController->first_node("actions"); group; group = group->next_sibling("actions"))
    {
        const uint64_t type = ParseActionType(group, context);
        const int32_t version = ParseActionVersion(group, type, context);
        if (group->first_attribute("init") || group->first_attribute("param"))
            Throw("  " + context +
                  ": actions node can't have \"init\" or \"param\" attribute (must be child nodes).\n  Did you mean "
                  "\"action\" instead of \"actions\" ?\n");
        for (const Node* node = group->first_node("param"); node; node = node->next_sibling("param"))
        {
            Action& action = ioDescription.mParamActions.emplace_back();
            ParseParamAttribute(node, action, context);
            ParseAction(node, action, type, version, context);
        }
        for (const Node* node = group->first_node("init"); node; node = node->next_sibling("init"))
        {
            if (type == kLcd)
                Throw(context + ": lcd or display_value action can't be done at init.");
            ParseAction(node, ioDescription.mInitActions.emplace_back(), type, version, context);
        }
    }

    // Later "flags" nodes override earlier ones, and a node without "display_values" leaves the
    // bit as it was.
    for (const Node* flags = inController->first_node("flags"); flags; flags = flags->next_sibling("flags"))
        if (const Attribute* display = flags->first_attribute("display_values"))
        {
            if (xml_tools::GetBoolAttribute(display, flags->name()))
                ioDescription.mFlags |= kFlagDisplayValues;
            else
                ioDescription.mFlags &= ~kFlagDisplayValues;
        }
}

uint64_t OutputMidiManager::ParseActionType(const Node* inNode, const std::string& inContext) const
{
    const std::string type = RequiredAttribute(inNode, "type");
    for (uint64_t code = 0; code < kNbActionTypes; ++code)
        if (type == kActionTypeNames[code])
            return code;
    Throw(inContext + ": Unknown midi message type '" + type + "'");
    // Not reached, as Throw does not return; it gives the function a value on every path.
    return 0;
}

int32_t OutputMidiManager::ParseActionVersion(const Node* inNode, uint64_t inType, const std::string& inContext) const
{
    const std::string text = RequiredAttribute(inNode, "version");
    unsigned long number = 0;
    if (!ParseUnsigned(text, number))
        Throw(inContext + ": Bad version for action node: '" + text + "'");
    if (number != 1 && number != 2)
        Throw(inContext + ": Bad version for action node: '" + text + "'. Max version is " + "2");
    // Guards the table index below.
    if (inType >= kNbActionTypes)
        Throw(inContext + ": Internal error: bad action type after parsing.");
    // Versions 1 and 2 map to columns 0 and 1. For example, set_led_color with version "1" reads
    // kSupported[2][0], which is false, and is refused; version "2" reads [2][1] and passes.
    if (!kSupported[inType][number - 1])
        Throw(inContext + ": Action '" + ValueOf(inNode->first_attribute("type")) +
              "' not supported by protocol version " + std::to_string(number));
    return static_cast<int32_t>(number);
}

void OutputMidiManager::ParseParamAttribute(const Node* inNode, Action& ioAction, const std::string& inContext) const
{
    const std::string name = RequiredAttribute(inNode, "param");
    // An empty resolver throws std::bad_function_call: a file with parameter actions needs one.
    const uint32_t id = mNameToId(name);
    // As a signed id this value would be -1, which marks init actions, so it cannot stand for a
    // real parameter.
    if (id == 0xFFFFFFFFu)
        Throw(inContext + ": bad parameter name: " + name);
    ioAction.mParamId = static_cast<int32_t>(id);
}

void OutputMidiManager::ParseAction(const Node* inNode, Action& ioAction, uint64_t inType, int32_t inVersion,
                                    const std::string& inContext) const
{
    ioAction.mType = inType;
    ioAction.mVersion = inVersion;
    // Used in messages only. It is empty for the children of an "actions" node, whose type sits on
    // the group.
    const std::string ownType = ValueOf(inNode->first_attribute("type"));

    if (const Attribute* onValue = inNode->first_attribute("onvalue"))
    {
        if (!IsItemType(inType))
            Throw(inContext + ": " + ownType + ": can't have 'onvalue' attribute.");
        int32_t value = -1;
        if (!ParseSigned32(ValueOf(onValue), value))
            Throw(inContext + ": Bad onvalue: " + ValueOf(onValue));
        // The range of a seven-bit MIDI data byte. "0x7F" is accepted as 127 and "128" is refused;
        // without the attribute mOnValue stays -1.
        if (value < 0 || value > 127)
            Throw(inContext + ": onvalue must be between 0 and 127.");
        ioAction.mOnValue = value;
    }

    const Attribute* transmit = inNode->first_attribute("transmitfromcc");
    const Attribute* only = inNode->first_attribute("onlyfromcc");
    // Presence counts here, so the pair is refused even when one of them is false. A lone
    // attribute set to false gives mode 0, the same as having neither.
    if (transmit && only)
        Throw(inContext + ": can't have both transmitfromcc and onlyfromcc.");
    if (transmit)
        ioAction.mCCMode = xml_tools::GetBoolAttribute(transmit, inNode->name()) ? 1 : 0;
    else if (only)
        ioAction.mCCMode = xml_tools::GetBoolAttribute(only, inNode->name()) ? 2 : 0;

    const Attribute* itemId = inNode->first_attribute("itemid");
    const Node* firstItem = inNode->first_node("item");
    if (!IsItemType(inType))
    {
        if (itemId || firstItem)
            Throw(inContext + ": " + ownType + " action can't have an itemid attribute or a list of items.'");
        return;
    }

    const std::string where = std::string(inNode->name()) == "param"
                                  ? " action on param " + ValueOf(inNode->first_attribute("param"))
                                  : std::string(" action on init ");
    // Together with the next check this demands exactly one of the two forms, which later tells a
    // single item (mItemId, empty mItems) from a list (mItems filled, mItemId 0).
    if (itemId && firstItem)
        Throw(inContext + ":" + where + ": can't have an itemid attribute and a list of items'");
    if (!itemId && !firstItem)
        Throw(inContext + ":" + where + ": must have either an itemid attribute or a list of items'");
    if (itemId)
    {
        unsigned long number = 0;
        if (!ParseUnsigned(ValueOf(itemId), number))
            Throw(inContext + ": Bad itemid: " + ValueOf(itemId));
        ioAction.mItemId = static_cast<int32_t>(number);
        return;
    }

    for (const Node* item = firstItem; item; item = item->next_sibling("item"))
    {
        const Attribute* id = item->first_attribute("itemid");
        const Attribute* off = item->first_attribute("all_items_off");
        // True when both attributes are present or both are missing, the two cases to refuse.
        if ((id != nullptr) == (off != nullptr))
            Throw(inContext + ": must have EITHER an itemid=Item HW or all_items_off='1' (all others items are off)");
        if (id)
        {
            unsigned long number = 0;
            if (!ParseUnsigned(ValueOf(id), number))
                Throw(inContext + ": Bad itemid: " + ValueOf(id));
            // 0 is the list's own mark for "all items off", so it may not come in as an item id.
            // An all_items_off entry followed by items 5 and 6 is stored as {0, 5, 6}.
            if (number == 0)
                Throw(inContext + ": cannot have itemid=0. You must use all_items_off='1' (all others items are off)");
            ioAction.mItems.push_back(static_cast<int32_t>(number));
        }
        else
        {
            if (ValueOf(off) != "1")
                Throw(inContext + ": noitem=1 is the only syntax enabled with attribute all_items_off");
            ioAction.mItems.push_back(0);
        }
    }

    // The length is checked only if SetParamManager was called with a manager before loading; init
    // actions have no parameter to compare with.
    if (ioAction.mParamId != -1 && mParamManager)
    {
        Norvane::WrapperLib::ParamInterface* parameter = nullptr;
        try
        {
            parameter = mParamManager->GetParamInterface(static_cast<uint32_t>(ioAction.mParamId));
        }
        catch (const std::out_of_range&)
        {
        }
        // A discrete parameter needs one entry per value, "all items off" included: {0, 5, 6} fits
        // three values and is refused for four. Other parameters accept a list of any length.
        if (parameter && parameter->IsDiscrete() && parameter->GetNbItems() != ioAction.mItems.size())
            Throw(inContext + ": nb items (" + std::to_string(ioAction.mItems.size()) +
                  ") MUST BE EQUAL to param nb items (" + std::to_string(parameter->GetNbItems()) + ")");
    }
}

const OutputMidiManager::ControllerDescription& OutputMidiManager::FindController(const std::string& inName) const
{
    for (const ControllerDescription& description : mControllers)
        if (description.mName == inName)
            return description;
    // Callers get a reference in every case, so they test the description's contents rather than
    // for null. References into mControllers end with the next load, which clears the vector.
    return mNoController;
}

} // namespace Norvane::JuceNorvaneLib
