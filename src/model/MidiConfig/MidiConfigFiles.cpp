// The MIDI config files: the preference file "plugin.prefmidi.xml", the controller configs of the
// hardware controller description file and single exported configs share one format.
#include "MidiConfig/MidiConfigManager.h"

#include "CException.h"
#include "CLog.h"
#include "StoreLock.h"
#include "xml_tools.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <type_traits>
#include <utility>

#include <sys/stat.h>

namespace Norvane::JuceNorvaneLib {

namespace {

// The names the log lines carry are spelled out here because much of the logging runs inside
// lambdas and shared helpers. SaveMIDIConfigs rereads the file under kLoadName, so a load message
// can also come from a save.
constexpr const char* kReaderName = "Norvane::JuceNorvaneLib::GetMidiConfigsFromXmlDocument";
constexpr const char* kWriterName = "Norvane::JuceNorvaneLib::WriteMidiConfigNode";
constexpr const char* kLoadName = "Norvane::JuceNorvaneLib::MidiConfigManager::LoadMIDIConfigs";
constexpr const char* kSaveName = "Norvane::JuceNorvaneLib::MidiConfigManager::SaveMIDIConfigs";
constexpr const char* kExportName = "Norvane::JuceNorvaneLib::MidiConfigManager::ExportCurrentMIDIConfigOnFile";
constexpr const char* kImportName = "Norvane::JuceNorvaneLib::MidiConfigManager::ImportMIDIConfigFromFile";

// Bounds on what one file may bring: a config holds 2,080 entries of a few bytes, so a file
// of tiny "midiconfig" elements could otherwise ask for far more memory than it has bytes.
constexpr std::uintmax_t kMaxFileSize = 16u * 1024u * 1024u;
// A full config takes 128 + 2,080 × 12 = 25,088 bytes, so 256 of them stay near 6.4 MB.
constexpr std::size_t kMaxConfigsPerFile = 256;

// Expands to several comma-separated arguments of NLOG, which a function could not do, and
// __LINE__ gives the line of the use.
#define MIDI_LOCATION(name) NLOG_FILE, ":", __LINE__, " [ ", (name), " ] "

bool IsBlank(char inCharacter)
{
    return inCharacter == ' ' || inCharacter == '\t' || inCharacter == '\n' || inCharacter == '\r';
}

// A whole decimal integer (blanks around it allowed); false for anything else.
bool ParseInteger(const char* inText, int32_t& outValue)
{
    // strtol sets errno on overflow but does not clear it on success: a stale ERANGE from an
    // earlier call would refuse a good value.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(inText, &end, 10);
    // No digit read leaves end at the start of the text. The explicit bounds matter where long has
    // 64 bits: 2147483648 fits there without ERANGE but not in an int32_t.
    if (end == inText || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    while (IsBlank(*end))
        ++end;
    // Text left after the number refuses the whole value: "12 " gives 12, while "12abc" and "1.5"
    // are refused and outValue keeps what it held.
    if (*end != '\0')
        return false;
    outValue = static_cast<int32_t>(value);
    return true;
}

// A whole finite decimal number (blanks around it allowed); false for anything else.
bool ParseNumber(const char* inText, float& outValue)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(inText, &end);
    // strtod also reads "inf" and "nan", which the finite check refuses, so no such value reaches
    // the bounds of an assignment.
    if (end == inText || errno == ERANGE || !std::isfinite(value))
        return false;
    while (IsBlank(*end))
        ++end;
    if (*end != '\0')
        return false;
    outValue = static_cast<float>(value);
    return true;
}

using Node = rapidxml::xml_node<char>;
using Attribute = rapidxml::xml_attribute<char>;

// Reads a numeric attribute with ParseInteger or ParseNumber; absent gives inDefault. A value that
// is no number is logged and refused.
template <typename T>
bool ReadNumericAttribute(const Node* inNode, const char* inName, T inDefault, T& outValue)
{
    // An absent attribute counts as success; one that is present but malformed is a failure and
    // does not fall back to the default.
    const Attribute* attribute = inNode->first_attribute(inName);
    if (!attribute)
    {
        outValue = inDefault;
        return true;
    }
    bool parsed = false;
    // The branch must be chosen at compile time: ParseInteger takes an int32_t reference and
    // ParseNumber a float reference, so the call not taken would not compile for the other type.
    if constexpr (std::is_integral_v<T>)
        parsed = ParseInteger(attribute->value(), outValue);
    else
        parsed = ParseNumber(attribute->value(), outValue);
    if (parsed)
        return true;
    NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), " Not a number in attribute '", inName, "' : ",
         attribute->value());
    return false;
}

