// The developer colour selector: the colour file on the desktop (its place, its lines, and a
// failed write that leaves the previous file whole) and the signal of a change.
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include "widgets/ColorSelector.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& inPath)
{
    std::ifstream file(inPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A desktop folder of the test's own, named by XDG_DESKTOP_DIR for its life.
struct Desktop
{
    Desktop()
        : mPath(fs::temp_directory_path() /
                ("brisquel-desktop-" + std::to_string(::getpid()) + "-" + std::to_string(sCount++)))
        , mEnv("XDG_DESKTOP_DIR", mPath.string())
    {
        fs::create_directories(mPath);
    }
    ~Desktop()
    {
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    fs::path File() const { return mPath / "color.txt"; }
    size_t Count() const { return static_cast<size_t>(std::distance(fs::directory_iterator(mPath), {})); }

    static inline int sCount = 0;
    fs::path mPath;
    ScopedEnv mEnv;
};

// Files grow to at most inBytes for the scope; a write past it fails (EFBIG) instead of stopping
// the process.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t inBytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mOld;
        limit.rlim_cur = inBytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        std::signal(SIGXFSZ, mOldHandler);
    }

private:
    rlimit mOld{};
    void (*mOldHandler)(int) = nullptr;
};

} // namespace

TEST(ColorSelector, EachEntryIsALineOfItsNameAndItsLowerCaseHexadecimalColour)
{
    const struct
    {
        const char* mName;
        juce::uint32 mArgb;
        const char* mLine;
    } cases[] = {
        {"MyColor", 0xffff0000u, "MyColor : ffff0000\n"},
        {"Shade", 0x0a0b0c0du, "Shade : a0b0c0d\n"}, // no leading zeros
        {"Clear", 0x00000000u, "Clear : 0\n"},
        {"Gold", 0xffc8a45au, "Gold : ffc8a45a\n"},
    };
    std::vector<ColorSelector::Entry> all;
    std::string expected;
    for (const auto& c : cases)
    {
        EXPECT_EQ(ColorSelector::FormatColours({{juce::Colour(c.mArgb), c.mName}}), c.mLine);
        all.push_back({juce::Colour(c.mArgb), c.mName});
        expected += c.mLine;
    }
    EXPECT_EQ(ColorSelector::FormatColours(all), expected);
}

TEST(ColorSelector, APickedColourIsStoredWrittenOnTheDesktopAndSignalled)
{
    uitest::EnsureJuceGui();
    Desktop desktop;
    EXPECT_EQ(ColorSelector::GetColourFilePath(), desktop.File().string());
    {
        ScopedEnv noDesktop("XDG_DESKTOP_DIR", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(ColorSelector::GetColourFilePath(), "/home/someone/Desktop/color.txt");
    }

    ColorSelector selector("Color Selector");
    selector.SetColours({{juce::Colour(0xffff0000u), "MyColor"}, {juce::Colour(0xff000000u), "Line"}}, 0);
    selector.UpdateCurrentColor();
    EXPECT_EQ(selector.getName(), "Color Selector : MyColor");
    int signalled = 0;
    DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(selector.GetSignal("ColorChanged", entry));
    boost::any_cast<DeclarativeUI::SignalVoid*>(entry.mValue)->connect([&] { ++signalled; });

    // The selected entry takes the picked colour; every entry is written.
    selector.GetContent().setCurrentColour(juce::Colour(0xff10a0c0u), juce::dontSendNotification);
    selector.changeListenerCallback(&selector.GetContent());
    EXPECT_EQ(selector.GetColours()[0].mColour.getARGB(), 0xff10a0c0u);
    EXPECT_EQ(ReadText(desktop.File()), "MyColor : ff10a0c0\nLine : ff000000\n");
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(desktop.Count(), 1u) << "no temporary file is left";

    // A later change replaces the file's content.
    selector.GetContent().setCurrentColour(juce::Colour(0xffff0000u), juce::dontSendNotification);
    selector.changeListenerCallback(&selector.GetContent());
    EXPECT_EQ(ReadText(desktop.File()), "MyColor : ffff0000\nLine : ff000000\n");
    EXPECT_EQ(signalled, 2);
}

TEST(ColorSelector, AFailedWriteLeavesThePreviousFileWhole)
{
    uitest::EnsureJuceGui();
    Desktop desktop;
    const std::string previous = "Old : ff00ff00\n";
    std::ofstream(desktop.File()) << previous;

    ColorSelector selector("Color Selector");
    std::vector<ColorSelector::Entry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back({juce::Colour(0xff102030u), "Colour number " + std::to_string(i)});
    selector.SetColours(entries, 0);
    ASSERT_GT(ColorSelector::FormatColours(entries).size(), 64u);
    {
        // The disk takes no more than 64 bytes of a file.
        ScopedFileSizeLimit limit(64);
        EXPECT_FALSE(selector.WriteColourFile());
    }
    EXPECT_EQ(ReadText(desktop.File()), previous);
    EXPECT_EQ(desktop.Count(), 1u) << "no temporary file is left";

    // Without a desktop folder nothing is written anywhere.
    ScopedEnv missing("XDG_DESKTOP_DIR", (desktop.mPath / "missing").string());
    EXPECT_FALSE(selector.WriteColourFile());
    EXPECT_FALSE(fs::exists(desktop.mPath / "missing"));
}
