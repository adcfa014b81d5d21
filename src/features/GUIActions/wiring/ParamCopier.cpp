/*
 * Copies the values or data of parameter units into a clipboard held by the copier and writes them
 * back into other units, driven by signals through the registered slots. Create expands the XML
 * attributes into one flat id list, which the constructor checks and every later lookup indexes:
 * first a selector per unit, then the units' parameters, then the id that gives the paste
 * position. A paste is made on its own, or as part of an undo step that PasteFirst opens and
 * PasteLast ends. At most one such step is open among all copiers, tracked by file-level state; a
 * timer, a foreign edit, another PasteFirst or destruction also ends it.
 */
#include "GUIActions/wiring/ParamCopier.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "DeclarativeUI/ParametersAttributes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

// How often an open paste step is checked for its timeout.
constexpr int kStaleCheckIntervalMs = 100;

// Pastes in progress, of any copier: the changes they make belong to the open paste step.
int sPastesInProgress = 0;
// The copier whose "PasteFirst" opened the paste step still open; null when none is.
ParamCopier* sStepOwner = nullptr;

// Marks a scope in which writes come from a paste, so that OnUndoChangeComing leaves the open step
// alone. It counts instead of setting a flag, because a paste can trigger another through its
// signals. The counter is a plain int, so pastes must stay on one thread.
struct PasteInProgress
{
    PasteInProgress() { ++sPastesInProgress; }
    ~PasteInProgress() { --sPastesInProgress; }
    PasteInProgress(const PasteInProgress&) = delete;
    PasteInProgress& operator=(const PasteInProgress&) = delete;
};

// A missing attribute and text that atoi cannot read both give 0, so flags compared with 1 are off
// by default. The value is copied by its size because rapidxml values need not be zero-terminated.
int IntegerAttribute(rapidxml::xml_node<char>* inElement, const char* inName)
{
    const rapidxml::xml_attribute<char>* attribute = inElement->first_attribute(inName);
    return attribute ? std::atoi(std::string(attribute->value(), attribute->value_size()).c_str()) : 0;
}

// Steady time does not jump when the system clock is changed, which could otherwise close a paste
// step too early or keep it open.
int64_t SteadyMilliseconds()
{
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// The listed ids are the selectors, the first and last parameter of unit 0, and the paste position
// parameter, hence selectors + 3 of them. The caller takes ownership of the returned copier.
ParamCopier* ParamCopier::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                 DUI::UIBuilderContext& ioContext)
{
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    std::vector<int32_t> listed = parameters.mIds;
    if (listed.empty() && parameters.mId != -1)
        listed.push_back(parameters.mId);
    const int32_t selectors = IntegerAttribute(inElement, "selectors_count");
    const int32_t jump = IntegerAttribute(inElement, "jump");
    if (selectors < 0 || static_cast<int64_t>(listed.size()) != static_cast<int64_t>(selectors) + 3)
        NTHROW("[ParamCopier] invalid number of parameters :" + std::to_string(listed.size()));

    const bool dataMode = IntegerAttribute(inElement, "is_data") == 1;
    const bool copyDefaults = IntegerAttribute(inElement, "reset") == 1;
    const bool pasteIntoSelected = IntegerAttribute(inElement, "paste-in-selected") == 1;
    const bool notEmpty = IntegerAttribute(inElement, "not-empty") == 1;
    std::string transactionName;
    if (const auto* name = inElement->first_attribute("transaction_name"))
        transactionName.assign(name->value(), name->value_size());

    const size_t s = static_cast<size_t>(selectors);
    // Held in 64 bits so that the length and the id arithmetic below cannot overflow before the
    // length is checked.
    const int64_t first = listed[s];
    const int64_t length = static_cast<int64_t>(listed[s + 1]) - first + 1;
    // A block whose last parameter comes before its first would leave nothing to copy.
    if (length < 1)
        NTHROW("[ParamCopier] " + inTitle + " : invalid block length " + std::to_string(length));

    std::vector<int32_t> ids(listed.begin(), listed.begin() + selectors);
    // jump is the gap between the end of one unit and the start of the next. With first id 10,
    // length 5 and jump 5, unit 0 covers 10 to 14 and unit 1 covers 20 to 24.
    for (int64_t unit = 0; unit < selectors; ++unit)
        for (int64_t j = 0; j < length; ++j)
            ids.push_back(static_cast<int32_t>(first + unit * (length + jump) + j));
    ids.push_back(listed[s + 2]);

    DUI::IParameterControllerGenerator* generator = ioContext.mGenerator;
    auto copier = std::make_unique<ParamCopier>(inTitle, generator, ids, selectors, static_cast<int32_t>(length),
                                                dataMode, copyDefaults, pasteIntoSelected, notEmpty);
    copier->SetTransactionName(transactionName);
    return copier.release();
}

