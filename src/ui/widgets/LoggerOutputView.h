#pragma once

#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <mutex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The developer's log view ("logger_output"): every line of the log, read-only, coloured by its
// level. The newest view receives the log's lines while it lives. Lines come on any thread and
// only wait for a short queue lock; the message thread moves them into the document on the view's
// timer, so a thread that logs while it holds a lock the message thread waits for never blocks on
// it. The logger's output is a relay that lives as long as the process, never the view itself: a
// thread that read the logger's output just before the view went still calls a live object, and
// the relay drops the line once the view has detached.
class LoggerOutputView : public DeclarativeUI::SmartComponent, public CLog::Output, private juce::Timer
{
public:
    static constexpr int kDrainPeriodMs = 50;

    // Colours each line by the last level name it holds (in the order of kLevelNames); a line
    // without one keeps the colour of the line before.
    class CodeTok : public juce::CodeTokeniser
    {
    public:
        static constexpr const char* kLevelNames[] = {"debug", "info",  "notice", "warning",
                                                      "error", "except", "assert"};

        int readNextToken(juce::CodeDocument::Iterator& ioSource) override;
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

        // The token type of one line, given the type of the line before.
        static int TypeOfLine(const juce::String& inLine, int inPreviousType);

    private:
        int mTokenType = 0;
    };

    explicit LoggerOutputView(const std::string& inTitle);
    ~LoggerOutputView() override;

    // Any thread: queues the line for the next drain.
    void ReceiveLine(const std::string& inLine) override;
    // Message thread: appends the queued lines to the document (what the timer runs).
    void DrainLines();

    void UpdateRelativeChildBounds() override;

    juce::CodeDocument& GetDocument() { return mDocument; }
    juce::CodeEditorComponent& GetEditor() { return mEditor; }

private:
    void timerCallback() override
    {
        Guard("timerCallback", [this] { DrainLines(); });
    }

    juce::CodeDocument mDocument;
    CodeTok mTokeniser;
    juce::CodeEditorComponent mEditor;
    std::mutex mPendingMutex;
    std::vector<std::string> mPending;
};

} // namespace Norvane::JuceNorvaneLib
