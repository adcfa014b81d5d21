// The edit controller's parameter objects, parameter actions and instrument checks.
#include "VST3/BaseController.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "FileTools.h"
#include "Params/InstrumentIds.h"
#include "Params/MidiCCHelperNames.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "Resources.h"
#include "actions/ParamDispatcher.h"
#include "actions/ParamInfoModifier.h"
#include "actions/ParamLinked.h"
#include "actions/ParamReseter.h"
#include "actions/XMLDataLoader.h"
#include "xml_tools.h"
#include "ZeroPageArray.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

namespace Norvane::WrapperLib {

namespace {

namespace UIBuilderUtils = Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderUtils;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

constexpr const char* kAaxWrapperHostName = "Norvane AAX Wrapper";
// All bits set, 4294967295: what the name resolver returns for a name that has no parameter.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// Compares the fields exactly, with no tolerance for rounding. A mapping wrongly held to differ
// costs no more than an object of its own, while one wrongly held to match would convert values
// with another helper's range.
bool SameMapping(const Norvane::MappingTools::Mapping& inLeft, const Norvane::MappingTools::Mapping& inRight)
{
    return inLeft.mMin == inRight.mMin && inLeft.mMax == inRight.mMax && inLeft.mPrecision == inRight.mPrecision &&
           inLeft.mPrecisionFinetune == inRight.mPrecisionFinetune && inLeft.mCurve == inRight.mCurve &&
           inLeft.mFlipped == inRight.mFlipped;
}

float DefaultOf(const ParamDescriptor& inDescriptor)
{
    // A default that is not a float counts as 0, both for the object made from the descriptor and
    // when two helpers are compared.
    return inDescriptor.mDefaultValue.IsFloat() ? inDescriptor.mDefaultValue.GetFloat() : 0.0f;
}

// Whether a helper's object would answer the host as the first helper's does, but for its
// identifier and its name.
bool AnswersAlike(const ParamDescriptor& inHelper, const ParamDescriptor& inFirst)
{
    // Each field compared here goes into the VstParam constructor in CreateAndAddAllParameters. A
    // new constructor argument taken from the descriptor needs a comparison here too, or helpers
    // that differ in it would share one prototype.
    return inHelper.mIsDiscrete == inFirst.mIsDiscrete && inHelper.mUnit == inFirst.mUnit &&
           inHelper.mItemTexts == inFirst.mItemTexts && inHelper.mVstFlags == inFirst.mVstFlags &&
           inHelper.mVstUnitId == inFirst.mVstUnitId && DefaultOf(inHelper) == DefaultOf(inFirst) &&
           SameMapping(inHelper.mMapping, inFirst.mMapping);
}

// The same, and its name is the one its place gives it.
bool IsAlikeHelper(const ParamDescriptor& inHelper, const ParamDescriptor& inFirst, uint32_t inOffset)
{
    // The helper at index firstHelper + 5 passes only if its display name parses to offset 5,
    // because the table derives names from the place. A helper that was renamed or moved therefore
    // keeps its own object.
    uint32_t offset = 0;
    return !inHelper.mName.empty() && ParseMIDICCHelperName(inHelper.mDisplayName, offset) && offset == inOffset &&
           AnswersAlike(inHelper, inFirst);
}

std::string NodeName(const rapidxml::xml_node<char>* inNode)
{
    // rapidxml gives names as a pointer and a length, and the text need not end in a zero, so the
    // length has to be passed.
    return std::string(inNode->name(), inNode->name_size());
}

// The form in which an actions file is compared with the files being read.
std::string ComparablePath(const std::string& inPath)
{
    // Two spellings of one file, such as "a/../b.xml" and "b.xml", come out equal here, so a cycle
    // of includes is found however the path is written. If the path cannot be resolved, it is
    // compared as it was given.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(inPath, error);
    return error ? inPath : canonical.string();
}

} // namespace

// ---- Parameter objects ----

void BaseController::CreateAndAddAllParameters(uint32_t inSlotId, int64_t inInstrumentIndex)
{
    // Rebuilds the slot in stages: the internal objects, the helper table, one VST entry per
    // index, and last the reserved ids and the mapping state. A slot number out of range is logged
    // and changes nothing.
    if (inSlotId >= kNbSlots)
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "Bad slot id ", inSlotId);
        return;
    }
    SlotRecord& slot = mSlots[inSlotId];
    mParamMappingMgr.ResetSlot(inSlotId);
    // For the slots after 0, instrument index 0 stands for no instrument and is handed on as -1,
    // while 3 stays 3. Slot 0 keeps its descriptors and is never given an index here.
    if (inSlotId != 0)
        mDescProxy.SetInstrumentIndexForSlot(inSlotId, inInstrumentIndex == 0 ? -1 : static_cast<int>(inInstrumentIndex));

    // The objects live inside the block, so they have to be destroyed before their storage is
    // released. Swapping these two lines would run destructors on freed memory.
    slot.mInternalParameters.clear();
    slot.mInternalParamBlock.reset();
    const size_t nbInternal = mDescProxy.GetNbInternalParams(inSlotId);
    Norvane::ReservePopulated(slot.mInternalParameters, nbInternal);
    // The objects are made in one block, brought in whole: hundreds of them are made in a row.
    std::byte* internalStorage = nullptr;
    // With no internal parameters the block stays null, and the loop below does not run, so the
    // null storage and descriptor pointers are not used.
    if (nbInternal > 0)
    {
        slot.mInternalParamBlock.reset(new std::byte[nbInternal * sizeof(InternalParam)]);
        internalStorage = slot.mInternalParamBlock.get();
        Norvane::PopulateWritablePages(internalStorage, nbInternal * sizeof(InternalParam));
    }
    // A slot counts parameters only when it has descriptors: their list is read directly rather than
    // through a slot look-up for each parameter.
    const ParamDescriptor* internalDescriptors =
        nbInternal > 0 ? mDescProxy.GetInstrumentParamDesc(inSlotId).mInternalParamDescriptors.data() : nullptr;
    for (uint32_t index = 0; index < nbInternal; ++index)
    {
        const ParamDescriptor& descriptor = internalDescriptors[index];
        // A nameless descriptor is only logged. Its object is still made, so that positions in the
        // list go on matching the parameter indexes.
        if (descriptor.mName.empty())
            NLOG("internal", kLogError, NLOG_LOCATION, "descriptor is not initialized");
        // Object number 3 sits 3 * sizeof(InternalParam) bytes into the block. Its id carries
        // kInternalParamBit beside the index, which is how FindParameter tells internal parameter
        // 3 from VST parameter 3.
        auto* parameter = new (internalStorage + index * sizeof(InternalParam)) InternalParam(
            MakeParamId(inSlotId, index | kInternalParamBit), descriptor.mIsDiscrete,
            SharedParamTexts(&descriptor, descriptor.mDisplayName, descriptor.mUnit, descriptor.mItemTexts),
            descriptor.mDefaultValue);
        slot.mInternalParameters.emplace_back(parameter); // room was reserved: cannot throw
    }

    slot.mVstParameters.clear();

    // In this host, slot 0's parameters take their defaults from mInitialPreset where it holds
    // their name. That is why the shortcuts for helpers below treat slot 0 separately.
    const bool isAaxWrapper = mHostName == kAaxWrapperHostName;
    const size_t nbVst = mDescProxy.GetNbVstParams(inSlotId);

    // The MIDI-CC helpers are answered by the slot's helper table rather than by an object each
    // (2,080 of them in an instance), all but any that would not answer as the first one does.
    uint32_t firstHelper = MidiCCHelperTable::kNone;
    Steinberg::IPtr<VstParam> helperPrototype;
    if (nbVst >= kNbMIDICCHelperParams) // else the slot may have no descriptors at all
    {
        const uint32_t first = mDescProxy.GetInstrumentParamDesc(inSlotId).mFirstMIDIHelper;
        // The test first <= nbVst has to come before the subtraction, which is unsigned: with
        // nbVst 10 and first 12, nbVst - first would wrap to a huge number and pass. The whole
        // block of helpers must fit, or the slot works without a table.
        if (first != MidiCCHelperTable::kNone && first <= nbVst && nbVst - first >= kNbMIDICCHelperParams)
        {
            firstHelper = first;
            const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromSlot(inSlotId, first);
            // The prototype is built from the first helper and carries that helper's id. It later
            // converts values for the others, which is sound because only those that answer alike
            // are left without an object.
            helperPrototype = Steinberg::owned(new VstParam(
                MakeParamId(inSlotId, first), descriptor.mIsDiscrete,
                SharedParamTexts(&descriptor, descriptor.mDisplayName, descriptor.mUnit, descriptor.mItemTexts),
                DefaultOf(descriptor), descriptor.mVstFlags, descriptor.mVstUnitId, descriptor.mMapping));
        }
    }
    // Reset is called even when no helpers were found, with kNone and a null prototype, so that
    // nothing from the slot's previous instrument stays in the table.
    slot.mMidiCCHelpers.Reset(inSlotId, firstHelper, helperPrototype);
    const ParamDescriptor* firstHelperDescriptor =
        helperPrototype ? &mDescProxy.GetDescriptorFromSlot(inSlotId, firstHelper) : nullptr;
    // Helpers that have no descriptor of their own (their names follow from their place) are
    // checked without making one.
    const ParamDescriptorList* vstDescriptors =
        helperPrototype ? &mDescProxy.GetInstrumentParamDesc(inSlotId).mVstParamDescriptors : nullptr;

    // Helpers by rule all show the one prototype descriptor: it is looked up with the first of them,
    // and whether it answers as the first helper does is asked once, not once for each of them.
    const ParamDescriptor* comparedHelper = nullptr;
    bool comparedAnswersAlike = false;
    // From here on the list must hold exactly one entry per index, null for a helper the table
    // answers for. FindParameter and the host calls index it directly, so a skipped entry would
    // shift each parameter after it.
    Norvane::ReservePopulated(slot.mVstParameters, nbVst);
    for (uint32_t index = 0; index < nbVst; ++index)
    {
        const bool isHelper = firstHelperDescriptor && IsMIDICCHelperParam(firstHelper, index);
        // Three outcomes follow for a helper by rule: a whole run is skipped at once, a single
        // null entry is added, or it falls through to the general path and may get its own object.
        if (isHelper && vstDescriptors->IsHelperByRule(index))
        {
            if (!comparedHelper)
            {
                comparedHelper = &vstDescriptors->Peek(index);
                comparedAnswersAlike = AnswersAlike(*comparedHelper, *firstHelperDescriptor);
            }
            // Slot 0 under the AAX wrapper cannot skip a run, because any helper in it may have a
            // default of its own in the initial preset and has to be looked up by name.
            if (comparedAnswersAlike && !(inSlotId == 0 && isAaxWrapper))
            {
                // Nothing of the run of helpers by rule from here needs an object of its own.
                const size_t end = std::min<size_t>({vstDescriptors->PeekRunEnd(index),
                                                     size_t{firstHelper} + kNbMIDICCHelperParams, nbVst});
                // Resizing adds null entries up to the end of the run. With index 10 and end 50,
                // entries 10 to 49 become null, index is set to 49, and the loop's increment goes
                // on with 50.
                slot.mVstParameters.resize(end); // one entry per index so far: room was reserved
                index = static_cast<uint32_t>(end - 1);
                continue;
            }
            // Reached in the AAX case only: a helper the initial preset does not name needs no
            // object. One that it names goes on to the general path, where the preset's value
            // becomes its default.
            if (comparedAnswersAlike && mInitialPreset.mFloatMap.count(slot.mMidiCCHelpers.GetName(index)) == 0)
            {
                slot.mVstParameters.emplace_back();
                continue;
            }
        }
        const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromSlot(inSlotId, index);
        if (descriptor.mName.empty())
            NLOG("internal", kLogError, NLOG_LOCATION, "descriptor is not initialized");
        // Covers helpers that have their own descriptor. Name, place and answers all have to
        // match, and under the AAX wrapper the initial preset must not name the helper, since the
        // shared prototype cannot hold a separate default.
        if (isHelper && IsAlikeHelper(descriptor, *firstHelperDescriptor, index - firstHelper) &&
            !(inSlotId == 0 && isAaxWrapper && mInitialPreset.mFloatMap.count(descriptor.mName) != 0))
        {
            slot.mVstParameters.emplace_back();
            continue;
        }
        float defaultValue = DefaultOf(descriptor);
        // The lookup is by the descriptor's name. Parameters the preset does not mention keep the
        // descriptor's default.
        if (inSlotId == 0 && isAaxWrapper)
        {
            const auto found = mInitialPreset.mFloatMap.find(descriptor.mName);
            if (found != mInitialPreset.mFloatMap.end())
                defaultValue = found->second;
        }
        slot.mVstParameters.push_back(Steinberg::owned(new VstParam(
            MakeParamId(inSlotId, index), descriptor.mIsDiscrete,
            SharedParamTexts(&descriptor, descriptor.mDisplayName, descriptor.mUnit, descriptor.mItemTexts),
            defaultValue, descriptor.mVstFlags, descriptor.mVstUnitId, descriptor.mMapping)));
    }

    // Skipped during start-up and while a state is loading, when setting defaults here could
    // overwrite the values being restored.
    if (mIsInitialized.load() && !mStateLoading.load())
    {
        // For slot 2 the prefix is "Part2". Slot 0's parameters whose names begin with it go back
        // to their defaults, provided they are mappable, assignable and have exactly one mapping,
        // so that the new instrument does not inherit the old one's values.
        const std::string partPrefix = "Part" + std::to_string(inSlotId);
        const size_t nbSlot0Vst = mDescProxy.GetNbVstParams(0);
        for (uint32_t index = 0; index < nbSlot0Vst; ++index)
        {
            const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromSlot(0, index);
            if (!descriptor.mMappable || descriptor.mNbMapping != 1 || !descriptor.mMapAssignable ||
                descriptor.mName.compare(0, partPrefix.size(), partPrefix) != 0)
                continue;
            // Slot 0's ids equal its indexes, so the index serves as the id here. If the index
            // belongs to a helper answered by the table, GetParameter makes its object.
            if (BaseParameter* parameter = GetParameter(index))
                parameter->SetValue(descriptor.mDefaultValue, ParamChangeOrigin::kPresetLoading);
        }
    }

    // Comes after the parameters exist, as the ids belong to the list just built. The next line
    // reads slot.mInstrumentName, so the caller has to set the name before calling this method.
    InitReservedParamIds(inSlotId);
    mParamMappingMgr.SetCurrentSlot(inSlotId, InstrumentIds::GetInstrumentIndexFromName(slot.mInstrumentName));
}

