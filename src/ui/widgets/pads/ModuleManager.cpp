/*
 * Turns parameter values into a row of visible child components. A changed parameter arrives in
 * UpdateViewFromModel, which stores the new choice, empties another slot that picked the same
 * module, hides the module it replaced and ends in Layout, which positions and shows what is
 * selected. The parameters are the source of the current choice, read through SelectedItem, while
 * mSlots remembers the previous one, so comparing the two tells what to hide. The module pointers
 * are gathered in UpdateAfterChildrenLoading; before it runs, GetModule returns nullptr for every
 * index.
 */
#include "widgets/pads/ModuleManager.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/BoundController.h"

#include <algorithm>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

// With fewer than two ids the base class is given a single -1 instead, because it is constructed
// before the body can check the count and throw.
ModuleManager::ModuleManager(const std::string& inName, IParameterControllerGenerator* inGenerator,
                             const std::vector<int32_t>& inParamIds, int32_t inEmptyIndex)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds.size() < 2 ? std::vector<int32_t>{-1} : inParamIds, this)
    , mEmptyIndex(inEmptyIndex)
{
    if (inParamIds.size() < 2)
        NTHROW("Module Manager - This component must contain at least two modules");
    // Starting at the empty index means the first update of a slot finds no old module to hide.
    mSlots.assign(inParamIds.size(), mEmptyIndex);
    Signals::RegisterSignal("ModuleChanged", &mSignalModuleChanged);
}

ModuleManager::~ModuleManager()
{
    ExpireSlotConnections();
}

ModuleManager* ModuleManager::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     UIBuilderContext& ioContext)
{
    const int32_t empty = UIBuilderUtils::GetIntAttributeBounded("empty-index", inNode, nullptr, int32_t{0}, ioContext);
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The caller takes ownership of the raw pointer.
    return std::make_unique<ModuleManager>(inName, ioContext.mGenerator, parameters.mIds, empty).release();
}

SmartComponent* ModuleManager::GetModule(int32_t inIndex) const
{
    if (inIndex < 0 || inIndex >= GetModuleCount())
        return nullptr;
    return mModules[static_cast<std::size_t>(inIndex)];
}

// Needs the children to be loaded, since a module's index is its position among the non-null
// children.
void ModuleManager::UpdateAfterChildrenLoading()
{
    mModules.clear();
    for (ChildEntry& entry : mChildren)
        if (entry.mChild)
        {
            mModules.push_back(entry.mChild.get());
            entry.mChild->setAlwaysOnTop(true);
        }
    mSlotWidth = 1.0f / static_cast<float>(mSlots.size());
    // Slots are settled in ascending order, so when slots 0 and 1 both select module 2 at load,
    // slot 0 keeps it and slot 1 is emptied.
    for (std::size_t slot = 0; slot < mSlots.size(); ++slot)
        UpdateViewFromModel(GetParamIdFromIdx(static_cast<int32_t>(slot)));
    // Layout has shown the selected modules by now, so the ones absent from mSlots are hidden and
    // reported here.
    for (int32_t module = 0; module < GetModuleCount(); ++module)
        if (std::find(mSlots.begin(), mSlots.end(), module) == mSlots.end())
        {
            mModules[static_cast<std::size_t>(module)]->setVisible(false);
            mSignalModuleChanged(module, 0);
        }
}

// Repeats the state of every module once the whole GUI exists, for listeners that were not
// connected when the earlier signals went out.
void ModuleManager::InitAfterAllGUILoaded(UIBuilder*)
{
    for (int32_t module = 0; module < GetModuleCount(); ++module)
        mSignalModuleChanged(module, std::find(mSlots.begin(), mSlots.end(), module) != mSlots.end() ? 1 : 0);
}

int32_t ModuleManager::SelectedItem(std::size_t inSlot)
{
    const auto& entries = GetEntries();
    if (inSlot >= entries.size() || !entries[inSlot].mController)
        return mEmptyIndex;
    return entries[inSlot].mController->GetDiscreteIndex();
}

