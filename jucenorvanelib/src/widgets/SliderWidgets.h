#pragma once

#include "widgets/PendingWidget.h"

// Knobs, faders and the slider views.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(Slider)
NORVANE_PENDING_WIDGET(DoubleSlider)
NORVANE_PENDING_WIDGET(HoverableSlider)
NORVANE_PENDING_WIDGET(OpenGLSlider)
NORVANE_PENDING_WIDGET(SliderView)

// The slider views chosen by "view" and "type": "softknob", "softimageknob", "slidingknob",
// "imageslider", "textslider" and "imagetextslider".
inline bool IsSliderViewTag(const std::string& inElementName)
{
    return inElementName == "softknob" || inElementName == "softimageknob" || inElementName == "slidingknob" ||
           inElementName == "imageslider" || inElementName == "textslider" || inElementName == "imagetextslider";
}

// The slider factory: a new slider for the element, read from its "view" and "type".
template <typename... Inputs>
DeclarativeUI::SmartComponent* CreateSlider(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                            Inputs&&...)
{
    return SliderView::Create(inElement, inTitle);
}

} // namespace Norvane::JuceNorvaneLib
