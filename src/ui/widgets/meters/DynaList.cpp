/*
 * Builds a column of rows by deep-copying a hidden template child and keeps the rows stacked as
 * they grow, shrink or are hidden. Create reads the attributes, and UpdateAfterChildrenLoading
 * must find the template before Resize can add rows through EmplaceBack. The list listens to its
 * rows: a row's size change comes back through onSmartComponentResized to Relayout, which moves
 * the rows from there on and sets the list's height. Rows are added and removed at the end, so the
 * position in mRows matches the number that prefixes a row's component names.
 */
#include "widgets/meters/DynaList.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/Button.h"
#include "widgets/Shadower.h"
#include "widgets/Spinner.h"
#include "widgets/meters/StatusBars.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;
using XmlNode = rapidxml::xml_node<char>;

namespace {

constexpr const char* kLocation = "jucenorvanelib/src/widgets/meters/DynaList";

// The component of that name: the row itself, else its descendant.
SmartComponent* FindInRow(SmartComponent* inRow, const std::string& inName)
{
    if (inRow->getName().toStdString() == inName)
        return inRow;
    return inRow->GetChildComponent(inName, true);
}

} // namespace

// All four attributes are required. The component names are kept as written, without a row number;
// EmplaceBack adds it for each row.
DynaListConnection DynaList::ReadConnection(XmlNode* inElement, DeclarativeUI::UIBuilderContext& ioContext)
{
    const auto required = [&](const char* inName) {
        return DeclarativeUI::UIBuilderUtils::GetRequiredStringAttribute(inName, inElement, nullptr,
                                                                         ioContext.mStringConstants, "connect");
    };
    DynaListConnection connection;
    connection.mSrc = required("src");
    connection.mSignal = required("signal");
    connection.mDest = required("dest");
    connection.mSlot = required("slot");
    return connection;
}

DynaListAttributes DynaList::ReadDynaListAttributes(XmlNode* inElement, DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const XmlNode* style = Utils::GetPredefinedStyleNode(inElement->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    DynaListAttributes attributes;
    // Rows are laid out padding apart: a padding beyond the pixel limit overflows their positions.
    attributes.mPadding = Utils::GetIntInRange("padding", inElement, style, 0, ioContext,
                                               -static_cast<int32_t>(Utils::kMaxPixels),
                                               static_cast<int32_t>(Utils::kMaxPixels));
    const std::string name = inElement->first_attribute("title")
                                 ? std::string(inElement->first_attribute("title")->value())
                                 : std::string("dynalist");
    attributes.mTemplateName =
        Utils::GetRequiredStringAttribute("template-comp", inElement, style, ioContext.mStringConstants, name);
    // The row limit is not applied here but in UpdateAfterChildrenLoading, before the first row is
    // made.
    attributes.mInitialCount = Utils::GetIntAttributeBounded("initial-nb-elem", inElement, style, uint64_t(0), ioContext);
    // The "signals" element is optional; without it the rows get no connections.
    if (XmlNode* signals = inElement->first_node("signals"))
        Utils::BuildExpandedChildren(
            signals, ioContext, "connect",
            [&](XmlNode* inChild) { attributes.mConnections.push_back(ReadConnection(inChild, ioContext)); }, 0);
    return attributes;
}

DynaList* DynaList::Create(XmlNode* inElement, const std::string& inTitle, DeclarativeUI::UIBuilderContext& ioContext)
{
    return new DynaList(inTitle, ReadDynaListAttributes(inElement, ioContext));
}

DynaList::DynaList(const std::string& inName, DynaListAttributes inAttributes)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , DynaListAttributes(std::move(inAttributes))
{
}

DynaList::~DynaList()
{
    // The slot functions capture this list, so their connections expire first. The rows then drop
    // the list as a listener, so a later size change of theirs cannot call into a destroyed
    // object.
    ExpireSlotConnections();
    for (SmartComponent* row : mRows)
        row->RemoveListener(this);
}

// A slot is registered when its name is first asked for; other names go to the base class.
bool DynaList::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "Resize")
    {
        RegisterSlot<void(int)>(inName, [this](int inCount) { Resize(inCount); });
        return true;
    }
    if (inName == "EmplaceBack")
    {
        RegisterSlot<void()>(inName, [this] {
            // EmplaceBack itself has no limit, so the slot tests it here; Resize makes its own
            // test.
            if (mRows.size() >= kMaxRows)
                NLOG("gui", kLogError, getName().toStdString(), ": no more than ", kMaxRows, " rows");
            else
                EmplaceBack();
        });
        return true;
    }
    if (inName == "DeleteBack")
    {
        RegisterSlot<void()>(inName, [this] { DeleteBack(1); });
        return true;
    }
    return SmartComponent::CreateSlotOnDemand(inName);
}

// The padding grows with the interface scale and is cut to whole pixels: 3 at scale 1.5 gives 4. A
// negative padding makes rows overlap.
int DynaList::Gap() const
{
    return static_cast<int>(GetScale() * static_cast<float>(DynaListAttributes::mPadding));
}

void DynaList::SetListHeight(int inHeight)
{
    setBounds(getX(), getY(), getWidth(), inHeight);
}

void DynaList::UpdateAfterChildrenLoading()
{
    // The search is not recursive: a component of that name deeper in the tree does not count as
    // the template.
    mTemplate = GetChildComponent(DynaListAttributes::mTemplateName, false);
    const std::string name = getName().toStdString();
    if (!mTemplate)
        throw CException(name + ": can't find template_comp '" + DynaListAttributes::mTemplateName + "'. Must be a direct child of " +
                             name + ".",
                         kLocation, __LINE__);
    mTemplate->mRelativeBoundsMode = 2;
    mTemplate->setVisible(false);
    // Tested while still unsigned, because a huge count could turn negative in the cast for
    // Resize. Here it is an error in the description and throws, where Resize would log and
    // refuse.
    if (DynaListAttributes::mInitialCount > kMaxRows)
        throw CException(name + ": initial-nb-elem " + std::to_string(DynaListAttributes::mInitialCount) + " is above the " +
                             std::to_string(kMaxRows) + " rows a list can hold.",
                         kLocation, __LINE__);
    Resize(static_cast<int64_t>(DynaListAttributes::mInitialCount));
}

// Changes just the difference: from 5 rows to 3 it deletes the last two, from 3 to 5 it adds the
// rows numbered 3 and 4. A refused count leaves the rows as they are and returns false; the
// present count does nothing and returns true.
bool DynaList::Resize(int64_t inCount)
{
    if (inCount < 0 || static_cast<uint64_t>(inCount) > kMaxRows)
    {
        NLOG("gui", kLogError, getName().toStdString(), ": Resize(", inCount, ") refused: the count must lie within 0 and ",
             kMaxRows);
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(inCount);
    if (count < mRows.size())
        DeleteBack(mRows.size() - count);
    else if (count > mRows.size())
    {
        mRows.reserve(count);
        while (mRows.size() < count)
            EmplaceBack();
    }
    return true;
}

void DynaList::EmplaceBack()
{
    if (!mTemplate)
        return;
    const int y = mRows.empty() ? 0 : mRows.back()->getBottom() + Gap();
    // The number of rows so far is the new row's number: with a template "row", the third one is
    // "2row". Removal at the end alone keeps these names unique.
    const std::string prefix = std::to_string(mRows.size());
    SmartComponent* row = CloneComponent(mTemplate, prefix);
    row->setBounds(row->getX(), y, row->getWidth(), row->getHeight());
    row->setVisible(true);
    // The row enters mRows before the listener is attached, since onSmartComponentResized looks it
    // up there and ignores components it does not find.
    mRows.push_back(row);
    addAndMakeVisible(row);
    row->AddListener(this);
    SetListHeight(row->getBottom());
    RegisterChild(row);
    row->UpdateAfterChildrenLoading();
    row->SetRenderState(GetRenderState());

    // Connections come last, when the row and its copied children exist. The prefix limits them to
    // this row: a source "knob" is looked up as "2knob" in row 2. A name that is not found throws.
    for (const DynaListConnection& connection : DynaListAttributes::mConnections)
    {
        const std::string source = prefix + connection.mSrc;
        const std::string receiver = prefix + connection.mDest;
        SmartComponent* from = FindInRow(row, source);
        if (!from)
            throw CException(getName().toStdString() + ": can't find signal src " + source, kLocation, __LINE__);
        SmartComponent* to = FindInRow(row, receiver);
        if (!to)
            throw CException(getName().toStdString() + ": can't find signal dest " + receiver, kLocation, __LINE__);
        DeclarativeUI::SignalConnector(from, to).Connect(connection.mSignal, connection.mSlot);
    }
}

// Derived lists return a new component here, with the prefixed name passed in; CloneComponent
// takes ownership of it. Null makes it fall back to a plain SmartComponent.
SmartComponent* DynaList::CloneCustomComponent(SmartComponent*, const std::string&)
{
    return nullptr;
}

SmartComponent* DynaList::CloneComponent(SmartComponent* inModel, const std::string& inPrefix)
{
    const std::string name = inPrefix + inModel->getName().toStdString();
    std::unique_ptr<SmartComponent> copy;
    if (auto* button = dynamic_cast<Button*>(inModel))
        copy = std::make_unique<Button>(name, button->IsToggle());
    else if (auto* shadower = dynamic_cast<Shadower*>(inModel))
    {
        const juce::DropShadow shadow = shadower->GetShadow();
        copy = std::make_unique<Shadower>(name, static_cast<float>(shadow.radius), static_cast<float>(shadow.offset.x),
                                          static_cast<float>(shadow.offset.y), shadow.colour.getFloatAlpha());
    }
    else if (dynamic_cast<ProgressBar*>(inModel))
        copy = std::make_unique<ProgressBar>(name);
    else if (auto* spinner = dynamic_cast<Spinner*>(inModel))
        copy = std::make_unique<Spinner>(name, 125.66370614359172 / (spinner->GetAngleStep() * 1000.0));
    else if (dynamic_cast<DeclarativeUI::SmartComponentMouseGroup*>(inModel))
        copy = std::make_unique<DeclarativeUI::SmartComponentMouseGroup>(name);
    else if (SmartComponent* custom = CloneCustomComponent(inModel, name))
        copy.reset(custom);
    else
        copy = std::make_unique<SmartComponent>(name);

    copy->setBounds(inModel->getBounds());
    copy->CopyAttributesFrom(*inModel);
    // Drawables for which CopyDrawable returns nothing are left out of the copy.
    for (const auto& drawable : inModel->mExtraDrawables)
        if (auto copied = CopyDrawable(drawable.get()))
            copy->mExtraDrawables.push_back(std::move(copied));
    // The model's children as the builder registered them (each is also its JUCE child), in order.
    std::vector<SmartComponent*> children;
    for (juce::Component* child : inModel->getChildren())
        if (auto* smart = dynamic_cast<SmartComponent*>(child); smart && inModel->GetChildComponent(
                                                                             smart->getName().toStdString()) == smart)
            children.push_back(smart);
    for (SmartComponent* model : children)
    {
        SmartComponent* child = CloneComponent(model, inPrefix);
        // Adding makes the child visible, so the model's own visibility has to be restored after
        // it; a part hidden in the template stays hidden in the row.
        copy->addAndMakeVisible(child);
        child->setVisible(model->isVisible());
        copy->RegisterChild(child);
        // Each child is completed once it is registered, its own children having been completed in
        // the recursion. The topmost copy is left to EmplaceBack.
        child->UpdateAfterChildrenLoading();
        child->SetRenderState(GetRenderState());
    }
    return copy.release();
}

// Stops early when the list runs empty, so a count above the number of rows removes them all.
void DynaList::DeleteBack(std::size_t inCount)
{
    for (std::size_t removed = 0; removed < inCount && !mRows.empty(); ++removed)
    {
        SmartComponent* row = mRows.back();
        // The row leaves mRows and loses its listener before it is destroyed, so no callback can
        // reach a row that is going away.
        mRows.pop_back();
        row->RemoveListener(this);
        // Unregistering hands the row back; it goes here.
        std::unique_ptr<SmartComponent> gone(UnregisterChild(row->getName().toStdString()));
        if (!gone)
            delete row;
    }
    // An empty list gets a height of 1, not 0.
    SetListHeight(mRows.empty() ? 1 : mRows.back()->getBottom());
}

// Restacks the rows from an index on. With gap 4 and heights 20, 30 and 20, the first row growing
// to 40 moves the others to 44 and 78 and makes the list 98 high. Hidden rows are passed over and
// take no space.
void DynaList::Relayout(std::size_t inFrom)
{
    if (mRelayout || inFrom >= mRows.size())
        return;
    // Setting the list's height can resize the rows, which calls back into this method; the flag
    // makes such nested calls return.
    mRelayout = true;
    const int gap = Gap();
    int y = inFrom == 0 ? 0 : mRows[inFrom - 1]->getBottom() + gap;
    for (std::size_t index = inFrom; index < mRows.size(); ++index)
    {
        SmartComponent* row = mRows[index];
        if (!row->isVisible())
            continue;
        if (row->getY() != y)
            row->setTopLeftPosition(row->getX(), y);
        y = row->getBottom() + gap;
    }
    // The loop adds a gap after the last visible row too; it is taken off again.
    SetListHeight(mRows.empty() ? 1 : y - gap);
    mRelayout = false;
}

// Rows above the resized one keep their place, so the work starts at its index. Components that
// are not rows are ignored.
void DynaList::onSmartComponentResized(SmartComponent* inComponent)
{
    const auto found = std::find(mRows.begin(), mRows.end(), inComponent);
    if (found != mRows.end())
        Relayout(static_cast<std::size_t>(found - mRows.begin()));
}

// Rows take the list's width and keep their height. A row that answers the new width with another
// height reports it through the listener. Both signals go out after that, whichever of the two
// sizes changed.
void DynaList::UpdateRelativeChildBounds()
{
    for (SmartComponent* row : mRows)
        row->setBounds(row->getX(), row->getY(), getWidth(), row->getHeight());
    UpdateDrawablesSize();
    Emit(mSignalHeightChanged, getHeight());
    Emit(mSignalWidthChanged, getWidth());
}

} // namespace Norvane::JuceNorvaneLib
