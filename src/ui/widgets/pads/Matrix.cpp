/*
 * Shows and edits a grid of on/off cells in which each row keeps its cells as the bits of one
 * parameter's normalised value. MatrixLine decodes the bits from its controller whenever it
 * paints, and a click flips one bit and writes the new value back. MatrixHighlight holds the rows
 * and draws grid lines plus a stronger cross at the pointer. Rows set to pass their mouse on
 * register their parent as a listener once loaded, so the cross also follows the pointer over the
 * cells. Both classes work out column positions from a row's width and height, so their layout
 * formulas must stay in step.
 */
#include "widgets/pads/Matrix.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/TooltipManager.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

// -------------------------------------------------------------------------------------------------
// MatrixLine

MatrixLine::MatrixLine(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId,
                       const MatrixLineDescription& inDescription)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
    , mMask(inDescription.mMask)
    , mNbColumns(inDescription.mNbColumns)
    , mMouseToParent(inDescription.mMouseToParent)
{
}

MatrixLine::~MatrixLine()
{
    ExpireSlotConnections();
}

// Most settings may come from the node or its predefined style, but the column count is read from
// the node alone. A common image path is applied first, so \"pads/led\" gives \"pads/ledOn.png\"
// and \"pads/ledOff.png\", and a separate on or off image then replaces its half.
MatrixLineDescription MatrixLine::ReadDescription(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                  UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    const XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                  ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The flag tells a missing attribute from one that is present but empty, which the returned
    // string alone cannot.
    const auto text = [&](const char* inAttribute, bool& outFound) {
        const XmlAttribute* attribute = GetAttribute(inAttribute, inNode, style);
        outFound = attribute != nullptr;
        return attribute ? ApplyStringConstants(attribute->value(), ioContext.mStringConstants) : std::string();
    };
    MatrixLineDescription description;
    bool found = false;
    const std::string path = text("img-path", found);
    if (found)
    {
        description.mOnImage = path + "On.png";
        description.mOffImage = path + "Off.png";
    }
    const std::string on = text("img-on", found);
    if (found)
        description.mOnImage = on;
    const std::string off = text("img-off", found);
    if (found)
        description.mOffImage = off;
    if (const XmlAttribute* columns = inNode->first_attribute("nb-column"))
        description.mNbColumns = std::atoi(columns->value());
    // Clamped before the mask is read, because the mask is trimmed to this count, and to at least
    // 1 so that a row has a cell.
    description.mNbColumns = std::clamp(description.mNbColumns, 1, kMaxColumns);
    const std::string mask = text("mask", found);
    if (found)
    {
        // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. Text that is no number
        // gives 0, as does a real 0; both are logged and leave a row with no usable cells.
        const long value = std::strtol(mask.c_str(), nullptr, 0);
        if (value == 0)
            NLOG("description", kLogWarning, "unknown mask :", mask);
        // Drops bits beyond the last column: with 4 columns the limit is 15, so 0xF3 becomes 3.
        description.mMask = static_cast<int32_t>(value & ((1L << description.mNbColumns) - 1));
    }
    if (const XmlAttribute* toParent = GetAttribute("mouse-to-parent", inNode, style))
        description.mMouseToParent = xml_tools::GetBoolAttribute(toParent, inName);
    return description;
}

// An image that is named but cannot be loaded is an error, while an empty name is accepted and
// leaves that cell state undrawn. The smart pointer holds the line until setup is complete, and
// the caller then owns it.
MatrixLine* MatrixLine::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               IMidiAssignmentManager* inMidi, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const MatrixLineDescription description = ReadDescription(inNode, inName, ioContext);
    auto line = std::make_unique<MatrixLine>(inName, ioContext.mGenerator, parameters.mId, description);
    line->mBits = line->ReadBits();
    if (!description.mOnImage.empty() && !line->AddImage("img-on", description.mOnImage, true))
        NTHROW("Can't find image " + description.mOnImage + " for matrixline " + inName);
    if (!description.mOffImage.empty() && !line->AddImage("img-off", description.mOffImage, true))
        NTHROW("Can't find image " + description.mOffImage + " for matrixline " + inName);
    line->InitMidiAssignables(inMidi, line.get());
    RegisterParamTooltip(line.get(), line.get(), ioContext.mParamTooltipManager, parameters);
    return line.release();
}

