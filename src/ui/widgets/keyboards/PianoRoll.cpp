/*
 * Draws and edits a step grid in which a note is stored as its length in steps at its first cell,
 * with two optional value matrices of the same shape beside it. Parameter changes enter through
 * UpdateViewFromModel, are copied into the model by ModelFromRole and show at the next repaint.
 * mouseMove picks the edit mode, mouseDown fixes the pressed note, mouseDrag collects offsets, and
 * mouseUp applies them and writes the result back through SendData. Resizes and moves stay pending
 * until the release, while track length and value drags change the model as they go.
 */
#include "widgets/keyboards/PianoRoll.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

constexpr const char* kMandatoryMessage = "Piano Roll : unable to find mandatory parameter(s) : IsRunning, "
                                          "PositionPointerCurrentStep, PositionPointerInStep, SequencerState";

// Row 0 is the top of an octave drawn downwards, so the row is flipped before the test: row 1
// gives 10 (A#) and row 10 gives 1 (C#), both black, while row 0 gives 11 (B) and row 11 gives 0
// (C), both white.
bool IsBlackRow(int32_t inRow)
{
    // The second modulo keeps the result in 0..11 for a negative row too, because % keeps the sign
    // of its left operand.
    const int32_t fromTop = 11 - (((inRow % 12) + 12) % 12);
    return fromTop == 1 || fromTop == 3 || fromTop == 6 || fromTop == 8 || fromTop == 10;
}

// Takes each colour channel to about five sixths, rounded down (255 becomes 212), and leaves the
// alpha as it was.
juce::Colour Darkened(juce::Colour inColour)
{
    auto scale = [](juce::uint8 inChannel) { return static_cast<juce::uint8>(inChannel * 0.8333333); };
    return juce::Colour(scale(inColour.getRed()), scale(inColour.getGreen()), scale(inColour.getBlue()),
                        inColour.getAlpha());
}

} // namespace

// ---- Creation -------------------------------------------------------------------------------------

const std::vector<std::string>& PianoRoll::RoleNames()
{
    // The constructor indexes this list by role number for its error texts, so the order here has
    // to match the role constants.
    static const std::vector<std::string> names = {
        "IsRunning",     "PositionPointerCurrentStep", "PositionPointerInStep", "SequencerState",
        "SequencerParam1State", "SequencerParam2State", "TrackLength", "SequencerPolyrhythm",
        "OnOff"};
    return names;
}

std::string PianoRoll::NoteName(int32_t inIndex)
{
    static const char* const kClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (inIndex < 0 || inIndex > 127)
        return {};
    return std::string(kClasses[inIndex % 12]) + std::to_string(inIndex / 12 - 2);
}

// Reads the counts first because the constructor needs them, then reads the look and behaviour
// options and hands them over in one SetOptions call. The caller receives a raw pointer and with
// it the ownership.
PianoRoll* PianoRoll::Create(XmlNode* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                            ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // Zero passes this range check, and the constructor then rejects it for both counts.
    auto integer = [&](const char* inAttribute, int32_t inDefault) {
        const XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inAttribute, inNode, style);
        return attribute ? UIBuilderUtils::ReadIntInRange(*attribute, ioContext, 0,
                                                           static_cast<int32_t>(UIBuilderUtils::kMaxCount))
                         : inDefault;
    };
    auto boolean = [&](const char* inAttribute, bool inDefault) {
        const XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inAttribute, inNode, style);
        return attribute ? xml_tools::GetBoolAttribute(attribute, inName) : inDefault;
    };
    const int32_t rows = integer("rows-count", 4);
    const int32_t steps = integer("steps-count", 32);
    const bool edit = boolean("edit", false);
    auto* roll = new PianoRoll(inName, ioContext.mGenerator, parameters.mIds, parameters.mNames, rows, steps, edit);
    // Holds the component while the remaining attributes are parsed, so an exception from one of
    // them destroys it instead of leaking it.
    std::unique_ptr<PianoRoll> owner(roll);

    auto colour = [&](const char* inAttribute, juce::Colour inDefault) {
        const XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inAttribute, inNode, style);
        return attribute ? NColour::ParseColourString(attribute->value()) : inDefault;
    };
    auto number = [&](const char* inAttribute, float inDefault) {
        const XmlAttribute* attribute = UIBuilderUtils::GetAttribute(inAttribute, inNode, style);
        return attribute ? static_cast<float>(UIBuilderUtils::ReadNumberInRange(*attribute, ioContext,
                                                                                -UIBuilderUtils::kMaxPixels,
                                                                                UIBuilderUtils::kMaxPixels))
                         : inDefault;
    };
    // Each colour passes its own current value as the fallback, so an absent attribute keeps the
    // default of the struct. The switches and numbers below state their defaults here.
    Options options;
    options.mBgDark = colour("bg-dark", options.mBgDark);
    options.mBgLight = colour("bg-light", options.mBgLight);
    options.mInactive = colour("col-inactive-color", options.mInactive);
    options.mLines = colour("lines-color", options.mLines);
    options.mSteps = colour("steps-color", options.mSteps);
    options.mEditedNote = colour("edited-note-color", options.mEditedNote);
    options.mTrackLength = colour("track-length-color", options.mTrackLength);
    options.mPlaybackLine = colour("playback-line-color", options.mPlaybackLine);
    options.mEnableStepEdit = boolean("enable-step-edit", true);
    options.mShowParamInStep = boolean("show-param-in-step", false);
    options.mShowSelectedStep = boolean("show-selected-step", true);
    options.mShowParam1AsNote = boolean("show-param1-as-note", false);
    options.mShowParam2AsVelocity = boolean("show-param2-as-velocity", false);
    options.mColorKeyRows = boolean("color-key-rows", false);
    options.mParam1Default = number("param1-default-val", 0.0f);
    options.mParam2Default = number("param2-default-val", 0.0f);
    // Sensitivity is the change of value per pixel of vertical drag: at 0.004 a drag of 100 pixels
    // changes the value by 0.4, and 250 pixels cover the whole 0..1 range.
    options.mParam1Sensitivity = number("param1-sensitivity", 0.004f);
    options.mParam2Sensitivity = number("param2-sensitivity", 0.004f);
    roll->SetOptions(options);
    return owner.release();
}

