/*
 * Covers a widget's lifetime, its signals and slots on demand, and its changes of visibility,
 * size, skin, text colour, opacity and OpenGL use. A signal or slot comes into being when its name
 * is asked for; a signal nobody asked for stays null and Emit skips it, while names unknown here
 * go to the view controller. Skin, opacity, scale and OpenGL context calls run down the tree
 * through mChildren. The render state goes the same way by pointer, each component taking its
 * parent's, so a parent has to be attached before its children.
 */
#include "DeclarativeUI/SmartComponent.h"

#include "CLog.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "JuceText.h"
#include "NColour.h"
#include "NorvaneImageManager.h"

#include <cctype>
#include <cmath>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

SmartComponent::SmartComponent(const std::string& inName)
    : juce::Component(Norvane::ToJuceString(inName))
    , NDrawable(inName)
    , mHoverColour(NColour::GetInstance()->GetColour("sc-hover"))
{
    // Without JUCE's automatic repaint on mouse activity, a change of look on hover or press needs
    // its own repaint() call.
    setRepaintsOnMouseActivity(false);
    // JUCE components start out invisible. The qualified call sets the flag without running this
    // class's setVisible override on a half-built object.
    juce::Component::setVisible(true);
}

SmartComponent::~SmartComponent()
{
    // Nothing connected to this component's slots may run from here on.
    ExpireSlotConnections();
    // Listeners are told while the signals, children and images still exist. The derived part of
    // the object is already gone, so a callback can use it only as a SmartComponent.
    ForEachListener([this](ISmartComponentListener* inListener) { inListener->onSmartComponentDeleted(this); });
    mListeners.clear();
    mViewController = nullptr;
    // The signals go before the Signals base, which holds raw pointers to them. From here on Emit
    // finds null members and does nothing.
    mSignalComponentChanged.reset();
    mSignalMouseDown.reset();
    mSignalMouseDownVoid.reset();
    mSignalMouseUpVoid.reset();
    mSignalMouseDoubleClickVoid.reset();
    mSignalMouseHover.reset();
    mSignalIsVisible.reset();
    mSignalIsNotVisible.reset();
    mSignalVisibilityChanged.reset();
    mSignalSwitchToVisible.reset();
    mSignalSwitchToNotVisible.reset();
    mSignalHeightChanged.reset();
    mSignalWidthChanged.reset();
    mSignalComponentDraggedY.reset();
    mSignalTextChanged.reset();
    mSignalTextChangedVoid.reset();
    mSignalNewTooltipMessage.reset();
    mLastChildName.clear();
    // Deletes the child components while the juce::Component base of this parent is still alive,
    // so each can still take itself out of it.
    mChildren.clear();
    mExtraDrawables.clear();
    // JUCE keeps only a raw pointer to the effect, so it is detached before mDropShadow frees it.
    // An effect set by other code is left in place.
    if (getComponentEffect() == mDropShadow.get())
        setComponentEffect(nullptr);
    mDropShadow.reset();
    mImages.clear();
    mURL.clear();
    mSnapshotImage.reset();
    mReplacementImage.reset();
}

// Runs the work synchronously, so lambdas may capture locals by reference. Work that throws is
// abandoned at that point; steps already done are not undone.
void SmartComponent::Guard(const char* inCallback, const std::function<void()>& inWork)
{
    try
    {
        inWork();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Exception in ", inCallback, " of component ", getName().toStdString(), ": ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Exception in ", inCallback, " of component ", getName().toStdString(),
             ": unknown exception");
    }
}