// Reads one "assignment" into the config; false (with a log line) when it is refused.
bool ReadAssignment(const Node* inNode, SparseMidiAssignmentConfig& ioConfig, const NameResolver& inResolver,
                    const ParamValidator& inValidator)
{
    float minimum = 0.0f;
    float maximum = 1.0f;
    int32_t controller = -1;
    int32_t channel = -1;
    // An absent bound widens to the full range, but an absent controller or channel reads -1,
    // which the range check below refuses: in effect those two attributes are required.
    if (!ReadNumericAttribute<float>(inNode, "min", 0.0f, minimum) ||
        !ReadNumericAttribute<float>(inNode, "max", 1.0f, maximum) ||
        !ReadNumericAttribute<int32_t>(inNode, "controller", -1, controller) ||
        !ReadNumericAttribute<int32_t>(inNode, "channel", -1, channel))
        return false;
    // Each bound is held on one side here; the swap and NormalisedToByte deal with the other. With
    // min 1.5 and max 0.5 both pass unchanged, are swapped to 0.5 and 1.5, and end as the bytes 64
    // and 127.
    if (!(minimum > 0.0f))
        minimum = 0.0f;
    if (!(maximum < 1.0f))
        maximum = 1.0f;
    // Must come before the index is computed: Set does not check its index, and FillFreshConfig
    // writes to the array with it.
    if (!MidiAssignmentConfig::IsValidController(controller, channel))
    {
        NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), " Controller or channel out of range : controller ",
             controller, ", channel ", channel);
        return false;
    }

    const Attribute* paramIdAttribute = inNode->first_attribute("paramid");
    const Attribute* paramAttribute = inNode->first_attribute("param");
    int32_t paramId = -1;
    // Two attributes could name two different parameters, so neither is preferred. With neither
    // present the id stays -1 and the entry is stored as assigned but without a parameter.
    if (paramIdAttribute && paramAttribute)
    {
        NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), " Can't have both 'param' and 'paramid' attributes.");
        return false;
    }
    if (paramIdAttribute)
    {
        if (!ReadNumericAttribute<int32_t>(inNode, "paramid", -1, paramId))
            return false;
    }
    else if (paramAttribute)
    {
        // Names can be read when the caller hands in a resolver; the user's configs and imported
        // files are read with an empty one and have to use numeric ids.
        if (!inResolver)
        {
            NLOG("midi", kLogError, MIDI_LOCATION(kReaderName),
                 "Can't use a param name in that context. Please use paramid instead.");
            return false;
        }
        paramId = static_cast<int32_t>(inResolver(paramAttribute->value()));
        // -1 is the resolver's answer for an unknown name. It has to be caught here, since the
        // rest of the function takes -1 as "no parameter" and would store the entry.
        if (paramId == -1)
        {
            NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), "Can't load param name ", paramAttribute->value());
            return false;
        }
    }
    // The validator is asked about real parameters: -1, whether left over or written in the file,
    // passes without it, and so does every id when no validator is set.
    if (paramId != -1 && inValidator && !inValidator(paramId))
    {
        NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), " Not a MIDI assignable parameter : paramid ", paramId);
        return false;
    }

    int32_t relative = 0;
    if (!ReadNumericAttribute<int32_t>(inNode, "isrelative", 0, relative))
        return false;

    int32_t takeover = kTakeoverNone;
    // Without the attribute the mode is kTakeoverNone. An unknown keyword refuses the whole
    // assignment instead of falling back to that mode.
    if (const Attribute* takeoverAttribute = inNode->first_attribute("takeover"))
    {
        takeover = GetTakeoverModeFromKeyword(takeoverAttribute->value());
        if (takeover < 0)
        {
            NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), " Unknown takeover mode : ", takeoverAttribute->value());
            return false;
        }
    }

    // Bounds given the wrong way round cover the same range.
    if (minimum > maximum)
        std::swap(minimum, maximum);
    // The entry is built after the last check that can refuse it, so a refused assignment leaves
    // ioConfig as it was.
    MidiAssignmentEntry entry;
    entry.mAssigned = true;
    entry.mParamId = paramId;
    // Any integer was accepted above, but 1 alone means relative. The result is 0 or 1, not the -1
    // of a fresh entry, although both of those count as absolute.
    entry.mRelative = relative == 1 ? 1 : 0;
    entry.mMinimum = MidiAssignmentConfig::NormalisedToByte(minimum);
    entry.mMaximum = MidiAssignmentConfig::NormalisedToByte(maximum);
    entry.mTakeover = static_cast<int8_t>(takeover); // 0-5, checked above
    // Controller 7 on channel 2 goes to index 7 + 2 × 130 = 267. When a file lists the same pair
    // twice, the later assignment replaces the earlier.
    ioConfig.Set(controller + channel * MidiAssignmentConfig::kNbControllersPerChannel, entry);
    return true;
}

