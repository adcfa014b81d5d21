#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Editor/DebugToolbar.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class UIBuilder;
class ViewComp;

// The root component of one editor window: hosts the persistent view component while the window
// exists, paints the error screen when the GUI failed to load, offers the developer toolbar
// (moving components, saving their bounds, rebuilding the GUI) and passes scale changes on.
class BaseView : public SmartComponent, public ISmartComponentListener
{
public:
    // Runs the view's Rebuild at its first tick, then stops.
    class RebuildHelper : public juce::Timer
    {
    public:
        explicit RebuildHelper(BaseView* inView) : mView(inView) {}
        void timerCallback() override;

    private:
        BaseView* mView;
    };

    static constexpr int kRebuildDelayMs = 100;

    BaseView(const std::string& inName, ViewComp* inViewComp, UIBuilder* inBuilder, bool inGuiLoaded);
    ~BaseView() override;

    void SetDebugToolbarVisible(bool inShow);
    bool IsDebugToolbarShown() const { return mDebugToolbarShown; }
    // The height the debug toolbar takes above the view component (0 when hidden).
    int GetDebugToolbarHeight() const;
    DebugToolbar& GetDebugToolbar() { return mDebugToolbar; }
    // Whether the editor's window shows (the OpenGL thread asks; any thread).
    virtual bool IsShowing() const;
    virtual void Rebuild();

    ViewComp* GetViewComp() const { return mViewComp; }
    void SetViewComp(ViewComp* inViewComp) { mViewComp = inViewComp; }
    UIBuilder* GetUIBuilder() const { return mBuilder; }
    // Hands the view a new builder (a rebuild while open); the debug toolbar follows its flag.
    void SetUIBuilder(UIBuilder* inBuilder);
    bool IsGuiLoaded() const { return mGuiLoaded; }
    void SetGuiLoaded(bool inLoaded);
    const std::string& GetOpenGLVersion() const { return mOpenGLVersion; }
    void SetOpenGLVersion(const std::string& inVersion) { mOpenGLVersion = inVersion; }
    // The error text the error screen shows.
    std::string GetErrorText() const;
    bool IsRebuildPending() const { return mRebuildHelper && mRebuildHelper->isTimerRunning(); }

    // Counts the paints of the window (software or OpenGL), for the first-frame wait.
    void paintOverChildren(juce::Graphics& g) override;
    int GetPaintCount() const { return mPaintCount.load(); }
    void PaintForeground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    void UpdateScale() override;
    void onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

protected:
    // What the view asks of its builder (nothing, false or empty without one).
    bool IsBuilderDebugOn() const;
    void SetBuilderDebugListener();
    void ClearBuilderDebugListener();
    std::string GetBuilderLastError() const;
    void ReloadBuilderImages();
    void SaveCurrentComponentBounds();

    ViewComp* mViewComp;
    UIBuilder* mBuilder = nullptr;
    bool mGuiLoaded;
    std::string mOpenGLVersion;
    bool mDebugToolbarShown = false;
    DebugToolbar mDebugToolbar;
    std::unique_ptr<RebuildHelper> mRebuildHelper;
    std::atomic<int> mPaintCount{0};
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
