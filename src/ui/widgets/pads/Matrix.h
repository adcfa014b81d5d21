#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// What a line element of a routing matrix says.
struct MatrixLineDescription
{
    std::string mOnImage;
    std::string mOffImage;
    int32_t mMask = 0;
    int32_t mNbColumns = 24;
    bool mMouseToParent = true;
};

// One row of a routing matrix (element "matrixline"): a cell per column, on or off after the bit
// of its column in the parameter's bit set; a click toggles the bit where the mask has a cell.
// The bit set is stored as a fraction of the parameter's range (its discrete steps, else every
// bit set of the line's columns). Message thread only.
class MatrixLine : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Lines are at most this wide.
    static constexpr int32_t kMaxColumns = 24;

    MatrixLine(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
               int32_t inParamId, const MatrixLineDescription& inDescription);
    ~MatrixLine() override;

    static MatrixLine* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                              IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);
    static MatrixLineDescription ReadDescription(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                 DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    bool IsHovered() const override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // The bit set the parameter holds now.
    int32_t ReadBits();
    // The column under x, or -1 when x is left of the first cell.
    int32_t ColumnAt(int inX) const;

    int32_t mBits = 0;
    int32_t mMask = 0;
    int32_t mNbColumns = 24;
    float mColumnStep = 0.0f;
    int mCellSize = 0;
    int mHalfCell = 0;
    bool mMouseToParent = true;

private:
    // How many steps the parameter's range has for the bit set.
    int64_t RangeSteps();
    void DrawCell(juce::Graphics& g, int inX, bool inOn);
};

// The grid behind a routing matrix's lines (element "matrixhighlight"), emphasising the column and
// row under the mouse while it is over the matrix. Message thread only.
class MatrixHighlight : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    explicit MatrixHighlight(const std::string& inName);
    ~MatrixHighlight() override;

    static MatrixHighlight* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override;
    void onSmartComponentMouseMove(DeclarativeUI::SmartComponent* inLine, const juce::MouseEvent& inEvent) override;

    int32_t mNbColumns = 0;
    int32_t mNbRows = 0;
    int32_t mShownColumn = 0;
    int32_t mNewColumn = 0;
    int mShownRowY = 0;
    int mNewRowY = 0;
    bool mHovered = false;
    float mColumnStep = 0.0f;
    int mCellSize = 0;
    int mFirstColumnX = 0;
    int mHalfCell = 0;
    std::vector<int> mColumnX;
    std::vector<int> mRowY;
    juce::Colour mGridColour{0x00000000u};
    juce::Colour mHighlightColour{0x00000000u};
};

} // namespace Norvane::JuceNorvaneLib
