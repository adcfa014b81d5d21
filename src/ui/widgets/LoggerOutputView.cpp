#include "widgets/LoggerOutputView.h"

#include <iterator>

namespace Norvane::JuceNorvaneLib {

namespace {

// The logger's output while a log view lives: hands each line to the attached view. Made once and
// never destroyed, since a logging thread may hold its address after the view has gone.
class LogViewRelay : public CLog::Output
{
public:
    static LogViewRelay& Get()
    {
        static LogViewRelay* relay = new LogViewRelay;
        return *relay;
    }

    void Attach(CLog::Output* inView)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mView = inView;
        }
        CLog::GetInstance()->SetOutput(this);
    }

    // Once this returns no thread is inside the view's ReceiveLine, and none will enter it.
    void Detach(CLog::Output* inView)
    {
        bool detached = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (mView == inView)
            {
                mView = nullptr;
                detached = true;
            }
        }
        if (detached && CLog::GetInstance()->GetOutput() == this)
            CLog::GetInstance()->SetOutput(nullptr);
    }

    void ReceiveLine(const std::string& inLine) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mView)
            mView->ReceiveLine(inLine);
    }

private:
    std::mutex mMutex;
    CLog::Output* mView = nullptr;
};

} // namespace

int LoggerOutputView::CodeTok::TypeOfLine(const juce::String& inLine, int inPreviousType)
{
    int type = -1;
    for (int index = 0; index < static_cast<int>(std::size(kLevelNames)); ++index)
        if (inLine.contains(kLevelNames[index]))
            type = index;
    return type < 0 ? inPreviousType : type;
}

int LoggerOutputView::CodeTok::readNextToken(juce::CodeDocument::Iterator& ioSource)
{
    juce::String line;
    while (!ioSource.isEOF())
    {
        const juce::juce_wchar c = ioSource.nextChar();
        if (c == '\n')
            break;
        line += c;
    }
    mTokenType = TypeOfLine(line, mTokenType);
    return mTokenType;
}

juce::CodeEditorComponent::ColourScheme LoggerOutputView::CodeTok::getDefaultColourScheme()
{
    const juce::Colour colours[] = {juce::Colours::blue,  juce::Colours::black, juce::Colours::black,
                                    juce::Colours::orange, juce::Colours::red,  juce::Colours::purple,
                                    juce::Colours::red};
    juce::CodeEditorComponent::ColourScheme scheme;
    for (size_t index = 0; index < std::size(kLevelNames); ++index)
        scheme.set(kLevelNames[index], colours[index]);
    return scheme;
}

LoggerOutputView::LoggerOutputView(const std::string& inTitle)
    : SmartComponent(inTitle)
    , mEditor(mDocument, &mTokeniser)
{
    mEditor.setReadOnly(true);
    // The level colours are meant on a light page, whatever the editor's look.
    mEditor.setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colours::white);
    mEditor.setColour(juce::CodeEditorComponent::defaultTextColourId, juce::Colours::black);
    addAndMakeVisible(mEditor);
    LogViewRelay::Get().Attach(this);
    startTimer(kDrainPeriodMs);
}

LoggerOutputView::~LoggerOutputView()
{
    stopTimer();
    // Returns once no logging thread is inside ReceiveLine any more.
    LogViewRelay::Get().Detach(this);
}

void LoggerOutputView::ReceiveLine(const std::string& inLine)
{
    std::lock_guard<std::mutex> lock(mPendingMutex);
    mPending.push_back(inLine);
}

void LoggerOutputView::DrainLines()
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(mPendingMutex);
        lines.swap(mPending);
    }
    if (lines.empty())
        return;
    std::string text;
    for (const std::string& line : lines)
        text += line;
    mDocument.insertText(mDocument.getNumCharacters(), juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    mEditor.moveCaretToEnd(false);
}

void LoggerOutputView::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    mEditor.setBounds(getLocalBounds());
}

} // namespace Norvane::JuceNorvaneLib