ParamCopier::ParamCopier(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                         const std::vector<int32_t>& inParamIds, int32_t inSelectorCount, int32_t inBlockLength,
                         bool inDataMode, bool inCopyDefaults, bool inPasteIntoSelected, bool inNotEmpty)
    : DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      DUI::ISmartComponentListener(inTitle),
      mDataMode(inDataMode),
      mCopyDefaults(inCopyDefaults),
      mSelectorCount(inSelectorCount),
      mBlockLength(inBlockLength),
      mParamIds(inParamIds),
      mPasteIntoSelected(inPasteIntoSelected),
      mNotEmpty(inNotEmpty),
      mClock(&SteadyMilliseconds)
{
    // Each unit needs one selector and inBlockLength parameters, plus the single position id at
    // the end: 3 units of 5 take 3 * 6 + 1 = 19 ids. ParamAt and mParamIds.back() index without
    // checks and rely on this.
    if (inBlockLength < 1 || inSelectorCount < 0 ||
        static_cast<int64_t>(inParamIds.size()) !=
            static_cast<int64_t>(inSelectorCount) * (inBlockLength + 1) + 1)
        NTHROW("[ParamCopier] " + inTitle + " : the parameter list does not fit " + std::to_string(inSelectorCount) +
               " blocks of " + std::to_string(inBlockLength));
    // The clipboard has room for every unit at once and is allocated here, in one form only: cells
    // in data mode, floats otherwise.
    const size_t entries = static_cast<size_t>(inSelectorCount) * static_cast<size_t>(inBlockLength);
    if (mDataMode)
        mCells.assign(entries, Cell{std::vector<uint8_t>(kCellBytes, 0), 0});
    else
        mValues.assign(entries, 0.0f);

    DeclarativeUI::Signals::RegisterSignal("CopySignal", &mCopySignal);
    DeclarativeUI::Signals::RegisterSignal("PasteSignal", &mPasteSignal);
    DeclarativeUI::Signals::RegisterSignal("CopySignalVoid", &mCopySignalVoid);
    DeclarativeUI::Signals::RegisterSignal("PasteSignalVoid", &mPasteSignalVoid);

    // Selected units are packed in unit order without gaps. With units 0 and 2 selected and a
    // block length of 4, they fill entries 0 to 3 and 4 to 7, so a later paste puts them in
    // neighbouring units. The void signal is sent once at the end, not per unit.
    DeclarativeUI::Slots::RegisterSlot<void()>("Copy", std::function<void()>([this] {
                             mClipboardCount = 0;
                             for (int32_t unit = 0; unit < mSelectorCount; ++unit)
                                 if (GetParameterController(mParamIds[static_cast<size_t>(unit)])->GetValue() == 1.0f)
                                     CopyAtIndex(unit, false);
                             mCopySignalVoid();
                         }));
    DeclarativeUI::Slots::RegisterSlot<void(int)>("CopyAtIndex", std::function<void(int)>([this](int inUnit) {
                                mClipboardCount = 0;
                                CopyAtIndex(inUnit, true);
                            }));
    DeclarativeUI::Slots::RegisterSlot<void()>("Paste", std::function<void()>([this] { Paste(); }));
    DeclarativeUI::Slots::RegisterSlot<void(int)>("PasteAtIndex", std::function<void(int)>([this](int inStart) { PasteAtIndex(inStart, true); }));
    DeclarativeUI::Slots::RegisterSlot<void()>("PasteFirst", std::function<void()>([this] { PasteFirst(); }));
    DeclarativeUI::Slots::RegisterSlot<void()>("PasteLast", std::function<void()>([this] { PasteLast(); }));
}

ParamCopier::~ParamCopier()
{
    // The slots capture this, so their connections are ended before any other teardown.
    ExpireSlotConnections();
    // A step left open would swallow every later edit.
    try
    {
        if (sStepOwner == this)
            CloseTransaction();
        ReleaseStep();
    }
    catch (...)
    {
    }
}

