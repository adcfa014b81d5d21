#include "DeclarativeUI/SmartComponentMouseGroup.h"

#include "CLog.h"

namespace Norvane::JuceNorvaneLib {

MouseEnterGroup::MouseEnterGroup(DeclarativeUI::SmartComponent* inOwner)
    : mOwner(inOwner)
    , mHelper(*this)
{
    mOwner->addMouseListener(&mHelper, true);
}

MouseEnterGroup::~MouseEnterGroup()
{
    mOwner->removeMouseListener(&mHelper);
    mHelper.cancelPendingUpdate();
}

void MouseEnterGroup::Helper::mouseEnter(const juce::MouseEvent& inEvent)
{
    mGroup.mCurrentInside = true;
    mGroup.mLastEvent.emplace(inEvent.getEventRelativeTo(mGroup.mOwner));
    triggerAsyncUpdate();
}

void MouseEnterGroup::Helper::mouseExit(const juce::MouseEvent& inEvent)
{
    mGroup.mCurrentInside = false;
    mGroup.mLastEvent.emplace(inEvent.getEventRelativeTo(mGroup.mOwner));
    triggerAsyncUpdate();
}

void MouseEnterGroup::Helper::handleAsyncUpdate()
{
    if (mGroup.mCurrentInside == mGroup.mReportedInside || !mGroup.mLastEvent)
        return;
    mGroup.mReportedInside = mGroup.mCurrentInside;
    // An async callback of the message loop: nothing may escape into it.
    try
    {
        if (mGroup.mReportedInside)
            mGroup.MouseEnteredGroup(*mGroup.mLastEvent);
        else
            mGroup.MouseExitedGroup(*mGroup.mLastEvent);
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Exception in mouse group of component ", mGroup.mOwner->getName().toStdString(), ": ",
             e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Exception in mouse group of component ", mGroup.mOwner->getName().toStdString(),
             ": unknown exception");
    }
}

namespace DeclarativeUI {

void SmartComponentOver::PaintForeground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    SmartComponent::PaintForeground(g);
}

SmartComponentMouseGroup::SmartComponentMouseGroup(const std::string& inName)
    : SmartComponent(inName)
    , MouseEnterGroup(this)
{
}

SmartComponentMouseGroup::~SmartComponentMouseGroup()
{
    ExpireSlotConnections();
    mSignalMouseEnterVoid.reset();
    mSignalMouseExitVoid.reset();
    mSignalMouseIsOverGroup.reset();
}

bool SmartComponentMouseGroup::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "MouseEnterVoid")
        return CreateBuiltInSignal(mSignalMouseEnterVoid, inName);
    if (inName == "MouseExitVoid")
        return CreateBuiltInSignal(mSignalMouseExitVoid, inName);
    if (inName == "MouseIsOverGroup")
        return CreateBuiltInSignal(mSignalMouseIsOverGroup, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

void SmartComponentMouseGroup::InitAfterAllGUILoaded(UIBuilder*)
{
    Emit(mSignalMouseIsOverGroup, 0);
}

void SmartComponentMouseGroup::MouseEnteredGroup(const juce::MouseEvent&)
{
    Emit(mSignalMouseEnterVoid);
    Emit(mSignalMouseIsOverGroup, 1);
}

void SmartComponentMouseGroup::MouseExitedGroup(const juce::MouseEvent&)
{
    Emit(mSignalMouseExitVoid);
    Emit(mSignalMouseIsOverGroup, 0);
}

DropComponentMouseGroup::DropComponentMouseGroup(const std::string& inName)
    : SmartComponent(inName)
{
}

DropComponentMouseGroup::~DropComponentMouseGroup()
{
    ExpireSlotConnections();
    mSignalItemDragEnterVoid.reset();
    mSignalItemDragExitVoid.reset();
    mSignalItemDragIsOverGroup.reset();
}

bool DropComponentMouseGroup::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "ItemDragEnterVoid")
        return CreateBuiltInSignal(mSignalItemDragEnterVoid, inName);
    if (inName == "ItemDragExitVoid")
        return CreateBuiltInSignal(mSignalItemDragExitVoid, inName);
    if (inName == "ItemDragIsOverGroup")
        return CreateBuiltInSignal(mSignalItemDragIsOverGroup, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

void DropComponentMouseGroup::InitAfterAllGUILoaded(UIBuilder*)
{
    Emit(mSignalItemDragIsOverGroup, 0);
}

void DropComponentMouseGroup::itemDragEnter(const SourceDetails&)
{
    if (mDragOver)
        return;
    mDragOver = true;
    Guard("itemDragEnter", [this] {
        Emit(mSignalItemDragEnterVoid);
        Emit(mSignalItemDragIsOverGroup, 1);
    });
}

void DropComponentMouseGroup::itemDragExit(const SourceDetails& inDetails)
{
    if (!mDragOver || inDetails.localPosition != juce::Point<int>(0, 0))
        return;
    mDragOver = false;
    Guard("itemDragExit", [this] {
        Emit(mSignalItemDragExitVoid);
        Emit(mSignalItemDragIsOverGroup, 0);
    });
}

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib
