/*
 * Extends the declarative GUI builder with the plug-in's parameters: a parameter name becomes an
 * identifier within one slot, and an identifier becomes a controller that ties a widget to its
 * parameter. The manager pointers are borrowed and may be null, so the code tests them before it
 * dereferences them. GetParamIdFromName and the parameter list form identifiers alike, as slot
 * times kNbParamIdsPerSlot plus an index, with kInternalParamBit marking internal parameters. An
 * unknown name throws in a strict build and gives -1 otherwise.
 */
#include "GUI/JucedUIBuilder.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Editor/StandardCatalog.h"
#include "FileTools.h"
#include "GUI/ParamSelector.h"
#include "JucedGuiParamController.h"
#include "Params/IParamManager.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"

#include <fstream>
#include <iomanip>

namespace Norvane::WrapperLib {

namespace {

// The lines of one parameter in the parameter list.
void WriteParameterLines(std::ostream& ioFile, const ParamDescriptor& inDescriptor, uint32_t inId, float inValue)
{
    // The widths are minimums: a name longer than 20 characters is written whole and pushes the
    // rest of its line to the right. setw holds for one field only, so it is repeated, while left
    // stays set on the stream.
    ioFile << "Param: " << std::left << std::setw(20) << inDescriptor.mName << " - Id:" << std::setw(6)
           << static_cast<int32_t>(inId) << " - Val: " << std::setw(6) << inValue << std::setw(0) << "\n";
    for (const std::string& item : inDescriptor.mItemTexts)
        ioFile << " ---- " << item << "\n";
}

} // namespace

// inSlotIndex reaches only the base class. The member mSlotIndex stays 0 until the owner sets it,
// which must happen before names are resolved for another slot.
JucedUIBuilder::JucedUIBuilder(Norvane::JuceNorvaneLib::IPresetManager* inPresetManager,
                               Norvane::JuceNorvaneLib::IMidiAssignmentManager* inMidiAssignmentManager,
                               SmartComponent* inRootComponent, int32_t inSlotIndex)
    : UIBuilder(inPresetManager, inMidiAssignmentManager, inRootComponent, inSlotIndex)
{
    Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(GetCatalog());
}

JucedUIBuilder::~JucedUIBuilder() = default;

std::unique_ptr<JucedUIBuilder::IParameterController>
JucedUIBuilder::CreateParameterController(int32_t inParamId, SmartComponent* inComponent, IViewControlled* inOwner)
{
    // Both are dereferenced below, so a builder that is not wired up yet gives no controller.
    // mMappingManager may still be null here; it is passed on as a pointer.
    if (!mParamManager || !mDescProxy)
        return nullptr;
    const ParamDescriptor& descriptor = mDescProxy->GetDescriptorFromParamId(static_cast<uint32_t>(inParamId));
    return std::make_unique<Norvane::JuceNorvaneLib::JucedGuiParamController>(*mParamManager, inParamId, inComponent,
                                                                                inOwner, descriptor, mMappingManager);
}

void JucedUIBuilder::SetControllerParamId(IParameterController* inController, int32_t inParamId)
{
    auto* controller = dynamic_cast<Norvane::JuceNorvaneLib::JucedGuiParamController*>(inController);
    // The cast gives null for a null controller and for one of another type; both are left as they
    // are.
    if (!controller || !mDescProxy)
        return;
    controller->Retarget(inParamId, mDescProxy->GetDescriptorFromParamId(static_cast<uint32_t>(inParamId)));
}

// Returns an empty string when no folder was set and the desktop folder can't be found;
// DumpParametersInfo then opens no file.
std::string JucedUIBuilder::GetParamListPath() const
{
    if (!mParamListFolder.empty())
        return mParamListFolder + "/param.txt";
    std::string desktop;
    if (!GetKnownFolderPath(KnownFolder::Desktop, desktop))
        return std::string();
    return desktop + "/param.txt";
}

void JucedUIBuilder::DumpParametersInfo(bool inIncludeMidiHelpers)
{
    const std::string path = GetParamListPath();
    std::ofstream file;
    // Without a path, or if opening fails, the stream is in no state to write: the loops below
    // still run, but their output is dropped without an exception. An existing list is replaced,
    // not extended.
    if (!path.empty())
        file.open(path, std::ios::trunc);
    NLOG("gui", kLogNotice, "Parameters Infos");
    if (mDescProxy)
    {
        const auto slot = static_cast<uint32_t>(mSlotIndex);
        // Takes the full identifier, slot included. A missing manager, parameter or value is
        // listed as 0.
        const auto valueOf = [this](uint32_t inId) {
            ParamInterface* parameter = mParamManager ? mParamManager->GetParamInterface(inId) : nullptr;
            const ParamValue* value = parameter ? parameter->GetValue() : nullptr;
            return value ? value->GetFloat() : 0.0f;
        };
        const size_t vstCount = mDescProxy->GetNbVstParams(slot);
        for (size_t i = 0; i < vstCount; ++i)
        {
            const ParamDescriptor& descriptor = mDescProxy->GetDescriptorFromSlot(slot, static_cast<uint32_t>(i));
            // A skipped helper still uses up its index, so the parameters after it keep their real
            // identifiers and the list shows a gap.
            if (!inIncludeMidiHelpers && descriptor.mName.find("MIDI CC helper ") != std::string::npos)
                continue;
            const auto id = static_cast<uint32_t>(i);
            // The list shows the index within the slot, but the value is looked up by the full
            // identifier: index 5 of slot 2 is printed as 5 and read at 2 * kNbParamIdsPerSlot +
            // 5.
            WriteParameterLines(file, descriptor, id, valueOf(slot * kNbParamIdsPerSlot + id));
        }
        const size_t internalCount = mDescProxy->GetNbInternalParams(slot);
        for (size_t i = 0; i < internalCount; ++i)
        {
            // Internal parameters count from 0 again; the bit keeps their identifiers apart from
            // the VST ones.
            const auto id = static_cast<uint32_t>(i) | kInternalParamBit;
            const ParamDescriptor& descriptor = mDescProxy->GetDescriptorFromSlot(slot, id);
            WriteParameterLines(file, descriptor, id, valueOf((slot * kNbParamIdsPerSlot + static_cast<uint32_t>(i)) |
                                                              kInternalParamBit));
        }
    }
    NLOG("gui", kLogNotice, "Parameters Infos Done");
}

JucedUIBuilder::SmartComponent* JucedUIBuilder::CreateCustomComponent(XmlNode* inElement, const std::string& inTitle)
{
    // The element name is built from pointer and length, so it needs no terminating zero. Without
    // a mapping manager even a param-selector gives null, as ParamSelector needs a reference to
    // one.
    if (mMappingManager && std::string(inElement->name(), inElement->name_size()) == "param-selector")
        return ParamSelector::Create(inElement, inTitle, *mMappingManager, GetContext());
    return nullptr;
}

// In a strict build a found name sets ioInternal and an unknown one throws. Otherwise an unknown
// name returns -1 and ioInternal keeps the caller's value in either case.
int32_t JucedUIBuilder::GetParamIdFromName(const std::string& inComponentName, const std::string& inParamName,
                                           bool& ioInternal)
{
    uint32_t index = 0xffffffffu;
    uint32_t result = index;
    // The index found is local to the slot: index 7 in slot 1 gives kNbParamIdsPerSlot + 7. On
    // failure the index is set back to the "none" value, whatever the search left in it, because
    // the strict check below relies on it.
    if (mDescProxy && mDescProxy->FindParamIdByName(static_cast<uint32_t>(mSlotIndex), inParamName, index))
        result = static_cast<uint32_t>(mSlotIndex) * kNbParamIdsPerSlot + index;
    else
        index = 0xffffffffu;
    if ((GetBuildFlags() & kFlagStrict) == 0)
        return static_cast<int32_t>(result);
    if (index != 0xffffffffu)
    {
        ioInternal = (result & kInternalParamBit) != 0;
        return static_cast<int32_t>(result);
    }
    // ioInternal still holds what the caller passed in, so the message names the kind of parameter
    // that was expected.
    throw CException(std::string(ioInternal ? "Internal" : "Vst") + " Parameter (name:" + inParamName +
                         ",idx:" + std::to_string(index) + ") not defined for component " + inComponentName,
                     "wrapperlib/src/GUI/JucedUIBuilder", __LINE__);
}

} // namespace Norvane::WrapperLib
