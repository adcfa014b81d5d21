/*
 * Shows a row of preset buttons through a fixed set of slots, scrolled one button at a time, and
 * loads the clicked preset into the envelope that the bound parameter selects. The load runs as
 * one undo step, and PresetLoaded is emitted after it and again after an undo or redo of that
 * step. A failed load opens the popup with the manager's message. Children must be loaded and a
 * manager linked before the popup is set, because the numbers of buttons and presets are compared
 * there.
 */
#include "widgets/msegs/MsegPresetBrowser.h"

#include "CException.h"
#include "Preset/IPresetManager.h"
#include "dialogs/MessagePopup.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {
constexpr const char* kMsegBrowserLocation = "jucenorvanelib/src/widgets/MsegPresetBrowser";

// The strip's view of a local preset manager.
class ManagerSource : public IMsegPresetSource
{
public:
    // Keeps the handler, not the manager, and asks for the manager at each call, so a later change
    // of manager is picked up. Without one there are no presets, loads fail and the message is
    // empty.
    explicit ManagerSource(LocalPresetManager::GuiHandler& inHandler) : mHandler(inHandler) {}
    size_t GetNbPresets() const override
    {
        LocalPresetManager* manager = mHandler.GetManager();
        return manager ? manager->GetNbPresets() : 0;
    }
    bool LoadPreset(int inIndex, int64_t inTarget) override
    {
        LocalPresetManager* manager = mHandler.GetManager();
        if (manager == nullptr)
            return false;
        // A negative target names none: the manager refuses it as out of bounds.
        return manager->LoadPreset(static_cast<uint64_t>(inIndex), static_cast<uint64_t>(inTarget));
    }
    std::string GetLastErrorMessage() const override
    {
        LocalPresetManager* manager = mHandler.GetManager();
        return manager ? manager->GetLastErrorMessage() : std::string();
    }

private:
    LocalPresetManager::GuiHandler& mHandler;
};
} // namespace

void MsegPresetBrowser::OnManagerLinked()
{
    // One source serves later links too, since it looks the manager up anew each time.
    if (!mLinkedSource)
        mLinkedSource = std::make_unique<ManagerSource>(*this);
    SetManager(mLinkedSource.get());
}

MsegPresetBrowser::MsegPresetBrowser(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                     int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
    , ISmartComponentListener(inName)
    , mSelf(std::make_shared<MsegPresetBrowser*>(this))
{
}

// Clearing the shared pointer first makes the callbacks kept in undo steps do nothing from here
// on. Listeners are removed only from components still held; onSmartComponentDeleted has dropped
// the pointers if one of them went earlier.
MsegPresetBrowser::~MsegPresetBrowser()
{
    *mSelf = nullptr;
    ExpireSlotConnections();
    for (SmartComponent* button : mPresetButtons)
        button->RemoveListener(this);
    if (mScrollLeft != nullptr)
        mScrollLeft->RemoveListener(this);
    if (mScrollRight != nullptr)
        mScrollRight->RemoveListener(this);
}

bool MsegPresetBrowser::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "PresetLoaded")
        return CreateBuiltInSignal(mSignalPresetLoaded, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

void MsegPresetBrowser::EmitLoaded()
{
    Emit(mSignalPresetLoaded);
}

void MsegPresetBrowser::UpdateAfterChildrenLoading()
{
    const std::string name = getName().toStdString();
    mScrollLeft = GetChildComponent(name + "_ScrollLeft", false);
    if (mScrollLeft == nullptr)
        throw CException("Mseg Preset Browser : No left scroll button defined", kMsegBrowserLocation, 82);
    mScrollLeft->AddListener(this);
    mScrollRight = GetChildComponent(name + "_ScrollRight", false);
    if (mScrollRight == nullptr)
        throw CException("Mseg Preset Browser : No right scroll button defined", kMsegBrowserLocation, 88);
    mScrollRight->AddListener(this);
    // Numbering starts at 1 and ends at the first gap: with _Slot1, _Slot2 and _Slot4, two slots
    // are found. Slots get no listener, as they only lend their bounds to the buttons.
    for (int n = 1;; ++n)
    {
        SmartComponent* slot = GetChildComponent(name + "_Slot" + std::to_string(n), false);
        if (slot == nullptr)
            break;
        mSlots.push_back(slot);
    }
    for (int n = 1;; ++n)
    {
        SmartComponent* button = GetChildComponent(name + "_Preset" + std::to_string(n), false);
        if (button == nullptr)
            break;
        button->AddListener(this);
        mPresetButtons.push_back(button);
    }
}

void MsegPresetBrowser::InitWithPopup(MessagePopup* inPopup)
{
    if (mManager == nullptr)
        throw CException("Mseg Preset Browser : no manager linked.", kMsegBrowserLocation, 63);
    // A button's position in the list is the preset index it loads, so the two counts must agree.
    if (mManager->GetNbPresets() != mPresetButtons.size())
        throw CException("Mseg Preset Browser : Number of buttons and presets don't match.", kMsegBrowserLocation, 67);
    mPopup = inPopup;
    UpdatePresetButtons();
}

void MsegPresetBrowser::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    if (mManager == nullptr)
        throw CException("Mseg Preset Browser : no manager linked.", kMsegBrowserLocation, 63);
    if (mManager->GetNbPresets() != mPresetButtons.size())
        throw CException("Mseg Preset Browser : Number of buttons and presets don't match.", kMsegBrowserLocation, 67);
    InitWithPopup(MessagePopup::FindMandatory(inBuilder));
}