// Checks the counts, the bindings and the blob sizes before it allocates the model, so that later
// code can index the matrices by row and step without checking the sizes again.
PianoRoll::PianoRoll(const std::string& inName, IParameterControllerGenerator* inGenerator,
                     const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames,
                     int32_t inRows, int32_t inSteps, bool inEdit)
    : SmartComponent(inName)
    , IViewControlledWithParamList(inGenerator, this, kRoleCount, RoleNames(), inParamIds, inParamNames)
    , mRows(inRows)
    , mSteps(inSteps)
    , mEdit(inEdit)
{
    if (mRows < 1 || mSteps < 1)
        NTHROW("Piano Roll : rows-count and steps-count must be at least 1");
    // Roles from 0 up to and including kNotes are mandatory. A new optional role must therefore
    // come after kNotes.
    for (std::size_t role = 0; role <= kNotes; ++role)
        if (!IsBound(role))
            NTHROW(kMandatoryMessage);
    // One 4-byte float per cell: 4 rows of 32 steps need 512 bytes. The counts are known to be
    // positive by now, so the casts to unsigned keep their values.
    const uint32_t matrixBytes = static_cast<uint32_t>(mRows) * static_cast<uint32_t>(mSteps) * 4u;
    for (std::size_t role : {kNotes, kParam1, kParam2})
        if (IsBound(role) && RoleController(role)->GetData().mSize != matrixBytes)
            NTHROW("Piano Roll : Parameter " + RoleNames()[role] + " expected size is " + std::to_string(matrixBytes));
    // With polyrhythm each row has its own length and its own play position, so these three
    // parameters must be blobs of one float per row, 16 bytes for 4 rows. Without it they may also
    // be plain values that apply to the whole grid.
    if (IsBound(kPolyrhythm))
    {
        if (!IsBound(kTrackLength))
            NTHROW("Piano Roll Polyrhythm : Parameter TrackLength mandatory");
        const uint32_t rowBytes = static_cast<uint32_t>(mRows) * 4u;
        for (std::size_t role : {kTrackLength, kCurrentStep, kInStep})
            if (RoleController(role)->GetData().mSize != rowBytes)
                NTHROW("Piano Roll : Parameter " + RoleNames()[role] + " expected size is " + std::to_string(rowBytes));
    }

    const auto cells = static_cast<std::size_t>(mRows) * static_cast<std::size_t>(mSteps);
    mNotes.assign(cells, 0.0f);
    mParam1.assign(cells, 0.0f);
    mParam2.assign(cells, 0.0f);
    // Until the parameters are read, each track spans the whole grid and the play position is -1,
    // one step before the first.
    mTrackLengths.assign(static_cast<std::size_t>(mRows), static_cast<float>(mSteps));
    mCurrentSteps.assign(static_cast<std::size_t>(mRows), -1.0f);
    mInStep.assign(static_cast<std::size_t>(mRows), 0.0f);

    mSignalNoteOn = std::make_unique<Signal<void(int)>>();
    mSignalLength = std::make_unique<Signal<void(double)>>();
    mSignalParam1 = std::make_unique<Signal<void(double)>>();
    mSignalParam2 = std::make_unique<Signal<void(double)>>();
    mSignalStepInfo = std::make_unique<Signal<void(const std::string&)>>();
    mSignalCurrentStep = std::make_unique<Signal<void(int)>>();
    // The members own the signals and the registration gets plain pointers, so the signals must
    // stay allocated for as long as they are registered.
    Signals::RegisterSignal("CurrentEditedNoteOn", mSignalNoteOn.get());
    Signals::RegisterSignal("CurrentEditedLength", mSignalLength.get());
    Signals::RegisterSignal("CurrentEditedParam1", mSignalParam1.get());
    Signals::RegisterSignal("CurrentEditedParam2", mSignalParam2.get());
    Signals::RegisterSignal("CurrentEditedStepInfo", mSignalStepInfo.get());
    Signals::RegisterSignal("CurrentStepChanged", mSignalCurrentStep.get());

    // The slots ignore the leading int and use the value alone. They capture this, which is why
    // the destructor has to cut their connections.
    Slots::RegisterSlot<void(int, float)>("CurrentEditedLengthChanged", [this](int, float inValue) {
        Guard("CurrentEditedLengthChanged", [&] { SetCurrentEditedStepValue(ValueKind::Length, inValue); });
    });
    Slots::RegisterSlot<void(int, float)>("CurrentEditedParam1Changed", [this](int, float inValue) {
        Guard("CurrentEditedParam1Changed", [&] { SetCurrentEditedStepValue(ValueKind::Param1, inValue); });
    });
    Slots::RegisterSlot<void(int, float)>("CurrentEditedParam2Changed", [this](int, float inValue) {
        Guard("CurrentEditedParam2Changed", [&] { SetCurrentEditedStepValue(ValueKind::Param2, inValue); });
    });
    Slots::RegisterSlot<void(double, int)>("Param1TrackChanged", [this](double inValue, int inRow) {
        Guard("Param1TrackChanged", [&] { SetParam1OfTrack(inValue, inRow); });
    });
}

PianoRoll::~PianoRoll()
{
    // Runs before the members are destroyed, so that a signal arriving late cannot call a slot
    // whose component is half gone.
    ExpireSlotConnections();
}

// ---- Model ----------------------------------------------------------------------------------------

float PianoRoll::At(const std::vector<float>& inMatrix, int32_t inRow, int32_t inStep) const
{
    // A cell outside the grid reads as 0, which for the note matrix means that no note starts
    // there. Callers can thus pass the result of CellAt without checking it.
    if (!InGrid(inRow, inStep))
        return 0.0f;
    // Cells are stored row after row: with 32 steps, row 2 step 5 is element 2 * 32 + 5 = 69.
    return inMatrix[static_cast<std::size_t>(inRow) * static_cast<std::size_t>(mSteps) + static_cast<std::size_t>(inStep)];
}

// Drops a write outside the grid. AdjustParam relies on this when a stored length runs past the
// last step: a length of 4 at step 30 of 32 writes steps 30 and 31, and the other two writes
// vanish.
void PianoRoll::Put(std::vector<float>& ioMatrix, int32_t inRow, int32_t inStep, float inValue)
{
    if (InGrid(inRow, inStep))
        ioMatrix[static_cast<std::size_t>(inRow) * static_cast<std::size_t>(mSteps) + static_cast<std::size_t>(inStep)] =
            inValue;
}

// Meant for a bound role: callers here pass a mandatory role or test IsBound first.
IParameterController* PianoRoll::RoleController(std::size_t inRole)
{
    return GetParameterController(GetRoleParamId(inRole));
}

int32_t PianoRoll::StepsOf(float inLength) const
{
    // Blobs come from outside: a length that is not a number or is past the grid covers at most S steps.
    if (!(inLength > 0.0f))
        return 0;
    // Fractions are cut, so 2.7 counts as 2 steps and 0.5 as none. The comparison comes before the
    // cast because converting a float too large for an int is undefined.
    return inLength < static_cast<float>(mSteps) ? static_cast<int32_t>(inLength) : mSteps;
}