// Gives the bit set that a normalised value of 1 stands for. A parameter with 16 discrete values
// has 15 steps; one that reports fewer than 2 falls back to the columns, where 4 of them also give
// 15. The 64-bit shift leaves room for wide rows.
int64_t MatrixLine::RangeSteps()
{
    IParameterController* controller = FindDefaultController(*this);
    const int32_t discrete = controller ? controller->GetNbDiscreteValues() : 0;
    if (discrete > 1)
        return discrete - 1;
    return (int64_t{1} << mNbColumns) - 1;
}

// Decodes the normalised value into bits, giving 0 when there is no controller. With 15 steps,
// 0.3333 becomes 5, columns 0 and 2. Rounding matters, since a float slightly under 5 / 15 would
// otherwise be cut to 4 and show another pattern.
int32_t MatrixLine::ReadBits()
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return 0;
    const double value = std::clamp(static_cast<double>(controller->GetValue()), 0.0, 1.0);
    return static_cast<int32_t>(std::llround(value * static_cast<double>(RangeSteps())));
}

void MatrixLine::UpdateAfterChildrenLoading()
{
    if (!mMouseToParent)
        return;
    // A parent that is not a listener is passed over, and the row then works on its own. The row
    // must already sit in its parent when this runs.
    if (auto* parent = dynamic_cast<ISmartComponentListener*>(getParentComponent()))
        AddListener(parent);
}

// Cells are squares as high as the row, and the step spreads them so that the last one ends at the
// right edge. A row of 200 by 20 with 4 columns has a step of 60 and cells at 0, 60, 120 and 180.
void MatrixLine::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    mCellSize = getHeight();
    mHalfCell = getHeight() / 2;
    // A single column has no step between columns: its one cell starts at 0.
    const int gaps = std::max(mNbColumns - 1, 1);
    mColumnStep = static_cast<float>(getWidth() - 2 * mHalfCell) / static_cast<float>(gaps);
    repaint();
}

void MatrixLine::UpdateViewFromModel(int32_t /*inParamId*/)
{
    // Paint decodes the parameter afresh, so a repaint is enough to show a new value.
    repaint();
}

void MatrixLine::mouseEnter(const juce::MouseEvent& inEvent)
{
    if (mMouseToParent)
        SmartComponent::mouseEnter(inEvent);
}

void MatrixLine::mouseExit(const juce::MouseEvent& inEvent)
{
    if (mMouseToParent)
        SmartComponent::mouseExit(inEvent);
}

// Each column's zone starts a quarter cell left of its cell. With a step of 60 and cells of 20, x
// = 54 is still column 0 and x = 55 is column 1, whose cell begins at 60. The result can lie past
// the last column, so callers must check it.
int32_t MatrixLine::ColumnAt(int inX) const
{
    if (mColumnStep <= 0.0f)
        return mNbColumns == 1 && inX >= 0 ? 0 : -1;
    const float position = static_cast<float>(mCellSize / 4 + inX) / mColumnStep;
    // Tested before the cast, which would turn a position such as -0.5 into column 0.
    return position < 0.0f ? -1 : static_cast<int32_t>(position);
}

void MatrixLine::mouseDown(const juce::MouseEvent& inEvent)
{
    if (!isEnabled())
        return;
    // A return inside this block leaves only the lambda, so the base class still gets the click
    // when no cell changes. A disabled row has returned before this point and passes nothing on.
    Guard("mouseDown", [&] {
        if (ShowsMidiLearnHighlight(*this))
            return;
        const int32_t column = ColumnAt(juce::roundToInt(inEvent.position.x));
        // The range is checked before the shift, which needs a valid column. Columns outside the
        // mask are not drawn and do not react.
        if (column < 0 || column >= mNbColumns || (mMask & (1 << column)) == 0)
            return;
        IParameterController* controller = FindDefaultController(*this);
        if (!controller)
            return;
        const int64_t steps = RangeSteps();
        // Starts from the parameter's present value, not from mBits, so changes made elsewhere are
        // kept. Flipping column 1 of 5 gives 7, which is written as 7 / 15 when there are 15
        // steps.
        const int32_t bits = ReadBits() ^ (1 << column);
        // A parameter can have fewer values than the row has patterns: with 10 values there are 9
        // steps, and a bit set of 12 would be written as more than 1.
        if (bits > steps)
        {
            NLOG("parameters", kLogWarning, "matrixline ", getName().toStdString(), ": bit set ", bits,
                 " is beyond its parameter's range");
            return;
        }
        mBits = bits;
        // Kept as a named local so that it lasts until the end of the lambda and covers the write
        // below.
        const EditGesture gesture(*controller);
        SetValueOnNotifiedParams(static_cast<float>(static_cast<double>(bits) / static_cast<double>(steps)), true);
    });
    SmartComponent::mouseDown(inEvent);
}

