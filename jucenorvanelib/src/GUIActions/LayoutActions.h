#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/FunctionGenerator.h"
#include "GUIActions/KnobMover.h"
#include "GUIActions/PendingAction.h"
#include "GUIActions/TutorialAction.h"

#include <string>
#include <vector>

// The GUI actions of layout, tabs, animation and tutorials. Each is a least body under its final
// name until its behaviour is built; the tab groups keep their tabs so that the builder can fill them.

namespace Norvane::JuceNorvaneLib {

class Button;

namespace DeclarativeUI {
class SmartComponent;
class UIBuilder;
} // namespace DeclarativeUI

NORVANE_PENDING_ACTION(ComponentAnimator)
NORVANE_PENDING_ACTION(MultipleStepComponentAnimator)
NORVANE_PENDING_ACTION(AnimatedLayout)
NORVANE_PENDING_ACTION(Animation)

class Layout : public PendingAction
{
public:
    template <typename... Inputs>
    explicit Layout(const std::string& inTitle, Inputs&&...) : PendingAction(inTitle, "Layout")
    {
    }
    NORVANE_PENDING_ATTRIBUTES(GetLayoutAttribute)
};

// Pages switched by toggle buttons. Least body: it keeps its tabs and shows the active page.
class TabbedGroup : public PendingAction
{
public:
    struct Tab
    {
        Button* mButton = nullptr;
        DeclarativeUI::SmartComponent* mPage = nullptr;
        DeclarativeUI::SmartComponent* mOffPage = nullptr;
    };

    explicit TabbedGroup(const std::string& inTitle) : TabbedGroup(inTitle, "TabbedGroup") {}

    // Reads "set-active-on-show" (0/1, default 0).
    virtual void InitFromXml(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                             DeclarativeUI::UIBuilderContext& ioContext);
    void AddTab(Button* inButton, DeclarativeUI::SmartComponent* inPage, DeclarativeUI::SmartComponent* inOffPage);
    virtual void SetActivePage(int inIndex, bool inNotify);
    virtual void SetSingleTabState(bool inOn);
    // The strict-mode check of a parameter-bound group; nothing for a plain one.
    virtual void CheckParameterItems() {}

    const std::vector<Tab>& GetTabs() const { return mTabs; }
    DeclarativeUI::SmartComponent* GetOffPage() const { return mOffPage; }
    bool IsSetActiveOnShow() const { return mSetActiveOnShow; }
    int GetActivePage() const { return mActivePage; }
    // -1 until SetSingleTabState; then 0 or 1.
    int GetSingleTabState() const { return mSingleTabState; }

protected:
    TabbedGroup(const std::string& inTitle, const char* inClassName) : PendingAction(inTitle, inClassName) {}

private:
    std::vector<Tab> mTabs;
    DeclarativeUI::SmartComponent* mOffPage = nullptr;
    bool mSetActiveOnShow = false;
    int mActivePage = -1;
    int mSingleTabState = -1;
};

#define NORVANE_PENDING_TABBED_GROUP(ClassName, BaseName)                                                   \
    class ClassName : public BaseName                                                                       \
    {                                                                                                       \
    public:                                                                                                 \
        template <typename... Inputs>                                                                       \
        explicit ClassName(const std::string& inTitle, Inputs&&...) : BaseName(inTitle, #ClassName)         \
        {                                                                                                   \
        }                                                                                                   \
        template <typename... Inputs>                                                                       \
        static ClassName* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)       \
        {                                                                                                   \
            return new ClassName(inTitle);                                                                  \
        }                                                                                                   \
                                                                                                            \
    protected:                                                                                              \
        ClassName(const std::string& inTitle, const char* inClassName) : BaseName(inTitle, inClassName) {}  \
    };

NORVANE_PENDING_TABBED_GROUP(TabbedGroupControlled, TabbedGroup)
NORVANE_PENDING_TABBED_GROUP(SlidingTabbedGroupControlled, TabbedGroupControlled)

// The resize part of a resizable group.
class ResizableTabbedGroupBase
{
public:
    virtual ~ResizableTabbedGroupBase() = default;
    template <typename... Inputs>
    void InitResizableFromXml(Inputs&&...)
    {
    }
};

class ResizableTabbedGroup : public TabbedGroup, public ResizableTabbedGroupBase
{
public:
    explicit ResizableTabbedGroup(const std::string& inTitle) : TabbedGroup(inTitle, "ResizableTabbedGroup") {}
};

class ResizableTabbedGroupControlled : public TabbedGroupControlled, public ResizableTabbedGroupBase
{
public:
    template <typename... Inputs>
    explicit ResizableTabbedGroupControlled(const std::string& inTitle, Inputs&&...)
        : TabbedGroupControlled(inTitle, "ResizableTabbedGroupControlled")
    {
    }
};

#undef NORVANE_PENDING_TABBED_GROUP

} // namespace Norvane::JuceNorvaneLib
