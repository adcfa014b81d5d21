/*
 * Draws the title, column labels and separators above a result list, and lets the user choose a
 * sort column and, per column, one of several options. Attributes are read from XML, then
 * UpdateAfterChildrenLoading finds the child buttons and computes the first column geometry; paint
 * draws nothing until that has run. Later size changes go through UpdateRelativeChildBounds, which
 * lays the columns out again. Button clicks and menu results change the column state shared with
 * paint, and reach listeners as sort or option changes.
 */
#include "PresetBrowser/ResultListHeader.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NDrawable.h"
#include "NFont.h"
#include "widgets/Button.h"

#include <cfloat>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

// UTF-8 bytes written out as escapes, so the text does not depend on the encoding of the source
// file.
const char* const ResultListHeader::kDescendingGlyph = "\xEF\x83\x98"; // U+F0D8
const char* const ResultListHeader::kAscendingGlyph = "\xEF\x83\x97";  // U+F0D7

// Each lookup gets both the node and its predefined style. Sizes are returned as read; the header
// turns its two font sizes into fractions of its width later.
ResultListAttributes ResultListAttributes::Read(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                UIBuilderContext& ioContext)
{
    const rapidxml::xml_node<char>* style = Utils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const auto text = [&](const char* inAttribute) {
        return Utils::GetRequiredStringAttribute(inAttribute, inNode, style, ioContext.mStringConstants, inName);
    };
    const auto colour = [&](const char* inAttribute) { return NColour::GetColourFromString(ioContext, text(inAttribute)); };
    const auto number = [&](const char* inAttribute) {
        // FLT_MAX is handed over as the bound because converting a double beyond float's range has
        // no defined result.
        return static_cast<float>(
            Utils::GetRequiredBoundedDoubleAttribute(inAttribute, inNode, style, ioContext, inName, FLT_MAX));
    };
    ResultListAttributes a;
    a.mTitleColour = colour("title-color");
    a.mHeaderColour = colour("header-color");
    a.mBarColour = colour("bar-color");
    a.mFont = text("font");
    // The fallback is a.mFont, so "font" has to be read before this line.
    a.mTitleFont = Utils::GetStringAttribute("font-title", inNode, style, a.mFont, ioContext.mStringConstants);
    a.mTitleFontSize = number("fontsize-title");
    a.mFontSize = number("fontsize");
    a.mScrollbarWidth = number("scrollbar-width");
    a.mRowHeight = number("row-height");
    a.mHoverBackground = colour("bg-hover-color");
    a.mActiveBackground = colour("bg-active-color");
    a.mHoverText = colour("text-hover-color");
    a.mActiveText = colour("text-active-color");
    a.mGreyText = colour("text-color-grey");
    a.mPadding = static_cast<float>(Utils::GetBoundedDoubleAttribute("padding-x", inNode, style, 0.0, ioContext, FLT_MAX));
    a.mNonClickableIcon =
        Utils::GetStringAttribute("non-clickable-icon", inNode, style, std::string(), ioContext.mStringConstants);
    return a;
}

// Starts the column again at its first option. An empty list leaves the previous option and label
// as they were.
void ResultListHeader::SetColumns(Column& ioColumn, const std::vector<std::string>& inTitles)
{
    // A caller may pass the column's own options just to go back to the first one; the copy is
    // then skipped.
    if (&inTitles != &ioColumn.mOptions)
        ioColumn.mOptions = inTitles;
    if (ioColumn.mOptions.empty())
        return;
    ioColumn.mOption = 0;
    ioColumn.mLabel = ioColumn.mOptions.front();
}