// Six decimals are enough to get the same byte back: 64 is written as 0.503937, and 0.503937 × 127
// rounds to 64 again when the file is read.
std::string FormatNormalised(uint8_t inByte)
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(MidiAssignmentConfig::ByteToNormalised(inByte)));
    return text;
}

// The "rootnode" of a file, or null when the file cannot be read (too big, missing, no "rootnode").
// A parse error throws. inReadOnce: a file that every instance reads as it starts (the shipped and
// the user's configs), read once while it stays unchanged.
Node* LoadRootNode(const std::string& inPath, xml_tools::Document& ioDocument, std::string& ioBuffer,
                   bool inReadOnce = false)
{
    // The size of a regular file, through its links, as std::filesystem::file_size answers it.
    struct stat status{};
    // The size is checked before any content is loaded, and folders or devices are turned away.
    // Nothing is logged here: a null root is left to the caller, which knows what it was doing
    // with the file.
    if (::stat(inPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) > kMaxFileSize)
        return nullptr;
    // The node returned belongs to ioDocument, so callers keep the document and the buffer alive
    // for as long as they walk the tree.
    return inReadOnce ? xml_tools::LoadFileOnceAndGetRootNode(inPath, &ioDocument, ioBuffer)
                      : xml_tools::LoadFileAndGetRootNode(inPath, &ioDocument, ioBuffer);
}

// The text of a caught exception, after " : ".
void LogCaught(const char* inFunction, const char* inWhat, const std::string& inPath, const char* inText, int inLine)
{
    // The line number arrives as a parameter because __LINE__ in this helper would give the same
    // place for every failure.
    if (!CLog::GetInstance()->IsEnabled("description", kLogError))
        return;
    if (inText)
        CLog::GetInstance()->LogEnabled("description", kLogError, NLOG_FILE, ":", inLine, " [ ", inFunction, " ] ",
                                        inWhat, inPath, " : ", inText);
    else
        CLog::GetInstance()->LogEnabled("description", kLogError, NLOG_FILE, ":", inLine, " [ ", inFunction, " ] ",
                                        inWhat, inPath);
}

// Runs a file operation; an exception is logged as inWhat followed by the path (and its text)
// and gives false.
template <typename Body>
bool RunCatching(const char* inFunction, const char* inWhat, const std::string& inPath, int inLine, Body&& inBody)
{
    // A body that returns false and one that throws look the same to the caller. Nothing is rolled
    // back: what the body changed before it threw stays changed.
    try
    {
        return inBody();
    }
    catch (const std::exception& exception)
    {
        LogCaught(inFunction, inWhat, inPath, exception.what(), inLine);
    }
    catch (...)
    {
        LogCaught(inFunction, inWhat, inPath, nullptr, inLine);
    }
    return false;
}

