#include "DeclarativeUI/SmartComponent.h"

#include "CLog.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "JuceText.h"
#include "NorvaneImageManager.h"

#include <cmath>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

bool IsUnset(const juce::Colour& inColour)
{
    return inColour.getARGB() == 0x00ffffffu;
}

} // namespace

// Children

void SmartComponent::RegisterChild(SmartComponent* inChild)
{
    ChildEntry entry;
    entry.mName = inChild->getName().toStdString();
    entry.mChild.reset(inChild);
    // A parent without a size yet gives its children no fractions (rather than infinite ones).
    const float inverseWidth = getWidth() > 0 ? 1.0f / static_cast<float>(getWidth()) : 0.0f;
    const float inverseHeight = getHeight() > 0 ? 1.0f / static_cast<float>(getHeight()) : 0.0f;
    const juce::Rectangle<int> bounds = inChild->getBounds();
    entry.mFraction[0] = static_cast<float>(bounds.getX()) * inverseWidth;
    entry.mFraction[1] = static_cast<float>(bounds.getY()) * inverseHeight;
    entry.mFraction[2] = static_cast<float>(bounds.getWidth()) * inverseWidth;
    entry.mFraction[3] = static_cast<float>(bounds.getHeight()) * inverseHeight;
    entry.mAbsolute[0] = bounds.getX();
    entry.mAbsolute[1] = bounds.getY();
    entry.mAbsolute[2] = bounds.getWidth();
    entry.mAbsolute[3] = bounds.getHeight();
    if (inChild->getParentComponent() != this)
        addChildComponent(inChild);
    mLastChildName = entry.mName;
    mChildren.push_back(std::move(entry));
}

SmartComponent* SmartComponent::GetChildComponent(const std::string& inName, bool inRecursive, int inDepth)
{
    for (auto& entry : mChildren)
        if (entry.mChild->getName().toStdString() == inName)
            return entry.mChild.get();
    SmartComponent* held = GetHeldChild();
    if (held && held->getName().toStdString() == inName)
        return held;
    if (inRecursive)
    {
        for (auto& entry : mChildren)
            if (SmartComponent* found = entry.mChild->GetChildComponent(inName, true, inDepth + 1))
                return found;
        if (held)
            if (SmartComponent* found = held->GetChildComponent(inName, true, inDepth + 1))
                return found;
    }
    if (inDepth == 0)
        NLOG("gui", kLogInfo, "Child ", inName, " not found for component ", getName().toStdString(),
             " - recursive search : ", inRecursive ? 1 : 0);
    return nullptr;
}

SmartComponent* SmartComponent::UnregisterChild(const std::string& inName)
{
    for (auto entry = mChildren.begin(); entry != mChildren.end(); ++entry)
        if (entry->mName == inName)
        {
            SmartComponent* child = entry->mChild.release();
            mChildren.erase(entry);
            return child;
        }
    return nullptr;
}

void SmartComponent::UpdateChildRelativeBounds(juce::Component* inChild, int inX, int inY, int inW, int inH)
{
    for (auto& entry : mChildren)
    {
        if (entry.mChild.get() != inChild)
            continue;
        const double width = GetDrawingWidth();
        const double height = GetDrawingHeight();
        const double scale = GetScale();
        if (width > 0.0 && height > 0.0)
        {
            entry.mFraction[0] = inX / width;
            entry.mFraction[1] = inY / height;
            entry.mFraction[2] = inW / width;
            entry.mFraction[3] = inH / height;
        }
        entry.mAbsolute[0] = inX / scale;
        entry.mAbsolute[1] = inY / scale;
        entry.mAbsolute[2] = inW / scale;
        entry.mAbsolute[3] = inH / scale;
        return;
    }
}

SmartComponent* SmartComponent::FindParentSmartComponent() const
{
    for (juce::Component* parent = getParentComponent(); parent; parent = parent->getParentComponent())
        if (auto* smart = dynamic_cast<SmartComponent*>(parent))
            return smart;
    return nullptr;
}