void ModuleManager::EmptySlot(std::size_t inSlot)
{
    // The index is not checked here: UpdateViewFromModel passes slots for which SelectedItem has
    // just returned a module, which implies a valid entry with a controller.
    IParameterController* controller = GetEntries()[inSlot].mController.get();
    if (!controller)
        return;
    // The empty index as an item of the slot's own parameter (index / (items - 1)), so that it reads
    // back as the empty index and never leaves 0 .. 1 (an empty index equal to the module count would
    // be above 1 as a fraction of the modules).
    const int32_t items = controller->GetNbDiscreteValues();
    // The module count is the fallback for a parameter that reports no more than one discrete
    // value. With 3 modules and empty index 3 it gives 3 / 2, which the clamp below cuts to 1.
    const int32_t modules = GetModuleCount();
    float value = 0.0f;
    if (items > 1)
        value = static_cast<float>(mEmptyIndex) / static_cast<float>(items - 1);
    else if (modules > 1)
        value = static_cast<float>(mEmptyIndex) / static_cast<float>(modules - 1);
    WriteInGesture(*this, GetParamIdFromIdx(static_cast<int32_t>(inSlot)), std::clamp(value, 0.0f, 1.0f), false);
}

// Example with empty index 0 and slots {1, 2}: when slot 0 changes to 2, mSlots becomes {2, 2},
// slot 1 is emptied to give {2, 0}, module 1 is hidden, and Layout shows module 2 at the left
// edge.
void ModuleManager::UpdateViewFromModel(int32_t inParamId)
{
    const int32_t slot = GetParamIdxFromId(inParamId);
    const int32_t modules = GetModuleCount();
    if (slot < 0 || static_cast<std::size_t>(slot) >= mSlots.size())
    {
        NLOG("parameters", kLogError, NLOG_LOCATION, "Module Manager - Incorrect index value");
        return;
    }
    const int32_t item = SelectedItem(static_cast<std::size_t>(slot));
    // The empty index is let through even when it equals the module count. A rejected item leaves
    // mSlots and the display as they were.
    if (item > modules - 1 && item != mEmptyIndex)
    {
        NLOG("parameters", kLogError, NLOG_LOCATION, "Module Manager - Incorrect index value");
        return;
    }
    const int32_t old = mSlots[static_cast<std::size_t>(slot)];
    mSlots[static_cast<std::size_t>(slot)] = item;
    if (item != mEmptyIndex && item != old)
        for (std::size_t other = 0; other < mSlots.size(); ++other)
            if (other != static_cast<std::size_t>(slot) && SelectedItem(other) == item)
            {
                EmptySlot(other);
                // The emptied slot no longer holds the module: its next change must not hide it.
                mSlots[other] = mEmptyIndex;
            }
    if (item != old && old != mEmptyIndex)
        if (SmartComponent* module = GetModule(old))
        {
            module->setVisible(false);
            mSignalModuleChanged(old, 0);
        }
    // Comes after the hiding, so a module that a slot still selects ends up visible.
    Layout();
    repaint();
}

void ModuleManager::Layout()
{
    for (std::size_t slot = 0; slot < mSlots.size(); ++slot)
    {
        const int32_t item = SelectedItem(slot);
        SmartComponent* module = item == mEmptyIndex ? nullptr : GetModule(item);
        if (!module)
            continue;
        // With a width of 600 and two slots, slot 1 starts at 600 * 0.5 * 1 = 300. The module
        // keeps its own y and size.
        const int x = static_cast<int>(static_cast<float>(getWidth()) * mSlotWidth * static_cast<float>(slot));
        module->setTopLeftPosition(x, module->getY());
        UpdateChildRelativeBounds(module, x, module->getY(), module->getWidth(), module->getHeight());
        module->setVisible(true);
        // Sent on every layout, also for modules that were already shown, so listeners must accept
        // repeats.
        mSignalModuleChanged(item, 1);
    }
}

} // namespace Norvane::JuceNorvaneLib
