// The two parameter lists of a parameter file: "vst" and "internal".

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"
#include "CLog.h"
#include "xml_tools.h"

#include <memory>
#include <optional>
#include <sstream>

namespace Norvane::WrapperLib {

namespace {

const char* const kCategory = "description";

// The VST3 MIDI-controller parameters and their controller numbers.
struct SteinbergLink
{
    const char* mName;
    // Not limited to 0 to 127: VST3 numbers aftertouch 128 and pitch bend 129, just past the real
    // MIDI controllers, so code taking this number must not treat it as a seven-bit value.
    int mControllerNumber;
};
constexpr SteinbergLink kSteinbergLinks[] = {
    {"VST3_PitchBend", 129},          {"VST3_AfterTouch", 128},       {"VST3_CtrlSustainOnOff", 64},
    {"VST3_CtrlSustenutoOnOff", 66},  {"VST3_CtrlSoftPedalOnOff", 67}, {"VST3_CtrlExpression", 11},
    {"VST3_CtrlModWheel", 1},         {"VST3_CtrlBreath", 2},          {"VST3_CtrlAllNotesOff", 123},
    {"VST3_CtrlAllSoundsOff", 120},   {"VST3_CtrlOmniModeOff", 124},   {"VST3_CtrlOmniModeOn", 125},
    {"VST3_CtrlPolyModeOnOff", 126},  {"VST3_CtrlPolyModeOn", 127},
};

// The one child of that name; none throws the node message, a second one inSecondMessage.
ContentLoader::XmlNode* SingleChild(ContentLoader::XmlNode* inRoot, const char* inName, const char* inSecondMessage)
{
    ContentLoader::XmlNode* node = inRoot->first_node(inName);
    // Has to come before the sibling test, which dereferences node.
    xml_tools::CheckRequiredNode(node, NLOG_FILE, __LINE__, inName);
    if (node->next_sibling(inName))
        throw CException(inSecondMessage, NLOG_FILE, __LINE__);
    return node;
}

// The leading automatable VST parameters, one line each: index ": " display name.
void LogVstParameters(const InstrumentParamDesc& inInstrument)
{
    CLog* log = CLog::GetInstance();
    // Leaves before any text is built, so a disabled log costs no formatting.
    if (!log->IsEnabled("parameters", kLogInfo))
        return;
    std::ostringstream list;
    const auto& descriptors = inInstrument.mVstParamDescriptors;
    for (size_t index = 0; index < descriptors.size(); ++index)
    {
        // Ends the list instead of skipping the entry: with 0 to 2 automatable, 3 not and 4
        // automatable again, only 0, 1 and 2 are printed.
        if ((descriptors[index].mVstFlags & ParamDescriptor::kVstCanAutomate) == 0)
            break;
        list << index << ": " << descriptors[index].mDisplayName << "\n";
    }
    log->Log("parameters", kLogInfo, "VST Parameters:\n", list.str());
}

} // namespace

// Fills both lists of the instrument through one helper, the vst list first and then the internal
// one. In each, the file's own parameters are read before the reserved ones are added.
void ContentLoader::ReadParameterNodes()
{
    InstrumentParamDesc& instrument = InstrumentParamDescArray::GetInstance()->GetEntry(mInstrumentIndex);
    // Entry 0 counts as the own instrument; only for it is the list logged and are the MIDI CC
    // helpers added.
    const bool isOwnInstrument = mInstrumentIndex == 0;

    XmlNode* vst = SingleChild(mRootNode, "vst", "Only one vst node is allowed");

    std::unique_ptr<ParametersParsingHelper> helper(
        CreateParametersParsingHelper(&instrument, true, isOwnInstrument));
    helper->mMainProcessorInstanceName = mMainProcessorInstanceName;

    std::optional<Norvane::CTiming> vstTiming;
    vstTiming.emplace("Params Vst : Read", kLogNotice, true);
    ReadParamListNode(vst, mConstants, *helper);

    // Logged before InitVstReservedParams runs, so the reserved parameters are not in the printed
    // list.
    if (isOwnInstrument)
        LogVstParameters(instrument);

    // The product's row in the instrument table, looked up once for all the links.
    const uint32_t currentInstrument = InstrumentIds::GetCurrentInstrumentIndex();
    for (const SteinbergLink& link : kSteinbergLinks)
        instrument.LinkParamToSteinbergId(link.mName, link.mControllerNumber, isOwnInstrument, currentInstrument);

    NLOG(kCategory, kLogInfo, "[XML] Init Vst Reserved parameters.");
    InitVstReservedParams(*helper, isOwnInstrument);
    NLOG(kCategory, kLogInfo, "[XML] Init Vst Reserved parameters done.");

    // Looked up only now, so a file without this node throws after the vst list has been filled.
    XmlNode* internal = SingleChild(mRootNode, "internal", "Only one internal node is allowed");

    // Turns the same helper over to the second list. mAllAutomatable must be set again because
    // InitVstReservedParams clears it after appending the MIDI CC helpers, and mIsVst selects the
    // list that is filled.
    helper->mBlockParamCounts.clear();
    helper->mAllAutomatable = true;
    helper->mIsVst = false;
    std::optional<Norvane::CTiming> internalTiming;
    internalTiming.emplace("Params Internal : Read", kLogNotice, true);
    ReadParamListNode(internal, mConstants, *helper);
    InitInternalReservedParams(*helper);

    // Explicit resets end the inner timer, then the outer one, then the helper, all before the
    // closing messages are logged.
    internalTiming.reset();
    vstTiming.reset();
    helper.reset();

    NLOG(kCategory, kLogNotice, "[XML] Parse file OK");
    // Both totals are taken after the reserved parameters were added, so they include them.
    NLOG(kCategory, kLogNotice, "[XML] Nb Vst      Params = ", instrument.mVstParamDescriptors.size());
    NLOG(kCategory, kLogNotice, "[XML] Nb Internal Params = ", instrument.mInternalParamDescriptors.size());
}

} // namespace Norvane::WrapperLib