namespace {

std::string UpperCase(std::string inText)
{
    // Works byte by byte, so a character of several bytes is not converted as a unit. The cast
    // matters because toupper is undefined for negative char values.
    for (char& c : inText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return inText;
}

} // namespace

// Meant for names not yet registered: creating a built-in signal again would replace the object in
// the member, while RegisterSignal refuses the second entry and keeps the pointer to the first.
bool SmartComponent::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "ComponentChanged")
        return CreateBuiltInSignal(mSignalComponentChanged, inName);
    if (inName == "MouseDown")
        return CreateBuiltInSignal(mSignalMouseDown, inName);
    if (inName == "MouseDownVoid")
        return CreateBuiltInSignal(mSignalMouseDownVoid, inName);
    if (inName == "MouseUpVoid")
        return CreateBuiltInSignal(mSignalMouseUpVoid, inName);
    if (inName == "MouseDoubleClickVoid")
        return CreateBuiltInSignal(mSignalMouseDoubleClickVoid, inName);
    if (inName == "MouseHover")
        return CreateBuiltInSignal(mSignalMouseHover, inName);
    if (inName == "IsVisible")
        return CreateBuiltInSignal(mSignalIsVisible, inName);
    if (inName == "IsNotVisible")
        return CreateBuiltInSignal(mSignalIsNotVisible, inName);
    if (inName == "VisibilityChanged")
        return CreateBuiltInSignal(mSignalVisibilityChanged, inName);
    if (inName == "SwitchToVisible")
        return CreateBuiltInSignal(mSignalSwitchToVisible, inName);
    if (inName == "SwitchToNotVisible")
        return CreateBuiltInSignal(mSignalSwitchToNotVisible, inName);
    if (inName == "HeightChanged")
        return CreateBuiltInSignal(mSignalHeightChanged, inName);
    if (inName == "WidthChanged")
        return CreateBuiltInSignal(mSignalWidthChanged, inName);
    if (inName == "ComponentDraggedY")
        return CreateBuiltInSignal(mSignalComponentDraggedY, inName);
    if (inName == "TextChanged")
        return CreateBuiltInSignal(mSignalTextChanged, inName);
    if (inName == "TextChangedVoid")
        return CreateBuiltInSignal(mSignalTextChangedVoid, inName);
    if (inName == "NewTooltipMessage")
        return CreateBuiltInSignal(mSignalNewTooltipMessage, inName);
    // Without a view controller an unknown name is simply refused.
    return mViewController ? mViewController->RegisterSignal(this, inName) : false;
}