// Splits the id into slot, index and internal bit, then picks the list to read. The slot is
// checked before mSlots is indexed and the index before each list, so an unknown id gives null.
// Unlike FindHostParameter, this lookup can create an object.
BaseParameter* BaseController::FindParameter(uint32_t inParamId)
{
    const uint32_t slotId = GetSlotOfParamId(inParamId);
    const uint32_t index = GetIndexInSlot(inParamId);
    if (slotId >= kNbSlots)
        return nullptr;
    SlotRecord& slot = mSlots[slotId];
    if (InternalParamIds::IsInternalParam(inParamId))
        return index < slot.mInternalParameters.size() ? slot.mInternalParameters[index].get() : nullptr;
    if (index >= slot.mVstParameters.size())
        return nullptr;
    if (VstParam* parameter = slot.mVstParameters[index].get())
        return parameter;
    // A MIDI-CC helper asked for as an object gets one, which answers for it from then on.
    return slot.mMidiCCHelpers.MakeObject(index, &mDescProxy.GetDescriptorFromSlot(slotId, index));
}

// Looks only in slot 0, the one the host sees, and uses the id as an index. It is const and makes
// nothing: a helper without an object gives null, and callers then turn to FindHostTableHelper.
VstParam* BaseController::FindHostParameter(Steinberg::Vst::ParamID inId) const
{
    const auto& hostParameters = mSlots[0].mVstParameters;
    if (inId >= hostParameters.size())
        return nullptr;
    if (VstParam* parameter = hostParameters[inId].get())
        return parameter;
    return mSlots[0].mMidiCCHelpers.FindObject(inId);
}

// Returns the table only while it is what answers for the parameter: the entry is null, the table
// contains the index, and no object was made for it. Null means the usual lookup applies. outIndex
// is set in either case.
MidiCCHelperTable* BaseController::FindTableHelper(uint32_t inParamId, uint32_t& outIndex) const
{
    const uint32_t slotId = GetSlotOfParamId(inParamId);
    outIndex = GetIndexInSlot(inParamId);
    if (InternalParamIds::IsInternalParam(inParamId) || slotId >= kNbSlots)
        return nullptr;
    const SlotRecord& slot = mSlots[slotId];
    // The size test comes first and guards the indexing after it. The last test matters because
    // once MakeObject has run, the object may have listeners that the table knows nothing of.
    if (outIndex >= slot.mVstParameters.size() || slot.mVstParameters[outIndex] ||
        !slot.mMidiCCHelpers.Contains(outIndex) || slot.mMidiCCHelpers.FindObject(outIndex))
        return nullptr;
    // The table is safe to use from any thread.
    return const_cast<MidiCCHelperTable*>(&slot.mMidiCCHelpers);
}

MidiCCHelperTable* BaseController::FindHostTableHelper(Steinberg::Vst::ParamID inId) const
{
    uint32_t index = 0;
    // Ids at or above slot 0's parameter count are refused before they are split, so internal
    // parameters and those of other slots are not reachable from the host through this path.
    return inId < mSlots[0].mVstParameters.size() ? FindTableHelper(inId, index) : nullptr;
}