// Writes a new document whose "rootnode" inFill fills; the messages name inFunction.
template <typename Fill>
bool WriteConfigFile(const char* inFunction, const std::string& inPath, int inLine, Fill&& inFill)
{
    return RunCatching(inFunction, "[XML] Error on write midi config file ", inPath, inLine, [&] {
        xml_tools::Document document;
        Node* root = xml_tools::CreateDocument(&document);
        if (!root)
        {
            NLOG("midi", kLogError, MIDI_LOCATION(inFunction), " Error on opening XML document.");
            return false;
        }
        // An exception thrown while filling leaves before SaveFile is reached, so the existing
        // file keeps its content.
        inFill(document, root);
        // An unchanged file is not written again.
        if (!xml_tools::SaveFile(inPath, &document, true))
        {
            NLOG("midi", kLogError, MIDI_LOCATION(inFunction), " Failed to save midi config pref on file ", inPath);
            return false;
        }
        return true;
    });
}

} // namespace

namespace {

// Reads the "midiconfig" children of inNode one at a time into one sparse config, handed to inUse.
template <typename Use>
void ReadMidiConfigs(const Node* inNode, const NameResolver& inResolver, const ParamValidator& inValidator,
                     Use&& inUse)
{
    // A null node simply yields no configs; SaveMIDIConfigs relies on this when it passes on the
    // root without testing it first.
    if (!inNode)
        return;
    // One object serves every config of the file, and Reset empties its entries while the vector
    // can keep its memory. inUse therefore has to copy or share what it wants to keep before it
    // returns.
    SparseMidiAssignmentConfig config;
    std::size_t read = 0;
    for (const Node* node = inNode->first_node("midiconfig"); node; node = node->next_sibling("midiconfig"))
    {
        const Attribute* name = node->first_attribute("name");
        // A nameless element is skipped before the count, so it does not use up one of the 256
        // places.
        if (!name)
            continue;
        if (read == kMaxConfigsPerFile)
        {
            NLOG("midi", kLogError, MIDI_LOCATION(kReaderName), " Too many midi configs, the rest is ignored : ",
                 kMaxConfigsPerFile);
            break;
        }
        ++read;
        config.Reset(name->value());
        // The result is ignored on purpose: a refused assignment has been logged already and costs
        // the config that one entry, not the others.
        for (const Node* assignment = node->first_node("assignment"); assignment;
             assignment = assignment->next_sibling("assignment"))
            ReadAssignment(assignment, config, inResolver, inValidator);
        inUse(std::as_const(config));
    }
}

} // namespace

void GetMidiConfigsFromXmlDocument(std::vector<MidiAssignmentConfig>& ioConfigs, const Node* inNode,
                                   const NameResolver& inResolver, const ParamValidator& inValidator)
{
    ReadMidiConfigs(inNode, inResolver, inValidator, [&ioConfigs](const SparseMidiAssignmentConfig& inConfig) {
        // FillFreshConfig writes just the name and the set entries, so it needs the
        // default-constructed element that emplace_back provides. Configs already in the vector
        // are kept.
        inConfig.FillFreshConfig(ioConfigs.emplace_back());
    });
}