// The slots capture this and are stored in the object's own registry. They call virtual methods,
// so a derived class changes what a slot does by overriding the method, not by registering the
// name again.
bool SmartComponent::CreateSlotOnDemand(const std::string& inName)
{
    using StringSlot = std::function<void(const std::string&)>;
    using IntSlot = std::function<void(int)>;
    using VoidSlot = std::function<void()>;
    // Copied into each slot that uses it, so it may outlive this call; it holds nothing but this.
    auto refresh = [this] { repaint(); };

    if (inName == "SetSkin")
        RegisterSlot(inName, StringSlot([this](const std::string& v) { SetSkin(v); }));
    else if (inName == "SetImage")
        RegisterSlot(inName, StringSlot([this](const std::string& v) { AddImageStrip("image", v); }));
    else if (inName == "UpdateOnColorChanged")
        RegisterSlot(inName, VoidSlot([this] { UpdateOnColorChanged(); }));
    else if (inName == "SetText")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) { SetText(v); refresh(); }));
    else if (inName == "SetTextUpperCase")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) { SetText(UpperCase(v)); refresh(); }));
    else if (inName == "SetTextColor")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) { SetTextColour(HexStringToColour(v)); refresh(); }));
    else if (inName == "SetTextDisableColor")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) {
            mTextDisableColour = HexStringToColour(v);
            // The new disabled colour shows at once only if the component is disabled now;
            // otherwise it waits for enablementChanged.
            mTextColour = isEnabled() ? mEnabledTextColour : mTextDisableColour;
            refresh();
        }));
    else if (inName == "SetBackgroundColor")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) { mBgColour = HexStringToColour(v); refresh(); }));
    else if (inName == "SetBorderColor")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) { mBorderColour = HexStringToColour(v); refresh(); }));
    else if (inName == "DisplayBorder")
        RegisterSlot(inName, IntSlot([this, refresh](int v) { mBorder = v > 0; refresh(); }));
    else if (inName == "SetForegroundColor")
        RegisterSlot(inName, StringSlot([this, refresh](const std::string& v) { mForegroundColour = HexStringToColour(v); refresh(); }));
    else if (inName == "OpenComponent")
        RegisterSlot(inName, StringSlot([this](const std::string& v) { Open(v); }));
    else if (inName == "CloseComponent")
        RegisterSlot(inName, StringSlot([this](const std::string& v) { Close(v); }));
    else if (inName == "OpenComponentVoid")
        RegisterSlot(inName, VoidSlot([this] { Open(std::string()); }));
    else if (inName == "CloseComponentVoid")
        RegisterSlot(inName, VoidSlot([this] { Close(std::string()); }));
    else if (inName == "OpenOrCloseVoid")
        RegisterSlot(inName, VoidSlot([this] { CloseOrOpen(isVisible() ? 1 : 0); }));
    else if (inName == "OpenOrClose")
        RegisterSlot(inName, IntSlot([this](int v) { OpenOrClose(v); }));
    else if (inName == "CloseOrOpen")
        RegisterSlot(inName, IntSlot([this](int v) { CloseOrOpen(v); }));
    else if (inName == "SetHeight")
        RegisterSlot(inName, IntSlot([this](int v) { SetHeight(v); }));
    else if (inName == "SetWidth")
        RegisterSlot(inName, IntSlot([this](int v) { SetWidth(v); }));
    else if (inName == "SimulateMouseDown")
        RegisterSlot(inName, VoidSlot([this] {
            // Calls mouseDown directly with a made-up event at position 0,0, with no modifiers and
            // a click count of 0. JUCE's hit testing and event dispatch are bypassed.
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const juce::MouseEvent event(source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, this, this, juce::Time(), {},
                                         juce::Time(), 0, false);
            mouseDown(event);
        }));
    else if (inName == "SetEnabled")
        RegisterSlot(inName, IntSlot([this](int v) { setEnabled(v > 0); }));
    else if (inName == "SetDisabled")
        RegisterSlot(inName, IntSlot([this](int v) { setEnabled(v <= 0); }));
    else if (inName == "SetEnabledVoid")
        RegisterSlot(inName, VoidSlot([this] { setEnabled(true); }));
    else if (inName == "SetDisabledVoid")
        RegisterSlot(inName, VoidSlot([this] { setEnabled(false); }));
    else if (inName == "SetInterceptMouseClick")
        RegisterSlot(inName, IntSlot([this](int v) { setInterceptsMouseClicks(v > 0, v > 0); }));
    else if (inName == "SetUnderlined")
        RegisterSlot(inName, IntSlot([this, refresh](int v) {
            // Changes a copy of the font in effect, so typeface, size and style stay as they are
            // and only the underline differs.
            juce::Font font = GetComponentEffectiveFont();
            font.setUnderline(v > 0);
            NDrawable::SetFont(font);
            refresh();
        }));
    else
        return mViewController ? mViewController->RegisterSlot(this, inName) : false;
    // Reached after a branch above has registered the slot; the fallback has already returned the
    // controller's own answer.
    return true;
}

void SmartComponent::SetTextColour(const juce::Colour& inColour)
{
    mEnabledTextColour = inColour;
    // 0x00ffffff is the member's initial value and means that no disabled colour was set. The
    // first text colour then serves for both states: after red and then blue, the enabled text is
    // blue and the disabled text stays red.
    if (mTextDisableColour.getARGB() == 0x00ffffffu)
        mTextDisableColour = inColour;
    mTextColour = isEnabled() ? mEnabledTextColour : mTextDisableColour;
}

// JUCE's isEnabled() also takes the parents into account, so disabling a parent switches this text
// colour too.
void SmartComponent::enablementChanged()
{
    Guard("enablementChanged", [this] {
        mTextColour = isEnabled() ? mEnabledTextColour : mTextDisableColour;
        repaint();
    });
}