// Finds an object able to convert values for the id, without making one. For a helper this may be
// the shared prototype, so the result is good for conversions and texts but not for reading the id
// or the name.
const VstParam* BaseController::FindHostConverter(Steinberg::Vst::ParamID inId) const
{
    if (const VstParam* parameter = FindHostParameter(inId))
        return parameter;
    const MidiCCHelperTable* helpers = FindHostTableHelper(inId);
    return helpers ? &helpers->GetPrototype() : nullptr;
}

Steinberg::int32 PLUGIN_API BaseController::getParameterCount()
{
    // The null entries of helpers count as well, so the host sees one continuous range of indexes,
    // with or without objects behind them.
    return static_cast<Steinberg::int32>(mSlots[0].mVstParameters.size());
}

Steinberg::tresult PLUGIN_API BaseController::getParameterInfo(Steinberg::int32 inIndex,
                                                               Steinberg::Vst::ParameterInfo& outInfo)
{
    // A negative index is refused before the cast, which would turn -1 into 4294967295. Otherwise
    // the index is the id, so both ways of asking share one answer.
    if (inIndex < 0)
        return Steinberg::kResultFalse;
    return getParameterInfoByTag(static_cast<Steinberg::Vst::ParamID>(inIndex), outInfo);
}

Steinberg::tresult BaseController::getParameterInfoByTag(Steinberg::Vst::ParamID inId,
                                                         Steinberg::Vst::ParameterInfo& outInfo)
{
    try
    {
        if (const VstParam* parameter = FindHostParameter(inId))
        {
            outInfo = parameter->getInfo();
            return Steinberg::kResultTrue;
        }
        const MidiCCHelperTable* helpers = FindHostTableHelper(inId);
        if (!helpers)
            return Steinberg::kResultFalse;
        // The table builds the information for this id itself, where the prototype's own would
        // carry the first helper's id and name.
        outInfo = helpers->GetInfo(inId);
        return Steinberg::kResultTrue;
    }
    catch (...) // the texts' conversion could not allocate
    {
        return Steinberg::kResultFalse;
    }
}