// Places the columns left to right, each starting where the one before it ends. With width 400,
// start 10, width fraction 0.25 and indent fraction 0.0625, a column gets x 10, width 100, text x
// 35 and text width 75, and the next starts at 110. Fractions are truncated to whole pixels, so
// the columns can end slightly short of the full width.
void ResultListHeader::LayoutColumns(std::vector<Column>& ioColumns, int inWidth, int inStartX)
{
    int x = inStartX;
    for (Column& column : ioColumns)
    {
        const int indent = static_cast<int>(static_cast<float>(inWidth) * column.mIndentFraction);
        column.mX = x;
        column.mWidth = static_cast<int>(static_cast<float>(inWidth) * column.mWidthFraction);
        column.mTextX = x + indent;
        column.mTextWidth = column.mWidth - indent;
        x += column.mWidth;
    }
}

// The two font ratio members first hold plain sizes; ConvertFontRatios divides them by the width
// once there is one.
ResultListHeader::ResultListHeader(const std::string& inName, const ResultListAttributes& inAttributes)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , mTitleColour(inAttributes.mTitleColour)
    , mHeaderColour(inAttributes.mHeaderColour)
    , mBarColour(inAttributes.mBarColour)
    , mActiveTextColour(inAttributes.mActiveText)
    , mGreyTextColour(inAttributes.mGreyText)
    , mTitleFontName(inAttributes.mTitleFont)
    , mBodyFontName(inAttributes.mFont)
    , mTitleFontRatio(inAttributes.mTitleFontSize)
    , mBodyFontRatio(inAttributes.mFontSize)
    , mScrollbarWidth(inAttributes.mScrollbarWidth)
    , mPadding(inAttributes.mPadding)
{
}

// The buttons hold this object as a listener, so it is taken off them before it goes away.
ResultListHeader::~ResultListHeader()
{
    for (Column& column : mColumns)
    {
        if (column.mSortButton)
            column.mSortButton->RemoveListener(this);
        if (column.mSelectorButton)
            column.mSelectorButton->RemoveListener(this);
    }
}

// The returned function keeps references to the component and the colour, so both must outlive it.
std::function<void(const std::string&)> MakeHexColourSlot(juce::Component& ioComponent, juce::Colour& ioColour)
{
    return [&ioComponent, &ioColour](const std::string& inText) {
        ioColour = HexStringToColour(inText);
        ioComponent.repaint();
    };
}

bool ResultListHeader::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "SetTitleColor")
        RegisterSlot(inName, MakeHexColourSlot(*this, mTitleColour));
    else if (inName == "SetTextActiveColor")
        RegisterSlot(inName, MakeHexColourSlot(*this, mActiveTextColour));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

// The padding is a fraction of the width, truncated: width 420 with 0.025 gives 10, leaving 400
// for the columns between both sides.
int ResultListHeader::GetPadding() const
{
    return static_cast<int>(static_cast<float>(getWidth()) * mPadding);
}

// Runs its division once: size 12 at width 600 becomes 0.02, and paint at width 900 then gets a
// height of 18. The pending flag keeps later calls from dividing again.
void ResultListHeader::ConvertFontRatios()
{
    // A header laid out at width 0 (hidden at load) keeps its sizes until it has a width.
    if (!mFontRatiosPending || getWidth() <= 0)
        return;
    const float inverse = 1.0f / static_cast<float>(getWidth());
    mTitleFontRatio *= inverse;
    mBodyFontRatio *= inverse;
    mFontRatiosPending = false;
}

void ResultListHeader::UpdateAfterChildrenLoading()
{
    ConvertFontRatios();
    const std::string name = getName().toStdString();
    for (size_t i = 0; i < mColumns.size(); ++i)
    {
        Column& column = mColumns[i];
        const std::string number = std::to_string(i + 1);
        // Child names count from 1 while columns count from 0. A child that is absent or not a
        // Button gives null, which the other methods check for.
        column.mSortButton = dynamic_cast<Button*>(GetChildComponent(name + " Sort Button " + number, true));
        column.mSelectorButton = dynamic_cast<Button*>(GetChildComponent(name + " Sel Button " + number, true));
        if (column.mSortButton)
            column.mSortButton->AddListener(this);
        if (column.mSelectorButton)
            column.mSelectorButton->AddListener(this);
    }
    // Comes after the button search, so that the colours reach the buttons. No listener is told of
    // this initial choice.
    SetSortColumn(0);
    LayoutColumns(mColumns, getWidth() - 2 * GetPadding(), GetPadding());
    mLoaded = true;
}