void SmartComponent::UpdateBoundsInParent(juce::Component* inComponent)
{
    for (juce::Component* parent = inComponent->getParentComponent(); parent; parent = parent->getParentComponent())
        if (auto* smart = dynamic_cast<SmartComponent*>(parent))
        {
            const juce::Rectangle<int> bounds = inComponent->getBounds();
            smart->UpdateChildRelativeBounds(inComponent, bounds.getX(), bounds.getY(), bounds.getWidth(),
                                             bounds.getHeight());
            return;
        }
}

void SmartComponent::UpdateRelativeChildBounds()
{
    const double width = getWidth();
    const double height = getHeight();
    for (auto& entry : mChildren)
    {
        SmartComponent& child = *entry.mChild;
        const double* f = entry.mFraction;
        const double* a = entry.mAbsolute;
        switch (child.mRelativeBoundsMode)
        {
        case 1:
            child.setBounds(static_cast<int>(width * f[0] + 0.5), static_cast<int>(height * f[1] + 0.5),
                            static_cast<int>(width * f[2] + 0.5), static_cast<int>(height * f[3] + 0.5));
            break;
        case 2:
        {
            const double s = GetScale();
            child.setBounds(static_cast<int>(s * a[0] + 0.5), static_cast<int>(s * a[1] + 0.5),
                            static_cast<int>(s * a[2] + 0.5), static_cast<int>(s * a[3] + 0.5));
            break;
        }
        case 3:
        {
            const double z = mRenderState ? mRenderState->mMaxDisplayScale.load() : 1.0;
            child.setBounds(static_cast<int>((z * a[0] + 1.0) * 0.5), static_cast<int>((z * a[1] + 1.0) * 0.5),
                            static_cast<int>((z * a[2] + 1.0) * 0.5), static_cast<int>((z * a[3] + 1.0) * 0.5));
            break;
        }
        default: break;
        }
    }
    UpdateDrawablesSize();
    Emit(mSignalHeightChanged, getHeight());
    Emit(mSignalWidthChanged, getWidth());
}

// Images

bool SmartComponent::AddImage(const std::string& inKey, const std::string& inPath, bool inCheckCase)
{
    if (inPath.empty())
        return false;
    auto* images = NorvaneImageManager::GetInstance();
    std::string resolved;
    if (!images->ResolveImagePath(inPath, resolved, false, inCheckCase))
        return false;
    for (auto& entry : mImages)
        if (entry.mKey == inKey)
        {
            entry.mPath = resolved;
            return true;
        }
    if (!images->GetFullPath(resolved).empty())
        mImages.push_back({inKey, resolved});
    return true;
}

bool SmartComponent::AddImageStrip(const std::string& inKey, const std::string& inPath)
{
    if (inPath.empty())
        return false;
    auto* images = NorvaneImageManager::GetInstance();
    std::string resolved;
    if (!images->ResolveImagePath(inPath, resolved, true, true))
        return false;
    for (auto& entry : mImages)
        if (entry.mKey == inKey)
        {
            images->ReloadImageStrip(resolved);
            entry.mPath = resolved;
            return true;
        }
    mImages.push_back({inKey, resolved});
    return true;
}

bool SmartComponent::HasImage(const std::string& inKey) const
{
    for (const auto& entry : mImages)
        if (entry.mKey == inKey)
            return true;
    return false;
}

std::string SmartComponent::GetImagePath(const std::string& inKey) const
{
    for (const auto& entry : mImages)
        if (entry.mKey == inKey)
            return entry.mPath;
    return std::string();
}

juce::Image* SmartComponent::GetImageByKey(const std::string& inKey)
{
    if (!HasImage(inKey))
        return nullptr;
    return NorvaneImageManager::GetInstance()->GetOrLoadImage(GetImagePath(inKey));
}

juce::Image SmartComponent::GetImage(const std::string& inKey, uint32_t inFrame)
{
    if (!HasImage(inKey))
        return juce::Image();
    return NorvaneImageManager::GetInstance()->GetImageFromStrip(GetImagePath(inKey), inFrame);
}