bool MatrixLine::IsHovered() const
{
    return IsPointerOver(*this, false);
}

void MatrixLine::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void MatrixLine::Paint(juce::Graphics& g)
{
    const int32_t bits = ReadBits();
    for (int32_t i = 0; i < mNbColumns; ++i)
        if (mMask & (1 << i))
            DrawCell(g, static_cast<int>(mColumnStep * static_cast<float>(i)), (bits & (1 << i)) != 0);
}

void MatrixLine::DrawCell(juce::Graphics& g, int inX, bool inOn)
{
    const juce::Image* image = GetImageByKey(inOn ? "img-on" : "img-off");
    if (!image || !image->isValid())
        return;
    // A cell that would pass the right edge is narrowed, and the whole image is squeezed into what
    // is left instead of being cropped: at x = 185 in a width of 200, a 20-pixel cell is drawn 15
    // wide.
    const int width = inX + mCellSize > getWidth() ? getWidth() - inX : mCellSize;
    if (width <= 0 || mCellSize <= 0)
        return;
    g.drawImage(*image, inX, 0, width, mCellSize, 0, 0, image->getWidth(), image->getHeight());
}

// -------------------------------------------------------------------------------------------------
// MatrixHighlight

MatrixHighlight::MatrixHighlight(const std::string& inName) : SmartComponent(inName) {}

MatrixHighlight::~MatrixHighlight()
{
    ExpireSlotConnections();
    // The lines that pass their mouse on are destroyed after this part of the highlight: they must not
    // call it back then.
    for (int i = 0; i < getNumChildComponents(); ++i)
        if (auto* line = dynamic_cast<SmartComponent*>(getChildComponent(i)))
            line->RemoveListener(this);
}

// Attributes that are absent leave the member defaults in place. A column count of 0 is allowed
// and gives an empty mColumnX, with which Paint draws nothing.
MatrixHighlight* MatrixHighlight::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    auto highlight = std::make_unique<MatrixHighlight>(inName);
    if (const auto* columns = inNode->first_attribute("columns"))
        highlight->mNbColumns = UIBuilderUtils::ReadIntInRange(
            "columns", std::string(columns->value(), columns->value_size()), ioContext, 0,
            static_cast<int32_t>(UIBuilderUtils::kMaxCount));
    if (const auto* colour = inNode->first_attribute("hl-color"))
        highlight->mHighlightColour = NColour::GetColourFromAttribute(colour, ioContext);
    if (const auto* colour = inNode->first_attribute("color"))
        highlight->mGridColour = NColour::GetColourFromAttribute(colour, ioContext);
    highlight->mHovered = false;
    return highlight.release();
}

void MatrixHighlight::UpdateAfterChildrenLoading()
{
    // Each child counts as a row. The layout is run again here because its row and column lists
    // are built from the loaded children.
    mNbRows = static_cast<int32_t>(mChildren.size());
    UpdateRelativeChildBounds();
}

// Takes the column geometry from the first row alone, so the rows need the same x, width and
// height for the grid to fit them all. With no children the earlier lists stay as they are.
void MatrixHighlight::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (mChildren.empty() || !mChildren.front().mChild)
        return;
    const juce::Component& first = *mChildren.front().mChild;
    mFirstColumnX = first.getX();
    mCellSize = first.getHeight();
    mHalfCell = first.getHeight() / 2;
    // One column has no step: its line sits over the first cell.
    const int gaps = std::max(mNbColumns - 1, 1);
    mColumnStep = static_cast<float>(first.getWidth() - first.getHeight()) / static_cast<float>(gaps);
    mRowY.clear();
    for (const ChildEntry& child : mChildren)
        mRowY.push_back(child.mChild ? child.mChild->getY() : 0);
    mColumnX.assign(static_cast<size_t>(mNbColumns), 0);
    // Stores the centre of each column. A first row at x = 10, 200 wide and 20 high, with 4
    // columns gives 20, 80, 140 and 200.
    for (int32_t i = 0; i < mNbColumns; ++i)
        mColumnX[static_cast<size_t>(i)] =
            mCellSize / 2 + static_cast<int>(static_cast<float>(i) * mColumnStep) + mFirstColumnX;
}