// The argument is ignored; it lets a string signal connect. Opening a visible component still
// emits IsVisible and VisibilityChanged(1), but SwitchToVisible needs a real change.
void SmartComponent::Open(const std::string&)
{
    // Read before setVisible, which would otherwise hide whether this call made the change.
    const bool wasVisible = isVisible();
    setVisible(true);
    Emit(mSignalIsVisible);
    Emit(mSignalVisibilityChanged, 1);
    if (!wasVisible)
        Emit(mSignalSwitchToVisible);
}

// Mirrors Open: closing a hidden component emits IsNotVisible and VisibilityChanged(0) but not
// SwitchToNotVisible.
void SmartComponent::Close(const std::string&)
{
    const bool wasVisible = isVisible();
    setVisible(false);
    Emit(mSignalIsNotVisible);
    Emit(mSignalVisibilityChanged, 0);
    if (wasVisible)
        Emit(mSignalSwitchToNotVisible);
}

void SmartComponent::OpenOrClose(int inValue)
{
    if (inValue > 0)
        Open(std::string());
    else
        Close(std::string());
}

// The inverse of OpenOrClose: 1 closes, 0 or less opens. The OpenOrCloseVoid slot passes 1 when
// visible, which makes it a toggle.
void SmartComponent::CloseOrOpen(int inValue)
{
    if (inValue > 0)
        Close(std::string());
    else
        Open(std::string());
}

void SmartComponent::SetSkin(const std::string& inSkin)
{
    auto* images = NorvaneImageManager::GetInstance();
    // The skin belongs to the shared image manager, not to this component. It is set first because
    // the image reloads and ApplySkin below depend on it.
    images->SetSkin(inSkin);
    // Image keys keep their skin placeholder: the images of the new skin replace the loaded ones.
    for (const ImageEntry& entry : mImages)
        if (!NorvaneImageManager::IsSvgPath(entry.mPath))
            images->ReloadImage(entry.mPath);
    ApplySkin();
    repaint();
}

void SmartComponent::ApplySkin()
{
    const std::string skin = NorvaneImageManager::GetInstance()->GetSkin();
    // A component without a colour style keeps the text colour it was given.
    if (!mTextColourStyle.empty())
        SetTextColour(NColour::GetInstance()->GetSkinColour(skin, mTextColourStyle));
    for (auto& drawable : mExtraDrawables)
        drawable->ApplyFontStyleColour(skin);
    for (auto& child : mChildren)
        child.mChild->ApplySkin();
    repaint();
}

// Keeps the top-left corner. The drawables are not resized here but in UpdateDrawablesSize.
void SmartComponent::SetSize(int inWidth, int inHeight)
{
    setBounds(getX(), getY(), inWidth, inHeight);
}

void SmartComponent::SetHeight(int inHeight)
{
    setBounds(getX(), getY(), getWidth(), inHeight);
}

void SmartComponent::SetWidth(int inWidth)
{
    setBounds(getX(), getY(), inWidth, getHeight());
}

float GetDisplayScale(juce::Point<int> inScreenPosition)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(inScreenPosition);
    return display && display->scale > 0.0 ? static_cast<float>(display->scale) : 1.0f;
}

juce::Rectangle<int> GetDisplayUserArea(juce::Point<int> inScreenPosition)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(inScreenPosition);
    return display ? display->userArea : juce::Rectangle<int>();
}

int SmartComponent::GetMaxHeightOnScreen()
{
    // With a user area 1040 high and getY() at 40, the answer is 1000.
    const juce::Rectangle<int> area = GetDisplayUserArea(getScreenPosition());
    if (!area.isEmpty())
        return area.getHeight() - getY();
    // No display (headless): the top-level component is the whole screen.
    const juce::Component* top = getTopLevelComponent();
    // Never null: a component without a parent is its own top level.
    return top->getHeight() - getY();
}

float SmartComponent::GetDisplayScaleAt(juce::Point<int> inScreenPosition) const
{
    return GetDisplayScale(inScreenPosition);
}

float SmartComponent::GetScale() const
{
    return mRenderState ? mRenderState->mScale : 1.0f;
}