// Shows the buttons from mScrollOffset on, one for each slot. With 3 slots, 8 buttons and an
// offset of 2, buttons 2, 3 and 4 take slots 0, 1 and 2; the right arrow goes off at offset 5,
// where 5 + 3 = 8.
void MsegPresetBrowser::UpdatePresetButtons()
{
    const int64_t s = static_cast<int64_t>(mSlots.size());
    const int64_t o = mScrollOffset;
    for (size_t i = 0; i < mPresetButtons.size(); ++i)
    {
        SmartComponent* button = mPresetButtons[i];
        const int64_t index = static_cast<int64_t>(i);
        if (index >= o && index < o + s)
        {
            button->setVisible(true);
            button->toFront(false);
            button->setBounds(mSlots[static_cast<size_t>(index - o)]->getBounds());
        }
        else
        {
            button->setVisible(false);
            button->toBack();
        }
    }
    if (mScrollLeft != nullptr && mScrollLeft->isEnabled() != (o != 0))
        mScrollLeft->setEnabled(o != 0);
    const bool right = o + s != static_cast<int64_t>(mPresetButtons.size());
    if (mScrollRight != nullptr && mScrollRight->isEnabled() != right)
        mScrollRight->setEnabled(right);
}

void MsegPresetBrowser::resized()
{
    SmartComponent::resized();
    // A resize can come before the children are found, and there is nothing to place then.
    // Afterwards the buttons must take the slots' bounds again.
    if (!mSlots.empty() && !mPresetButtons.empty() && mScrollLeft != nullptr && mScrollRight != nullptr)
        UpdatePresetButtons();
}

void MsegPresetBrowser::UpdateViewFromModel(int32_t inParamId)
{
    // The parameter counts from 1 and the target from 0: index 3 gives target 2, and index 0 gives
    // -1, which means no target.
    mTarget = static_cast<int64_t>(GetParameterController(inParamId)->GetDiscreteIndex()) - 1;
}

void MsegPresetBrowser::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("onSmartComponentClicked", [&] {
        const int64_t s = static_cast<int64_t>(mSlots.size());
        if (inComponent == nullptr)
            return;
        if (inComponent == mScrollLeft)
        {
            if (mScrollOffset > 0)
            {
                --mScrollOffset;
                UpdatePresetButtons();
            }
            return;
        }
        if (inComponent == mScrollRight)
        {
            if (mScrollOffset + s != static_cast<int64_t>(mPresetButtons.size()))
            {
                ++mScrollOffset;
                UpdatePresetButtons();
            }
            return;
        }
        const auto found = std::find(mPresetButtons.begin(), mPresetButtons.end(), inComponent);
        if (found != mPresetButtons.end())
            LoadPreset(static_cast<int>(found - mPresetButtons.begin()));
    });
}

void MsegPresetBrowser::LoadPreset(int inIndex)
{
    if (mManager == nullptr)
        return;
    IPresetManager::IUndoSystem* undo = GetUndoSystem();
    // If a transaction is already open, the load joins it, and whoever opened it closes it; no
    // replay callback is added in that case.
    const bool open = undo != nullptr && !undo->IsInTransaction();
    // The undo step can outlive this strip, so its callback holds a weak pointer and emits only
    // while the strip exists.
    std::weak_ptr<MsegPresetBrowser*> self = mSelf;
    const auto emit = [self] {
        if (auto strip = self.lock(); strip && *strip)
            (*strip)->EmitLoaded();
        return true;
    };
    if (open)
        undo->BeginTransaction("MSEG Envelope : Preset Load", false);
    bool loaded = false;
    try
    {
        loaded = mManager->LoadPreset(inIndex, mTarget);
    }
    catch (...)
    {
        // Without this the undo system would stay in the transaction after a throw, and the next
        // load would take it for someone else's.
        if (open)
            undo->EndTransaction(true);
        throw;
    }
    if (loaded)
        EmitLoaded();
    else if (mPopup != nullptr)
    {
        mPopup->Reset();
        mPopup->SetTitle("Error");
        mPopup->SetMessage(mManager->GetLastErrorMessage());
        mPopup->SetButton(0, "Ok", [] { return true; }, true);
        mPopup->Open(mPopup->getName().toStdString());
    }
    if (open)
    {
        // Last in the step, which replays in this order both ways: the listeners hear of an undo
        // or a redo once the last value is back (read earlier, the envelope would be a mix).
        undo->AddLambdaChange(emit, emit, "");
        undo->EndTransaction(true);
    }
}

// Whichever component goes, the pointers to the buttons and both arrows are dropped together.
// After that resized and the destructor touch none of them, and clicks no longer match a button.
void MsegPresetBrowser::onSmartComponentDeleted(SmartComponent*)
{
    mPresetButtons.clear();
    mScrollLeft = nullptr;
    mScrollRight = nullptr;
}

} // namespace Norvane::JuceNorvaneLib