// Unlike std::clamp, this turns a value that is not a number into inLow, since its first
// comparison is then false. Values from blobs go through here before they are cast or drawn.
float PianoRoll::Bounded(float inValue, float inLow, float inHigh)
{
    return inValue >= inLow ? (inValue <= inHigh ? inValue : inHigh) : inLow;
}

// Rejects positions above or left of the grid but lets those beyond the right or bottom edge
// through, with a row or step past the last one. The cast cuts towards zero, so with cells 10
// pixels wide x = -5 still counts as step 0, while x = -15 gives an empty cell.
PianoRoll::Cell PianoRoll::CellAt(float inX, float inY) const
{
    const int width = getWidth();
    const int height = getHeight();
    if (width <= 0 || height <= 0)
        return {};
    const auto row = static_cast<int32_t>(inY / static_cast<float>(height) * static_cast<float>(mRows));
    const auto step = static_cast<int32_t>(inX / static_cast<float>(width) * static_cast<float>(mSteps));
    if (row < 0 || step < 0)
        return {};
    return {row, step};
}

// Walks left from the given step to the nearest note long enough to reach it. A length of 4 at
// step 8 covers steps 8 to 11: step 10 finds it because 4 > 2, and step 12 does not because 4 > 4
// fails. Returns -1 for a free cell or one outside the grid.
int32_t PianoRoll::FindNoteStart(int32_t inRow, int32_t inStep) const
{
    if (!InGrid(inRow, inStep))
        return -1;
    for (int32_t i = inStep; i >= 0; --i)
    {
        const int32_t length = StepsOf(At(mNotes, inRow, i));
        if (length != 0 && length > inStep - i)
            return i;
    }
    return -1;
}

// Removes a note start and puts the bound values back to their defaults. The resize methods use it
// on cells that a note leaves or swallows.
void PianoRoll::ResetCell(int32_t inRow, int32_t inStep)
{
    Put(mNotes, inRow, inStep, 0.0f);
    if (IsBound(kParam1))
        Put(mParam1, inRow, inStep, mOptions.mParam1Default);
    if (IsBound(kParam2))
        Put(mParam2, inRow, inStep, mOptions.mParam2Default);
}

void PianoRoll::CopyParams(int32_t inRow, int32_t inFrom, int32_t inRow2, int32_t inTo)
{
    if (IsBound(kParam1))
        Put(mParam1, inRow2, inTo, At(mParam1, inRow, inFrom));
    if (IsBound(kParam2))
        Put(mParam2, inRow2, inTo, At(mParam2, inRow, inFrom));
}

// Keeps the selection on a note whose start has changed. The comparison must come before mHovered
// is overwritten, because it tells whether the edited note was the selected one.
void PianoRoll::FollowSelection(int32_t inRow, int32_t inStep)
{
    if (mHovered == mSelected)
        mSelected = {inRow, inStep};
    mHovered = {inRow, inStep};
}

// Forgets the pressed cell and the pending edit. A current length of 0 also makes PaintBackground
// leave out the outline of the edited note.
void PianoRoll::ClearPress()
{
    mPressed = {};
    mStepOffset = 0;
    mEndOffset = 0;
    mRowOffset = 0;
    mStartingLength = 0.0f;
    mCurrentLength = 0.0f;
}

// Puts a note of one step on a free cell. A cell already covered by a note is left alone and still
// returns true; false means that the cell is outside the grid.
bool PianoRoll::AddNote(int32_t inRow, int32_t inStep)
{
    if (!InGrid(inRow, inStep))
        return false;
    if (FindNoteStart(inRow, inStep) != -1)
        return true;
    Put(mNotes, inRow, inStep, 1.0f);
    if (IsBound(kParam1))
        Put(mParam1, inRow, inStep, mOptions.mParam1Default);
    if (IsBound(kParam2))
        Put(mParam2, inRow, inStep, mOptions.mParam2Default);
    // Gives the outline a length, so that the new note is framed at once.
    mStartingLength = 1.0f;
    mCurrentLength = 1.0f;
    return true;
}

// Accepts any cell the note covers and acts on its start. With step editing off the note stays and
// its bound values return to their defaults. A free cell counts as success.
bool PianoRoll::EraseNote(int32_t inRow, int32_t inStep)
{
    if (!InGrid(inRow, inStep))
        return false;
    const int32_t start = FindNoteStart(inRow, inStep);
    if (start == -1)
        return true;
    if (mOptions.mEnableStepEdit)
        Put(mNotes, inRow, start, 0.0f);
    if (IsBound(kParam1))
        Put(mParam1, inRow, start, mOptions.mParam1Default);
    if (IsBound(kParam2))
        Put(mParam2, inRow, start, mOptions.mParam2Default);
    return true;
}

// Moves the start and leaves the end where it is. For a note on steps 4 to 7, a new start of 6
// leaves length 2 and resets cells 4 and 5; a new start of 2 gives length 6 and resets cells 3 and
// 4. inStart must be the note's first cell, because the length is read from there.
bool PianoRoll::ResizeNoteStart(int32_t inRow, int32_t inStart, int32_t inNewStart)
{
    if (!InGrid(inRow, inStart) || !InGrid(inRow, inNewStart))
        return false;
    if (inNewStart == inStart || FindNoteStart(inRow, inStart) == -1)
        return false;
    const float length = At(mNotes, inRow, inStart);
    if (inNewStart > inStart)
    {
        const int32_t d = inNewStart - inStart;
        // A new start beyond the end would leave no length, so the note stays unchanged.
        if (length - static_cast<float>(d) <= 0.0f)
            return true;
        Put(mNotes, inRow, inNewStart, length - static_cast<float>(d));
        // The values have to be copied before the loop, which resets the old start cell to the
        // defaults.
        CopyParams(inRow, inStart, inRow, inNewStart);
        for (int32_t i = inStart; i < inNewStart; ++i)
            ResetCell(inRow, i);
    }
    else
    {
        const int32_t d = inStart - inNewStart;
        if (length + static_cast<float>(d) <= 0.0f)
            return true;
        Put(mNotes, inRow, inNewStart, length + static_cast<float>(d));
        CopyParams(inRow, inStart, inRow, inNewStart);
        // Starts one past the new start to spare the length just written. Notes that begin in the
        // swallowed cells are erased with them.
        for (int32_t i = inNewStart + 1; i <= inStart; ++i)
            ResetCell(inRow, i);
    }
    FollowSelection(inRow, inNewStart);
    return true;
}