Steinberg::tresult PLUGIN_API BaseController::getParamStringByValue(Steinberg::Vst::ParamID inId,
                                                                    Steinberg::Vst::ParamValue inValue,
                                                                    Steinberg::Vst::String128 outString)
{
    try
    {
        const VstParam* parameter = FindHostConverter(inId);
        // A null output buffer is refused along with an unknown id, before toString writes to it.
        if (!parameter || !outString)
            return Steinberg::kResultFalse;
        parameter->toString(inValue, outString);
        return Steinberg::kResultTrue;
    }
    catch (...) // the texts' conversion could not allocate
    {
        return Steinberg::kResultFalse;
    }
}

Steinberg::tresult PLUGIN_API BaseController::getParamValueByString(Steinberg::Vst::ParamID inId,
                                                                    Steinberg::Vst::TChar* inString,
                                                                    Steinberg::Vst::ParamValue& outValue)
{
    try
    {
        const VstParam* parameter = FindHostConverter(inId);
        // An unknown id and a text that cannot be read as a value give the host the same refusal.
        return parameter && parameter->fromString(inString, outValue) ? Steinberg::kResultTrue
                                                                       : Steinberg::kResultFalse;
    }
    catch (...) // the texts' conversion could not allocate
    {
        return Steinberg::kResultFalse;
    }
}

Steinberg::Vst::ParamValue PLUGIN_API BaseController::normalizedParamToPlain(Steinberg::Vst::ParamID inId,
                                                                             Steinberg::Vst::ParamValue inValue)
{
    const VstParam* parameter = FindHostConverter(inId);
    // An unknown id returns the value as it came, so 0.25 stays 0.25. The inverse below does the
    // same, and a round trip through both leaves the value unchanged.
    return parameter ? parameter->toPlain(inValue) : inValue;
}

Steinberg::Vst::ParamValue PLUGIN_API BaseController::plainParamToNormalized(Steinberg::Vst::ParamID inId,
                                                                             Steinberg::Vst::ParamValue inPlain)
{
    const VstParam* parameter = FindHostConverter(inId);
    return parameter ? parameter->toNormalized(inPlain) : inPlain;
}

Norvane::JuceNorvaneLib::IPresetManager* BaseController::GetActionsPresetManager()
{
    return mPresetManager.get();
}

// The checked form of FindParameter: the id is first tested against the slot's descriptors, then
// looked up, and a failure is logged. Asking for a helper here makes its object, so loops over
// many parameters should test FindTableHelper first, as RefreshSlotParams does.
BaseParameter* BaseController::GetParameter(uint32_t inParamId)
{
    const uint32_t slotId = GetSlotOfParamId(inParamId);
    if (slotId < kNbSlots &&
        !mDescProxy.IsParamIndexOutOfRange(slotId, GetIndexInSlot(inParamId), InternalParamIds::IsInternalParam(inParamId)))
        if (BaseParameter* parameter = FindParameter(inParamId))
            return parameter;
    const uint32_t paramIndex = InternalParamIds::GetParamIndex(inParamId);
    const size_t nbSlot0Internal = mSlots[0].mInternalParameters.size();
    const auto nbSlot0Vst = static_cast<Steinberg::int32>(mSlots[0].mVstParameters.size());
    NLOG("internal", kLogError, "Error on read parameters ", CLogWatchItem<uint32_t>{"inParamId", inParamId},
         CLogWatchItem<uint32_t>{"InternalParamIds::GetParamIndex(inParamId)", paramIndex},
         CLogWatchItem<size_t>{"mSlots[0].mInternalParameters.size()", nbSlot0Internal},
         CLogWatchItem<Steinberg::int32>{"parameters.getParameterCount()", nbSlot0Vst});
    return nullptr;
}

