#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "Preset/IPresetManager.h"
#include "Preset/UndoChangeObserver.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Copy and paste of parameter blocks: s identical units, each a block of n parameters at a fixed
// stride in the parameter ids and a selector toggle. The copier keeps the copied blocks (values, or
// data blocks of up to 1,280 bytes) and pastes them into consecutive units from the unit a discrete
// position parameter picks, or into every selected unit. "PasteFirst" opens a named undo step that
// "PasteLast" (usually on another copier of the group) closes; a step left open is closed by the
// next edit that no copier makes, or after kPasteTransactionTimeoutMs. Driven only through its
// slots; reports through its signals. Message thread only.
class ParamCopier : public DeclarativeUI::IViewControlled,
                    public DeclarativeUI::ISmartComponentListener,
                    public DeclarativeUI::Signals,
                    public DeclarativeUI::Slots,
                    public IPresetManager::IUndoSystem::Listener,
                    public UndoChangeObserver,
                    private juce::Timer
{
public:
    // Monotonic time in milliseconds.
    using Clock = std::function<int64_t()>;

    static constexpr uint32_t kMaxDataBytes = 1280;
    static constexpr uint32_t kCellBytes = 5120;
    static constexpr int64_t kPasteTransactionTimeoutMs = 500;

    // Throws CException for a parameter count other than s + 3 or a block length below 1.
    static ParamCopier* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                               DeclarativeUI::UIBuilderContext& ioContext);

    // inParamIds: the s selectors, then unit u's parameter j at s + u*n + j, then the position.
    ParamCopier(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                const std::vector<int32_t>& inParamIds, int32_t inSelectorCount, int32_t inBlockLength,
                bool inDataMode, bool inCopyDefaults, bool inPasteIntoSelected, bool inNotEmpty);
    ~ParamCopier() override;

    void SetTransactionName(const std::string& inName) { mTransactionName = inName; }
    // Tests drive the time of the paste step's timeout themselves.
    void SetClock(Clock inClock) { mClock = std::move(inClock); }

    // Appends unit inUnit to the clipboard; false (and no signal) when the unit does not exist or a
    // parameter of it does not fit the mode.
    bool CopyAtIndex(int32_t inUnit, bool inEmitVoid);
    void Paste();
    void PasteAtIndex(int32_t inStart, bool inEmitVoid);
    void PasteFirst();
    void PasteLast();

    // The timer's work: closes the step "PasteFirst" opened once it is older than the timeout.
    void CloseStaleTransaction();
    bool HasOpenTransaction() const { return mOpenedAt >= 0; }

    int32_t GetSelectorCount() const { return mSelectorCount; }
    int32_t GetBlockLength() const { return mBlockLength; }
    int32_t GetClipboardCount() const { return mClipboardCount; }

    void UpdateViewFromModel(int32_t /*inParamId*/) override {}
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

private:
    struct Cell
    {
        std::vector<uint8_t> mBytes;
        uint32_t mSize = 0;
    };

    int32_t ParamAt(int32_t inUnit, int32_t inIndex) const;
    bool IsSelected(int32_t inUnit);
    // Ends the step this copier opened, when it is still open; ReleaseStep only forgets it.
    void CloseTransaction();
    void ReleaseStep();

    void OnUndoSystemChanged() override {}
    void OnUndoChangeComing() override;
    void timerCallback() override;

    bool mDataMode;
    bool mCopyDefaults;
    int32_t mSelectorCount;
    int32_t mBlockLength;
    std::string mTransactionName;
    std::vector<int32_t> mParamIds;
    std::vector<float> mValues;
    std::vector<Cell> mCells;
    int32_t mClipboardCount = 0;
    bool mPasteIntoSelected;
    bool mNotEmpty;

    DeclarativeUI::SignalInt mCopySignal;
    DeclarativeUI::SignalInt mPasteSignal;
    DeclarativeUI::SignalVoid mCopySignalVoid;
    DeclarativeUI::SignalVoid mPasteSignalVoid;

    Clock mClock;
    // The undo system of the step this copier opened, and when it opened it (-1: none open).
    IPresetManager::IUndoSystem* mTransactionUndo = nullptr;
    int64_t mOpenedAt = -1;
};

} // namespace Norvane::JuceNorvaneLib