void WriteMidiConfigNode(xml_tools::Document* inDocument, Node* inParent, const MidiAssignmentConfig& inConfig,
                         const ParamValidator& inValidator)
{
    Node* configNode = xml_tools::CreateNode(inDocument, "midiconfig", inParent);
    xml_tools::AppendAttribute(configNode, "name", inConfig.GetName());
    // Channel outside and controller inside gives ascending indices, the order in which
    // SparseMidiAssignmentConfig::Set can append at the end when the file is read back.
    for (int32_t channel = 0; channel < MidiAssignmentConfig::kNbChannels; ++channel)
    {
        for (int32_t cc = 0; cc < MidiAssignmentConfig::kNbControllersPerChannel; ++cc)
        {
            const MidiAssignmentEntry& entry =
                inConfig.mEntries[cc + channel * MidiAssignmentConfig::kNbControllersPerChannel];
            // An entry that is assigned but has no parameter is left out, so it does not survive
            // being saved and loaded.
            if (!entry.mAssigned || entry.mParamId == -1)
                continue;
            // A refused parameter is missing from the file alone; the config in memory, which is
            // const here, keeps its entry.
            if (inValidator && !inValidator(entry.mParamId))
            {
                NLOG("midi", kLogError, MIDI_LOCATION(kWriterName), " Not a MIDI assignable parameter : paramid ",
                     entry.mParamId);
                continue;
            }
            Node* node = xml_tools::CreateNode(inDocument, "assignment", configNode);
            xml_tools::AppendAttribute(node, "controller", std::to_string(cc));
            xml_tools::AppendAttribute(node, "channel", std::to_string(channel));
            xml_tools::AppendAttribute(node, "paramid", std::to_string(entry.mParamId));
            xml_tools::AppendAttribute(node, "min", FormatNormalised(entry.mMinimum));
            xml_tools::AppendAttribute(node, "max", FormatNormalised(entry.mMaximum));
            // Both 0 and the -1 of a fresh entry are written as "0", since anything but 1 means
            // absolute.
            xml_tools::AppendAttribute(node, "isrelative", entry.mRelative == 1 ? "1" : "0");
        }
    }
}

// ---------------------------------------------------------------------------------------------

bool MidiConfigManager::LoadMIDIConfigs(const std::string& inPath)
{
    return LoadMIDIConfigs(inPath, false, NameResolver());
}

bool MidiConfigManager::LoadMIDIConfigs(const std::string& inPath, bool inIsController, const NameResolver& inResolver)
{
    return RunCatching(kLoadName, "[XML] Error on parse midi config file ", inPath, __LINE__,
                       [&] { return LoadMIDIConfigsUnchecked(inPath, inIsController, inResolver); });
}

bool MidiConfigManager::LoadMIDIConfigsUnchecked(const std::string& inPath, bool inIsController,
                                                 const NameResolver& inResolver)
{
    // Both objects must outlive the call below, which walks nodes that belong to the document.
    // Nothing keeps a node afterwards: names and entries are copied into configs and strings.
    xml_tools::Document document;
    std::string buffer;
    return LoadMIDIConfigsFromRoot(LoadRootNode(inPath, document, buffer, true), inPath, inIsController, inResolver);
}

bool MidiConfigManager::LoadMIDIConfigsFromRoot(const Node* inRoot, const std::string& inPath, bool inIsController,
                                                const NameResolver& inResolver)
{
    const Node* root = inRoot;
    if (!root)
    {
        NLOG("midi", kLogError, MIDI_LOCATION(kLoadName), " Error on opening XML file : filename_plug_prefmidi = ",
             inPath);
        return false;
    }

    // Read whole before any is stored; kept as shared configs, which every instance reading the
    // same file holds once.
    ConfigList configs;
    ReadMidiConfigs(root, inResolver, mParamValidator, [&configs](const SparseMidiAssignmentConfig& inConfig) {
        configs.push_back(ShareMidiConfig(inConfig));
    });
    // Storing starts once every config has been read, so an exception during the reading leaves
    // the lists untouched.
    for (const SharedMidiConfig& config : configs)
    {
        const std::string name = config->GetName();
        // The reserved configs the user list holds already stay as they are.
        if (!inIsController && ConfigExists(name) && (name == kMidiConfigDefaultName || name == kMidiConfigEmptyName))
            continue;
        SetSharedConfig(name, config, GetConfigList(inIsController));
    }
    if (!inIsController)
    {
        // The file's own configs are remembered as the common starting point for MergeUserConfigs,
        // including reserved ones that were skipped above. Loading a controller file must not
        // change this record, as it describes the user's file.
        mStoredPath = inPath;
        mStoredUserConfigs = configs;
    }

    // The configs are in their lists by now: a failure over the selection makes the load report
    // false but does not take them out again.
    const Node* selection = root->first_node("defaultmidiconfig");
    xml_tools::CheckRequiredNode(selection, __FILE__, __LINE__, "defaultmidiconfig");
    const Attribute* nameAttribute = selection->first_attribute("name");
    xml_tools::CheckRequiredAttribute(nameAttribute, __FILE__, __LINE__, "name");
    std::string selected = nameAttribute->value();

    // The empty config goes to the user list even when a controller file is being loaded. An empty
    // selection is replaced by its name just when the config had to be created here.
    if (!ConfigExists(kMidiConfigEmptyName))
    {
        SparseMidiAssignmentConfig empty;
        empty.Reset(kMidiConfigEmptyName);
        SetSharedConfig(kMidiConfigEmptyName, ShareMidiConfig(empty), GetConfigList(false));
        if (selected.empty())
            selected = kMidiConfigEmptyName;
    }

    if (inIsController)
        SetCurrentControllerConfig(selected);
    else
    {
        SetCurrentConfig(selected);
        // Taken from the member and not from the file's text, so that the comparison in
        // SaveMIDIConfigs starts out equal whichever name SetCurrentConfig settled on.
        mStoredSelection = mCurrentUserConfigName;
    }
    return true;
}

bool MidiConfigManager::LoadControllerMIDIConfig(const std::string& inPath, const NameResolver& inResolver)
{
    // Turns the false of LoadMIDIConfigs, whose cause has been logged, into an exception: callers
    // get true or a throw.
    if (!LoadMIDIConfigs(inPath, true, inResolver))
        NTHROW("Failed to load controller MIDI Config on file " + inPath);
    return true;
}

// Takes a tree the caller has parsed and must keep alive during the call; inPath serves the
// messages. A null root is logged and then thrown like any other failure.
bool MidiConfigManager::LoadControllerMIDIConfigFromRoot(const Node* inRoot, const std::string& inPath,
                                                         const NameResolver& inResolver)
{
    // As LoadMIDIConfigs(inPath, true, inResolver) reads and logs the file.
    if (!RunCatching(kLoadName, "[XML] Error on parse midi config file ", inPath, __LINE__,
                     [&] { return LoadMIDIConfigsFromRoot(inRoot, inPath, true, inResolver); }))
        NTHROW("Failed to load controller MIDI Config on file " + inPath);
    return true;
}