VstParam* BaseController::GetVstParam(uint32_t inParamId)
{
    // An internal id is a caller's mistake and is reported as an assertion. Other failures are
    // logged by GetParameter, and both give null.
    if (InternalParamIds::IsInternalParam(inParamId))
    {
        CLog::GetInstance()->LogAssert("internal", "This id is Not a vst ParamId", NLOG_FILE, __LINE__);
        return nullptr;
    }
    return dynamic_cast<VstParam*>(GetParameter(inParamId));
}

// Tells listeners to read their parameters again without changing any value, VST parameters first
// and internal ones after. The result is the number of internal parameters in the slot, not the
// number of listeners or parameters notified.
uint32_t BaseController::RefreshSlotParams(uint32_t inSlotId)
{
    const size_t nbVst = mDescProxy.GetNbVstParams(inSlotId);
    const size_t nbInternal = mDescProxy.GetNbInternalParams(inSlotId);
    auto refresh = [this, inSlotId](uint32_t inLocalId) {
        const uint32_t id = MakeParamId(inSlotId, inLocalId);
        // Peeking at the descriptor is enough to read the flag. Parameters marked to be ignored on
        // load are passed over.
        if (mDescProxy.PeekDescriptorFromSlot(inSlotId, inLocalId).HasFlag(ParamDescriptor::kIgnoreOnLoad))
            return;
        // A helper without an object has no listeners to tell.
        uint32_t index = 0;
        // This test has to precede GetParameter, which would otherwise make an object for each
        // helper only to notify nobody.
        if (FindTableHelper(id, index))
            return;
        if (BaseParameter* parameter = GetParameter(id))
            parameter->NotifyListeners(ParamChangeOrigin::kProgram);
    };
    for (uint32_t index = 0; index < nbVst; ++index)
        refresh(index);
    for (uint32_t index = 0; index < nbInternal; ++index)
        refresh(index | kInternalParamBit);
    return static_cast<uint32_t>(nbInternal);
}

// ---- Parameter actions ----

IParamAction::NameResolver BaseController::MakeNameResolver(uint32_t inSlotId)
{
    // The resolver keeps a pointer to this controller and must not outlive it. It looks names up
    // only within its own slot and returns the full id, with the slot included, or kNoId without
    // throwing.
    return [this, inSlotId](const std::string& inName) -> uint32_t {
        uint32_t localId = 0;
        if (!mDescProxy.FindParamIdByName(inSlotId, inName, localId))
            return kNoId;
        return MakeParamId(inSlotId, localId);
    };
}

void BaseController::CreateAndAddAllParamActions(uint32_t inSlotId, const std::string& inInstrumentName)
{
    if (inSlotId >= kNbSlots)
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "Bad slot id ", inSlotId);
        return;
    }
    std::string path;
    // Slot 0 reads the plugin's own actions file, the others the file named after their
    // instrument: "Foo" gives "Foo_actions.xml". When none is found the path stays empty and the
    // slot simply gets no actions from a file.
    if (inSlotId == 0)
    {
        path = mActionsXML;
    }
    else
    {
        const std::string fileName = inInstrumentName + "_actions.xml";
        std::string folder;
        if (Norvane::Resources::GetInstance()->FindFile(fileName, folder, false))
            path = folder + fileName;
    }
    if (path.empty())
        return;

    UIBuilderContext context;
    context.mResourcesFolder = Norvane::Resources::GetInstance()->GetResourcesFolder();
    // Each top-level read starts with an empty list of open files, while one context is shared by
    // all the files it includes.
    mOpenActionsFiles.clear();
    ReadActionsFile(inSlotId, path, context);
}

