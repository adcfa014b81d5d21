/*
 * Turns the program's arguments into a HostOptions or throws on the first one it refuses.
 * ParseHostOptions walks the words once from left to right: flags set a field, other options take
 * the next word as their value, and the remaining words are collected as paths. The helpers above
 * it turn one value into a number or a list of key symbols, and throw with the option's name in
 * the message. Rules that involve several options are checked after the walk, so they hold
 * whatever order the options came in.
 */
#include "HostOptions.h"

#include "CException.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceHost {

namespace {

// Accepts inText only when strtod reads it to its last character and the result lies in the closed
// range, so "48000" passes and "48k" does not. The limits are cut to whole numbers in the message.
double ParseNumber(const std::string& inOption, const std::string& inText, double inLowest, double inHighest)
{
    // strtod sets errno on a range error but does not clear it, so an older value would be
    // mistaken for a failure here.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(inText.c_str(), &end);
    // An empty text needs its own test, as strtod then stops at the start, which is also the end.
    // strtod reads "nan" and "inf" without an error, so isfinite refuses them.
    if (inText.empty() || end != inText.c_str() + inText.size() || errno != 0 || !std::isfinite(value)
        || value < inLowest || value > inHighest)
    {
        NTHROW(inOption + " expects a number from " + std::to_string(static_cast<long>(inLowest)) + " to "
               + std::to_string(static_cast<long>(inHighest)) + ", not \"" + inText + "\"");
    }
    return value;
}

// Goes through ParseNumber, so "512.0" and "5.12e2" both give 512 while "512.5" is refused. The
// range check comes first and has int limits, which keeps the final cast from overflowing.
int ParseWhole(const std::string& inOption, const std::string& inText, int inLowest, int inHighest)
{
    const double value = ParseNumber(inOption, inText, inLowest, inHighest);
    if (value != std::floor(value))
        NTHROW(inOption + " expects a whole number, not \"" + inText + "\"");
    return static_cast<int>(value);
}

struct NamedKey
{
    // Written in lower case, because FindKey lowers only the name it looks for.
    const char* mName;
    unsigned long mSymbol;
};

// The keys --editor-key names in words; a printable character names its own key.
constexpr NamedKey kNamedKeys[] = {
    {"return", XK_Return}, {"tab", XK_Tab},     {"escape", XK_Escape}, {"backspace", XK_BackSpace},
    {"delete", XK_Delete}, {"space", XK_space}, {"up", XK_Up},         {"down", XK_Down},
    {"left", XK_Left},     {"right", XK_Right}, {"home", XK_Home},     {"end", XK_End},
    {"pageup", XK_Page_Up}, {"pagedown", XK_Page_Down}};
// A modifier stands for the left-hand key of its pair.
constexpr NamedKey kModifierKeys[] = {{"ctrl", XK_Control_L}, {"shift", XK_Shift_L}, {"alt", XK_Alt_L}};

std::string LowerCase(std::string inText)
{
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char inChar) { return static_cast<char>(std::tolower(inChar)); });
    return inText;
}

// Bytes above 0x7e fail whether char is signed or not, so no part of a UTF-8 multi-byte character
// passes.
bool IsPrintable(char inChar)
{
    return inChar >= 0x20 && inChar <= 0x7e;
}

// Ignores case and returns a pointer into the static table, or null when the name is not there.
// The array's length is deduced, so both key tables can use it.
template <size_t N>
const NamedKey* FindKey(const NamedKey (&inKeys)[N], const std::string& inName)
{
    const std::string name = LowerCase(inName);
    for (const NamedKey& key : inKeys)
        if (name == key.mName)
            return &key;
    return nullptr;
}

// "[ctrl+|shift+|alt+]...name": the modifiers' symbols, then the key's.
std::vector<unsigned long> ParseKey(const std::string& inText)
{
    std::vector<unsigned long> keys;
    std::string rest = inText;
    // The search starts at 1 so that a plus sign in first place counts as the key itself. "ctrl++"
    // gives "ctrl", then leaves "+", which is the character key.
    for (std::string::size_type plus = rest.find('+', 1); plus != std::string::npos; plus = rest.find('+', 1))
    {
        const NamedKey* modifier = FindKey(kModifierKeys, rest.substr(0, plus));
        // What precedes the plus is no modifier, so rest keeps the plus and is refused below, as
        // with "a+b".
        if (!modifier)
            break;
        keys.push_back(modifier->mSymbol);
        rest.erase(0, plus + 1);
    }
    // Tests rest with its case kept for a single character: "ctrl+A" gives XK_Control_L and 0x41.
    // Nothing left after the last plus, as in "ctrl+", ends in the exception, and a blank has to
    // be written as "space".
    if (const NamedKey* named = FindKey(kNamedKeys, rest))
        keys.push_back(named->mSymbol);
    else if (rest.size() == 1 && IsPrintable(rest[0]) && rest[0] != ' ')
        keys.push_back(static_cast<unsigned char>(rest[0])); // a Latin-1 key symbol is its character
    else
        NTHROW("--editor-key expects a key (a character, return, tab, escape, backspace, delete, space, up, down, "
               "left, right, home, end, pageup or pagedown) after any of ctrl+, shift+ and alt+, not \"" + inText + "\"");
    return keys;
}

} // namespace

// The options are spelled out here by hand, so one added to ParseHostOptions has to be added here
// too.
std::string HostUsage()
{
    return "usage: brisquel-host --help\n"
           "       brisquel-host <plug-in.vst3> <file.mid> <out.wav> [--rate 48000] [--block 512] "
           "[--bits 24|16] [--tail 3] [--list-parameters] [--send-cc] [--editor-screenshot out.png] "
           "[--editor-drag x0,y0,x1,y1]... [--editor-click x,y]... [--editor-type text]... "
           "[--editor-key [ctrl+|shift+|alt+]name]...\n"
           "       brisquel-host <plug-in.vst3> --editor-session\n"
           "  the editor's gestures and keys are made in their order; keys go to its focused component;\n"
           "  --editor-session keeps the editor open in a window of its own and takes the commands open, close\n"
           "  and quit on the standard input";
}

