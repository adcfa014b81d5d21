#pragma once

#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "dialogs/MessagePopup.h"
#include "widgets/ControlWidgets.h"
#include "widgets/PendingWidget.h"

#include <array>
#include <functional>

// The preset browser's views as widgets of the GUI XML. Each is a least body under its final name
// until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

class PresetBrowserController;

// The widget of a view that the browser controller already knows by its view interface (the preset
// browser, its toolbar, a filter grid): a smart component that is that view.
template <typename View>
class PendingViewWidget : public PendingWidget, public View
{
public:
    PendingViewWidget(const std::string& inTitle, const char* inClassName) : PendingWidget(inTitle, inClassName) {}
};

#define NORVANE_PENDING_VIEW_WIDGET(ClassName, View)                                                       \
    class ClassName : public PendingViewWidget<View>                                                        \
    {                                                                                                       \
    public:                                                                                                 \
        template <typename... Inputs>                                                                       \
        explicit ClassName(const std::string& inTitle, Inputs&&...) : PendingViewWidget<View>(inTitle, #View) \
        {                                                                                                   \
        }                                                                                                   \
        template <typename... Inputs>                                                                       \
        static ClassName* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)       \
        {                                                                                                   \
            return new ClassName(inTitle);                                                                  \
        }                                                                                                   \
    };
NORVANE_PENDING_VIEW_WIDGET(PresetBrowserWidget, PresetBrowser)
NORVANE_PENDING_VIEW_WIDGET(BrowserToolbarPresetWidget, BrowserToolbarPreset)
#undef NORVANE_PENDING_VIEW_WIDGET

class SmartFilledComponentWidget : public PendingViewWidget<SmartFilledComponent>
{
public:
    template <typename... Inputs>
    explicit SmartFilledComponentWidget(const std::string& inTitle, Inputs&&...)
        : SmartFilledComponentWidget(inTitle, "SmartFilledComponent")
    {
    }
protected:
    SmartFilledComponentWidget(const std::string& inTitle, const char* inClassName)
        : PendingViewWidget<SmartFilledComponent>(inTitle, inClassName)
    {
    }
};

#define NORVANE_PENDING_GRID_WIDGET(ClassName)                                                              \
    class ClassName : public SmartFilledComponentWidget                                                     \
    {                                                                                                       \
    public:                                                                                                 \
        template <typename... Inputs>                                                                       \
        explicit ClassName(const std::string& inTitle, Inputs&&...)                                         \
            : SmartFilledComponentWidget(inTitle, #ClassName)                                               \
        {                                                                                                   \
        }                                                                                                   \
    };
NORVANE_PENDING_GRID_WIDGET(SmartFilledBank)
NORVANE_PENDING_GRID_WIDGET(SmartFilledIcon)
NORVANE_PENDING_GRID_WIDGET(EditableSmartFilledComponent)
#undef NORVANE_PENDING_GRID_WIDGET

// The search bars: text boxes; the preset browser's one also knows its browser controller.
class SmartSearchBar : public TextBox
{
public:
    template <typename... Inputs>
    explicit SmartSearchBar(const std::string& inTitle, Inputs&&...) : SmartSearchBar(inTitle, "SmartSearchBar")
    {
    }

protected:
    SmartSearchBar(const std::string& inTitle, const char* inClassName) : TextBox(inTitle, TextBoxAttributes())
    {
        PendingWidget::LogNotBuiltOnce(inClassName);
    }
};

class SmartSearchBarPresetBrowser : public SmartSearchBar
{
public:
    template <typename... Inputs>
    explicit SmartSearchBarPresetBrowser(const std::string& inTitle, Inputs&&...)
        : SmartSearchBar(inTitle, "SmartSearchBarPresetBrowser")
    {
    }
    template <typename... Inputs>
    static SmartSearchBarPresetBrowser* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)
    {
        return new SmartSearchBarPresetBrowser(inTitle);
    }
    // The browser controller whose search the bar drives; null until the bar is wired to one.
    PresetBrowserController* GetBrowserController() const { return mController; }
    void SetBrowserController(PresetBrowserController* inController) { mController = inController; }

private:
    PresetBrowserController* mController = nullptr;
};

NORVANE_PENDING_WIDGET(SearchResultDialog)
NORVANE_PENDING_WIDGET(SimpleBrowserToolbarPreset)
NORVANE_PENDING_WIDGET(BrowserCombobox)
NORVANE_PENDING_WIDGET(FilterItem)
NORVANE_PENDING_WIDGET(EditableButton)
NORVANE_PENDING_WIDGET(DropPresetComponent)
NORVANE_PENDING_WIDGET(PresetSavePopup)
NORVANE_PENDING_WIDGET(PresetLoaderComponent)
NORVANE_PENDING_WIDGET(SampleMissingPopup)
NORVANE_PENDING_WIDGET(PresetInfoViewer)
NORVANE_PENDING_WIDGET(PresetMultiLoaderComponent)

} // namespace Norvane::JuceNorvaneLib