bool MidiConfigManager::SaveMIDIConfigs(const std::string& inPath)
{
    // Held until the function returns, so that rereading the file, merging and writing happen
    // under one lock. Without it, a save by another instance between the read and the write would
    // be lost.
    const StoreLock lock(std::filesystem::path(inPath).parent_path().string());
    if (lock.IsLinkedFolder())
    {
        NLOG("midi", kLogError, MIDI_LOCATION(kSaveName), " Failed to save midi config pref on file ", inPath,
             " (its folder is a symbolic link; the configs are kept in memory)");
        return false;
    }
    // Both early returns come before the merge, so the configs and the record of what was stored
    // remain as they were.
    if (lock.IsBusy())
    {
        NLOG("midi", kLogError, MIDI_LOCATION(kSaveName), " Failed to save midi config pref on file ", inPath,
             " (the store is locked by another instance)");
        return false;
    }
    // What another instance wrote since, read as this manager's own load reads it.
    ConfigList disk;
    std::string diskSelection;
    std::error_code error;
    // With the error code, a failed query does not throw and counts as no file; the list is then
    // written as it stands, without a merge.
    if (std::filesystem::exists(inPath, error))
    {
        const bool read = RunCatching(kLoadName, "[XML] Error on parse midi config file ", inPath, __LINE__, [&] {
            xml_tools::Document document;
            std::string buffer;
            const Node* root = LoadRootNode(inPath, document, buffer);
            ReadMidiConfigs(root, NameResolver(), mParamValidator, [&disk](const SparseMidiAssignmentConfig& inConfig) {
                disk.push_back(ShareMidiConfig(inConfig));
            });
            // Unlike in the load, the selection is optional here: without it diskSelection stays
            // empty and this manager's own is written.
            if (const Node* selection = root ? root->first_node("defaultmidiconfig") : nullptr)
                if (const Attribute* name = selection->first_attribute("name"))
                    diskSelection = name->value();
            return root != nullptr;
        });
        if (read)
        {
            // Merging is limited to a file that was read completely. An empty or partial list
            // would look as if the other instance had deleted the configs, and those unchanged
            // here would be dropped.
            MergeUserConfigs(inPath, disk);
        }
        else
        {
            diskSelection.clear();
            // An unreadable file is kept beside the new one, as the user's only copy of its content.
            std::filesystem::copy_file(inPath, inPath + ".bck", std::filesystem::copy_options::overwrite_existing,
                                       error);
            if (error)
                NLOG("midi", kLogError, MIDI_LOCATION(kSaveName), " The unreadable file ", inPath,
                     " could not be kept as .bck: ", error.message());
        }
    }

    // The selection this manager never changed leaves the file's, as long as it names a config.
    const bool keepsDiskSelection = mCurrentUserConfigName == mStoredSelection && !diskSelection.empty() &&
                                    FindConfigIndex(diskSelection, mUserConfigs) >= 0;
    // Say "A" was selected at load and another instance has saved "B" since: if the selection was
    // not touched here, the file keeps "B" while this manager stays on "A". The lookup runs after
    // the merge, so a "B" that came from the disk is found.
    const std::string& selected = keepsDiskSelection ? diskSelection : mCurrentUserConfigName;
    const bool written =
        WriteConfigFile(kSaveName, inPath, __LINE__, [&](xml_tools::Document& ioDocument, Node* inRoot) {
            Node* selection = xml_tools::CreateNode(&ioDocument, "defaultmidiconfig", inRoot);
            xml_tools::AppendAttribute(selection, "name", selected);
            for (const SharedMidiConfig& config : mUserConfigs)
                WriteMidiConfigNode(&ioDocument, inRoot, *config, mParamValidator);
        });
    // The record moves on after a successful write and not before; otherwise, after a failed one,
    // the next merge would take unsaved changes for stored ones and could replace them with the
    // file's.
    if (written)
    {
        mStoredPath = inPath;
        mStoredUserConfigs = mUserConfigs;
        mStoredSelection = mCurrentUserConfigName;
    }
    return written;
}

void MidiConfigManager::MergeUserConfigs(const std::string& inPath, const ConfigList& inDisk)
{
    // Equal pointers mean the same immutable config and spare the comparison of 2,080 entries;
    // different pointers can still hold equal content.
    const auto same = [](const SharedMidiConfig& inA, const SharedMidiConfig& inB) {
        return inA == inB || (inA->GetName() == inB->GetName() &&
                              std::equal(std::begin(inA->mEntries), std::end(inA->mEntries), std::begin(inB->mEntries)));
    };
    const ConfigList noneStored;
    // The record is valid for the file it was taken from. For any other path nothing counts as
    // stored, so every config here is kept and those found only on disk are added.
    const ConfigList& stored = inPath == mStoredPath ? mStoredUserConfigs : noneStored;
    // Built beside the list and put in its place at once: nothing walks the list meanwhile.
    ConfigList merged;
    for (const SharedMidiConfig& config : mUserConfigs)
    {
        const std::string name = config->GetName();
        const int32_t storedIndex = FindConfigIndex(name, stored);
        const int32_t diskIndex = FindConfigIndex(name, inDisk);
        // The reserved configs are this instance's own.
        const bool reserved = name == kMidiConfigDefaultName || name == kMidiConfigEmptyName;
        // A config that is new or changed here wins, even if the other instance changed it too.
        // Example: A and B were stored, A was edited here, and the disk now holds A and C. The
        // local A stays, the untouched B is dropped as deleted there, and C is added below.
        if (storedIndex < 0 || reserved || !same(stored[static_cast<std::size_t>(storedIndex)], config))
            merged.push_back(config);
        else if (diskIndex >= 0)
            merged.push_back(inDisk[static_cast<std::size_t>(diskIndex)]);
        // else: unchanged here and deleted by the other instance.
    }
    // A config on disk that is missing here is new if it was not stored before, and is taken over.
    // If it was stored, it has been deleted here and must not come back.
    for (const SharedMidiConfig& config : inDisk)
        if (FindConfigIndex(config->GetName(), mUserConfigs) < 0 && FindConfigIndex(config->GetName(), stored) < 0)
            merged.push_back(config);
    mUserConfigs.swap(merged);
    // Has to follow the swap, since the merge may have replaced or removed the config that was
    // current.
    PublishCurrentConfigs();
}