// inEnd is the last covered step, so start 4 and end 7 give length 4. Notes that begin between the
// two are erased, and the result is a whole number of steps even if the old length had a fraction.
bool PianoRoll::ResizeNoteEnd(int32_t inRow, int32_t inStart, int32_t inEnd)
{
    if (!InGrid(inRow, inStart) || !InGrid(inRow, inEnd))
        return false;
    if (inEnd < inStart || FindNoteStart(inRow, inStart) == -1)
        return false;
    for (int32_t i = inStart + 1; i <= inEnd; ++i)
        ResetCell(inRow, i);
    Put(mNotes, inRow, inStart, static_cast<float>(inEnd - inStart + 1));
    return true;
}

// Moves a note, or copies it when inKeep is set. Returns false for a cell outside the grid or a
// move to the same cell, and true for a free source cell or a note that would not fit, in both
// cases without a change.
bool PianoRoll::MoveNote(int32_t inRow, int32_t inStep, int32_t inRow2, int32_t inStep2, bool inKeep)
{
    if (!InGrid(inRow, inStep) || !InGrid(inRow2, inStep2))
        return false;
    if (inRow == inRow2 && inStep == inStep2)
        return false;
    const int32_t start = FindNoteStart(inRow, inStep);
    if (start == -1)
        return true;
    const float length = At(mNotes, inRow, start);
    const int32_t n = StepsOf(length);
    // The whole note must fit: a length of 4 at step 30 of 32 would end at step 33, past the last
    // step 31.
    if (inStep2 + n - 1 > mSteps - 1)
        return true;
    // Both values are read before anything is written, since the old and the new range may
    // overlap.
    const float param1 = At(mParam1, inRow, start);
    const float param2 = At(mParam2, inRow, start);
    const int32_t covering = FindNoteStart(inRow2, inStep2);
    // A note that covers the target cell is erased, unless it is the moving note itself, as when a
    // long note shifts by one step.
    if (covering != -1 && !(inRow2 == inRow && covering == start))
        Put(mNotes, inRow2, covering, 0.0f);
    // Clearing comes before writing: when the target is the note's own start, the reverse order
    // would erase the note just placed.
    if (!inKeep)
        Put(mNotes, inRow, start, 0.0f);
    Put(mNotes, inRow2, inStep2, length);
    // Spreads the values over each covered step and removes notes that began under the new
    // position. The test i > 0 spares the new start, which holds the length.
    for (int32_t i = 0; i < n; ++i)
    {
        if (IsBound(kParam1))
            Put(mParam1, inRow2, inStep2 + i, param1);
        if (IsBound(kParam2))
            Put(mParam2, inRow2, inStep2 + i, param2);
        if (i > 0)
            Put(mNotes, inRow2, inStep2 + i, 0.0f);
    }
    FollowSelection(inRow2, inStep2);
    return true;
}

// Takes lengths from 0 to the number of steps and refuses others. Without polyrhythm the rows
// share one length, so the new one goes to each of them.
bool PianoRoll::SetTrackLength(int32_t inRow, int32_t inLength)
{
    if (inRow < 0 || inRow >= mRows || inLength < 0 || inLength > mSteps)
        return false;
    if (mPolyrhythm)
        mTrackLengths[static_cast<std::size_t>(inRow)] = static_cast<float>(inLength);
    else
        std::fill(mTrackLengths.begin(), mTrackLengths.end(), static_cast<float>(inLength));
    NLOG("gui", kLogDebug, "[PianoRoll Row ", inRow, "]: Moving Track Length to ", inLength);
    return true;
}

void PianoRoll::AdjustParam(std::vector<float>& ioMatrix, float& ioCache, int32_t inRow, int32_t inStep,
                            float inDelta)
{
    if (!InGrid(inRow, inStep))
        return;
    if (ioCache == -1.0f)
        ioCache = At(ioMatrix, inRow, inStep);
    const float value = std::clamp(ioCache + inDelta, 0.0f, 1.0f);
    // The value goes to each step the note covers, so that the later cells agree with the first. A
    // cell where no note starts gets no write.
    const int32_t n = StepsOf(At(mNotes, inRow, inStep));
    for (int32_t i = 0; i < n; ++i)
        Put(ioMatrix, inRow, inStep + i, value);
    repaint();
}

void PianoRoll::AdjustParam1(int32_t inRow, int32_t inStep, float inDelta)
{
    AdjustParam(mParam1, mCachedParam1, inRow, inStep, inDelta);
}

void PianoRoll::AdjustParam2(int32_t inRow, int32_t inStep, float inDelta)
{
    AdjustParam(mParam2, mCachedParam2, inRow, inStep, inDelta);
}

// Edits the selected cell if there is one, otherwise the hovered one. Length and the two values
// are written to that cell alone, then the matrix concerned is sent.
void PianoRoll::SetCurrentEditedStepValue(ValueKind inKind, float inValue)
{
    const Cell target = mSelected.mRow >= 0 && mSelected.mStep >= 0 ? mSelected : mHovered;
    if (!InGrid(target.mRow, target.mStep))
        return;
    switch (inKind)
    {
    case ValueKind::Length:
    {
        // The value is a fraction of the grid: 0.25 of 32 steps is 8. EmitEditedStepInfo divides
        // by the same count, so both directions use one scale.
        const float length = inValue * static_cast<float>(mSteps);
        Put(mNotes, target.mRow, target.mStep, length);
        mStartingLength = length;
        mCurrentLength = length;
        break;
    }
    case ValueKind::Param1:
        if (!IsBound(kParam1))
        {
            repaint();
            return;
        }
        Put(mParam1, target.mRow, target.mStep, inValue);
        break;
    case ValueKind::Param2:
        if (!IsBound(kParam2))
        {
            repaint();
            return;
        }
        Put(mParam2, target.mRow, target.mStep, inValue);
        break;
    }
    SendMatrix(inKind);
    repaint();
}

void PianoRoll::SetParam1OfTrack(double inValue, int32_t inRow)
{
    if (!IsBound(kParam1) || inRow < 0 || inRow >= mRows)
        return;
    // Fills the whole row, steps without a note included.
    for (int32_t step = 0; step < mSteps; ++step)
        Put(mParam1, inRow, step, static_cast<float>(inValue));
    SendMatrix(ValueKind::Param1);
}

// ---- Parameters -----------------------------------------------------------------------------------

void PianoRoll::SendBlob(std::size_t inRole, const std::vector<float>& inValues)
{
    IParameterController* controller = RoleController(inRole);
    const auto bytes = static_cast<uint32_t>(inValues.size() * sizeof(float));
    const ParamDataView current = controller->GetData();
    // Compares bytes, so an unchanged matrix opens no edit gesture. This lets SendData offer
    // everything after each release.
    if (current.mData && current.mSize == bytes && std::memcmp(current.mData, inValues.data(), bytes) == 0)
        return;
    controller->BeginEdit();
    controller->SetData({inValues.data(), bytes}, false);
    controller->EndEdit();
}

