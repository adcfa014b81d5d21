#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/FunctionGenerator.h"
#include "GUIActions/KnobMover.h"
#include "GUIActions/PendingAction.h"
#include "GUIActions/TutorialAction.h"
#include "GUIActions/layout/AnimatedLayout.h"
#include "GUIActions/layout/Animation.h"
#include "GUIActions/layout/Easing.h"
#include "GUIActions/layout/Layout.h"
#include "GUIActions/layout/MultipleStepComponentAnimator.h"
#include "GUIActions/layout/TabbedGroup.h"

#include <string>
#include <vector>

// The GUI actions of layout, tabs, animation and tutorials, in one include for the builder.

namespace Norvane::JuceNorvaneLib {

class Button;

namespace DeclarativeUI {
class SmartComponent;
class UIBuilder;
} // namespace DeclarativeUI

} // namespace Norvane::JuceNorvaneLib