void ResultListHeader::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    // Also called here for a header that had no width when it was loaded.
    ConvertFontRatios();
    LayoutColumns(mColumns, getWidth() - 2 * GetPadding(), GetPadding());
}

// Stores the choice without telling listeners. The label changes only when the option is an index
// into the column's options.
void ResultListHeader::SelectColumnOption(int32_t inColumn, int32_t inOption)
{
    if (inColumn < 0 || inColumn >= static_cast<int32_t>(mColumns.size()))
        return;
    Column& column = mColumns[static_cast<size_t>(inColumn)];
    column.mOption = static_cast<uint64_t>(inOption);
    if (inOption >= 0 && inOption < static_cast<int32_t>(column.mOptions.size()))
        column.mLabel = column.mOptions[static_cast<size_t>(inOption)];
}

// Marks the column by colouring its sort button differently from the rest. It neither notifies
// listeners nor touches any column's direction.
void ResultListHeader::SetSortColumn(int32_t inColumn)
{
    if (inColumn < 0 || inColumn >= static_cast<int32_t>(mColumns.size()))
        return;
    mSortColumn = inColumn;
    for (size_t k = 0; k < mColumns.size(); ++k)
    {
        Button* button = mColumns[k].mSortButton;
        if (!button)
            continue;
        const juce::Colour colour = static_cast<int32_t>(k) == inColumn ? mTextColour : mGreyTextColour;
        button->SetStateTextColours(colour, colour);
    }
}

void ResultListHeader::NotifySortChanged(int32_t inColumn, int32_t inOption, bool inDescending)
{
    // Iterates over a copy, so a listener may add or remove listeners during the call. One removed
    // midway is still called and must stay alive until the loop ends.
    const std::set<IListener*> listeners = mHeaderListeners;
    for (IListener* listener : listeners)
        listener->OnSortChanged(inColumn, inOption, inDescending);
}

void ResultListHeader::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& /*inEvent*/)
{
    for (size_t i = 0; i < mColumns.size(); ++i)
    {
        Column& column = mColumns[i];
        const auto index = static_cast<int32_t>(i);
        if (column.mSortButton && inComponent == column.mSortButton)
        {
            // Only a click on the current sort column flips its direction. A click on another
            // column sorts by it in the direction that column last had.
            if (index == mSortColumn)
                column.mDescending = !column.mDescending;
            column.mSortButton->SetToggledText(column.mDescending ? kDescendingGlyph : kAscendingGlyph);
            column.mSortButton->UpdateTextLayout();
            // Listeners are called before mSortColumn changes, so during the call it still holds
            // the previous column.
            NotifySortChanged(index, static_cast<int32_t>(column.mOption), column.mDescending);
            SetSortColumn(index);
            return;
        }
        if (column.mSelectorButton && inComponent == column.mSelectorButton)
        {
            ShowSelectorMenu(index);
            return;
        }
    }
}

void ResultListHeader::ShowSelectorMenu(int32_t inColumn)
{
    const Column& column = mColumns[static_cast<size_t>(inColumn)];
    juce::PopupMenu menu;
    // Item ids start at 1 because JUCE reports 0 when a menu is dismissed. The current option is
    // ticked.
    for (size_t k = 0; k < column.mOptions.size(); ++k)
        menu.addItem(static_cast<int>(k) + 1, column.mOptions[k], true, k == column.mOption);
    // The item height: the body font ratio truncated, 0 (the look-and-feel's) below one pixel per pixel.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(column.mSelectorButton)
                             .withStandardItemHeight(static_cast<int>(mBodyFontRatio));
    // The menu answers after this method has returned, and the header may be deleted by then; the
    // safe pointer is null in that case.
    juce::Component::SafePointer<ResultListHeader> self(this);
    menu.showMenuAsync(options, [self, inColumn](int inResult) {
        if (self)
            self->OnSelectorMenuResult(inColumn, inResult);
    });
}