void PianoRoll::SendMatrix(ValueKind inKind)
{
    switch (inKind)
    {
    case ValueKind::Length: SendBlob(kNotes, mNotes); break;
    case ValueKind::Param1:
        if (IsBound(kParam1))
            SendBlob(kParam1, mParam1);
        break;
    case ValueKind::Param2:
        if (IsBound(kParam2))
            SendBlob(kParam2, mParam2);
        break;
    }
}

// Sends the matrices and the track length, each of them only if it differs from what its parameter
// holds.
void PianoRoll::SendData()
{
    SendMatrix(ValueKind::Length);
    SendMatrix(ValueKind::Param1);
    SendMatrix(ValueKind::Param2);
    if (!IsBound(kTrackLength))
        return;
    IParameterController* controller = RoleController(kTrackLength);
    if (controller->IsData())
    {
        SendBlob(kTrackLength, mTrackLengths);
        return;
    }
    // A plain parameter covers lengths 1 to S as 0..1: 16 of 32 steps gives 15 / 31, about 0.484.
    // Length 0 is clamped to the same value as length 1, and a grid of one step is taken apart to
    // avoid dividing by zero. The first row stands for the others.
    const float value =
        mSteps == 1 ? 0.0f
                    : std::clamp((mTrackLengths.front() - 1.0f) / static_cast<float>(mSteps - 1), 0.0f, 1.0f);
    if (controller->GetValue() == value)
        return;
    controller->BeginEdit();
    SetParamValue(GetRoleParamId(kTrackLength), value, false);
    controller->EndEdit();
}

// Reports the pressed cell shifted by the pending offsets and clamped into the grid, first as text
// such as "[2,5]", then as note state, length and bound values. During a move the note is still at
// its old place in the matrix, so this describes what lies at the target.
void PianoRoll::EmitEditedStepInfo()
{
    const int32_t row = std::clamp(mPressed.mRow + mRowOffset, 0, mRows - 1);
    const int32_t step = std::clamp(mPressed.mStep + mStepOffset, 0, mSteps - 1);
    Emit(mSignalStepInfo, "[" + std::to_string(row) + "," + std::to_string(step) + "]");
    const float length = At(mNotes, row, step);
    if (length > 0.0f)
    {
        Emit(mSignalNoteOn, 1);
        Emit(mSignalLength, static_cast<double>(length) / static_cast<double>(mSteps));
        if (IsBound(kParam1))
            Emit(mSignalParam1, static_cast<double>(At(mParam1, row, step)));
        if (IsBound(kParam2))
            Emit(mSignalParam2, static_cast<double>(At(mParam2, row, step)));
    }
    else
        Emit(mSignalNoteOn, 0);
}

void PianoRoll::Open(const std::string& inName)
{
    SmartComponent::Open(inName);
    EmitEditedStepInfo();
}

// Returns true only when the contents changed, which ModelFromRole uses to avoid repeating a
// signal. A blob of the wrong size is logged and leaves the target as it was.
bool PianoRoll::CopyBlob(IParameterController* inController, std::vector<float>& ioTarget)
{
    const ParamDataView data = inController->GetData();
    const auto bytes = static_cast<uint32_t>(ioTarget.size() * sizeof(float));
    if (!data.mData || data.mSize != bytes)
    {
        NLOG("gui", kLogWarning, "PianoRoll: ignored a blob of ", data.mSize, " bytes, expected ", bytes);
        return false;
    }
    if (std::memcmp(data.mData, ioTarget.data(), bytes) == 0)
        return false;
    std::memcpy(ioTarget.data(), data.mData, bytes);
    return true;
}

// Copies one parameter into the model according to its role. inSend is false while the component
// initialises, so that reading the parameters does not write them back.
void PianoRoll::ModelFromRole(std::size_t inRole, int32_t inParamId, bool inSend)
{
    IParameterController* controller = GetParameterController(inParamId);
    switch (inRole)
    {
    case kIsRunning: mRunning = controller->GetValue() >= 0.5f; break;
    case kCurrentStep:
        if (controller->IsData())
        {
            if (CopyBlob(controller, mCurrentSteps))
                Emit(mSignalCurrentStep, static_cast<int>(Bounded(mCurrentSteps.front(), -1.0f, static_cast<float>(mSteps))));
        }
        else
        {
            // The value 0..1 spans the first to the last step: with 32 steps, 1.0 is step 31.
            const float step = controller->GetValue() * static_cast<float>(mSteps - 1);
            // A repeated position returns here and sends no second signal.
            if (std::all_of(mCurrentSteps.begin(), mCurrentSteps.end(), [&](float v) { return v == step; }))
                return;
            std::fill(mCurrentSteps.begin(), mCurrentSteps.end(), step);
            Emit(mSignalCurrentStep, static_cast<int>(step));
        }
        break;
    case kInStep:
        if (controller->IsData())
            CopyBlob(controller, mInStep);
        else
            std::fill(mInStep.begin(), mInStep.end(), controller->GetValue());
        break;
    case kNotes:
        CopyBlob(controller, mNotes);
        // The press holds a start and a length measured on the old notes, so it is dropped when
        // notes arrive.
        ClearPress();
        break;
    case kParam1: CopyBlob(controller, mParam1); break;
    case kParam2: CopyBlob(controller, mParam2); break;
    case kTrackLength:
        if (controller->IsData())
            CopyBlob(controller, mTrackLengths);
        else
            std::fill(mTrackLengths.begin(), mTrackLengths.end(),
                      static_cast<float>(controller->GetDiscreteIndex() + 1));
        break;
    case kPolyrhythm:
        mPolyrhythm = controller->GetValue() >= 0.5f;
        if (!mPolyrhythm)
        {
            // When the rows go back to a shared length the longest one wins: 16, 12, 32 and 8 all
            // become 32. The list has at least one row, so the maximum exists.
            const float longest = *std::max_element(mTrackLengths.begin(), mTrackLengths.end());
            std::fill(mTrackLengths.begin(), mTrackLengths.end(), longest);
        }
        if (inSend)
            SendData();
        break;
    case kOnOff: mOn = controller->GetValue() >= 0.5f; break;
    default: break;
    }
}

// Returns early on -1, before it could be compared with the role ids. The loop goes on after a
// match because one parameter may serve several roles.
void PianoRoll::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == -1)
        return;
    bool found = false;
    for (std::size_t role = 0; role < kRoleCount; ++role)
        if (GetRoleParamId(role) == inParamId)
        {
            found = true;
            ModelFromRole(role, inParamId, true);
        }
    if (found)
        repaint();
}