void BaseController::ReadActionsFile(uint32_t inSlotId, const std::string& inPath, UIBuilderContext& ioContext)
{
    try
    {
        // An actions file may include others, but never one that is being read: a cycle of
        // includes would otherwise never end.
        const std::string comparable = ComparablePath(inPath);
        // Only files still being read are in the list. A file may therefore be included twice in a
        // row, but not from within itself, directly or through others.
        if (std::find(mOpenActionsFiles.begin(), mOpenActionsFiles.end(), comparable) != mOpenActionsFiles.end())
            NTHROW("Actions file includes itself: " + inPath);
        // A chain of distinct files is bounded as well, as for GUI files.
        if (mOpenActionsFiles.size() >= kMaxActionsFileDepth)
            NTHROW("Actions file " + inPath + " nested more than " + std::to_string(kMaxActionsFileDepth) +
                   " files deep");

        // The document (with its memory pool) lives on the heap: includes nest.
        const auto document = std::make_unique<xml_tools::Document>();
        std::string buffer;
        // Both a file that fails to load and one without a "rootnode" element leave this null, so
        // the single check below covers the two cases.
        xml_tools::Node* root = nullptr;
        if (xml_tools::LoadFile(inPath, document.get(), buffer))
            root = document->first_node("rootnode");
        xml_tools::CheckRequiredNode(root, NLOG_FILE, __LINE__, "rootnode");
        const xml_tools::ScopedSourceText source(buffer, inPath);

        mOpenActionsFiles.push_back(comparable);
        // Removes the file from the list on any way out, including an exception from a nested
        // include. Nested reads end before this one, so the last entry is the right one to remove.
        struct OpenFileGuard
        {
            std::vector<std::string>& mFiles;
            ~OpenFileGuard() { mFiles.pop_back(); }
        } guard{mOpenActionsFiles};
        CreateParamActionsFromNode(inSlotId, root, ioContext);
    }
    catch (const std::exception& error)
    {
        NLOG("description", kLogError, "[XML] Error on parse file ", inPath, " : ", error.what());
        // The error goes on to the file that included this one, which logs it with its own path. A
        // failure two includes deep is thus logged three times, innermost file first.
        throw;
    }
    catch (...)
    {
        NLOG("description", kLogError, "[XML] Error on parse file ", inPath);
        throw;
    }
}

void BaseController::CreateParamActionsFromNode(uint32_t inSlotId, XmlNode* inNode, UIBuilderContext& ioContext)
{
    UIBuilderUtils::ForEachChildNode(
        inNode, ioContext, [this, inSlotId, &ioContext](XmlNode* inChild) { CreateParamActionFromNode(inSlotId, inChild, ioContext); },
        UIBuilderUtils::kExpandNumericConstants | UIBuilderUtils::kExpandForOnly);
}

void BaseController::CreateParamActionFromNode(uint32_t inSlotId, XmlNode* inNode, UIBuilderContext& ioContext)
{
    // An include is not given a location here: errors from inside the included file were already
    // located at the element that caused them, and the including element would be the wrong place
    // to point to.
    if (NodeName(inNode) == "xmlfile_actions")
    {
        CreateParamActionFromNodeNamed(inSlotId, inNode, ioContext);
        return;
    }
    // A refusal names where the action is written: file, line and element.
    try
    {
        CreateParamActionFromNodeNamed(inSlotId, inNode, ioContext);
    }
    catch (const std::exception& error)
    {
        UIBuilderUtils::ThrowLocatedAt(inNode, error, NLOG_FILE, __LINE__);
    }
}

// Builds one action according to the element's name. Plain actions go to the slot's list at the
// end, while the sample manager, includes and custom actions return early because they are stored
// elsewhere or handled by another method.
void BaseController::CreateParamActionFromNodeNamed(uint32_t inSlotId, XmlNode* inNode, UIBuilderContext& ioContext)
{
    SlotRecord& slot = mSlots[inSlotId];
    const std::string name = NodeName(inNode);
    const IParamAction::NameResolver resolver = MakeNameResolver(inSlotId);
    // The actions walk their children with loop values as numeric constants too.
    UIBuilderUtils::ContextTemplateReader reader(ioContext, UIBuilderUtils::kExpandNumericConstants);
    IParamAction* action = nullptr;
    if (name == "param_info_modifier")
        action = ParamInfoModifier::Create(inNode, resolver, this, reader);
    else if (name == "param_reseter")
        action = ParamReseter::Create(inNode, name, resolver, this, reader);
    else if (name == "param_dispatcher")
        action = ParamDispatcher::Create(inNode, name, resolver, this, reader);
    else if (name == "param_linked")
        action = ParamLinked::Create(inNode, name, resolver, this, reader);
    else if (name == "xml_data_loader")
        action = XMLDataLoader::Create(inNode, name, resolver, this, reader);
    else if (name == "samplesmanager")
    {
        // The popup is disconnected while the old manager still exists, since reset destroys it,
        // and is joined to the new one afterwards. A slot has a single manager, so a later element
        // replaces an earlier one.
        DisconnectSampleMissingPopup(slot);
        slot.mSamplesManager.reset(SamplesManager::Create(inNode, resolver, this, slot.mInstrumentIndex));
        JoinSampleMissingPopup(slot);
        return;
    }
    else if (name == "xmlfile_actions")
    {
        const auto* attribute = inNode->first_attribute("filename");
        xml_tools::CheckRequiredAttribute(attribute, NLOG_FILE, __LINE__, "filename");
        const std::string fileName(attribute->value(), attribute->value_size());
        std::string folder;
        // The included file is read at this point, into the same slot and with the same context,
        // so its actions land between those before and after the include. A file that is not found
        // is logged and the rest goes on.
        if (Norvane::Resources::GetInstance()->FindFile(fileName, folder, true))
            ReadActionsFile(inSlotId, folder + fileName, ioContext);
        else
            NLOG("description", kLogError, "[XML] Could not get file: ", fileName);
        return;
    }
    else
    {
        CreateCustomParamAction(inSlotId, inNode, ioContext, resolver);
        return;
    }
    // The list keeps the order in which the actions are written in the files.
    slot.mParamActions.emplace_back(action);
}

