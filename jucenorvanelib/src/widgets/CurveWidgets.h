#pragma once

#include "widgets/PendingWidget.h"
#include "widgets/curves/EnvelopeEditor.h"
#include "widgets/curves/EnvelopeMixer.h"
#include "widgets/curves/ModulationCurve.h"
#include "widgets/curves/BasicCurveEditor.h"
#include "widgets/curves/VelocityCurveEditor.h"
#include "widgets/curves/CurveEditor.h"
#include "widgets/curves/CurveSmallView.h"
#include "widgets/curves/ADSREnvelope.h"
#include "widgets/legacy/BrowsableVelocityEditor.h"
#include "widgets/legacy/DeprecatedParamEQ.h"
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"
#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"
#include "widgets/msegs/MsegPresetBrowser.h"
#include "widgets/msegs/MsegShapeDrawer.h"
#include "widgets/msegs/NoteCurveEditor.h"
#include "widgets/timeruler/TimeRuler.h"

// Envelope and curve editors.
