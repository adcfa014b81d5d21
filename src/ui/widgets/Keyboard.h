#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/IKeyboard.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace Norvane::JuceNorvaneLib {

// One key of a Keyboard: a toggle bound to one parameter, drawn from its pressed ("img-on") or
// released ("img-off") image. Its mouse gestures only tell its listeners (the keyboard plays the
// note); it shows itself pressed whenever its parameter is above 0, whoever set it. A point is on
// the key only where its current image is opaque enough, so the transparent parts of a key image
// let the mouse reach the key behind.
class KeyboardKey : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    KeyboardKey(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                int32_t inParamId);
    ~KeyboardKey() override;

    int32_t GetNote() const { return mNote; }
    void SetNote(int32_t inNote) { mNote = inNote; }
    bool GetToggleState() const { return mToggleState; }
    // Shows the pressed or released image and tells the listeners of a change.
    void SetToggleState(bool inOn);

    // Writes velocity / 127 to the key's parameter inside an edit gesture, the key told back.
    void SendVelocity(uint32_t inVelocity);

    void UpdateViewFromModel(int32_t inParamId) override;
    void PaintBackground(juce::Graphics& g) override;
    bool hitTest(int inX, int inY) override;

private:
    int32_t mNote = 0;
    bool mToggleState = false;
};

// The on-screen keyboard of the GUI XML element "keyboard": one KeyboardKey per note, its images
// taken from a folder of key images ("key_<up|down>_<note>_bounds_<x>.<ext>", the folder marked by
// an "info.txt" file), key i bound to the parameter base id + i. A click plays the key's note with
// a velocity from the click's height, the mouse up releases it, a drag across the keys releases
// the sounding note and plays the one under the pointer.
class Keyboard : public DeclarativeUI::SmartComponent,
                 public DeclarativeUI::ISmartComponentListener,
                 public IKeyboard
{
public:
    struct KeyInfo
    {
        std::string mPressedImagePath;
        int32_t mPressedImageX = 0;
        std::string mReleasedImagePath;
        int32_t mReleasedImageX = 0;
        KeyboardKey* mKey = nullptr;
        int32_t mPressedX = 0;
        int32_t mReleasedX = 0;
        int32_t mPressedWidth = 0;
        int32_t mPressedHeight = 0;
        int32_t mReleasedWidth = 0;
        int32_t mReleasedHeight = 0;
    };

    static Keyboard* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                            DeclarativeUI::UIBuilderContext& ioContext);

    // Reads the key folder; throws CException when it does not match the count or first note.
    Keyboard(const std::string& inName, const std::string& inImageFolder, int32_t inParamBaseId, int32_t inMidiFirst,
             int32_t inNbKeys, float inScaleKeysPosX, DeclarativeUI::IParameterControllerGenerator* inGenerator,
             bool inTransparency, bool inAdjustSpacing, int32_t inMinimalSpacing);
    ~Keyboard() override;

    // Builds and places the keys (again, from scratch, on a later call).
    void InitAsynchronouslyAtTheEnd() override;
    void UpdateRelativeChildBounds() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent,
                                   const juce::MouseEvent& inEvent) override;
    void onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent) override;
    // Disabled (itself or a parent) while keys are held: they are released, as no release of the
    // mouse reaches a disabled keyboard.
    void enablementChanged() override;

    // Black keys reach 127 at half their height.
    int32_t ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight) override;

    void FillMapKeysInfos(const std::string& inFolder, int32_t inNbKeys, int32_t inMidiFirst);
    void LoadKeysImages();
    void Layout();
    void UpdateKeyBounds(int32_t inNote, bool inPressed);
    // Plays inKeyNum for the gesture that started on inParentKey; releases what that gesture holds.
    void NoteOnMouse(int32_t inKeyNum, uint32_t inVelocity, uint32_t inParentKey);
    void NoteOffMouse(uint32_t inParentKey);

    const std::map<int32_t, KeyInfo>& GetKeys() const { return mKeys; }
    KeyboardKey* GetKey(int32_t inNote) const;
    const std::map<uint32_t, int32_t>& GetHeldNotes() const { return mHeldNotes; }

private:
    DeclarativeUI::IParameterControllerGenerator* mGenerator;
    std::map<int32_t, KeyInfo> mKeys;
    std::map<uint32_t, int32_t> mHeldNotes;
    int32_t mParamBaseId;
    int32_t mMidiFirst;
    int32_t mLeftOffset = 0;
    bool mTransparency;
    bool mAdjustSpacing;
    int32_t mMinimalSpacing;
    float mScaleKeysPosX;
};

} // namespace Norvane::JuceNorvaneLib
