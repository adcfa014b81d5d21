// The attributes of one "param" node of a parameter file.

#include "Common/HostApplication.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/LoaderTools.h"
#include "Params/ParamDescriptor.h"
#include "actions/FilePathIndexer.h"
#include "actions/ISamplesManager.h"

#include "CException.h"
#include "CLog.h"
#include "xml_tools.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

using namespace LoaderTools;

namespace {

// Written in processor_paramname, it has the same effect as leaving the attribute out: the engine
// uses the parameter's full name, prefixes included.
const char* const kSameAsVstName = "SAME_AS_VST_NAME";
// Used in both directions: a file writes it in processor_paramname to keep a parameter from the
// engine, and the loader stores it as the engine name of each parameter it does not send.
const char* const kDontTransmitToEngine = "DONT_TRANSMIT_TO_ENGINE";
// The size of the path held by a sample-path parameter.
constexpr int32_t kAudioSamplePathSize = 260;

using Flag = ParamDescriptor::Flag;

[[gnu::always_inline]] inline bool HasAttribute(const AttributeLookup& inAttributes, const char* inName)
{
    // Tests presence alone, so an attribute written as "0" counts as well. The exclusiveness
    // checks below rely on that.
    return FindAttribute(inAttributes, inName) != nullptr;
}

// A "0"/"1" attribute, or inDefault when it is absent. The helpers that take a name are inlined, so
// that the look-up of a literal name is worked out when compiling.
[[gnu::always_inline]] inline bool ReadBool(const AttributeLookup& inAttributes, const char* inName, const std::string& inContext, bool inDefault)
{
    const XmlAttribute* attribute = FindAttribute(inAttributes, inName);
    return attribute ? ReadBoolValue(attribute, inContext) : inDefault;
}

// A "0"/"1" attribute that may also name a double constant; nothing when it is absent.
[[gnu::always_inline]] inline std::optional<bool> ReadBoolWithConstants(const AttributeLookup& inAttributes, const char* inName,
                                          const std::string& inContext, const ContentConstants& inConstants)
{
    const XmlAttribute* attribute = FindAttribute(inAttributes, inName);
    if (!attribute)
        return std::nullopt;
    // A plain "0" or "1" that names no constant is read at once.
    const char digit = attribute->value_size() == 1 ? attribute->value()[0] : '\0';
    // The constants are consulted first because a file could define one named "0" or "1", which
    // then takes precedence over the digit. Other texts go to the general look-up.
    if ((digit == '0' || digit == '1') && inConstants.mDoubleConstants.count(std::string(1, digit)) == 0)
        return digit == '1';
    return xml_tools::GetBoolAttributeWithConstants(attribute, inContext, inConstants.mDoubleConstants);
}

// A decimal integer read by the standard conversion: a text that is no number throws the standard
// library's error.
int ReadStoi(const std::string& inText)
{
    return std::stoi(inText);
}

// "prefix" + separator + "name", or the prefix alone for an empty name.
std::string JoinPrefix(const std::string& inPrefix, const std::string& inName, bool inUnderscore)
{
    // Returns before the separator is added, so an empty name does not leave a trailing
    // underscore. Otherwise "Osc1" and "Pitch" give "Osc1_Pitch", or "Osc1Pitch" without the
    // underscore.
    if (inName.empty())
        return inPrefix;
    std::string joined;
    joined.reserve(inPrefix.size() + 1 + inName.size());
    joined.append(inPrefix);
    if (inUnderscore)
        joined += '_';
    joined.append(inName);
    return joined;
}

// The parameter's name and display name under the enclosing blocks' prefixes.
void SetNames(const AttributeLookup& inAttributes, std::string inRawName, const std::string& inNamePrefix,
              const std::string& inDisplayNamePrefix, bool inUnderscore, ParamDescriptor& ioDescriptor)
{
    // An empty prefix is handled apart, since JoinPrefix would put an underscore in front of the
    // name. The raw name is copied, not moved, because it may still serve as the display name
    // below.
    if (inNamePrefix.empty())
        ioDescriptor.mName = inRawName;
    else
        ioDescriptor.mName = JoinPrefix(inNamePrefix, inRawName, inUnderscore);
    // The expansion of the display name reads the finished, prefixed name, so mName has to be set
    // before this point.
    const std::string& name = ioDescriptor.mName;

    std::string display;
    if (const XmlAttribute* attribute = FindAttribute(inAttributes, "display_name"))
        display = ContentLoader::ExpandBlockIndices(ValueOf(attribute), name, 0);
    else
        display = std::move(inRawName);
    // The display prefix is joined with a space, whatever inUnderscore says: "Osc 1" and "Pitch"
    // give "Osc 1 Pitch". An empty display name leaves the prefix alone, without a trailing space.
    if (!inDisplayNamePrefix.empty())
    {
        if (display.empty())
            display = inDisplayNamePrefix;
        else
        {
            std::string prefixed;
            prefixed.reserve(inDisplayNamePrefix.size() + 1 + display.size());
            prefixed.append(inDisplayNamePrefix).append(1, ' ').append(display);
            display = std::move(prefixed);
        }
    }
    ioDescriptor.mDisplayName = std::move(display);
}

// The engine's name of a parameter transmitted to the engine.
void SetEngineName(const AttributeLookup& inAttributes, const std::string& inNamePrefix,
                   const std::string& inProcessorNamePrefix, bool inUnderscore, bool inNoProcessorPrefix,
                   ParamDescriptor& ioDescriptor)
{
    // Needs mName, so SetNames has to run first. The result depends on the block prefixes, which
    // is why DeriveRepetition calls this again for each repetition.
    const XmlAttribute* engineAttribute = FindAttribute(inAttributes, "processor_paramname");
    if (!engineAttribute || ValueIs(engineAttribute, kSameAsVstName))
        ioDescriptor.mProcessorParamName = ioDescriptor.mName;
    else if (ValueIs(engineAttribute, kDontTransmitToEngine))
    {
        // Clears mSentToEngine but leaves the kTransmittedToProcessor flag as it is, unlike
        // transmittedtoprocessor="0", which changes both. Checks that demand the flag to be off
        // are therefore not satisfied by this name.
        ioDescriptor.mProcessorParamName = kDontTransmitToEngine;
        ioDescriptor.mSentToEngine = false;
    }
    else
    {
        const std::string engineName = ValueOf(engineAttribute);
        // The processor prefix comes first and applies even with inNoProcessorPrefix, which merely
        // stops the fallback to the name prefix. For "gain" with underscores: processor prefix
        // "eng" gives "eng_gain"; without one, name prefix "Osc1" gives "Osc1_gain", or plain
        // "gain" if the fallback is off.
        if (!inProcessorNamePrefix.empty())
            ioDescriptor.mProcessorParamName = JoinPrefix(inProcessorNamePrefix, engineName, inUnderscore);
        else if (!inNoProcessorPrefix && !inNamePrefix.empty())
            ioDescriptor.mProcessorParamName = JoinPrefix(inNamePrefix, engineName, inUnderscore);
        else
            ioDescriptor.mProcessorParamName = engineName;
    }
}

void ReadDataValue(const AttributeLookup& inAttributes, const ContentConstants& inConstants, bool inIsVst,
                   ParamDescriptor& ioDescriptor)
{
    // Expects the kTransmittedToProcessor flag to be settled already, as the variablesize check
    // reads it. Leaves a data block as the default value, which ReadMappingRoles later tells apart
    // from a float.
    const std::string& name = ioDescriptor.mName;
    if (inIsVst)
        throw CException("Param Data not allowed in vst params " + name, NLOG_FILE, __LINE__);

    // The size is an expression that can use the file's double constants, so it can come out
    // negative even if no minus sign is written.
    const int32_t size =
        TruncateToInt32(EvaluateExpression(OptionalValue(inAttributes, "datasize"), inConstants.mDoubleConstants));
    // Has to precede the cast to size_t for the buffer, where -1 would become an enormous length.
    if (size < 0)
        throw CException(name + ": datasize must not be negative (" + std::to_string(size) + ")", NLOG_FILE,
                         __LINE__);

    if (ReadBool(inAttributes, "variablesize", name, false))
    {
        ioDescriptor.mFlags.set(Flag::kVariableSize);
        if (ioDescriptor.HasFlag(Flag::kTransmittedToProcessor))
            throw CException(name + ": variablesize param MUST have transmittedtoprocessor=\"0\"", NLOG_FILE,
                             __LINE__);
    }

    // Starts filled with zeros, which is also the result when datainitval is absent or its type is
    // neither "float" nor "byte".
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    if (const XmlAttribute* initValue = FindAttribute(inAttributes, "datainitval"))
    {
        const std::string initText = ValueOf(initValue);
        const std::string initType = OptionalValue(inAttributes, "datainittype", "float");
        if (initType == "float")
        {
            // The fill loop writes four bytes at a time. With a size of 10 the third write would
            // start at offset 8 and run to 12, past the end of the buffer.
            if (size % 4 != 0)
                throw CException(name + ": When using datainitval, the datasize should be a multiple of " +
                                     std::string("4"),
                                 NLOG_FILE, __LINE__);
            const float value = static_cast<float>(std::atof(initText.c_str()));
            // The one value is repeated over the block: 16 bytes receive four copies. memcpy is
            // used because a byte buffer must not be written through a float pointer.
            for (size_t offset = 0; offset < bytes.size(); offset += sizeof(float))
                std::memcpy(bytes.data() + offset, &value, sizeof(float));
        }
        else if (initType == "byte")
        {
            const int value = std::atoi(initText.c_str());
            // memset converts its value to an unsigned char, so without this test 256 would
            // silently fill the block with 0.
            if (value < 0 || value > 255)
                throw CException(name + ": byte datainitval must be between 0 and 255.", NLOG_FILE, __LINE__);
            std::memset(bytes.data(), value, bytes.size());
        }
    }
    ioDescriptor.mDefaultValue.SetData(bytes.data(), size);
}

void ReadMappableGroup(const AttributeLookup& inAttributes, ParamDescriptor& ioDescriptor)
{
    const std::string& name = ioDescriptor.mName;
    const XmlAttribute* mappable = FindAttribute(inAttributes, "mappable");
    // The attribute opens the group: without it, the others of the group are not looked at.
    // Written as "0" it still requires mapping_param.
    if (!mappable)
        return;
    ioDescriptor.mMappable = ReadBoolValue(mappable, name);
    // The mapping, amount and slot texts can hold block indices, which are expanded against the
    // parameter's full name. DeriveRepetition recomputes these three; a further attribute expanded
    // this way has to be added there too.
    ioDescriptor.mMappingParamName = ContentLoader::ExpandBlockIndices(
        RequiredValue(inAttributes, "mapping_param", "", __FILE__, __LINE__), name, 0);
    if (const XmlAttribute* amount = FindAttribute(inAttributes, "amount_param"))
        ioDescriptor.mAmountParamName = ContentLoader::ExpandBlockIndices(ValueOf(amount), name, 0);
    if (const XmlAttribute* count = FindAttribute(inAttributes, "nb_mapping"))
        ioDescriptor.mNbMapping = ReadStoi(ValueOf(count));
    if (const XmlAttribute* slot = FindAttribute(inAttributes, "mapped_slot"))
        ioDescriptor.mMappedSlot = ReadStoi(ContentLoader::ExpandBlockIndices(ValueOf(slot), name, 0));
    ioDescriptor.mMapAssignable = ReadBool(inAttributes, "map_assignable", name, true);
}

void ReadMappingRoles(const AttributeLookup& inAttributes, ParamDescriptor& ioDescriptor)
{
    const std::string& name = ioDescriptor.mName;
    if (ReadBool(inAttributes, "is_mapping_param", name, false))
    {
        ioDescriptor.mIsMappingParam = true;
        // Set here as a starting point. ReadVstFlags and ReadBehaviourFlags run later and may
        // clear these two flags again.
        ioDescriptor.mFlags.set(Flag::kSavedInState);
        ioDescriptor.mFlags.set(Flag::kSavedInPreset);
        // The default is a four-byte data block holding -1, not the number as a float value, so
        // IsFloat() is false for a mapping parameter from here on.
        const int32_t none = -1;
        ioDescriptor.mDefaultValue.SetData(&none, sizeof(none));
    }
    ioDescriptor.mIsMappingAmountParam = ReadBool(inAttributes, "is_mapping_amount_param", name, false);
    // The roles are exclusive by value, not by presence: an attribute written as "0" does not
    // conflict with another role.
    if (ioDescriptor.mIsMappingParam && ioDescriptor.mIsMappingAmountParam)
        throw CException("Param " + name + " can't have " + "is_mapping_param" + " and " + "is_mapping_amount_param" +
                             " at the same time.",
                         NLOG_FILE, __LINE__);

    if (const XmlAttribute* macro = FindAttribute(inAttributes, "is_macro_name_param"))
    {
        ioDescriptor.mIsMacroNameParam = ReadBoolValue(macro, name);
        if (ioDescriptor.mIsMacroNameParam && (ioDescriptor.mIsMappingParam || ioDescriptor.mIsMappingAmountParam))
            throw CException("Param " + name + " can't have " + "is_macro_name_param" + " and " + "is_mapping_param" +
                                 " or " + "is_mapping_amount_param" + " at the same time.",
                             NLOG_FILE, __LINE__);
        // Relies on ReadDataValue having run, since a datasize attribute is what turns the default
        // into data. The test applies whenever the attribute is written, even as "0".
        if (ioDescriptor.mDefaultValue.IsFloat())
            throw CException(std::string("Parameter with ") + "is_macro_name_param" + " must be a data parameter. " +
                                 "(requires attribute " + "datasize" + ")",
                             NLOG_FILE, __LINE__);
    }
    if (const XmlAttribute* unit = FindAttribute(inAttributes, "vstunitid"))
        ioDescriptor.mVstUnitId = std::atoi(ValueOf(unit).c_str());
}

// A normalized value ("defaultvalnorm", "resetvalnorm"): a number from 0 to 1, as hosts require.
float ReadNormalizedValue(const XmlAttribute* inAttribute, const std::string& inName)
{
    const float value = ReadAtofAsFloat(inAttribute);
    // Written as a negated range test so that NaN, for which each comparison is false, is refused
    // as well. Both limits are included. The message takes the attribute's own name, so one helper
    // serves defaultvalnorm and resetvalnorm.
    if (!(value >= 0.0f && value <= 1.0f))
        throw CException("Param " + inName + ": " + std::string(inAttribute->name(), inAttribute->name_size()) +
                             " must be a number between 0 and 1 (" + ValueOf(inAttribute) + ").",
                         NLOG_FILE, __LINE__);
    return value;
}

void ReadDefaultValues(const AttributeLookup& inAttributes, ParamDescriptor& ioDescriptor)
{
    // Has to run after ReadParamMapping, whose mapping converts defaultvalmapped. If neither
    // default attribute is written, the default set earlier by the items or the data block stays.
    const std::string& name = ioDescriptor.mName;
    const XmlAttribute* normalized = FindAttribute(inAttributes, "defaultvalnorm");
    const XmlAttribute* mapped = FindAttribute(inAttributes, "defaultvalmapped");
    if (normalized && mapped)
        throw CException("Param " + name + ": can't have both defaultvalnorm and defaultvalmapped.", NLOG_FILE,
                         __LINE__);
    if (normalized || mapped)
    {
        float value = 0.0f;
        if (normalized)
            value = ReadNormalizedValue(normalized, name);
        else
        {
            const float plain = ReadAtofAsFloat(mapped);
            if (!std::isfinite(plain))
                throw CException("Param " + name + ": defaultvalmapped must be a finite number (" + ValueOf(mapped) +
                                     ").",
                                 NLOG_FILE, __LINE__);
            // The file gives the value in the mapping's own units, while the descriptor stores the
            // normalized position. With versioned mappings, the one of the highest version does
            // the conversion.
            value = ioDescriptor.mMapping.PlainToNormalized(plain);
        }
        ioDescriptor.mDefaultValue = ParamValue(value);
        // The reset value follows the default unless resetvalnorm, read last, replaces it:
        // defaultvalnorm 0.5 with resetvalnorm 0.25 resets to 0.25, not to 0.5.
        ioDescriptor.mResetValueNormalized = value;
    }
    ioDescriptor.mResetable = ReadBool(inAttributes, "resetable", name, false);
    if (const XmlAttribute* reset = FindAttribute(inAttributes, "resetvalnorm"))
        ioDescriptor.mResetValueNormalized = ReadNormalizedValue(reset, name);
}

void ReadVstFlags(const AttributeLookup& inAttributes, bool inIsVst, ParamDescriptor& ioDescriptor)
{
    const std::string& name = ioDescriptor.mName;
    // An attribute in this list is refused next to any other one of the list and on internal
    // parameters. Since at most one is present, the order of the blocks below does not matter.
    static const char* const kExclusive[] = {"vstnoflag", "bypass", "automatable", "midicc", "ismetervalue",
                                             "isprogramchange"};
    int count = 0;
    // Counts what is written, not what it says, so bypass="1" beside isprogramchange="0" is
    // already a conflict.
    for (const char* attribute : kExclusive)
        count += HasAttribute(inAttributes, attribute) ? 1 : 0;
    if (count > 1)
        throw CException(std::string("Attributes ") + "vstnoflag" + ", " + "bypass" + ", " + "automatable" + ", " +
                             "midicc" + ", and " + "isprogramchange" + " are exclusive.",
                         NLOG_FILE, __LINE__);
    if (!inIsVst)
    {
        // Internal parameters are not shown to the host, so a flag for the host on one is treated
        // as an error in the file.
        if (count > 0)
            throw CException("Internal parameter " + name + " can't have vst flags.", NLOG_FILE, __LINE__);
        ioDescriptor.mVstFlags = ParamDescriptor::kVstNoFlags;
        return;
    }

    if (const XmlAttribute* attribute = FindAttribute(inAttributes, "vstnoflag"))
    {
        // Here and below, writing the value that would change nothing is refused, so that the
        // presence of the attribute always means its effect.
        if (!ValueIs(attribute, "1"))
            throw CException("Useless parameters vstnoflag", NLOG_FILE, __LINE__);
        ioDescriptor.mVstFlags = ParamDescriptor::kVstNoFlags;
    }
    if (const XmlAttribute* attribute = FindAttribute(inAttributes, "bypass"))
    {
        if (!ValueIs(attribute, "1"))
            throw CException("Useless parameters bypass", NLOG_FILE, __LINE__);
        // Assigned as a whole: a bypass parameter has these two flags and loses whatever the
        // descriptor started with.
        ioDescriptor.mVstFlags = ParamDescriptor::kVstIsBypass | ParamDescriptor::kVstCanAutomate;
    }
    if (const XmlAttribute* attribute = FindAttribute(inAttributes, "automatable"))
    {
        if (!ValueIs(attribute, "0"))
            throw CException("Useless parameters CanAutomate", NLOG_FILE, __LINE__);
        // In Studio One just the automation bit is removed and the other flags stay. Other hosts
        // get the read-only flag in place of all the flags.
        if (GetHostApplicationType() == kHostApplicationStudioOne)
            ioDescriptor.mVstFlags &= ~ParamDescriptor::kVstCanAutomate;
        else
            ioDescriptor.mVstFlags = ParamDescriptor::kVstIsReadOnly;
    }
    if (const XmlAttribute* attribute = FindAttribute(inAttributes, "midicc"))
    {
        if (ValueIs(attribute, "0"))
            throw CException("Useless parameters IsMidiCCHelper", NLOG_FILE, __LINE__);
        ioDescriptor.mVstFlags = ParamDescriptor::kVstMidiCCHelper;
    }
    if (const XmlAttribute* attribute = FindAttribute(inAttributes, "ismetervalue"))
    {
        if (ValueIs(attribute, "0"))
            throw CException("Useless parameters metervalue", NLOG_FILE, __LINE__);
        ioDescriptor.mVstFlags = ParamDescriptor::kVstMeterValue;
        // A meter shows a passing value, so a change must not mark the state as modified nor be
        // saved. ReadBehaviourFlags runs later, and an explicit savedinstate or savedinpreset can
        // turn saving on again.
        ioDescriptor.mFlags.set(Flag::kNotSetModified);
        ioDescriptor.mFlags.reset(Flag::kSavedInState);
        ioDescriptor.mFlags.reset(Flag::kSavedInPreset);
    }
    if (ReadBool(inAttributes, "isprogramchange", name, false))
        ioDescriptor.mVstFlags = ParamDescriptor::kVstIsProgramChange;
}

void ReadBehaviourFlags(const AttributeLookup& inAttributes, const ContentConstants& inConstants,
                        ParamDescriptor& ioDescriptor)
{
    // The order of the blocks is the rule of precedence: broad attributes first, with the flags
    // they imply, then the specific ones, which override them. An absent optional attribute leaves
    // its flag as earlier steps set it.
    const std::string& name = ioDescriptor.mName;
    ParamDescriptor::Flags& flags = ioDescriptor.mFlags;

    if (std::optional<bool> value = ReadBoolWithConstants(inAttributes, "savedinpreffile", name, inConstants))
    {
        flags.set(Flag::kSavedInPrefFile, *value);
        // Only a true value has side effects; "0" clears the one flag and leaves the saving flags
        // alone.
        if (*value)
        {
            flags.set(Flag::kNotSetModified);
            flags.reset(Flag::kSavedInState);
            flags.reset(Flag::kSavedInPreset);
        }
    }
    if (std::optional<bool> value = ReadBoolWithConstants(inAttributes, "notsetmodified", name, inConstants))
    {
        // Can undo part of the block above: savedinpreffile="1" with notsetmodified="0" ends with
        // changes marking the state as modified, but with both saving flags still off.
        flags.set(Flag::kNotSetModified, *value);
        if (*value)
        {
            flags.reset(Flag::kSavedInState);
            flags.reset(Flag::kSavedInPreset);
        }
    }
    // Comes after the two blocks that clear saving, so an explicit attribute wins:
    // savedinpreffile="1" with savedinstate="1" is saved in both places. Moved further up, it
    // would be cleared again.
    if (std::optional<bool> value = ReadBoolWithConstants(inAttributes, "savedinstate", name, inConstants))
        flags.set(Flag::kSavedInState, *value);
    if (std::optional<bool> value = ReadBoolWithConstants(inAttributes, "savedinpreset", name, inConstants))
        flags.set(Flag::kSavedInPreset, *value);
    if (std::optional<bool> value = ReadBoolWithConstants(inAttributes, "historyignorefromUI", name, inConstants))
        flags.set(Flag::kHistoryIgnoreFromUI, *value);
    if (std::optional<bool> value =
            ReadBoolWithConstants(inAttributes, "historyignorefromprocessor", name, inConstants))
        flags.set(Flag::kHistoryIgnoreFromProcessor, *value);
    // Unlike the optional flags above, these are written in every case, and an absent attribute
    // means off. kIgnoreOnLoad has to be set before the optimize checks below, which test it.
    flags.set(Flag::kIgnoreOnLoad, ReadBool(inAttributes, "ignoreonload", name, false));
    flags.set(Flag::kResetOnLoad, ReadBool(inAttributes, "resetonload", name, false));
    ioDescriptor.mEngineListener = ReadBool(inAttributes, "enginelistener", name, false);
    ioDescriptor.mCanLoseMessageFromProcessor = ReadBool(inAttributes, "can-lose-message-from-processor", name, false);

    // Built only when it is thrown.
    const auto ignoreOnLoadMessage = [&name] {
        return name + ": Can't have " + "optimizeload" + " and " + "ignoreonload" + " on a parameter.";
    };
    // Short for optimizesave and optimizeload together with one value. Writing either of them
    // beside it is refused even if the values agree.
    if (const XmlAttribute* both = FindAttribute(inAttributes, "optimizesaveload"))
    {
        if (HasAttribute(inAttributes, "optimizesave"))
            throw CException(name + ": Can't have " + "optimizesave" + " if " + "optimizesaveload" + " is present.",
                             NLOG_FILE, __LINE__);
        if (HasAttribute(inAttributes, "optimizeload"))
            throw CException(name + ": Can't have " + "optimizeload" + " if " + "optimizesaveload" + " is present.",
                             NLOG_FILE, __LINE__);
        // Depends on the presence of optimizesaveload, not on its value: with ignoreonload="1",
        // even optimizesaveload="0" throws.
        if (flags.test(Flag::kIgnoreOnLoad))
            throw CException(ignoreOnLoadMessage(), NLOG_FILE, __LINE__);
        const bool value = ReadBoolValue(both, name);
        flags.set(Flag::kOptimizeSave, value);
        flags.set(Flag::kOptimizeLoad, value);
    }
    else
    {
        flags.set(Flag::kOptimizeSave, ReadBool(inAttributes, "optimizesave", name, false));
        // Also refused by presence when the parameter is ignored on load. If the attribute is
        // absent, kOptimizeLoad keeps its earlier value.
        if (const XmlAttribute* load = FindAttribute(inAttributes, "optimizeload"))
        {
            if (flags.test(Flag::kIgnoreOnLoad))
                throw CException(ignoreOnLoadMessage(), NLOG_FILE, __LINE__);
            flags.set(Flag::kOptimizeLoad, ReadBoolValue(load, name));
        }
    }

    if (const XmlAttribute* stream = FindAttribute(inAttributes, "stream"))
    {
        // The index and the marker are set together, so mStreamIndex has a meaning only where
        // mIsStream is true.
        ioDescriptor.mStreamIndex = ReadStoi(ValueOf(stream));
        ioDescriptor.mIsStream = true;
    }
    flags.set(Flag::kHideOnMono, ReadBool(inAttributes, "hide-on-mono", name, false));
}

void ReadSpecialValues(const AttributeLookup& inAttributes, ParamDescriptor& ioDescriptor)
{
    const std::string& name = ioDescriptor.mName;
    ParamDescriptor::Flags& flags = ioDescriptor.mFlags;
    // The three kinds are tried in order and the first one that is on wins; later ones are then
    // not read. As this runs last, the default set here replaces one from a data block, items or
    // defaultvalnorm.
    if (ReadBool(inAttributes, "is_file_indexer", name, false))
    {
        flags.set(Flag::kIsFileIndexer);
        // The serialized indexer has no fixed length, so the parameter needs a variable size,
        // which in turn demands that it is not transmitted to the processor, just as in
        // ReadDataValue.
        flags.set(Flag::kVariableSize);
        if (flags.test(Flag::kTransmittedToProcessor))
            throw CException(name + ": file indexer param MUST have transmittedtoprocessor=\"0\"", NLOG_FILE,
                             __LINE__);
        // -1 is passed on as the capacity when the attribute is absent.
        const int32_t capacity = std::atoi(OptionalValue(inAttributes, "indexer_max_paths_count", "-1").c_str());
        const std::string bytes = SerializeFilePathIndexer(FilePathIndexer(-1, capacity));
        ioDescriptor.mDefaultValue.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    else if (ReadBool(inAttributes, "is_audio_sample_object", name, false))
    {
        flags.set(Flag::kIsAudioSampleObject);
        flags.set(Flag::kVariableSize);
        // Tests mSentToEngine, not the flag, so both ways of keeping a parameter from the engine
        // satisfy it: the special processor_paramname and transmittedtoprocessor="0".
        if (ioDescriptor.mSentToEngine)
            throw CException(name + ": audio sample object param MUST have processor_paramname=\"" +
                                 kDontTransmitToEngine + "\"",
                             NLOG_FILE, __LINE__);
        // A default-constructed sample in serialized form is the default value, so code that reads
        // the parameter before a sample is chosen still finds a well-formed block.
        const std::string bytes = JuceNorvaneLib::SerializeAudioSample(JuceNorvaneLib::ISamplesManager::AudioSample());
        ioDescriptor.mDefaultValue.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    else if (ReadBool(inAttributes, "is_audio_sample_path", name, false))
    {
        flags.set(Flag::kIsAudioSamplePath);
        ioDescriptor.mDefaultValue.SetData(nullptr, kAudioSamplePathSize);
    }
}

} // namespace

ParamDescriptor ContentLoader::ReadParamDescriptor(XmlNode* inNode, const ContentConstants& inConstants, bool inIsVst,
                                                   const std::string& /*inHostName*/, const std::string& inNamePrefix,
                                                   const std::string& inDisplayNamePrefix,
                                                   const std::string& inProcessorNamePrefix, bool inUnderscore,
                                                   bool inNoProcessorPrefix, const std::string& inDefaultInstance)
{
    // The steps below depend on each other: the name goes into error texts and index expansion,
    // the engine settings are tested by the value readers, the value type by the mapping roles,
    // and the mapping by the default values. Keep this order when adding a step.
    const AttributeLookup attributes(inNode);
    ParamDescriptor descriptor;

    // Names.
    std::string rawName = RequiredValue(attributes, "name", "", __FILE__, __LINE__);
    SetNames(attributes, std::move(rawName), inNamePrefix, inDisplayNamePrefix, inUnderscore, descriptor);
    // A reference into the descriptor, valid until the return. The helpers do not change the name
    // once SetNames has run.
    const std::string& name = descriptor.mName;
    descriptor.mTextDescription = OptionalValue(attributes, "text_desc");

    // Engine instance.
    const XmlAttribute* instanceAttribute = FindAttribute(attributes, "processor_instance");
    // The enclosing block can supply the instance, so the attribute is required only where there
    // is no default.
    if (!instanceAttribute && inDefaultInstance.empty())
        xml_tools::CheckRequiredAttribute(nullptr, NLOG_FILE, __LINE__, "processor_instance");
    const std::string ownInstance = instanceAttribute ? ValueOf(instanceAttribute) : std::string();
    // Both sides are named strings, so the reference binds without a copy or a temporary; that is
    // why ownInstance is a variable of its own. An attribute that is present but empty does not
    // fall back to the default.
    const std::string& instance = instanceAttribute ? ownInstance : inDefaultInstance;
    const ProcessorDescriptor& processor = ProcessorDescriptors::GetInstance()->FindByName(instance);
    // The look-up returns a reference in any case, and an empty instance name in the result marks
    // an unknown processor.
    if (processor.mProcessorInstanceName.empty())
        throw CException("Processor name not defined " + instance, NLOG_FILE, __LINE__);
    descriptor.mProcessorId = processor.mProcessorId;

    // Engine parameter name.
    if (ReadBool(attributes, "transmittedtoprocessor", name, true))
        SetEngineName(attributes, inNamePrefix, inProcessorNamePrefix, inUnderscore, inNoProcessorPrefix,
                      descriptor);
    else
    {
        // All three are changed together, and processor_paramname is not looked at. This has to
        // happen before the value is read, because variablesize, file indexers and plain items
        // test these settings.
        descriptor.mFlags.reset(Flag::kTransmittedToProcessor);
        descriptor.mProcessorParamName = kDontTransmitToEngine;
        descriptor.mSentToEngine = false;
    }

    // Value: a data block or the items of a discrete parameter.
    if (HasAttribute(attributes, "datasize"))
        ReadDataValue(attributes, inConstants, inIsVst, descriptor);
    else if (inNode->first_node("item") || inNode->first_node("item_list"))
    {
        // Required by the signature and not used afterwards. Only ReadItemLists keeps the answer,
        // for later references to the list.
        bool hasAutomaticValues = true;
        ReadDiscreteParamAttributes(inNode, inConstants, descriptor, false, hasAutomaticValues);
    }

    if (const XmlAttribute* attribute = FindAttribute(attributes, "singleid"))
        descriptor.mSingleId = ReadStoi(ExpandBlockIndices(ValueOf(attribute), name, -1));
    if (!inIsVst)
    {
        // Refused by presence, so midiassignable="0" on an internal parameter throws too, although
        // it matches the value set below.
        if (HasAttribute(attributes, "midiassignable"))
            throw CException("An internal parameter cannot be midiassignable : " + name, NLOG_FILE, __LINE__);
        descriptor.mMidiAssignable = false;
    }
    else
        descriptor.mMidiAssignable = ReadBool(attributes, "midiassignable", name, true);
    ReadMappableGroup(attributes, descriptor);
    ReadMappingRoles(attributes, descriptor);

    // Placed between the discrete items and the default values: the item reader empties
    // mVersionedItems, which this step fills, and ReadDefaultValues needs the mapping it leaves.
    ReadParamMapping(inNode, descriptor, inConstants);
    ReadDefaultValues(attributes, descriptor);
    ReadVstFlags(attributes, inIsVst, descriptor);

    if (const XmlAttribute* attribute = FindAttribute(attributes, "unit"))
    {
        const std::string unit = ValueOf(attribute);
        // "noUnit" lets a file state that there is no unit, and is stored as an empty text.
        // Without the attribute the descriptor's initial unit remains.
        descriptor.mUnit = unit == "noUnit" ? std::string() : unit;
    }

    // Follows ReadVstFlags so that explicit saving attributes can override what a meter value
    // implies, and precedes the special values, which add flags of their own.
    ReadBehaviourFlags(attributes, inConstants, descriptor);
    ReadSpecialValues(attributes, descriptor);
    return descriptor;
}

ParamDescriptor ContentLoader::DeriveRepetition(const ParamDescriptor& inFirst, XmlNode* inNode,
                                                const std::string& inNamePrefix,
                                                const std::string& inDisplayNamePrefix,
                                                const std::string& inProcessorNamePrefix, bool inUnderscore,
                                                bool inNoProcessorPrefix)
{
    // Everything else is read from the node and the file's tables alone, and was checked when the
    // first repetition was read; what follows is computed as ReadParamDescriptor computes it, in
    // the same order, so that the first failing repetition throws what a full read throws.
    const AttributeLookup attributes(inNode);
    // Starts from a copy, so the items, mappings, defaults and flags of the first repetition are
    // reused without reading them again. Only what depends on the name or the prefixes is replaced
    // below; a new attribute of that kind must be added here as well as in ReadParamDescriptor.
    ParamDescriptor descriptor(inFirst);
    SetNames(attributes, RequiredValue(attributes, "name", "", __FILE__, __LINE__), inNamePrefix,
             inDisplayNamePrefix, inUnderscore, descriptor);
    const std::string& name = descriptor.mName;
    // No else branch is needed: for "0" the copy already holds the special engine name and the
    // cleared flags, which are the same for each repetition.
    if (ReadBool(attributes, "transmittedtoprocessor", name, true))
        SetEngineName(attributes, inNamePrefix, inProcessorNamePrefix, inUnderscore, inNoProcessorPrefix,
                      descriptor);
    if (const XmlAttribute* attribute = FindAttribute(attributes, "singleid"))
        descriptor.mSingleId = ReadStoi(ExpandBlockIndices(ValueOf(attribute), name, -1));
    // Repeats the parts of ReadMappableGroup that expand block indices. mMappable, mNbMapping and
    // mMapAssignable do not depend on the name and come from the copy.
    if (FindAttribute(attributes, "mappable"))
    {
        descriptor.mMappingParamName =
            ExpandBlockIndices(RequiredValue(attributes, "mapping_param", "", __FILE__, __LINE__), name, 0);
        if (const XmlAttribute* amount = FindAttribute(attributes, "amount_param"))
            descriptor.mAmountParamName = ExpandBlockIndices(ValueOf(amount), name, 0);
        if (const XmlAttribute* slot = FindAttribute(attributes, "mapped_slot"))
            descriptor.mMappedSlot = ReadStoi(ExpandBlockIndices(ValueOf(slot), name, 0));
    }
    return descriptor;
}

bool ContentLoader::CanDeriveRepetitions(const XmlNode* inNode)
{
    // A plain item without a processor value after one with a value is logged (not refused) for a
    // parameter that is not sent to the engine: each repetition's read logs it again.
    for (const XmlNode* item = inNode->first_node("item"); item; item = item->next_sibling("item"))
        if (FindAttribute(item, "processorvalue"))
            return false;
    return true;
}

} // namespace Norvane::WrapperLib