// Scales about the origin, so the position moves as well: (10, 20, 100, 50) at scale 1.5 becomes
// (15, 30, 150, 75).
juce::Rectangle<int> SmartComponent::GetScaledBounds() const
{
    return getBounds().transformedBy(juce::AffineTransform::scale(GetScale()));
}

void SmartComponent::SetURL(const std::string& inURL)
{
    mURL = inURL;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void SmartComponent::SetAlpha(float inAlpha, bool inIncludeChildren)
{
    // The byte is transparency, not opacity: 0 is opaque and 255 invisible. Alpha 0.5 gives 127.5,
    // rounded to 128; values outside 0 to 1 are clamped.
    const int alphaByte = juce::jlimit(0, 255, static_cast<int>(std::lround(255.0 - inAlpha * 255.0)));
    // JUCE keeps the opacity itself; the byte decides whether it changes.
    const int currentByte = static_cast<int>(std::lround(255.0 - getAlpha() * 255.0));
    // After 0.5, a call with 0.499 also yields 128, so nothing is set.
    if (alphaByte != currentByte)
        setAlpha(1.0f - static_cast<float>(alphaByte) / 255.0f);
    // Runs even if this component's own byte did not change, since a child may have a different
    // opacity.
    if (inIncludeChildren)
        for (auto& child : mChildren)
            child.mChild->SetAlpha(inAlpha, true);
}

bool SmartComponent::IsHovered() const
{
    return IsPointerOver(*this, false) || mForcedHover;
}

bool SmartComponent::IsPointerOver(const juce::Component& inComponent, bool inWithChildren)
{
    // JUCE's own check off the message thread (the OpenGL pass answers from the mouse events there)
    // and while a button is held (the live pointer decides).
    if (!juce::MessageManager::getInstance()->isThisTheMessageThread() ||
        juce::Desktop::getInstance().getNumDraggingMouseSources() > 0)
        return inComponent.isMouseOver(inWithChildren);
    // No button is held here, so the dragging part of the JUCE call adds nothing and the component
    // found by the last mouse event decides.
    return inComponent.isMouseOverOrDragging(inWithChildren);
}

bool SmartComponent::NeedsOpenGL() const
{
    if (UsesOpenGL())
        return true;
    // A hidden child is skipped with its whole subtree. This component's own visibility is not
    // tested; that is left to the caller.
    for (const auto& child : mChildren)
        if (child.mChild->isVisible() && child.mChild->NeedsOpenGL())
            return true;
    return false;
}

void SmartComponent::AttachRenderState()
{
    // With no SmartComponent above, the state given through SetRenderState is kept. Otherwise the
    // parent's pointer replaces it, even when that is null.
    if (SmartComponent* parent = FindParentSmartComponent())
        mRenderState = parent->mRenderState;
    RegisterOpenGLUse();
}

// The flag is shared by the tree and only ever turned on here, so one user of OpenGL is enough and
// the order of calls does not matter. Unlike NeedsOpenGL, visibility plays no part.
void SmartComponent::RegisterOpenGLUse()
{
    if (mRenderState)
        mRenderState->mNeedsOpenGL = mRenderState->mNeedsOpenGL || UsesOpenGL();
}

// The base only passes the call on, so an override has to call it or the subtree below is not
// told.
void SmartComponent::OpenGLContextCreated()
{
    for (auto& child : mChildren)
        child.mChild->OpenGLContextCreated();
}

void SmartComponent::OpenGLContextClosing()
{
    for (auto& child : mChildren)
        child.mChild->OpenGLContextClosing();
}

void SmartComponent::UpdateDrawablesSize()
{
    // Qualified on purpose: the plain SetSize of this class sets the component's bounds and would
    // leave the drawing's size as it was.
    NDrawable::SetSize(getWidth(), getHeight());
    for (auto& drawable : mExtraDrawables)
        drawable->SetSize(getWidth(), getHeight());
}

void SmartComponent::UpdateScale()
{
    for (auto& child : mChildren)
        child.mChild->UpdateScale();
}

juce::Font SmartComponent::GetComponentEffectiveFont() const
{
    return GetEffectiveFont();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