void PianoRoll::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    SmartComponent::InitAfterAllGUILoaded(inBuilder);
    // Reads the bound roles in role order. The polyrhythm role evens out the track lengths, so
    // these have to be loaded before it.
    for (std::size_t role = 0; role < kRoleCount; ++role)
        if (IsBound(role))
            ModelFromRole(role, GetRoleParamId(role), false);
    repaint();
}

// ---- Mouse ----------------------------------------------------------------------------------------

bool PianoRoll::ShowsLearnHighlight() const
{
    // A single bound parameter showing a learn or assign highlight is enough. mouseDown then
    // ignores the whole gesture, so that clicks meant for the assignment do not edit notes.
    for (const ParamControllerEntry& entry : GetEntries())
        if (entry.mMidi.mLearnShown || entry.mMidi.mMapAssignShown || entry.mMidi.mMacroAssignShown)
            return true;
    return false;
}

// Picks the edit mode from the pointer's place, in this order: the track length line, the left
// third of the first step, the right third of the last step, the top quarter for a value, and the
// rest of the note for moving. mouseDrag and mouseUp act on the mode found here.
void PianoRoll::UpdateEditMode(float inX, float inY)
{
    const Cell cell = CellAt(inX, inY);
    const int32_t start = FindNoteStart(cell.mRow, cell.mStep);
    const Cell before = mHovered;
    // Hovering any step of a note counts as hovering its start, so that comparisons with mSelected
    // work on the whole note.
    mHovered = start != -1 ? Cell{cell.mRow, start} : cell;

    const float w = static_cast<float>(getWidth()) / static_cast<float>(mSteps);
    const float h = static_cast<float>(getHeight()) / static_cast<float>(mRows);
    const bool shift = juce::ModifierKeys::getCurrentModifiers().isShiftDown();
    // Shift selects the second value if it is bound; otherwise the first is used if bound, and
    // failing both the caller's fallback.
    auto valueMode = [&](EditMode inOtherwise) {
        if (IsBound(kParam2) && shift)
            return EditMode::Param2;
        if (IsBound(kParam1))
            return EditMode::Param1;
        return inOtherwise;
    };

    const float track = cell.mRow >= 0 && cell.mRow < mRows ? mTrackLengths[static_cast<std::size_t>(cell.mRow)] : -1.0f;
    // The handle reaches a third of a step to each side of the line: with steps 30 pixels wide and
    // a length of 16, x lies between 470 and 490. It is tested first, so it wins over a note
    // beneath it.
    if (IsBound(kTrackLength) && track >= 0.0f && track * w - w / 3.0f < inX && inX < (track + 1.0f / 3.0f) * w)
        mEditMode = EditMode::TrackLength;
    else if (start == -1)
        mEditMode = EditMode::None;
    else if (mOptions.mEnableStepEdit)
    {
        const float length = At(mNotes, cell.mRow, start);
        // With steps 30 pixels wide, a note of length 4 at step 4 has its last step at 7 and its
        // edge at 240, so its end is grabbed between 230 and 240 and its start between 120 and
        // 130.
        const int32_t last = start + StepsOf(length) - 1;
        const float edge = static_cast<float>(last + 1) * w;
        const float left = static_cast<float>(cell.mStep) * w;
        const float top = static_cast<float>(cell.mRow) * h;
        if (cell.mStep == start && left < inX && inX < left + w / 3.0f)
            mEditMode = EditMode::ResizeStart;
        else if (cell.mStep == last && edge - w / 3.0f < inX && inX < edge)
            mEditMode = EditMode::ResizeEnd;
        else if (top <= inY && inY < top + 0.25f * h && (IsBound(kParam1) || IsBound(kParam2)))
            mEditMode = valueMode(mEditMode);
        else
            mEditMode = EditMode::Move;
    }
    else
        mEditMode = valueMode(EditMode::None);

    switch (mEditMode)
    {
    case EditMode::None: setMouseCursor(juce::MouseCursor::NormalCursor); break;
    case EditMode::ResizeStart: setMouseCursor(juce::MouseCursor::LeftEdgeResizeCursor); break;
    case EditMode::ResizeEnd: setMouseCursor(juce::MouseCursor::RightEdgeResizeCursor); break;
    case EditMode::Move: setMouseCursor(juce::MouseCursor::UpDownLeftRightResizeCursor); break;
    case EditMode::TrackLength: setMouseCursor(juce::MouseCursor::LeftRightResizeCursor); break;
    case EditMode::Param1:
    case EditMode::Param2: setMouseCursor(juce::MouseCursor::UpDownResizeCursor); break;
    }
    if (mEditMode != EditMode::None && mHovered != before)
        EmitEditedStepInfo();
}

void PianoRoll::mouseMove(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseMove(inEvent);
    Guard("mouseMove", [&] { UpdateEditMode(inEvent.position.x, inEvent.position.y); });
}

void PianoRoll::mouseDown(const juce::MouseEvent& inEvent)
{
    // Comes before everything else, so that offsets of an earlier gesture are gone even when this
    // one is ignored.
    ClearPress();
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        mGestureIgnored = ShowsLearnHighlight();
        if (mGestureIgnored)
            return;
        const Cell cell = CellAt(inEvent.position.x, inEvent.position.y);
        const int32_t start = FindNoteStart(cell.mRow, cell.mStep);
        // Snaps to the start of the note, from which the offsets of the drag are counted. On a
        // free cell the length below is 0 and no outline is drawn.
        mPressed = {cell.mRow, start != -1 ? start : cell.mStep};
        mStartingLength = mCurrentLength =
            Bounded(At(mNotes, mPressed.mRow, mPressed.mStep), 0.0f, static_cast<float>(mSteps));
    });
}

