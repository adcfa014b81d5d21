#pragma once

#include "AttributesHolder.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "NDrawable.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class IViewControlled;
class UIBuilder;
struct ViewRenderState;

// The base of every widget built from the GUI XML: a JUCE component with drawing attributes,
// named signals and slots created on demand, listeners, named children laid out relative to its
// size, named images and its own painting. Message thread only.
class SmartComponent : public juce::Component, public NDrawable, public Slots, public Signals
{
public:
    explicit SmartComponent(const std::string& inName);
    ~SmartComponent() override;

    // JUCE callbacks. None lets an exception out: what a listener or a slot throws is logged.
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    void setVisible(bool inVisible) override;
    void enablementChanged() override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    // Re-makes the snapshots of the subtree (JUCE has no such call: the tree forwards it itself).
    virtual void RefreshSnapshots();

    virtual void RenderOpenGL(juce::Point<int> inOffset);
    virtual void UpdateAfterChildrenLoading() {}
    virtual void InitAfterAllGUILoaded(UIBuilder* /*inBuilder*/) {}
    virtual void PostInitAfterAllGUILoaded() {}
    // Called after every component's InitAfterAllGUILoaded, at the end of the build.
    virtual void InitAsynchronouslyAtTheEnd() {}
    virtual void PaintBackground(juce::Graphics& g);
    virtual void PaintDisabledOverlay(juce::Graphics& g);
    virtual void PaintForeground(juce::Graphics& g);
    virtual void RenderOpenGLContent() {}
    virtual void OpenGLContextCreated();
    virtual void OpenGLContextClosing();
    virtual bool UsesOpenGL() const { return mUsesOpenGL; }
    virtual void AttachRenderState();
    virtual void RegisterOpenGLUse();
    virtual void UpdateDrawablesSize();
    virtual void UpdateRelativeChildBounds();
    virtual void UpdateScale();
    virtual void SetSkin(const std::string& inSkin);
    virtual void ApplySkin();
    // Sets the component's bounds (the drawing's size follows on resize).
    void SetSize(int inWidth, int inHeight) override;
    virtual void SetHeight(int inHeight);
    virtual void SetWidth(int inWidth);
    virtual int GetMaxHeightOnScreen();
    virtual float GetScale() const;
    virtual juce::Rectangle<int> GetScaledBounds() const;
    virtual void UpdateOnColorChanged() {}
    virtual void Open(const std::string& inName);
    virtual void Close(const std::string& inName);
    virtual void OpenOrClose(int inValue);
    virtual void CloseOrOpen(int inValue);
    virtual const juce::Colour& GetHoverColour() const { return mHoverColour; }
    virtual void SetURL(const std::string& inURL);
    virtual bool ShouldSaveBounds() const { return mShouldSaveBounds; }
    virtual void SetShouldSaveBounds(bool inSave) { mShouldSaveBounds = inSave; }
    virtual void NotifyVisibilityChanged(bool inShowing);
    virtual void SetAlpha(float inAlpha, bool inIncludeChildren);
    virtual bool IsHovered() const;
    // Whether the mouse is over inComponent (or, with inWithChildren, over one of its children), as
    // the last mouse event placed it: JUCE's own check asks the X server where the pointer is, a
    // round trip at every paint of a hovered widget. While a button is held the pointer's live
    // position still decides, so a drag that leaves the widget stops hovering it as before.
    static bool IsPointerOver(const juce::Component& inComponent, bool inWithChildren);
    virtual bool NeedsOpenGL() const;
    virtual void SetSizeFromImage(const std::string& inKey);

    // Drawing overrides.
    void SetText(const std::string& inText) override { SetDisplayedText(inText); }
    void SetTextColour(const juce::Colour& inColour) override;
    const AttributeRegistry& GetAttributes() const override;

    // Listeners (not owned).
    void AddListener(ISmartComponentListener* inListener);
    void RemoveListener(ISmartComponentListener* inListener);

