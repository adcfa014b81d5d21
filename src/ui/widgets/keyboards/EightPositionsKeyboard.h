#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/ButtonControlled.h"
#include "widgets/IKeyboard.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One layer of a key of the eight-positions keyboard (a white key has an upper and a lower layer,
// a black key an upper one): a toggle bound to the key's parameter, drawn from the image of its
// position, which follows its own state and whether the black or the white key just below it is
// pressed. Its presses and releases only tell its listeners; the keyboard plays the note.
class EightPositionsKeyboardKey : public ButtonControlled
{
public:
    EightPositionsKeyboardKey(const std::string& inName, int32_t inNote,
                              DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~EightPositionsKeyboardKey() override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    bool hitTest(int inX, int inY) override;
    void PaintBackground(juce::Graphics& g) override;

    // own state + 2 x left-black-pressed + 4 x left-white-pressed; loads the image on a change.
    int32_t UpdatePosition();
    void LoadPositionImage();
    std::string GetKeyPositionImagePath(int32_t inIndex) const;
    // velocity / 127 to the key's parameter inside an edit gesture, only when it changes.
    void SendVelocity(uint32_t inVelocity);

    int32_t GetNote() const { return mNote; }
    int32_t GetPositionIndex() const { return mPositionIndex; }
    const juce::Image& GetCurrentImage() const { return mImage; }

    bool mLeftWhitePressed = false;
    bool mLeftBlackPressed = false;
    std::vector<std::string> mPositionPaths;

private:
    int32_t mNote;
    int32_t mPositionIndex = 0;
    juce::Image mImage;
};

// The photographic keyboard of the element "eight-positions-keyboard": key images read from a
// folder of "key_<note>" subfolders ("pos_<N>_x_<X>" upper and "lower_pos_<N>_x_<X>" lower
// layers, N = 1 ... 8), the folder marked by an "info.txt" file. Key k (0 for midi-first) is bound
// to the parameter base id + k. A click plays the key with a velocity from the click's height, the
// release lets it go, a drag plays the key under the pointer; every key shows the position that
// its own state and its lower neighbours' give. The layers lie at image size in one inner
// component scaled to the keyboard's width.
class EightPositionsKeyboard : public DeclarativeUI::SmartComponent,
                               public DeclarativeUI::ISmartComponentListener,
                               public IKeyboard
{
public:
    struct KeyPositionsInfo
    {
        std::array<std::string, 8> mLowerPaths;
        std::array<std::string, 8> mUpperPaths;
        std::array<int32_t, 8> mX{};
        std::array<int32_t, 8> mWidth{};
        std::array<int32_t, 8> mLowerHeight{};
        std::array<int32_t, 8> mUpperHeight{};
        EightPositionsKeyboardKey* mLower = nullptr;
        EightPositionsKeyboardKey* mUpper = nullptr;
    };

    static EightPositionsKeyboard* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                          DeclarativeUI::UIBuilderContext& ioContext);

    // Reads the key folder; throws CException when it does not match the count or first note.
    EightPositionsKeyboard(const std::string& inName, const std::string& inImageFolder, int32_t inParamBaseId,
                           int32_t inMidiFirst, int32_t inNbKeys,
                           DeclarativeUI::IParameterControllerGenerator* inGenerator, float inScaleKeysPosX,
                           bool inTransparency);
    ~EightPositionsKeyboard() override;

    void UpdateAfterChildrenLoading() override;
    void InitAsynchronouslyAtTheEnd() override;
    void UpdateRelativeChildBounds() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    // Disabled (itself or a parent) while keys are held: they are released, as no release of the
    // mouse reaches a disabled keyboard.
    void enablementChanged() override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent,
                                   const juce::MouseEvent& inEvent) override;
    void onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent) override;

    int32_t ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight) override;

    void FillMapKeysInfos(const std::string& inFolder, int32_t inNbKeys, int32_t inMidiFirst);
    void CreateKeys();
    void Layout();
    void UpdateKeyBounds(int32_t inNote);
    void NoteOnMouse(int32_t inKeyNum, uint32_t inVelocity, uint32_t inParentKey);
    void NoteOffMouse(uint32_t inParentKey);

    void SetBlackKeyHeight(int32_t inPixels)
    {
        mBlackKeyHeight = inPixels;
        mBlackKeyHeightKnown = true;
    }
    float GetBlackKeyRatio() const { return mBlackKeyRatio; }
    float GetKeysScale() const { return mScale; }
    const std::map<uint32_t, KeyPositionsInfo>& GetKeys() const { return mKeys; }
    EightPositionsKeyboardKey* GetUpper(int32_t inNote) const;
    EightPositionsKeyboardKey* GetLower(int32_t inNote) const;
    const std::map<uint32_t, int32_t>& GetHeldNotes() const { return mHeldNotes; }
    DeclarativeUI::SmartComponent& GetInner();

private:
    class Inner;
    // Measures the black-key ratio from a black key's image, once.
    void MeasureBlackKeyRatio(const EightPositionsKeyboardKey& inKey);
    int32_t VelocityAt(bool inBlack, int32_t inY, int32_t inHeight) const;

    DeclarativeUI::IParameterControllerGenerator* mGenerator;
    std::map<uint32_t, KeyPositionsInfo> mKeys;
    std::map<uint32_t, int32_t> mHeldNotes;
    int32_t mParamBaseId;
    int32_t mMidiFirst;
    bool mTransparency;
    int32_t mNaturalWidth = 0;
    float mScale = 1.0f;
    float mScaleKeysPosX;
    std::unique_ptr<Inner> mInner;
    int32_t mLastSwitchX = 0;
    int32_t mLastSwitchY = 0;
    float mBlackKeyRatio = 1.0f;
    bool mBlackKeyHeightKnown = false;
    int32_t mBlackKeyHeight = 0;
    bool mBlackKeyRatioMeasured = false;
};

} // namespace Norvane::JuceNorvaneLib