// Resizes and moves only update the offsets and lengths, which PaintBackground shows as an outline
// until mouseUp applies them. Track length, values and right-button erasing change the model at
// once and are sent on release.
void PianoRoll::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        if (mGestureIgnored)
            return;
        const float x = inEvent.position.x;
        const Cell current = CellAt(x, inEvent.position.y);
        const bool valueDrag = mEditMode == EditMode::Param1 || mEditMode == EditMode::Param2;
        // A drag past the top or left edge has no cell and is skipped. Value drags go on, because
        // they need just the vertical distance from the press.
        if ((current.mRow < 0 || current.mStep < 0) && !valueDrag)
            return;
        if (inEvent.mods.isLeftButtonDown())
        {
            if (mSelected != mHovered)
                mSelected = {};
            const int32_t startLength = StepsOf(mStartingLength);
            switch (mEditMode)
            {
            case EditMode::ResizeStart:
                mStepOffset = current.mStep - mPressed.mStep;
                // Stops the start on the last step of the note: for length 4 an offset of 5 would
                // leave -1, so it becomes 3 and the length 1.
                if (mStartingLength - static_cast<float>(mStepOffset) < 1.0f)
                    mStepOffset = startLength - 1;
                mCurrentLength = std::max(mStartingLength - static_cast<float>(mStepOffset), 1.0f);
                break;
            case EditMode::ResizeEnd:
                // The end stops at the last step whatever the note's length: a longer limit gave an
                // end past the grid, which the release refused, and the resize was lost.
                mEndOffset = std::min(current.mStep - startLength - mPressed.mStep + 1,
                                      mSteps - (mPressed.mStep + startLength));
                // For a note of length 4 at step 4 with the pointer on step 9, the offset is 9 - 4
                // - 4 + 1 = 2, so the length is 6 and the note covers steps 4 to 9.
                mCurrentLength = std::max(mStartingLength + static_cast<float>(mEndOffset), 1.0f);
                break;
            case EditMode::Move:
            {
                // Offsets count from the cell where the button went down, not from the note's
                // start, so a note grabbed in its middle does not jump.
                const Cell reference = CellAt(static_cast<float>(juce::roundToInt(inEvent.mouseDownPosition.x)),
                                              static_cast<float>(juce::roundToInt(inEvent.mouseDownPosition.y)));
                // Limits the start so that the whole note stays in the grid: length 4 at step 4 of
                // 32 may shift by -4 to 24. std::clamp requires low <= high, which the max
                // guarantees.
                const int32_t low = -mPressed.mStep;
                const int32_t high = std::max(low, mSteps - (mPressed.mStep + startLength));
                mStepOffset = std::clamp(current.mStep - reference.mStep, low, high);
                mRowOffset = current.mRow - reference.mRow;
                break;
            }
            case EditMode::TrackLength:
                if (current.mRow >= 0)
                {
                    const float w = static_cast<float>(getWidth()) / static_cast<float>(mSteps);
                    // Half a step is added before the cut, so the length snaps to the nearest step
                    // line: at 960 pixels and 32 steps, x = 470 gives 16. An end past the grid is
                    // refused by SetTrackLength.
                    const auto end = static_cast<int32_t>((w * 0.5f + x) / static_cast<float>(getWidth()) *
                                                          static_cast<float>(mSteps));
                    SetTrackLength(mPressed.mRow, end);
                }
                break;
            case EditMode::Param1:
            case EditMode::Param2:
            {
                // y grows downwards, so the distance is negated below and dragging up raises the
                // value.
                const float d = static_cast<float>(
                    juce::roundToInt(inEvent.position.y - inEvent.mouseDownPosition.y));
                if (mEditMode == EditMode::Param1)
                    AdjustParam1(mPressed.mRow, mPressed.mStep, -d * mOptions.mParam1Sensitivity);
                else
                    AdjustParam2(mPressed.mRow, mPressed.mStep, -d * mOptions.mParam2Sensitivity);
                break;
            }
            case EditMode::None: break;
            }
            EmitEditedStepInfo();
        }
        else if (inEvent.mods.isRightButtonDown())
            EraseNote(current.mRow, current.mStep);
        repaint();
    });
}

// Applies the pending edit first, then handles adding, selecting or erasing, and sends the
// parameters last. The steps in between need mPressed and the offsets, so these are not cleared
// earlier.
void PianoRoll::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        if (mGestureIgnored)
        {
            mGestureIgnored = false;
            ClearPress();
            mEditMode = EditMode::None;
            return;
        }
        // In a JUCE mouseUp event the modifiers still include the button that has just been
        // released.
        const bool left = inEvent.mods.isLeftButtonDown();
        const bool right = inEvent.mods.isRightButtonDown();
        switch (mEditMode)
        {
        // A click without a drag has offset 0, which ResizeNoteStart refuses as no change.
        case EditMode::ResizeStart: ResizeNoteStart(mPressed.mRow, mPressed.mStep, mPressed.mStep + mStepOffset); break;
        case EditMode::ResizeEnd:
            // Turns the length into the last covered step: start 4 with length 6 ends at 9.
            ResizeNoteEnd(mPressed.mRow, mPressed.mStep, mPressed.mStep + StepsOf(mCurrentLength) - 1);
            break;
        case EditMode::Move:
            // Holding Alt leaves the original in place. A drag below the grid lands on the bottom
            // row, while one above it gives a negative row that MoveNote refuses.
            MoveNote(mPressed.mRow, mPressed.mStep, std::min(mPressed.mRow + mRowOffset, mRows - 1),
                     mPressed.mStep + mStepOffset, inEvent.mods.isAltDown());
            break;
        default: break;
        }
        if (left)
        {
            if (mOptions.mEnableStepEdit && mEditMode == EditMode::None)
                AddNote(mPressed.mRow, mPressed.mStep);
            if (mEdit)
            {
                // The lookup comes after the edit, so a click that has just added a note also
                // selects it.
                const int32_t start = FindNoteStart(mPressed.mRow, mPressed.mStep);
                mSelected = start != -1 ? Cell{mPressed.mRow, start} : Cell{};
            }
        }
        else if (right && mOptions.mEnableStepEdit)
        {
            EraseNote(mPressed.mRow, mPressed.mStep);
            mSelected = {};
            ClearPress();
        }
        if (!mOptions.mShowSelectedStep)
            ClearPress();
        mHovered = {};
        // Empties the value caches, so that the next drag starts from the value stored then.
        mCachedParam1 = -1.0f;
        mCachedParam2 = -1.0f;
        // Sends once per gesture, after the model has reached its final state.
        SendData();
        EmitEditedStepInfo();
        repaint();
        mEditMode = EditMode::None;
    });
}

// ---- Drawing --------------------------------------------------------------------------------------

void PianoRoll::DrawNote(juce::Graphics& g, float inX, float inY, float inLength, float inW, float inH,
                         const std::string& inLabel, float inOpacity, juce::Justification inJustification)
{
    juce::Colour colour = mOptions.mSteps;
    if (mOptions.mShowParam2AsVelocity)
    {
        const float opacity = Bounded(inOpacity, 0.0f, 1.0f);
        // The factor just below 256 spreads 0..1 evenly over the 256 alpha levels: 0.5 gives 127.
        // The two ends are taken separately so that they give exactly 0 and 255.
        const int alpha = opacity <= 0.0f ? 0 : opacity >= 1.0f ? 255 : static_cast<int>(opacity * 255.996f);
        colour = colour.withAlpha(static_cast<juce::uint8>(alpha));
    }
    g.setColour(colour);
    // Leaves a twentieth of a step free at the right, so that adjoining notes stay apart: length 4
    // at 30 pixels per step is 118.5 pixels wide.
    const float width = (inLength - 0.05f) * inW;
    g.fillRect(inX, inY + 0.025f * inH, width, 0.95f * inH);
    if (mOptions.mShowParamInStep && IsBound(kParam1))
    {
        g.setColour(mTextColour);
        g.setFont(GetFont());
        // The label keeps to one line, and a minimum scale of 1 prevents JUCE from squeezing the
        // letters.
        g.drawFittedText(juce::String(inLabel), static_cast<int>(inX + 0.1f * inW), static_cast<int>(inY + 0.025f * inH),
                         static_cast<int>(0.8f * width), static_cast<int>(0.95f * inH), inJustification, 1, 1.0f);
    }
    g.setColour(mOptions.mSteps);
}