    // Children (owned).
    void RegisterChild(SmartComponent* inChild);
    // A recursive search also looks through the child a component holds outside its list.
    SmartComponent* GetChildComponent(const std::string& inName, bool inRecursive = false, int inDepth = 0);
    SmartComponent* UnregisterChild(const std::string& inName);
    // A child taken out of the list and held by the component itself (a viewport's content).
    virtual SmartComponent* GetHeldChild() const { return nullptr; }
    void UpdateChildRelativeBounds(juce::Component* inChild, int inX, int inY, int inW, int inH);
    static void UpdateBoundsInParent(juce::Component* inComponent);
    SmartComponent* FindParentSmartComponent() const;
    const std::string& GetLastChildName() const { return mLastChildName; }

    // Images, by key.
    bool AddImage(const std::string& inKey, const std::string& inPath, bool inCheckCase);
    bool AddImageStrip(const std::string& inKey, const std::string& inPath);
    bool HasImage(const std::string& inKey) const;
    std::string GetImagePath(const std::string& inKey) const;
    juce::Image* GetImageByKey(const std::string& inKey);
    juce::Image GetImage(const std::string& inKey, uint32_t inFrame);
    bool GetImageSize(const std::string& inKey, int& outWidth, int& outHeight) const;
    bool GetImageStripFrameSize(const std::string& inKey, uint32_t inFrame, int& outWidth, int& outHeight) const;

    // Text.
    void SetDisplayedText(const std::string& inText);
    void FitHeightToText(bool inLayout);
    void FitWidthToText();
    juce::Font GetComponentEffectiveFont() const;

    // Snapshots.
    juce::Image CreateSnapshot();
    void SnapshotIntoImage(juce::Image& ioTarget, juce::Rectangle<int> inArea);
    void SetReplacementImage(std::shared_ptr<juce::Image> inImage) { mReplacementImage = std::move(inImage); }
    void RenderOpenGLIntoContext(juce::Graphics& g, juce::Rectangle<int> inArea);

    // Attributes read from the GUI XML.
    static void GetSmartComponentAttribute(rapidxml::xml_node<char>* inNode, SmartComponent* ioComponent,
                                           UIBuilderContext& ioContext);
    static std::unique_ptr<IDrawable> CopyDrawable(const IDrawable* inDrawable);
    static AttributeRegistry& DeclareImageAttribute(AttributeRegistry& ioTable, const std::string& inName);
    void SetDropShadow(bool inOn);

    void SetViewController(IViewControlled* inController) { mViewController = inController; }
    IViewControlled* GetViewController() const { return mViewController; }
    void SetRenderState(ViewRenderState* inState) { mRenderState = inState; }
    ViewRenderState* GetRenderState() const { return mRenderState; }

    // The text that the mouse log lines give of the component at the event's position.
    std::string Describe(const juce::MouseEvent& inEvent) const;

    bool mHighlight = false;
    bool mOutline = false;
    float mExcludedRegion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int mInitialBounds[4] = {0, 0, 0, 0};
    bool mSnapshotMode = false;
    bool mSnapshotRefreshAllowed = false;
    bool mAncestorSnapshotted = false;
    std::shared_ptr<juce::Image> mSnapshotImage;
    std::shared_ptr<juce::Image> mReplacementImage;
    juce::Colour mDisableColour{0xd4555555u};
    juce::Colour mBackgroundDisableColour{0x00ffffffu};
    juce::Colour mForegroundColour{0x00ffffffu};
    juce::Colour mHoverColour;
    juce::Colour mTextDisableColour{0x00ffffffu};
    juce::Colour mEnabledTextColour{0x00ffffffu};
    bool mBackgroundGradient = false;
    bool mForegroundGradient = false;
    std::string mURL;
    bool mCheckBounds = true;
    bool mShouldSaveBounds = true;
    bool mBrowserState = false;
    bool mUsesOpenGL = false;
    bool mForcedHover = false;
    bool mRequestedVisibility = true;
    bool mAlphaHitTestDisabled = false;
    float mAlphaHitTestThreshold = 0.2509804f;
    std::unique_ptr<juce::DropShadowEffect> mDropShadow;
    bool mEllipsize = false;
    bool mBackgroundImageCorners = false;
    bool mFitHeightToText = false;
    bool mFitWidthToText = false;
    int mPopupPosition[2] = {0x7fffffff, 0x7fffffff};
    std::vector<std::unique_ptr<IDrawable>> mExtraDrawables;
    bool mClickOnMouseDown = false;
    int mRelativeBoundsMode = 1;
    int32_t mDebugFlags = 0;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    bool CreateSignalOnDemand(const std::string& inName) override;