void MatrixHighlight::mouseEnter(const juce::MouseEvent& inEvent)
{
    mHovered = true;
    repaint();
    SmartComponent::mouseEnter(inEvent);
}

void MatrixHighlight::mouseExit(const juce::MouseEvent& inEvent)
{
    mHovered = false;
    repaint();
    SmartComponent::mouseExit(inEvent);
}

// Moving from the highlight onto a row makes JUCE send the highlight a mouse exit. This call from
// the row sets the hover state again, so the cross stays visible over the cells.
void MatrixHighlight::onSmartComponentMouseEnter(SmartComponent*, const juce::MouseEvent&)
{
    mHovered = true;
    repaint();
}

void MatrixHighlight::onSmartComponentMouseExit(SmartComponent*, const juce::MouseEvent&)
{
    mHovered = false;
    repaint();
}

void MatrixHighlight::onSmartComponentMouseMove(SmartComponent* inLine, const juce::MouseEvent& inEvent)
{
    // The event arrives in the row's coordinates, while mColumnX is in those of the highlight.
    const juce::MouseEvent event = inEvent.getEventRelativeTo(this);
    const int x = juce::roundToInt(event.position.x);
    // A column reaches half a step to each side. With centres at 20 and 80 the reach is 30, so x =
    // 50 matches both and the first one wins. Beyond the outer reaches the column stays -1 and no
    // vertical highlight is drawn.
    const float reach = static_cast<float>(juce::roundToInt(mColumnStep)) * 0.5f;
    mNewColumn = -1;
    for (size_t i = 0; i < mColumnX.size(); ++i)
        if (static_cast<float>(std::abs(x - mColumnX[i])) <= reach)
        {
            mNewColumn = static_cast<int32_t>(i);
            break;
        }
    mNewRowY = inLine ? inLine->getY() : 0;
    // Repaints only when the pointer reaches another column or row, not on each mouse move.
    if (mNewColumn != mShownColumn || mNewRowY != mShownRowY)
    {
        mShownColumn = mNewColumn;
        mShownRowY = mNewRowY;
        repaint();
    }
    SmartComponent::mouseMove(event);
}

void MatrixHighlight::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void MatrixHighlight::Paint(juce::Graphics& g)
{
    if (mColumnX.empty() || mRowY.empty())
        return;
    // Line thickness follows the height at 0.5 percent: 400 pixels give lines of 2, and the
    // highlight lines are twice that.
    const float t = static_cast<float>(getHeight()) * 0.005f;
    // Vertical lines stop at the middle of the last row in the list, which therefore has to be the
    // lowest one.
    const float bottom = static_cast<float>(mRowY.back() + mHalfCell);
    const float width = static_cast<float>(getWidth());
    const float half = static_cast<float>(mCellSize / 2);
    g.setColour(mGridColour);
    for (int x : mColumnX)
        g.drawLine(static_cast<float>(x), 0.0f, static_cast<float>(x), bottom, t);
    for (int y : mRowY)
        g.drawLine(0.0f, static_cast<float>(y) + half, width, static_cast<float>(y) + half, t);
    // Without hover the cross is drawn fully transparent, so the last column and row are
    // remembered but not seen.
    g.setColour(mHovered ? mHighlightColour : juce::Colours::transparentWhite);
    if (mShownColumn >= 0 && mShownColumn < static_cast<int32_t>(mColumnX.size()))
    {
        const float x = static_cast<float>(mColumnX[static_cast<size_t>(mShownColumn)]);
        g.drawLine(x, 0.0f, x, bottom, 2.0f * t);
    }
    g.drawLine(0.0f, half + static_cast<float>(mShownRowY), width, half + static_cast<float>(mShownRowY), 2.0f * t);
}

} // namespace Norvane::JuceNorvaneLib