// A repeated option replaces its earlier value, except for the editor's gestures and keys, which
// add up in mEditorActions.
HostOptions ParseHostOptions(const std::vector<std::string>& inArguments)
{
    HostOptions options;
    // Asking for the usage is an answer of its own, whatever else the line holds.
    if (std::find(inArguments.begin(), inArguments.end(), "--help") != inArguments.end() ||
        std::find(inArguments.begin(), inArguments.end(), "-h") != inArguments.end())
    {
        options.mHelp = true;
        return options;
    }
    std::vector<std::string> positional;
    for (size_t i = 0; i < inArguments.size(); ++i)
    {
        const std::string& argument = inArguments[i];
        // A word with a single dash counts as a path, which is why "-h" has to be found before
        // this loop.
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0)
        {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--list-parameters")
        {
            options.mListParameters = true;
            continue;
        }
        if (argument == "--send-cc")
        {
            options.mSendControllers = true;
            continue;
        }
        if (argument == "--editor-session")
        {
            options.mEditorSession = true;
            continue;
        }
        // Flags without a value must be handled above this point, since from here on the next word
        // is consumed.
        if (i + 1 >= inArguments.size())
            NTHROW(argument + " needs a value");
        // The next word is taken even when it starts with two dashes: "--rate --bits" fails
        // because "--bits" is no number.
        const std::string& value = inArguments[++i];
        if (argument == "--rate")
            options.mSampleRate = ParseWhole(argument, value, 8000, 384000);
        else if (argument == "--block")
            options.mBlockSize = ParseWhole(argument, value, 16, 8192);
        else if (argument == "--bits")
        {
            // The range alone would let 17 to 23 through, so the two permitted sizes are tested
            // afterwards.
            options.mBitsPerSample = ParseWhole(argument, value, 16, 24);
            if (options.mBitsPerSample != 16 && options.mBitsPerSample != 24)
                NTHROW("--bits expects 16 or 24, not \"" + value + "\"");
        }
        else if (argument == "--tail")
            options.mTailSeconds = ParseNumber(argument, value, 0, 60);
        else if (argument == "--editor-screenshot")
        {
            if (value.empty())
                NTHROW("--editor-screenshot needs a file name");
            options.mEditorScreenshotPath = value;
        }
        else if (argument == "--editor-drag" || argument == "--editor-click")
        {
            // A click is a gesture that ends where it starts.
            const bool click = argument == "--editor-click";
            const int count = click ? 2 : 4;
            std::vector<double> point;
            std::string::size_type start = 0;
            for (int k = 0; k < count; ++k)
            {
                const std::string::size_type comma = value.find(',', start);
                // A comma must follow each number but the last. For a click, "0.1,0.2" passes,
                // while "0.1" fails at k = 0 and "0.1,0.2,0.3" at k = 1.
                if ((comma == std::string::npos) != (k == count - 1))
                    NTHROW(argument + (click ? " expects two fractions x,y" : " expects four fractions x0,y0,x1,y1") +
                           ", not \"" + value + "\"");
                // Without a comma the length is huge and substr stops at the end of the text. An
                // empty field, as in "0.5,", is refused by ParseNumber.
                point.push_back(ParseNumber(argument, value.substr(start, comma - start), 0, 1));
                start = comma + 1;
            }
            // "0.5,0.25" becomes 0.5, 0.25, 0.5, 0.25, so a click is stored with the default kind,
            // Drag.
            if (click)
                point = {point[0], point[1], point[0], point[1]};
            EditorAction drag;
            drag.mPoints = point;
            options.mEditorActions.push_back(drag);
        }
        else if (argument == "--editor-type")
        {
            if (value.empty() || !std::all_of(value.begin(), value.end(), IsPrintable))
                NTHROW("--editor-type expects printable ASCII characters, not \"" + value + "\"");
            EditorAction text;
            text.mKind = EditorAction::Kind::Text;
            text.mText = value;
            options.mEditorActions.push_back(text);
        }
        else if (argument == "--editor-key")
        {
            EditorAction key;
            key.mKind = EditorAction::Kind::Key;
            key.mKeys = ParseKey(value);
            options.mEditorActions.push_back(key);
        }
        else
            NTHROW("unknown option " + argument);
    }
    if (!options.mEditorActions.empty() && options.mEditorScreenshotPath.empty())
        NTHROW("--editor-drag, --editor-click, --editor-type and --editor-key need --editor-screenshot: they are made in "
               "the editor opened for its picture");
    // Gestures without a picture were refused just above and a picture is refused here, so a
    // session has no editor actions. The MIDI and WAV paths stay empty.
    if (options.mEditorSession)
    {
        if (!options.mEditorScreenshotPath.empty() || positional.size() != 1 || positional[0].empty())
            NTHROW("--editor-session expects a plug-in bundle alone, and no picture or gestures");
        options.mBundlePath = positional[0];
        return options;
    }
    // The paths are told apart by their order alone, wherever they stand among the options.
    if (positional.size() != 3)
        NTHROW("expects a plug-in bundle, a MIDI file and a WAV file, got " + std::to_string(positional.size())
               + " paths");
    for (const std::string& path : positional)
        if (path.empty())
            NTHROW("an empty path");
    options.mBundlePath = positional[0];
    options.mMidiPath = positional[1];
    options.mWavPath = positional[2];
    return options;
}

} // namespace Norvane::JuceHost
