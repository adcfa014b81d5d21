#pragma once

#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/BoundController.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The look and behaviour switches of a key-range selector, read from its element.
struct KeyboardSelectorAttributes
{
    uint8_t mNbKeys = 0;
    uint8_t mFirstKey = 0;
    float mBlackHeight = 0.5f;
    float mBlackWidth = 0.7f;
    int32_t mBlackInset = 1;
    bool mFillBlackNotes = true;
    bool mBlackActiveContour = true;
    juce::Colour mWhiteInactive;
    juce::Colour mWhiteActive;
    juce::Colour mBlackInactive;
    juce::Colour mBlackActive;
    juce::Colour mWhitePressedActive;
    juce::Colour mWhitePressedInactive;
    juce::Colour mBlackPressedActive;
    juce::Colour mBlackPressedInactive;
    juce::Colour mRootInactive;
    juce::Colour mRootActive;
    juce::Colour mCBorderColour{0u};
    bool mRealKeyboard = false;
    bool mHideWhenWholeRange = false;
    bool mMouseInteraction = true;
};

// The flat key-range selector of the element "keyboardselector": a keyboard drawn from plain
// rectangles that shows a zone of keys (active colours inside, inactive outside), a root-note
// marker and the pressed notes. Parameters by role: "FirstNote", "LastNote", "RootNote" (a note n
// stored as n/127) and "NotePressed" (the first of one parameter per key). Dragging moves an end
// of the zone, the whole zone or the root; with "is-real-kbd" it plays its keys instead. Signals
// "ActiveZoneDragged" (first, last; 127, 0 when no zone edit runs) and "RootNoteDragged" (root;
// 255 at the end of a root drag).
class KeyboardSelector : public DeclarativeUI::SmartComponent,
                         public DeclarativeUI::IViewControlledWithParamList,
                         public KeyboardSelectorAttributes
{
public:
    enum Role : std::size_t
    {
        kFirstNote = 0,
        kLastNote = 1,
        kRootNote = 2,
        kNotePressed = 3
    };
    // Interaction modes.
    static constexpr int32_t kMoveFirst = 0;
    static constexpr int32_t kMoveLast = 1;
    static constexpr int32_t kMoveRoot = 2;
    static constexpr int32_t kMoveZone = 5;
    static constexpr uint8_t kNoNote = 255;

    static KeyboardSelector* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                    DeclarativeUI::UIBuilderContext& ioContext);
    static KeyboardSelectorAttributes GetKeyboardSelectorAttribute(rapidxml::xml_node<char>* inNode,
                                                                   const std::string& inName,
                                                                   DeclarativeUI::UIBuilderContext& ioContext);

    KeyboardSelector(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames,
                     const KeyboardSelectorAttributes& inAttributes);
    ~KeyboardSelector() override;

    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;

    void SetActiveZone(int32_t inFirst, int32_t inLast);
    void Layout();
    void UpdateRootRect();
    uint8_t NoteAt(int32_t inX) const;
    void HandleMouse(const juce::MouseEvent& inEvent, bool inDragging);
    void SetZoneParam(int32_t inIndex, uint8_t inNote, bool inDragging);
    void PressNote(const juce::MouseEvent& inEvent);
    static uint8_t CountWhiteKeys(uint8_t inFirstNote, uint8_t inCount);

    static float NoteToValue(uint8_t inNote) { return static_cast<float>(inNote) * 0.007874016f; }
    static uint8_t ValueToNote(float inValue);

    uint8_t GetZoneFirst() const { return mZoneFirst; }
    uint8_t GetZoneLast() const { return mZoneLast; }
    uint8_t GetRootNote() const { return mRootNote; }
    int32_t GetMode() const { return mMode; }
    bool IsNotePressed(uint8_t inNote) const { return inNote < 128 && mPressedNotes.test(inNote); }
    const juce::Rectangle<int>& GetKeyRect(uint8_t inNote) const { return mKeyRects[inNote & 0x7f]; }
    const juce::Rectangle<int>& GetRootRect() const { return mRootRect; }

private:
    uint8_t LastKey() const { return static_cast<uint8_t>(mFirstKey + mNbKeys - 1); }
    bool RootRectApplies() const;
    // Takes the zone, the root and the pressed notes from the parameters' current values.
    void ShowParameterValues();
    bool InZone(int32_t inNote) const { return inNote >= mZoneFirst && inNote <= mZoneLast; }
    // Writes a bound parameter inside its own edit gesture, notified, only when it changes.
    void WriteValue(int32_t inParamId, float inValue);
    void PaintBlackKey(juce::Graphics& g, uint8_t inNote, bool inActive);
    void PaintContour(juce::Graphics& g, uint8_t inNote, juce::Colour inColour, bool inRightRemoved);
    void PaintRootMarker(juce::Graphics& g);
    void PaintKeys(juce::Graphics& g);

    uint8_t mZoneFirst = 0;
    uint8_t mZoneLast = 127;
    uint8_t mRootNote = kNoNote;
    uint8_t mWhiteKeyCount = 0;
    int32_t mMode = kMoveFirst;
    bool mZoneDragActive = false;
    // One drag of the zone, an end or the root is one gesture on each parameter it moves.
    DragGestures mDragGestures;
    uint8_t mLastZoneDragNote = 0;
    std::bitset<128> mPressedNotes;
    std::array<juce::Rectangle<int>, 128> mKeyRects{};
    juce::Rectangle<int> mRootRect;
    uint8_t mPressedNote = kNoNote;
    DeclarativeUI::Signal<void(int, int)> mSignalActiveZoneDragged;
    DeclarativeUI::Signal<void(int)> mSignalRootNoteDragged;
};

} // namespace Norvane::JuceNorvaneLib