bool SmartComponent::GetImageSize(const std::string& inKey, int& outWidth, int& outHeight) const
{
    if (!HasImage(inKey))
        return false;
    auto* images = NorvaneImageManager::GetInstance();
    return images->GetRememberedImageFileSize(images->GetFullPath(GetImagePath(inKey)), outWidth, outHeight);
}

bool SmartComponent::GetImageStripFrameSize(const std::string& inKey, uint32_t inFrame, int& outWidth,
                                            int& outHeight) const
{
    if (!HasImage(inKey))
        return false;
    auto* images = NorvaneImageManager::GetInstance();
    const std::string frame = NorvaneImageManager::GetStripFramePath(GetImagePath(inKey), inFrame);
    return images->GetRememberedImageFileSize(images->GetFullPath(frame), outWidth, outHeight);
}

void SmartComponent::SetSizeFromImage(const std::string& inKey)
{
    int width = 0;
    int height = 0;
    if (!GetImageSize(inKey, width, height))
        return;
    setBounds(getX(), getY(), getWidth() > 0 ? getWidth() : width, getHeight() > 0 ? getHeight() : height);
}

// Text

void SmartComponent::SetDisplayedText(const std::string& inText)
{
    if (inText == mText)
        return;
    mText = inText;
    Emit(mSignalTextChanged, inText);
    Emit(mSignalTextChangedVoid);
    if (mTextMultiline && mFitHeightToText)
        FitHeightToText(false);
    else if (mFitWidthToText)
        FitWidthToText();
}

void SmartComponent::FitHeightToText(bool inLayout)
{
    const juce::Font font = GetComponentEffectiveFont();
    const float height = HasTextArea() ? GetTextBounds(inLayout).getBottom() : font.getHeight();
    SetHeight(static_cast<int>(std::ceil(height)));
    NDrawable::SetFont(font);
    UpdateBoundsInParent(this);
}

void SmartComponent::FitWidthToText()
{
    const juce::Font font = GetComponentEffectiveFont();
    const float width = font.getStringWidthFloat(Norvane::ToJuceString(" " + mText + " "));
    SetWidth(static_cast<int>(std::ceil(width)));
    UpdateBoundsInParent(this);
}

// Painting

void SmartComponent::RecomputeAncestorSnapshotted()
{
    const SmartComponent* parent = FindParentSmartComponent();
    mAncestorSnapshotted = parent && (parent->mSnapshotMode || parent->mAncestorSnapshotted);
}

namespace {

// Excludes the component's excluded region from the clip for the scope.
class ExcludedRegion
{
public:
    ExcludedRegion(juce::Graphics& g, const SmartComponent& inComponent)
        : mGraphics(g)
    {
        const float* region = inComponent.mExcludedRegion;
        if (!(region[2] > 0.0f && region[3] > 0.0f))
            return;
        const float width = static_cast<float>(inComponent.getWidth());
        const float height = static_cast<float>(inComponent.getHeight());
        g.saveState();
        mSaved = true;
        g.excludeClipRegion({static_cast<int>(width * region[0]), static_cast<int>(height * region[1]),
                             static_cast<int>(width * region[2]), static_cast<int>(height * region[3])});
    }
    ~ExcludedRegion()
    {
        if (mSaved)
            mGraphics.restoreState();
    }

private:
    juce::Graphics& mGraphics;
    bool mSaved = false;
};

} // namespace

