#include "GUIActions/WiringActions.h"

#include "DeclarativeUI/UIBuilderUtils.h"

#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib {

} // namespace Norvane::JuceNorvaneLib