    // Creates a built-in signal into its member and registers it under its name.
    template <typename SignalType>
    bool CreateBuiltInSignal(std::unique_ptr<SignalType>& ioMember, const std::string& inName)
    {
        ioMember = std::make_unique<SignalType>();
        RegisterSignal(inName, ioMember.get());
        return true;
    }

    // Emits a built-in signal when somebody asked for it.
    template <typename SignalType, typename... Args>
    static void Emit(const std::unique_ptr<SignalType>& inSignal, Args&&... inArgs)
    {
        if (inSignal)
            (*inSignal)(std::forward<Args>(inArgs)...);
    }

    // Runs a JUCE callback's work; an exception is logged with the callback's name, never passed on.
    void Guard(const char* inCallback, const std::function<void()>& inWork);

    template <typename Function>
    void ForEachListener(Function&& inFunction)
    {
        // A copy: a listener may detach itself (or another) while it is told.
        const std::set<ISmartComponentListener*> listeners = mListeners;
        for (ISmartComponentListener* listener : listeners)
            inFunction(listener);
    }

    struct ChildEntry
    {
        std::string mName;
        std::unique_ptr<SmartComponent> mChild;
        double mFraction[4] = {0.0, 0.0, 0.0, 0.0};
        double mAbsolute[4] = {0.0, 0.0, 0.0, 0.0};
    };

    struct ImageEntry
    {
        std::string mKey;
        std::string mPath;
    };

    std::set<ISmartComponentListener*> mListeners;
    IViewControlled* mViewController = nullptr;
    std::vector<ChildEntry> mChildren;
    std::vector<ImageEntry> mImages;
    ViewRenderState* mRenderState = nullptr;
    std::string mLastChildName;

    std::unique_ptr<SignalString> mSignalComponentChanged;
    std::unique_ptr<SignalString> mSignalMouseDown;
    std::unique_ptr<SignalVoid> mSignalMouseDownVoid;
    std::unique_ptr<SignalVoid> mSignalMouseUpVoid;
    std::unique_ptr<SignalVoid> mSignalMouseDoubleClickVoid;
    std::unique_ptr<SignalInt> mSignalMouseHover;
    std::unique_ptr<SignalVoid> mSignalIsVisible;
    std::unique_ptr<SignalVoid> mSignalIsNotVisible;
    std::unique_ptr<SignalInt> mSignalVisibilityChanged;
    std::unique_ptr<SignalVoid> mSignalSwitchToVisible;
    std::unique_ptr<SignalVoid> mSignalSwitchToNotVisible;
    std::unique_ptr<SignalInt> mSignalHeightChanged;
    std::unique_ptr<SignalInt> mSignalWidthChanged;
    std::unique_ptr<SignalInt> mSignalComponentDraggedY;
    std::unique_ptr<SignalString> mSignalTextChanged;
    std::unique_ptr<SignalVoid> mSignalTextChangedVoid;
    std::unique_ptr<SignalString> mSignalNewTooltipMessage;

private:
    void RecomputeAncestorSnapshotted();
    void LogMouse(const char* inWord, const juce::MouseEvent& inEvent, int inLevel) const;
    float GetDisplayScaleAt(juce::Point<int> inScreenPosition) const;
};

// The scale of the display holding a screen position; 1 with no display (headless).
float GetDisplayScale(juce::Point<int> inScreenPosition);
// The user area of the display holding a screen position; empty with no display.
juce::Rectangle<int> GetDisplayUserArea(juce::Point<int> inScreenPosition);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