void ResultListHeader::OnSelectorMenuResult(int32_t inColumn, int inResult)
{
    // Zero means that nothing was chosen. Otherwise the option is the result minus one, so result
    // 3 selects option 2.
    if (inResult <= 0 || inColumn < 0 || inColumn >= static_cast<int32_t>(mColumns.size()))
        return;
    try
    {
        // Done before the listeners run, so they already find the new option and label in the
        // column.
        SelectColumnOption(inColumn, inResult - 1);
        const std::set<IListener*> listeners = mHeaderListeners;
        for (IListener* listener : listeners)
            listener->OnColumnOptionChanged(inColumn, inResult - 1);
    }
    catch (const std::exception& e)
    {
        // A standard exception from a listener ends here instead of passing into the menu
        // callback; the header is repainted either way.
        NLOG("gui", kLogError, "[ResultListHeader] column choice failed: ", e.what());
    }
    repaint();
}

void ResultListHeader::paint(juce::Graphics& g)
{
    if (!mLoaded)
        return;
    Guard("paint", [&] {
        const int w = getWidth();
        const int h = getHeight();
        const float s = GetScale();
        const int pad = GetPadding();
        const int inner = w - 2 * pad;
        const int q = h / 4;
        // With a title, the second quarter of the height holds it and the labels take the lower
        // half: height 80 gives q 20 and top 40. Without one, the labels start at q.
        const int top = mTitle.empty() ? q : 2 * q;
        g.setColour(mBgColour);
        g.fillRect(g.getClipBounds());
        // Font heights follow the current width, so text scales with the header. Text whose height
        // is not positive is skipped.
        const float titleHeight = static_cast<float>(w) * mTitleFontRatio;
        const float bodyHeight = static_cast<float>(w) * mBodyFontRatio;
        if (!mTitle.empty() && titleHeight > 0.0f)
        {
            g.setFont(NFont::GetInstance()->GetFont(mTitleFontName).withHeight(titleHeight));
            g.setColour(mTitleColour);
            g.drawText(juce::String::fromUTF8(mTitle.c_str()), pad, q, inner, top - q,
                       juce::Justification::centredLeft, false);
        }
        if (!mSecondText.empty() && titleHeight > 0.0f)
        {
            const int x0 = static_cast<int>(static_cast<float>(inner) * 0.25f);
            g.setFont(NFont::GetInstance()->GetFont(mBodyFontName).withHeight(titleHeight));
            g.setColour(mActiveTextColour);
            g.drawText(juce::String::fromUTF8(mSecondText.c_str()), x0, q, inner - x0, top - q,
                       juce::Justification::centredLeft, false);
        }
        if (bodyHeight > 0.0f)
        {
            g.setFont(NFont::GetInstance()->GetFont(mBodyFontName).withHeight(bodyHeight));
            g.setColour(mHeaderColour);
            for (const Column& column : mColumns)
                g.drawText(juce::String::fromUTF8(column.mLabel.c_str()), column.mTextX, top, column.mTextWidth,
                           h - top, juce::Justification(column.mJustification), false);
        }
        // Drawn over the labels, as one-pixel gaps in the background colour at the left edge of
        // each column after the first.
        g.setColour(mBgColour);
        for (size_t k = 1; k < mColumns.size(); ++k)
            if (top < h)
                g.fillRect(mColumns[k].mX, top, 1, h - top);
        g.setColour(mBarColour);
        if (pad < w - pad)
        {
            g.fillRect(pad, static_cast<int>(static_cast<float>(h) - 4.0f * s), w - 2 * pad, 1);
            g.fillRect(pad, h, w - 2 * pad, 1);
        }
    });
}

} // namespace Norvane::JuceNorvaneLib