// ---- Instruments ----

void BaseController::CheckSlotChoiceInstruments()
{
    // Checks that the instrument names offered by the slot choice parameters match the built-in
    // table, and throws at the first mismatch. Without a reserved "SlotChoice1" parameter there is
    // nothing to check.
    uint32_t firstId = 0;
    if (!GetReservedParamId(ReservedParamIndex("SlotChoice1"), firstId, 0))
        return;
    // The second choice is taken as the id right after the first, so the two parameters have to
    // stay neighbours in the param xml.
    for (uint32_t paramId : {firstId, firstId + 1})
    {
        const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(paramId);
        for (size_t item = 0; item < descriptor.mItemTexts.size(); ++item)
        {
            // An item stands for its processor value if it has one, else for its position. With
            // values {0, 5}, item 1 is checked against instrument 5, while item 2 has no value and
            // is checked against instrument 2.
            const int32_t value = item < descriptor.mDiscreteProcessorValues.size()
                                      ? descriptor.mDiscreteProcessorValues[item]
                                      : static_cast<int32_t>(item);
            // The sign is tested before the cast. A value outside the table has no instrument
            // name, so an item with any text fails the comparison.
            const std::string expected = value >= 0 && static_cast<uint32_t>(value) < InstrumentIds::kNbInstruments
                                             ? InstrumentIds::GetInstrumentName(static_cast<uint32_t>(value))
                                             : std::string();
            const std::string& itemName = descriptor.mItemTexts[item];
            if (itemName != expected)
                throw Norvane::CException("Error in " + GetFileNameOfPath(mParamXML) + ":\ninstrument id " +
                                              std::to_string(value) + " corresponds to name '" + expected +
                                              "', but the name in the param xml is '" + itemName + "'.\n" +
                                              "Please modify the param xml to match the content of InstrumentIds" +
                                              ".\n",
                                          NLOG_FILE, __LINE__);
        }
    }
}

bool BaseController::GetSamplesConfigForInstrument(uint32_t inInstrumentIndex,
                                                   SamplesManagerConfiguration& outConfiguration)
{
    // Declared outside the try block so that the last handler can name the file. It is still empty
    // if the failure came before the file was found.
    std::string path;
    try
    {
        const SlotRecord* holder = nullptr;
        // A loaded instrument answers from its live manager: slot 0 for the current instrument,
        // otherwise the first slot holding that index. Only an instrument that no slot holds is
        // read from its actions file.
        if (inInstrumentIndex == InstrumentIds::GetCurrentInstrumentIndex())
            holder = &mSlots[0];
        else
            for (const SlotRecord& slot : mSlots)
                if (slot.mInstrumentIndex == inInstrumentIndex)
                {
                    holder = &slot;
                    break;
                }
        if (holder)
        {
            // A slot that holds the instrument but has no manager settles the question with false,
            // and the file is not consulted.
            if (!holder->mSamplesManager)
                return false;
            outConfiguration = holder->mSamplesManager->GetConfiguration();
            return true;
        }

        const std::string instrumentName = InstrumentIds::GetInstrumentName(inInstrumentIndex);
        const std::string fileName = instrumentName + "_actions.xml";
        std::string folder;
        if (!Norvane::Resources::GetInstance()->FindFile(fileName, folder, false))
            return false;
        path = folder + fileName;
        xml_tools::Document document;
        std::string buffer;
        xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(path, &document, buffer);
        // Only a "samplesmanager" element directly under the root is found. Includes and loops are
        // not expanded here, unlike when the slot's actions are created.
        xml_tools::Node* node = root ? root->first_node("samplesmanager") : nullptr;
        if (!node)
            return false;
        // Filled as a local first and moved out only once reading has succeeded, so a failure
        // halfway leaves the caller's configuration as it was.
        SamplesManagerConfiguration configuration;
        std::vector<std::string> extensions;
        GetAllParametersAndExtensions(node, configuration, extensions, instrumentName);
        outConfiguration = std::move(configuration);
        return true;
    }
    catch (const std::exception& error)
    {
        NLOG("description", kLogError, error.what());
    }
    catch (...)
    {
        NLOG("description", kLogError, "[XML] Error on parse file ", path);
    }
    // Errors end here as a logged false, so callers need no handler of their own, but they cannot
    // tell a broken file from an instrument without samples.
    return false;
}

} // namespace Norvane::WrapperLib