// With 3 selectors and a block length of 5, index 2 of unit 1 sits at position 3 + 5 + 2 = 10.
// Neither argument is range-checked.
int32_t ParamCopier::ParamAt(int32_t inUnit, int32_t inIndex) const
{
    return mParamIds[static_cast<size_t>(mSelectorCount + inUnit * mBlockLength + inIndex)];
}

bool ParamCopier::IsSelected(int32_t inUnit)
{
    return GetParameterController(mParamIds[static_cast<size_t>(inUnit)])->GetValue() != 0.0f;
}

// Appends one unit at mClipboardCount; the calling slot resets that count first. It returns false
// at the first parameter that does not suit the mode, while entries already taken stay counted.
// For a lone unit of 4 that fails on its third parameter, the count is 2, and a paste then finds
// no complete unit.
bool ParamCopier::CopyAtIndex(int32_t inUnit, bool inEmitVoid)
{
    if (inUnit < 0 || inUnit >= mSelectorCount)
    {
        NLOG("parameters", kLogError, "[Param Copier] ", GetListenerName(), " : no unit ", inUnit, " to copy (",
             mSelectorCount, " units)");
        return false;
    }
    for (int32_t j = 0; j < mBlockLength; ++j)
    {
        // Never past the clipboard, whatever a failed unit left in it before.
        if (mClipboardCount >= mSelectorCount * mBlockLength)
            return false;
        IParameterController* controller = GetParameterController(ParamAt(inUnit, j));
        const size_t entry = static_cast<size_t>(mClipboardCount);
        if (mDataMode)
        {
            if (!controller->IsData())
                return false;
            const ParamDataView data = controller->GetData();
            if (data.mSize > kMaxDataBytes)
            {
                NLOG("parameters", kLogError, "[Param Copier] : param data is bigger than max allowed : ", data.mSize);
                return false;
            }
            Cell& cell = mCells[entry];
            // An empty view may carry a null pointer, which memcpy does not allow even for zero
            // bytes. Older bytes can remain in the cell, but mSize keeps a paste from passing them
            // on.
            if (data.mSize > 0)
                std::memcpy(cell.mBytes.data(), data.mData, data.mSize);
            cell.mSize = data.mSize;
        }
        else
        {
            if (controller->IsData())
                return false;
            // With mCopyDefaults the clipboard receives default values, so pasting it resets the
            // target.
            mValues[entry] = mCopyDefaults ? controller->GetDefaultValue() : controller->GetValue();
        }
        ++mClipboardCount;
    }
    mCopySignal(inUnit);
    if (inEmitVoid)
        mCopySignalVoid();
    return true;
}

void ParamCopier::Paste()
{
    if (mClipboardCount < mBlockLength)
        return;
    const int32_t index =
        GetParameterController(mParamIds.back())->GetDiscreteIndex();
    // Without mNotEmpty the parameter's index is one above the unit number: index 3 starts at unit
    // 2, but at unit 3 when mNotEmpty is set. False is passed because the void signal is sent just
    // below.
    PasteAtIndex(index - (mNotEmpty ? 0 : 1), false);
    mPasteSignalVoid();
}

// Has two modes: with mPasteIntoSelected each selected unit receives the first copied unit and
// inStart is ignored; otherwise the copied units go in order to the units from inStart on, and
// those that would pass the last unit are dropped.
void ParamCopier::PasteAtIndex(int32_t inStart, bool inEmitVoid)
{
    // A paste sets each parameter to its copied value, linked ones included.
    const DeclarativeUI::ScopedOutsideWrite outside;
    // Integer division leaves out an incomplete unit at the end.
    const int32_t copied = mClipboardCount / mBlockLength;
    // Nothing copied yet: there is nothing to write, not even zeros.
    if (copied < 1)
        return;
    const PasteInProgress pasting;
    for (int32_t unit = 0; unit < mSelectorCount; ++unit)
    {
        int32_t source = 0;
        if (mPasteIntoSelected)
        {
            if (!IsSelected(unit))
                continue;
        }
        else
        {
            if (unit < inStart)
                continue;
            // From start 2 with 2 copied units, units 2 and 3 are written and the loop ends at 4.
            // The sum is taken in 64 bits because inStart can be any int a signal sends. Together
            // with the check above it keeps source between 0 and copied - 1.
            if (static_cast<int64_t>(unit) >= static_cast<int64_t>(inStart) + copied)
                break;
            source = unit - inStart;
        }
        for (int32_t j = 0; j < mBlockLength; ++j)
        {
            const int32_t target = ParamAt(unit, j);
            const size_t entry = static_cast<size_t>(source * mBlockLength + j);
            if (mDataMode)
                GetParameterController(target)->SetData({mCells[entry].mBytes.data(), mCells[entry].mSize}, true);
            else
                SetParamValue(target, mValues[entry], true);
        }
        mPasteSignal(unit);
    }
    if (inEmitVoid)
        mPasteSignalVoid();
}

