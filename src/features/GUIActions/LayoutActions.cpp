#include "GUIActions/LayoutActions.h"