// Paints in layers, each over the one before: step groups, grid lines, notes, the outline of the
// edited note, then for each row the length line, the veil over inactive steps and the playback
// line, and last the veil for the switched-off state.
void PianoRoll::PaintBackground(juce::Graphics& g)
{
    const int widthPx = getWidth();
    const int heightPx = getHeight();
    if (widthPx <= 0 || heightPx <= 0)
        return;
    const float W = static_cast<float>(widthPx);
    const float H = static_cast<float>(heightPx);
    const float w = W / static_cast<float>(mSteps);
    const float h = H / static_cast<float>(mRows);

    // Groups of four steps, alternately dark and light.
    if (mSteps >= 4)
    {
        // At least 1 because of the test above, so the division for the width is valid; 32 steps
        // give 8 groups.
        const int32_t groups = mSteps / 4;
        const float groupWidth = W / static_cast<float>(groups);
        for (int32_t group = 0; group < groups; ++group)
        {
            const juce::Colour colour = group % 2 == 0 ? mOptions.mBgDark : mOptions.mBgLight;
            for (int32_t row = 0; row < mRows; ++row)
            {
                g.setColour(mOptions.mColorKeyRows && IsBlackRow(row) ? Darkened(colour) : colour);
                g.fillRect(groupWidth * static_cast<float>(group), h * static_cast<float>(row), groupWidth, h);
            }
        }
    }

    g.setColour(mOptions.mLines);
    // Adding 0.5 rounds each line to the nearest whole pixel.
    for (int32_t i = 0; i < mSteps; ++i)
        g.fillRect(static_cast<int>(W / static_cast<float>(mSteps) * static_cast<float>(i) + 0.5f), 0, 1, heightPx);
    for (int32_t i = 0; i < mRows; ++i)
        g.fillRect(0, static_cast<int>(H / static_cast<float>(mRows) * static_cast<float>(i) + 0.5f), widthPx, 1);

    const bool labels = mOptions.mShowParamInStep && IsBound(kParam1);
    Norvane::MappingTools::Mapping mapping;
    // Fetched once before the loops, since it is the same for each cell. Labels are on only when
    // the first value is bound, so the controller exists.
    if (labels && !mOptions.mShowParam1AsNote)
        mapping = RoleController(kParam1)->GetMapping();
    for (int32_t row = 0; row < mRows; ++row)
        for (int32_t step = 0; step < mSteps; ++step)
        {
            const float length = Bounded(At(mNotes, row, step), 0.0f, static_cast<float>(mSteps));
            if (length <= 0.0f)
                continue;
            std::string label;
            float opacity = 1.0f;
            juce::Justification justification = juce::Justification::centred;
            if (labels)
            {
                const float param1 = At(mParam1, row, step);
                if (mOptions.mShowParam1AsNote)
                {
                    // The value 0..1 stands for notes 0 to 127: about 0.4724 times 127 rounds to
                    // 60, shown as "C3".
                    label = NoteName(static_cast<int32_t>(std::round(Bounded(param1, 0.0f, 1.0f) * 127.0f)));
                    justification = juce::Justification::topLeft;
                }
                else
                {
                    // The outer bound keeps the rounding defined when the mapping gives a huge
                    // result or one that is not a number.
                    const auto plain = static_cast<long long>(
                        std::llround(Bounded(mapping.NormalizedToPlain(Bounded(param1, 0.0f, 1.0f)), -1e9f, 1e9f)));
                    // A value shown as 0 is still a note: it is drawn with its label.
                    label = std::to_string(plain);
                }
                if (IsBound(kParam2))
                    opacity = At(mParam2, row, step);
            }
            DrawNote(g, W / static_cast<float>(mSteps) * static_cast<float>(step),
                     H / static_cast<float>(mRows) * static_cast<float>(row), length, w, h, label, opacity,
                     justification);
        }

    // Previews the pending edit: the frame takes the shifted cell and the current length while the
    // note itself is still drawn at its old place.
    if (mOptions.mEnableStepEdit && mCurrentLength > 0.0f)
    {
        const int32_t step = std::clamp(mPressed.mStep + mStepOffset, 0, mSteps - 1);
        const int32_t row = std::clamp(mPressed.mRow + mRowOffset, 0, mRows - 1);
        g.setColour(mOptions.mEditedNote);
        g.drawRect(juce::Rectangle<float>(static_cast<float>(step) * W / static_cast<float>(mSteps),
                                          static_cast<float>(row) * H / static_cast<float>(mRows) + 0.025f * h,
                                          (mCurrentLength - 0.05f) * w, 0.95f * h),
                   1.0f);
    }

    for (int32_t row = 0; row < mRows; ++row)
    {
        const float top = h * static_cast<float>(row);
        int x = static_cast<int>(w * Bounded(mTrackLengths[static_cast<std::size_t>(row)], 0.0f,
                                              static_cast<float>(mSteps)));
        // A full-length track would put its line one pixel outside the component, so the line
        // moves to the last visible pixel column. The veil that follows then has width 0.
        if (x == widthPx)
            x -= 1;
        g.setColour(mOptions.mTrackLength);
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), top, 1.0f, h));
        g.setColour(mOptions.mInactive);
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x + 1), top, W - static_cast<float>(x + 1), h));
        if (mRunning)
        {
            const float current = Bounded(mCurrentSteps[static_cast<std::size_t>(row)], -1.0f, static_cast<float>(mSteps));
            const float inStep = Bounded(mInStep[static_cast<std::size_t>(row)], 0.0f, 1.0f);
            // Adds the progress inside the step to the step's left edge: step 4 at 30 pixels per
            // step, halfway through, is 120 + 15 = 135.
            const int line = static_cast<int>(W / static_cast<float>(mSteps) * current + 0.5f) +
                             static_cast<int>(w * inStep);
            g.setColour(mOptions.mPlaybackLine);
            g.fillRect(juce::Rectangle<float>(static_cast<float>(line), top, 1.0f, h));
        }
    }

    if (!mOn)
    {
        g.setColour(mOptions.mInactive);
        g.fillRect(0, 0, widthPx, heightPx);
    }
}

} // namespace Norvane::JuceNorvaneLib
