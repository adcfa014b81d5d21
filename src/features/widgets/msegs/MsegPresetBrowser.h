#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "GUIActions/presets/LocalPresetManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class MessagePopup;

// What the strip needs of the local preset manager that links itself to it (tests stand in for it).
class IMsegPresetSource
{
public:
    virtual ~IMsegPresetSource() = default;
    virtual size_t GetNbPresets() const = 0;
    // Loads preset inIndex into envelope inTarget; false with a reason in GetLastErrorMessage.
    virtual bool LoadPreset(int inIndex, int64_t inTarget) = 0;
    virtual std::string GetLastErrorMessage() const = 0;
};

// A strip of preset buttons ("<name>_Preset1..") shown in slots ("<name>_Slot1..") with two scroll
// buttons ("<name>_ScrollLeft", "<name>_ScrollRight"). A button loads its preset into the envelope
// the parameter selects (discrete index - 1) as one undo step; "PresetLoaded" follows every load
// and its undo or redo. A failure shows in the GUI's message popup. A local preset manager that names
// the strip as its handler links itself to it.
class MsegPresetBrowser : public DeclarativeUI::SmartComponent,
                         public DeclarativeUI::IViewControlled,
                         public DeclarativeUI::ISmartComponentListener,
                         public LocalPresetManager::GuiHandler
{
public:
    MsegPresetBrowser(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                      int32_t inParamId);
    ~MsegPresetBrowser() override;

    // Linked by the manager while the actions are built (null unlinks).
    void SetManager(IMsegPresetSource* inManager) { mManager = inManager; }
    IMsegPresetSource* GetManager() const { return mManager; }
    // Checks the links and lays the strip out; the popup is looked up under inRoot.
    void InitWithPopup(MessagePopup* inPopup);
    void UpdatePresetButtons();
    void LoadPreset(int inIndex);

    int64_t GetScrollOffset() const { return mScrollOffset; }
    int64_t GetTarget() const { return mTarget; }
    const std::vector<DeclarativeUI::SmartComponent*>& GetPresetButtons() const { return mPresetButtons; }
    DeclarativeUI::SmartComponent* GetScrollLeft() const { return mScrollLeft; }
    DeclarativeUI::SmartComponent* GetScrollRight() const { return mScrollRight; }

    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void resized() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void OnManagerLinked() override;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    void EmitLoaded();

    std::vector<DeclarativeUI::SmartComponent*> mSlots;
    DeclarativeUI::SmartComponent* mScrollLeft = nullptr;
    DeclarativeUI::SmartComponent* mScrollRight = nullptr;
    std::vector<DeclarativeUI::SmartComponent*> mPresetButtons;
    MessagePopup* mPopup = nullptr;
    IMsegPresetSource* mManager = nullptr;
    // The linked local preset manager seen as a source.
    std::unique_ptr<IMsegPresetSource> mLinkedSource;
    int64_t mScrollOffset = 0;
    int64_t mTarget = 0;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalPresetLoaded;
    // Shared with the undo entries, which may outlive the strip.
    std::shared_ptr<MsegPresetBrowser*> mSelf;
};

} // namespace Norvane::JuceNorvaneLib
