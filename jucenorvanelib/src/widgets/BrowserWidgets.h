#pragma once

#include "Preset/PresetLoaderComponent.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/SearchResultDialog.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetInfoViewer.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "dialogs/SampleMissingPopup.h"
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
        explicit ClassName(const std::string& inTitle, Inputs&&...) : PendingViewWidget<View>(inTitle, #ClassName) \
        {                                                                                                   \
        }                                                                                                   \
        template <typename... Inputs>                                                                       \
        static ClassName* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)       \
        {                                                                                                   \
            return new ClassName(inTitle);                                                                  \
        }                                                                                                   \
    };
NORVANE_PENDING_VIEW_WIDGET(PresetBrowser, PresetBrowserView)
NORVANE_PENDING_VIEW_WIDGET(BrowserToolbarPreset, BrowserToolbarPresetView)
#undef NORVANE_PENDING_VIEW_WIDGET


NORVANE_PENDING_WIDGET(SimpleBrowserToolbarPreset)
NORVANE_PENDING_WIDGET(PresetMultiLoaderComponent)

} // namespace Norvane::JuceNorvaneLib
