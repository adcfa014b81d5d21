#pragma once

#include "DeclarativeUI/INonUserEditWriter.h"
#include "DeclarativeUI/IParameterController.h"
#include "Params/IParamListener.h"
#include "Params/IParamManager.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamDescriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
class ParamMappingMgr;
}

namespace Norvane::JuceNorvaneLib {

class MidiAssignable;

namespace DeclarativeUI {
class IViewControlled;
class SmartComponent;
struct ParamControllerEntry;
} // namespace DeclarativeUI

// A widget's link to one parameter of the edit controller. Its edits go to SetParamFromX under
// its own listener identifier, so that the echo is ignored while every other listener of the
// parameter (other widgets included) hears of them; changes from elsewhere redraw the widget,
// ghost values (origin 6) reach it as such, and the MIDI-learn parameters drive its CC label.
// While the mapping pages pick destinations (map-assign mode or a macro's assign index), a widget
// whose parameter is the selection's destination, or a single-destination mappable that drives the
// MIDI-learn target, is highlighted.
class JucedGuiParamController : public IParameterController,
                                public INonUserEditWriter,
                                public WrapperLib::IParamListener
{
public:
    JucedGuiParamController(WrapperLib::IParamManager& inManager, int32_t inParamId,
                            DeclarativeUI::SmartComponent* inComponent, DeclarativeUI::IViewControlled* inWidget,
                            const WrapperLib::ParamDescriptor& inDescriptor,
                            WrapperLib::ParamMappingMgr* inMapping = nullptr);
    ~JucedGuiParamController() override;

    // Points the controller at another parameter; its listener identifier stays.
    void Retarget(int32_t inParamId, const WrapperLib::ParamDescriptor& inDescriptor);
    // The parameters the controller is registered on, its own first when it is (for tests).
    std::vector<uint32_t> GetRegisteredParamIds() const;
    uint32_t GetOrigin() const { return mOrigin; }

    float GetValue() override;
    ParamDataView GetData() override;
    std::string GetDataAsText() override;
    bool IsData() override;
    bool IsDiscrete() override { return mDescriptor.mIsDiscrete; }
    int32_t GetNbDiscreteValues() override { return static_cast<int32_t>(mDescriptor.mItemTexts.size()); }
    int32_t GetDiscreteIndex() override;
    float GetDefaultValue() override;
    Norvane::MappingTools::Mapping GetMapping() override { return mDescriptor.mMapping; }
    std::string GetUnit() override { return mDescriptor.mUnit; }
    int32_t GetEngineParamId() override { return mDescriptor.mProcessorParamId; }
    std::string GetName() override { return mDescriptor.mName; }
    std::string GetDisplayName() override;
    bool HasName() override { return !mDescriptor.mName.empty(); }
    std::string GetValueString() override;
    std::string GetTextDesc() override { return mDescriptor.mTextDescription; }
    std::vector<std::string> GetTextArray() override { return mDescriptor.mItemTexts; }
    bool IsMidiAssignable() override { return mDescriptor.mMidiAssignable; }
    bool IsMappable() override { return mDescriptor.mMappable; }
    bool IsAutomatable() override { return (mDescriptor.mVstFlags & WrapperLib::ParamDescriptor::kVstCanAutomate) != 0; }
    bool IsBypass() override { return (mDescriptor.mVstFlags & WrapperLib::ParamDescriptor::kVstIsBypass) != 0; }
    bool MarksPresetModified() override
    {
        return !mDescriptor.HasFlag(WrapperLib::ParamDescriptor::kNotSetModified) ||
               mDescriptor.HasFlag(WrapperLib::ParamDescriptor::kSavedInState) ||
               mDescriptor.HasFlag(WrapperLib::ParamDescriptor::kSavedInPreset);
    }
    bool BeginEdit() override;
    bool EndEdit() override;
    bool SelectForAssignment(bool inUnselect, bool inNotify) override;
    bool IsSelectedForAssignment() override;
    // MIDI learn from the editor: while learn is on, a pressed widget's parameter becomes the learn
    // target and the assignment dialog opens beside it; with learn off, the right button switches
    // learn on with that target; a plain press does nothing here.
    void NotifyMouseDown(bool inRightButton) override;
    bool IsResetable() override { return mDescriptor.mResetable; }
    // Only a parameter that exists is stored.
    bool IsStored() override
    {
        return mDescriptor.HasFlag(WrapperLib::ParamDescriptor::kSavedInPreset) &&
               FindParam(static_cast<uint32_t>(mParamId)) != nullptr;
    }
    bool IsIgnoredOnLoad() override { return mDescriptor.HasFlag(WrapperLib::ParamDescriptor::kIgnoreOnLoad); }
    void SetValue(float inValue, bool inNotify) override;
    void SetValueNotUserEdit(float inValue) override;
    void SetData(ParamDataView inData, bool inNotify) override;

    void ParamChangedNotification(uint32_t inParamId, const WrapperLib::ParamValue* inValue, uint32_t inOrigin) override;

private:
    WrapperLib::ParamInterface* Parameter() { return mManager.GetParamInterface(static_cast<uint32_t>(mParamId)); }
    // The MIDI-learn and mapping-page parameters this controller listens to, by its descriptor.
    std::vector<WrapperLib::ParamInterface*> LearnParams() const;
    void ListenToLearnParams(bool inOn);
    // Registers on, or leaves, the own parameter; only a parameter that exists is registered.
    void ListenToOwnParam(bool inOn);
    // The live parameter of an identifier, null without any log when there is none.
    WrapperLib::ParamInterface* FindParam(uint32_t inParamId) const;
    uint32_t ReservedId(const char* inName) const;
    // After an edit with notification: the edit observer hears of it, the widget redraws.
    void NotifyEdited();
    // Whether the parameter is a mappable of a single destination on the current page (its target).
    bool GetMappedTarget(uint32_t& outTarget) const;
    bool IsReservedAboveZero(const char* inName) const;
    // Whether more than one mappable drives the destination.
    bool HasSeveralMappings(uint32_t inDestination) const;
    // The MIDI-learn and mapping-page overlays of the widget's entry after a change of one of the
    // parameters the controller follows.
    void ShowOverlays(DeclarativeUI::ParamControllerEntry& ioEntry, uint32_t inParamId,
                      const WrapperLib::ParamValue* inValue, bool inMapped, uint32_t inTarget);

    WrapperLib::IParamManager& mManager;
    uint32_t mOrigin = 0;
    DeclarativeUI::SmartComponent* mComponent = nullptr;
    DeclarativeUI::IViewControlled* mWidget = nullptr;
    WrapperLib::ParamDescriptor mDescriptor;
    WrapperLib::ParamMappingMgr* mMapping = nullptr;
    // What the controller registered on, undone exactly: the identifiers, looked up again when
    // leaving, so that a parameter rebuilt meanwhile is never touched through a stale pointer.
    bool mOwnRegistered = false;
    std::vector<uint32_t> mLearnRegistrations;
    // A gesture is open on the parameter (BeginEdit without its EndEdit yet).
    bool mEditOpen = false;
};

// A continuous parameter's value text: the widget's value text followed by the unit. The two time
// units convert: with "s-ms" the value is in seconds and shows in ms below 1 s, with "ms-s" it is in
// ms and shows in s from 1000 ms; a suffix "prec-L-S" (as in "s-ms prec-2-0") gives the decimals of
// seconds and of milliseconds, 3 and 0 without one.
std::string TimeValueText(const std::string& inValueText, const std::string& inUnit);

// Makes the widgets' controllers over the edit controller, with the descriptors of its instrument.
class JucedParamControllerGenerator : public DeclarativeUI::IParameterControllerGenerator
{
public:
    JucedParamControllerGenerator(WrapperLib::IParamManager& inManager,
                                  const WrapperLib::InstrumentParamDescProxy& inDescriptors,
                                  IPresetManager* inPresetManager = nullptr,
                                  WrapperLib::ParamMappingMgr* inMapping = nullptr)
        : mManager(inManager)
        , mDescriptors(inDescriptors)
        , mPresetManager(inPresetManager)
        , mMapping(inMapping)
    {
    }

    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId,
                                                                    DeclarativeUI::SmartComponent* inComponent,
                                                                    DeclarativeUI::IViewControlled* inOwner) override;
    void SetControllerParamId(IParameterController* inController, int32_t inParamId) override;
    IPresetManager* GetPresetManager() override { return mPresetManager; }
    DeclarativeUI::IUndoSystem* GetUndoSystem() override;

private:
    WrapperLib::IParamManager& mManager;
    const WrapperLib::InstrumentParamDescProxy& mDescriptors;
    IPresetManager* mPresetManager = nullptr;
    WrapperLib::ParamMappingMgr* mMapping = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