bool MidiConfigManager::ExportCurrentMIDIConfigOnFile(const std::string& inPath, const std::string& inName)
{
    return WriteConfigFile(kExportName, inPath, __LINE__, [&](xml_tools::Document& ioDocument, Node* inRoot) {
        // The new name is put on a copy, so the manager's config keeps its own. The file gets no
        // "defaultmidiconfig" node, which LoadMIDIConfigs requires but the import does not look
        // for.
        MidiAssignmentConfig copy = GetCurrentConfig(false);
        copy.SetName(inName);
        WriteMidiConfigNode(&ioDocument, inRoot, copy, mParamValidator);
    });
}

bool MidiConfigManager::ImportMIDIConfigFromFile(const std::string& inPath)
{
    return RunCatching(kImportName, "[XML] Error on parse midi config file ", inPath, __LINE__, [&] {
        xml_tools::Document document;
        std::string buffer;
        const Node* root = LoadRootNode(inPath, document, buffer);
        if (!root)
        {
            NLOG("midi", kLogError, MIDI_LOCATION(kImportName),
                 " Error on opening XML file : filename_plug_prefmidi = ", inPath);
            return false;
        }
        // The whole file is read before the first config is stored, so a parse error or another
        // exception up to that point imports nothing.
        std::vector<MidiAssignmentConfig> configs;
        GetMidiConfigsFromXmlDocument(configs, root, NameResolver(), mParamValidator);
        for (MidiAssignmentConfig& config : configs)
        {
            // Never over a config that exists: a free name, within the name's 127 characters.
            const std::string name = MakeFreeUserConfigName(config.GetName());
            // An empty result means that all candidates were taken, but also that the file gave an
            // empty name that was free; such a config is skipped as well.
            if (name.empty())
            {
                NLOG("midi", kLogError, MIDI_LOCATION(kImportName), " No free name for the imported config ",
                     config.GetName());
                continue;
            }
            // The config's own name has to match the name it is stored under, because saving and
            // merging take the name from the config.
            config.SetName(name);
            SetConfig(name, config, mUserConfigs);
        }
        // Skipped configs do not make the import fail: true says that the file could be read.
        return true;
    });
}

std::string MidiConfigManager::MakeFreeUserConfigName(const std::string& inName) const
{
    const std::size_t maxLength = MidiAssignmentConfig::kNameSize - 1;
    const std::string base = inName.substr(0, maxLength);
    if (!ConfigExists(base))
        return base;
    // "_1" is appended until the name is free; a long name gives up its end to keep the suffix.
    std::string suffix;
    // Each round adds two characters up to 126, which makes at most 63 candidates and ensures an
    // end. "Lead" tries "Lead_1", then "Lead_1_1"; a name of 127 characters keeps its first 125
    // before "_1" and its first 123 before "_1_1".
    while (suffix.size() + 2 <= maxLength)
    {
        suffix += "_1";
        const std::string candidate = base.substr(0, maxLength - suffix.size()) + suffix;
        if (!ConfigExists(candidate))
            return candidate;
    }
    return std::string();
}

} // namespace Norvane::JuceNorvaneLib
