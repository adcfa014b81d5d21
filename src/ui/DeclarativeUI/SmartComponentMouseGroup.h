#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Norvane::JuceNorvaneLib {

// Tells its owner when the mouse enters or leaves the owner together with all its nested
// children, as one region: moving between children reports nothing.
class MouseEnterGroup
{
public:
    class Helper : public juce::MouseListener, public juce::AsyncUpdater
    {
    public:
        explicit Helper(MouseEnterGroup& inGroup) : mGroup(inGroup) {}
        void mouseEnter(const juce::MouseEvent& inEvent) override;
        void mouseExit(const juce::MouseEvent& inEvent) override;
        void handleAsyncUpdate() override;

    private:
        MouseEnterGroup& mGroup;
    };

    explicit MouseEnterGroup(DeclarativeUI::SmartComponent* inOwner);
    virtual ~MouseEnterGroup();

    virtual void MouseEnteredGroup(const juce::MouseEvent& /*inEvent*/) {}
    virtual void MouseExitedGroup(const juce::MouseEvent& /*inEvent*/) {}

    Helper& GetGroupHelper() { return mHelper; }
    // The state last reported to the owner: inside the group or not.
    bool IsGroupInside() const { return mReportedInside; }

private:
    DeclarativeUI::SmartComponent* mOwner;
    Helper mHelper;
    bool mReportedInside = false;
    bool mCurrentInside = false;
    std::optional<juce::MouseEvent> mLastEvent;
};

namespace DeclarativeUI {

// A container that paints its face over its children instead of under them.
class SmartComponentOver : public SmartComponent
{
public:
    using SmartComponent::SmartComponent;
    void PaintBackground(juce::Graphics&) override {}
    void PaintForeground(juce::Graphics& g) override;
};

// A smart component that signals the mouse entering and leaving it and its children as one group.
class SmartComponentMouseGroup : public SmartComponent, public MouseEnterGroup
{
public:
    explicit SmartComponentMouseGroup(const std::string& inName);
    ~SmartComponentMouseGroup() override;

    void InitAfterAllGUILoaded(UIBuilder* inBuilder) override;
    void MouseEnteredGroup(const juce::MouseEvent& inEvent) override;
    void MouseExitedGroup(const juce::MouseEvent& inEvent) override;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    std::unique_ptr<SignalVoid> mSignalMouseEnterVoid;
    std::unique_ptr<SignalVoid> mSignalMouseExitVoid;
    std::unique_ptr<SignalInt> mSignalMouseIsOverGroup;
};

// A smart component that is a drag-and-drop target and signals a drag entering and leaving it.
class DropComponentMouseGroup : public SmartComponent, public juce::DragAndDropTarget
{
public:
    explicit DropComponentMouseGroup(const std::string& inName);
    ~DropComponentMouseGroup() override;

    void InitAfterAllGUILoaded(UIBuilder* inBuilder) override;
    bool isInterestedInDragSource(const SourceDetails&) override { return true; }
    void itemDragEnter(const SourceDetails& inDetails) override;
    void itemDragExit(const SourceDetails& inDetails) override;
    void itemDragMove(const SourceDetails&) override {}
    void itemDropped(const SourceDetails&) override {}
    bool shouldDrawDragImageWhenOver() override { return true; }

    bool IsDragOver() const { return mDragOver; }

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    bool mDragOver = false;
    std::unique_ptr<SignalVoid> mSignalItemDragEnterVoid;
    std::unique_ptr<SignalVoid> mSignalItemDragExitVoid;
    std::unique_ptr<SignalInt> mSignalItemDragIsOverGroup;
};

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib
