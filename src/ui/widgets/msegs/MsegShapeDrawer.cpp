#include "widgets/msegs/MsegShapeDrawer.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NorvaneImageManager.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {
constexpr const char* kShapeDrawerLocation = "jucenorvanelib/src/widgets/MsegShapeDrawer";
}

// ---- Shape tool --------------------------------------------------------------------------------

MsegShapeTool::MsegShapeTool(const std::string& inName) : SmartComponent(inName), ISmartComponentListener(inName) {}

MsegShapeTool::~MsegShapeTool()
{
    stopTimer();
    for (SmartComponent* button : mShapeButtons)
        button->RemoveListener(this);
}

void MsegShapeTool::UpdateAfterChildrenLoading()
{
    const std::string name = getName().toStdString();
    for (int i = 0; i <= 2; ++i)
    {
        SmartComponent* button = GetChildComponent(name + "_Shape" + std::to_string(i), false);
        if (button == nullptr)
            break;
        button->AddListener(this);
        mShapeButtons.push_back(button);
    }
    if (mShapeButtons.size() != 3)
        throw CException("[Shape drawer] Inconsistent nb of shape buttons in" + name, kShapeDrawerLocation, __LINE__);
}

void MsegShapeTool::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&)
{
    for (size_t i = 0; i < mShapeButtons.size(); ++i)
        if (mShapeButtons[i] == inComponent)
            mSelectedShape = static_cast<int>(i);
}

void MsegShapeTool::onSmartComponentMouseEnter(SmartComponent*, const juce::MouseEvent& inEvent)
{
    if (!mMouseInside)
        mouseEnter(inEvent.getEventRelativeTo(this));
}

void MsegShapeTool::onSmartComponentMouseExit(SmartComponent*, const juce::MouseEvent& inEvent)
{
    mouseExit(inEvent.getEventRelativeTo(this));
}

void MsegShapeTool::onSmartComponentDeleted(SmartComponent*)
{
    mShapeButtons.clear();
}

void MsegShapeTool::mouseEnter(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseEnter(inEvent);
    if (!mMouseInside)
        StartFade(0.2f, 1.0f);
}

void MsegShapeTool::mouseMove(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseMove(inEvent);
    if (!mMouseInside)
        StartFade(0.2f, 1.0f);
}

void MsegShapeTool::mouseExit(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseExit(inEvent);
    mMouseInside = getLocalBounds().contains(inEvent.getPosition());
    if (!mMouseInside)
        StartFade(1.0f, 0.2f);
}

void MsegShapeTool::Open(const std::string& inName)
{
    setAlpha(0.2f);
    SmartComponent::Open(inName);
    setVisible(true);
    setEnabled(true);
    toFront(false);
}

void MsegShapeTool::Close(const std::string& inName)
{
    setVisible(false);
    setEnabled(false);
    toBack();
    SmartComponent::Close(inName);
}

void MsegShapeTool::StartFade(float inFrom, float inTo)
{
    if (isTimerRunning())
    {
        stopTimer();
        mFadeStep = 10.0f - mFadeStep;
    }
    mStartAlpha = inFrom;
    mTargetAlpha = inTo;
    startTimer(20);
}

void MsegShapeTool::FadeStep()
{
    const float u = mFadeStep * 0.1f - 1.0f;
    const float e = u * u * u + 1.0f;
    const int alpha = std::clamp(juce::roundToInt(255.0f * (mStartAlpha + (mTargetAlpha - mStartAlpha) * e)), 0, 255);
    const float value = static_cast<float>(alpha) / 255.0f;
    if (getAlpha() != value)
        setAlpha(value);
    mFadeStep += 1.0f;
    if (mFadeStep > 10.0f)
    {
        stopTimer();
        mFadeStep = 0.0f;
    }
    repaint();
}

void MsegShapeTool::timerCallback()
{
    Guard("timerCallback", [&] { FadeStep(); });
}

// ---- Shape drawer ------------------------------------------------------------------------------

MsegShapeDrawer::MsegShapeDrawer(const std::string& inName, int inGrid, std::string inEditorName, std::string inToolName)
    : SmartComponent(inName)
    , ISmartComponentListener(inName)
    , mGrid(inGrid)
    , mEditorName(std::move(inEditorName))
    , mToolName(std::move(inToolName))
{
}

MsegShapeDrawer::~MsegShapeDrawer()
{
    if (mEditor != nullptr)
    {
        mEditor->RemoveListener(this);
        mEditor->RemoveEnvelopeListener(this);
    }
}

MsegShapeDrawer* MsegShapeDrawer::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto* editor = Utils::GetAttribute("mseg-comp", inNode, style);
    xml_tools::CheckRequiredAttribute(editor, kShapeDrawerLocation, __LINE__, "mseg-comp");
    auto* tool = Utils::GetAttribute("tool-comp", inNode, style);
    xml_tools::CheckRequiredAttribute(tool, kShapeDrawerLocation, __LINE__, "tool-comp");
    auto* grid = Utils::GetAttribute("grid-size", inNode, style);
    xml_tools::CheckRequiredAttribute(grid, kShapeDrawerLocation, __LINE__, "grid-size");
    const double cells = Utils::NamingAttribute("grid-size", grid->value(), [&] {
        const double value = Utils::ReadNumber("grid-size", grid->value(), ioContext);
        // A drag walks the cells one by one: more cells than pixels across any screen mean nothing.
        if (!(value >= 1.0) || value > 1.0e6)
            throw CException("[Shape drawer] Grid attribute must be positive.", kShapeDrawerLocation, __LINE__);
        return value;
    });
    return new MsegShapeDrawer(inName, static_cast<int>(cells),
                               ::ApplyStringConstants(editor->value(), ioContext.mStringConstants),
                               ::ApplyStringConstants(tool->value(), ioContext.mStringConstants));
}

void MsegShapeDrawer::UpdateAfterChildrenLoading()
{
    SmartComponent* editor = GetChildComponent(mEditorName, false);
    if (editor == nullptr)
        throw CException("[Shape drawer] " + mEditorName + " not existing", kShapeDrawerLocation, __LINE__);
    mEditor = dynamic_cast<IMultiPointEnvelopeEditor*>(editor);
    if (mEditor == nullptr)
        throw CException("[Shape drawer] " + mEditorName + " is not an IMultiPointEnvelopeEditor.", kShapeDrawerLocation, __LINE__);
    mEditor->AddListener(this);
    mEditor->AddEnvelopeListener(this);
    SyncCentres();
    SmartComponent* tool = GetChildComponent(mToolName, false);
    if (tool == nullptr)
        throw CException("[Shape drawer] " + mToolName + " not existing", kShapeDrawerLocation, __LINE__);
    mTool = dynamic_cast<MsegShapeTool*>(tool);
    if (mTool == nullptr)
        throw CException("[Shape drawer] " + mToolName + " is not an MsegShapeTool.", kShapeDrawerLocation, __LINE__);
    const auto cursor = [](int inId) {
        juce::Image* image = NorvaneImageManager::GetInstance()->GetImage(inId);
        return image != nullptr && image->isValid() ? juce::MouseCursor(*image, 0, image->getHeight() - 1)
                                                    : juce::MouseCursor();
    };
    mPenCursor = cursor(13);
    mEraserCursor = cursor(14);
    CloseTool();
}

void MsegShapeDrawer::SyncCentres()
{
    mPointCentres.clear();
    if (mEditor == nullptr)
        return;
    for (int i = 0; i < mEditor->GetNbPoints(); ++i)
        mPointCentres.push_back(mEditor->GetPointCentre(i));
}

void MsegShapeDrawer::CloseTool()
{
    if (mTool != nullptr)
        mTool->Close(mTool->getName().toStdString());
}

void MsegShapeDrawer::PointAdded(int inIndex)
{
    if (mEditor == nullptr)
        return;
    const juce::Point<int> centre = inIndex >= 0 && inIndex < mEditor->GetNbPoints() ? mEditor->GetPointCentre(inIndex)
                                                                                     : juce::Point<int>(-1, -1);
    if (inIndex >= 0 && static_cast<size_t>(inIndex) < mPointCentres.size())
        mPointCentres.insert(mPointCentres.begin() + inIndex, centre);
    else
        mPointCentres.push_back(centre);
}

bool MsegShapeDrawer::CanRemovePoint(int inIndex)
{
    // The entry goes only once the editor has really removed the point (another listener may still
    // refuse): the list is taken again from the editor when its count no longer matches.
    return inIndex >= 0 && static_cast<size_t>(inIndex) < mPointCentres.size();
}

void MsegShapeDrawer::PointUpdated(DraggablePoint*, int inIndex)
{
    if (mEditor == nullptr)
        return;
    if (static_cast<int>(mPointCentres.size()) != mEditor->GetNbPoints())
    {
        SyncCentres();
        return;
    }
    if (inIndex >= 0 && static_cast<size_t>(inIndex) < mPointCentres.size())
        mPointCentres[static_cast<size_t>(inIndex)] = mEditor->GetPointCentre(inIndex);
}

void MsegShapeDrawer::onSmartComponentMouseEnter(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (inComponent != mEditor || hasKeyboardFocus(false))
        return;
    setWantsKeyboardFocus(true);
    grabKeyboardFocus();
}

void MsegShapeDrawer::onSmartComponentMouseExit(SmartComponent* inComponent, const juce::MouseEvent&)
{
    if (inComponent != mEditor || !hasKeyboardFocus(false) || isMouseOver(true))
        return;
    setWantsKeyboardFocus(false);
    if (getParentComponent() != nullptr)
        getParentComponent()->grabKeyboardFocus();
}

void MsegShapeDrawer::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (inComponent == mEditor)
        mEditor = nullptr;
    if (inComponent == mTool)
        mTool = nullptr;
}

void MsegShapeDrawer::SetShiftDown(bool inDown)
{
    if (mEditor != nullptr)
        mEditor->setInterceptsMouseClicks(!inDown, !inDown);
    if (inDown)
        setMouseCursor(mPenCursor);
    else if (mTool != nullptr && mTool->isVisible())
        CloseTool();
}

void MsegShapeDrawer::modifierKeysChanged(const juce::ModifierKeys& inModifiers)
{
    Guard("modifierKeysChanged", [&] { SetShiftDown(inModifiers.isShiftDown()); });
}

void MsegShapeDrawer::mouseEnter(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseEnter(inEvent);
    Guard("mouseEnter", [&] {
        if (mTool == nullptr || mTool->isVisible())
            return;
        const int mx = juce::roundToInt(inEvent.position.x), my = juce::roundToInt(inEvent.position.y);
        const int x0 = std::max(mx - 10, 10);
        const int x = x0 + mTool->getWidth() < getWidth() - 10 ? x0 : x0 - mTool->getWidth();
        const int above = my - mTool->getHeight() - 10;
        mTool->setTopLeftPosition(x, above >= 10 ? above : my);
        mTool->Open(mTool->getName().toStdString());
    });
}

void MsegShapeDrawer::mouseExit(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseExit(inEvent);
    Guard("mouseExit", [&] {
        if (getLocalBounds().contains(inEvent.getPosition()))
            return;
        if (mEditor != nullptr)
            mEditor->setInterceptsMouseClicks(true, true);
        if (mTool != nullptr && mTool->isVisible())
            CloseTool();
    });
}

void MsegShapeDrawer::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        mSelection = {juce::roundToInt(inEvent.mouseDownPosition.x), 0, 0, getHeight()};
        if (inEvent.mods.isRightButtonDown())
            setMouseCursor(mEraserCursor);
        if (mTool != nullptr && mTool->isVisible())
            CloseTool();
    });
}

void MsegShapeDrawer::DrawShapeAt(int inX, int inY)
{
    if (mEditor == nullptr || mGrid < 1 || getWidth() <= 0)
        return;
    SyncCentres();
    const int w = getWidth(), h = getHeight();
    const float g = static_cast<float>(mGrid);
    const int c = std::clamp(static_cast<int>(std::floor(static_cast<float>(inX) / static_cast<float>(w) * g)), 0, mGrid - 1);
    const int left = static_cast<int>(static_cast<float>(c) * (1.0f / g) * static_cast<float>(w));
    const int right = static_cast<int>(static_cast<float>(c + 1) * (1.0f / g) * static_cast<float>(w));
    if (c != mCurrentCell)
    {
        mCurrentCell = c;
        mCellPoints.clear();
        float yL = 0.0f, yR = 0.0f;
        int s = 0;
        for (size_t j = 0; j < mPointCentres.size(); ++j)
        {
            const juce::Point<int> p = mPointCentres[j];
            if (left <= p.x && p.x <= right)
                mCellPoints.push_back(static_cast<int>(j));
            if (j + 1 < mPointCentres.size())
            {
                const juce::Point<int> q = mPointCentres[j + 1];
                const auto* segment = mEditor->GetSegment(static_cast<int>(j));
                const float k = segment ? segment->GetTension() : 0.0f;
                if (p.x < left && left <= q.x)
                {
                    yL = IMultiPointEnvelopeEditor::ComputeExpCurveValue(static_cast<float>(p.x), static_cast<float>(p.y),
                                                                          static_cast<float>(q.x), static_cast<float>(q.y),
                                                                          static_cast<float>(left), k);
                    s = static_cast<int>(j);
                }
                if (p.x <= right && right < q.x)
                    yR = IMultiPointEnvelopeEditor::ComputeExpCurveValue(static_cast<float>(p.x), static_cast<float>(p.y),
                                                                          static_cast<float>(q.x), static_cast<float>(q.y),
                                                                          static_cast<float>(right), k);
            }
        }
        while (mCellPoints.size() < 4)
        {
            // A point the editor refuses (at its maximum) is not recorded: nothing may move it.
            if (mEditor->AddPoint(left + 1, 0, 0.5f, 0.5f, true) < 0)
                break;
            mCellPoints.push_back((mCellPoints.empty() ? s : mCellPoints.back()) + 1);
        }
        while (mCellPoints.size() > 4)
        {
            const int before = mEditor->GetNbPoints();
            mEditor->RemovePoint(mCellPoints.back() - 1, true);
            if (mEditor->GetNbPoints() == before)
                break;
            mCellPoints.pop_back();
        }
        SyncCentres();
        if (mCellPoints.empty())
            return;
        mEditor->MovePoint(left, c == 0 ? h : static_cast<int>(yL), mCellPoints.front(), true, false);
        if (c != mGrid - 1)
            mEditor->MovePoint(right, static_cast<int>(yR), mCellPoints.back(), true, false);
    }
    if (mCellPoints.size() < 4)
        return;
    int second = h, third = h;
    switch (mTool != nullptr ? mTool->GetSelectedShape() : 0)
    {
    case 0: second = inY; third = inY; break;
    case 1: second = inY; third = h; break;
    case 2: second = h; third = inY; break;
    default: break;
    }
    mEditor->MovePoint(left, second, mCellPoints[1], true, false);
    mEditor->MovePoint(right, third, mCellPoints[2], true, false);
    SyncCentres();
}

void MsegShapeDrawer::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        if (inEvent.mods.isRightButtonDown())
        {
            const int down = juce::roundToInt(inEvent.mouseDownPosition.x);
            const int x = juce::roundToInt(inEvent.position.x);
            mSelection = {std::min(down, x), 0, std::abs(juce::roundToInt(inEvent.position.x - inEvent.mouseDownPosition.x)),
                          getHeight()};
            repaint();
        }
        else if (inEvent.mods.isLeftButtonDown())
            DrawShapeAt(juce::roundToInt(inEvent.position.x), juce::roundToInt(inEvent.position.y));
    });
}

void MsegShapeDrawer::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        if (mSelection.getWidth() > 0 && mEditor != nullptr)
        {
            SyncCentres();
            std::vector<int> selected;
            // The first point anchors the envelope at its start: a range never takes it.
            for (size_t j = 1; j < mPointCentres.size(); ++j)
                if (mPointCentres[j].x >= mSelection.getX() && mPointCentres[j].x <= mSelection.getRight())
                    selected.push_back(static_cast<int>(j));
            std::sort(selected.begin(), selected.end());
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                mEditor->RemovePoint(*it, true);
            SyncCentres();
        }
        mSelection = {};
        repaint();
        mCurrentCell = -1;
        setMouseCursor(mPenCursor);
    });
}

void MsegShapeDrawer::PaintForeground(juce::Graphics& g)
{
    SmartComponent::PaintForeground(g);
    if (mSelection.getWidth() > 0)
    {
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(38)));
        g.fillRect(mSelection);
    }
}

} // namespace Norvane::JuceNorvaneLib