// The step must be open before Paste runs, or the first writes would fall outside it. Without an
// undo system the paste still happens, just without a step.
void ParamCopier::PasteFirst()
{
    // A step opened before and never closed ends here: a new paste starts.
    if (sStepOwner)
        sStepOwner->CloseTransaction();
    if (IPresetManager::IUndoSystem* undo = GetUndoSystem())
    {
        std::string name = mTransactionName;
        if (name.empty())
            name = GetListenerName();
        else if (const size_t at = name.find('@'); at != std::string::npos)
        {
            const int32_t index = GetParameterController(mParamIds.back())->GetDiscreteIndex();
            // The first "@" becomes the starting unit counted from 1 in both modes: index 3 gives
            // "3" without mNotEmpty (unit 2) and "4" with it (unit 3).
            name.replace(at, 1, std::to_string(index + (mNotEmpty ? 1 : 0)));
        }
        undo->BeginTransaction(name, true);
        mTransactionUndo = undo;
        mOpenedAt = mClock();
        sStepOwner = this;
        undo->AddListener(this);
        startTimer(kStaleCheckIntervalMs);
    }
    Paste();
}

// The final paste comes before the end of the step, so its writes still belong to it.
void ParamCopier::PasteLast()
{
    Paste();
    if (IPresetManager::IUndoSystem* undo = GetUndoSystem())
    {
        // The step is closed here, whichever copier opened it.
        if (sStepOwner)
            sStepOwner->ReleaseStep();
        undo->EndTransaction(false);
    }
}

// Drops this copier's hold on the step without ending the transaction itself. It can be called
// repeatedly or with no step open, as the destructor does after CloseTransaction.
void ParamCopier::ReleaseStep()
{
    stopTimer();
    if (mTransactionUndo)
        mTransactionUndo->RemoveListener(this);
    mTransactionUndo = nullptr;
    mOpenedAt = -1;
    if (sStepOwner == this)
        sStepOwner = nullptr;
}

void ParamCopier::CloseTransaction()
{
    // Kept in a local because ReleaseStep clears the member. Releasing first means this copier no
    // longer listens or owns the step while EndTransaction runs, so that call cannot lead back
    // into closing it again. The transaction may already have been ended elsewhere, hence the
    // IsInTransaction check.
    IPresetManager::IUndoSystem* undo = mTransactionUndo;
    ReleaseStep();
    if (undo && undo->IsInTransaction())
        undo->EndTransaction(false);
}

// The time runs from PasteFirst and later pastes do not extend it. As it is only checked at timer
// ticks, the step can outlive the timeout by about one interval.
void ParamCopier::CloseStaleTransaction()
{
    if (!HasOpenTransaction() || mClock() - mOpenedAt < kPasteTransactionTimeoutMs)
        return;
    NLOG("gui", kLogNotice, "[Param Copier] ", GetListenerName(), " : paste step closed without \"PasteLast\"");
    CloseTransaction();
}

// Closing from here removes this listener while the undo system is still notifying, and ends the
// step before the coming change is made.
void ParamCopier::OnUndoChangeComing()
{
    // An edit that no copier makes: the paste step ends before it, so that it is a step of its own.
    if (sPastesInProgress == 0 && HasOpenTransaction())
        CloseTransaction();
}

void ParamCopier::timerCallback()
{
    // Ending the transaction may throw, and an exception must not escape into the JUCE message
    // loop that runs timer callbacks.
    try
    {
        CloseStaleTransaction();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "[Param Copier] ", GetListenerName(), " : ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "[Param Copier] ", GetListenerName(), " : unknown error");
    }
}

} // namespace Norvane::JuceNorvaneLib