void SmartComponent::paint(juce::Graphics& g)
{
    Guard("paint", [&] {
        ExcludedRegion region(g, *this);
        RecomputeAncestorSnapshotted();
        const juce::Rectangle<float> area(0.0f, 0.0f, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
        if (mSnapshotMode)
        {
            if (mSnapshotImage && mSnapshotImage->isValid())
                g.drawImage(*mSnapshotImage, area);
        }
        else if (!mAncestorSnapshotted)
        {
            mSnapshotImage.reset();
            PaintBackground(g);
        }
    });
}

void SmartComponent::paintOverChildren(juce::Graphics& g)
{
    Guard("paintOverChildren", [&] {
        if (mSnapshotMode)
            return;
        ExcludedRegion region(g, *this);
        PaintForeground(g);
    });
}

void SmartComponent::PaintBackground(juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const juce::Rectangle<float> area(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    if (mReplacementImage)
    {
        g.drawImage(*mReplacementImage, area);
        return;
    }
    const bool enabled = isEnabled();
    const bool hovered = IsHovered();
    juce::Colour override(0x00ffffffu);
    if (!enabled)
        override = mBackgroundDisableColour;
    else if (hovered)
        override = mHoverColour;
    DrawBackground(g, isMouseButtonDown(), hovered, override, mBackgroundGradient);

    juce::Image* image = GetImageByKey("bg-image");
    juce::Image* hoverImage = GetImageByKey("bg-image-hover");
    const std::string path = GetImagePath("bg-image");
    if (NorvaneImageManager::IsSvgPath(path))
    {
        if (juce::Drawable* drawable = NorvaneImageManager::GetInstance()->GetDrawable(path))
        {
            g.setColour(mTextColour);
            drawable->replaceColour(juce::Colours::black, mTextColour);
            drawable->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
            drawable->replaceColour(mTextColour, juce::Colours::black);
        }
    }
    else
    {
        const bool clip = mBackgroundImageCorners;
        if (clip)
        {
            g.saveState();
            const float drawingWidth = static_cast<float>(GetDrawingWidth());
            const float radius = drawingWidth > 0.0f && mRelW > 0.0f ? drawingWidth * mRelW * mCornerSize : mCornerSize;
            juce::Path rounded;
            rounded.addRoundedRectangle(area, radius);
            g.reduceClipRegion(rounded);
        }
        juce::Image* shown = hovered && hoverImage ? hoverImage : image;
        if (shown)
            g.drawImage(*shown, 0, 0, width, height, 0, 0, shown->getWidth(), shown->getHeight());
        if (clip)
            g.restoreState();
    }
    if (mBorder)
        DrawBorder(g, mBorderColour, GetEffectiveBorderThickness(), {0, 0, width, height});
    if ((mDebugFlags & 1) && getName() != "RootWindow")
    {
        g.fillRect(area);
        g.drawText(getName(), area, juce::Justification::centred);
    }
    PaintText(g, mEllipsize);
    for (auto& drawable : mExtraDrawables)
        drawable->Draw(g);
    if (!IsUnset(mForegroundColour))
        DrawBackground(g, isMouseButtonDown() && enabled, hovered, mForegroundColour, mForegroundGradient);
}

void SmartComponent::PaintDisabledOverlay(juce::Graphics& g)
{
    if (!isEnabled() && !IsUnset(mDisableColour))
        DrawBackground(g, false, IsHovered(), mDisableColour, mForegroundGradient);
}

void SmartComponent::PaintForeground(juce::Graphics& g)
{
    if (mHighlight)
    {
        DrawBackground(g, false, false, juce::Colours::red.withAlpha(static_cast<juce::uint8>(0x33)), false);
        DrawBorder(g, juce::Colours::red, 3.0f, {});
    }
    if (mOutline)
        DrawBorder(g, mBgColour.getAlpha() != 0 ? mBgColour.contrasting(1.0f) : juce::Colours::yellow, 3.0f, {});
}

// Snapshots and OpenGL

juce::Image SmartComponent::CreateSnapshot()
{
    const float scale = GetDisplayScale(getScreenPosition());
    juce::Image image = createComponentSnapshot(getLocalBounds(), true, scale);
    juce::Graphics g(image);
    RenderOpenGLIntoContext(g, getLocalBounds());
    return image;
}

void SmartComponent::SnapshotIntoImage(juce::Image& ioTarget, juce::Rectangle<int> inArea)
{
    const float scale = GetDisplayScale(getScreenPosition());
    const juce::Rectangle<int> scaled = (inArea.toFloat() * scale).toNearestInt();
    if (!ioTarget.isValid() || !ioTarget.getBounds().contains(scaled) || scaled.isEmpty())
    {
        NLOG("gui", kLogError, "Could not create snapshot for component ", getName().toStdString());
        return;
    }
    juce::Image part = ioTarget.getClippedImage(scaled);
    part.clear(part.getBounds(), juce::Colours::transparentBlack);
    juce::Graphics g(part);
    g.drawImageAt(createComponentSnapshot(inArea, true, scale), 0, 0);
    RenderOpenGLIntoContext(g, inArea);
}

void SmartComponent::RefreshSnapshots()
{
    if (mSnapshotMode && mSnapshotRefreshAllowed)
    {
        mSnapshotMode = false;
        mSnapshotImage = std::make_shared<juce::Image>(CreateSnapshot());
        mSnapshotMode = true;
        return;
    }
    for (juce::Component* child : getChildren())
        if (child->isVisible())
            if (auto* smart = dynamic_cast<SmartComponent*>(child))
                smart->RefreshSnapshots();
}

void SmartComponent::RenderOpenGL(juce::Point<int> inOffset)
{
    using namespace juce::gl;
    RecomputeAncestorSnapshotted();
    if (mSnapshotMode || mAncestorSnapshotted || !mRenderState)
        return;
    if (UsesOpenGL())
        RenderOpenGLContent();
    for (juce::Component* component : getChildren())
    {
        auto* child = dynamic_cast<SmartComponent*>(component);
        if (!child || !child->isVisible())
            continue;
        const juce::Point<int> childOffset = inOffset + child->getPosition();
        if (!mRenderState->mRootComponent)
        {
            child->RenderOpenGL(childOffset);
            continue;
        }
        const int rootHeight = mRenderState->mRootComponent->getHeight();
        mRenderState->AddRepaintArea({inOffset.x + child->getX(),
                                      rootHeight - child->getHeight() - child->getY() - inOffset.y,
                                      child->getWidth(), child->getHeight()});
        const auto& queue = mRenderState->mRepaintAreas;
        if (queue.empty() || (queue.back().getWidth() > 0 && queue.back().getHeight() > 0))
        {
            if (child->UsesOpenGL())
            {
                glEnable(GL_LINE_SMOOTH);
                glMatrixMode(GL_PROJECTION);
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glLoadIdentity();
            }
            child->RenderOpenGL(childOffset);
        }
        mRenderState->ClearRepaintAreas();
    }
}

void SmartComponent::RenderOpenGLIntoContext(juce::Graphics& g, juce::Rectangle<int> inArea)
{
    using namespace juce::gl;
    if (!mRenderState || !mRenderState->mOpenGLContext || !mRenderState->mNeedsOpenGL || !NeedsOpenGL())
        return;
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
    mRenderState->AddRepaintArea(inArea);
    const int rootHeight = mRenderState->mRootComponent ? mRenderState->mRootComponent->getHeight() : getHeight();
    if (isVisible())
        RenderOpenGL({0, std::max(0, rootHeight - getHeight())});
    mRenderState->ClearRepaintAreas();
    juce::Image* readBack = mRenderState->mReadBackImage;
    if (!readBack || !readBack->isValid())
        return;
    {
        juce::Image::BitmapData data(*readBack, juce::Image::BitmapData::writeOnly);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, readBack->getWidth(), readBack->getHeight(), GL_BGRA_EXT, GL_UNSIGNED_BYTE, data.data);
    }
    juce::Rectangle<int> clip = g.getClipBounds();
    clip.setY(std::max(0, clip.getY()));
    clip = clip.getIntersection(readBack->getBounds());
    if (clip.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.addTransform(juce::AffineTransform::verticalFlip(static_cast<float>(readBack->getHeight())));
    g.drawImageAt(readBack->getClippedImage(clip), clip.getX(), readBack->getHeight() - clip.getBottom());
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
