/*
 * Converts path texts between wide and UTF-8 form and decides whether a path stays inside a
 * folder. The functions share no state and can be called in any order. IsSafeRelativePath judges
 * the text alone, without touching the disk, while ResolveInsideFolder also follows symbolic links
 * through CanonicalForm. Both turn backslashes into slashes first, so that ".." is found behind
 * either separator.
 */
#include "Preset/ArchivePaths.h"

#include <utf8.h>

#include <deque>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib::ArchivePaths {

namespace {

static_assert(sizeof(wchar_t) == 4, "wide texts are UTF-32 on this platform");

// Whether the path lies strictly below the folder; both are absolute and normalised.
bool IsStrictlyInside(const fs::path& inFolder, const fs::path& inPath)
{
    const fs::path relative = inPath.lexically_relative(inFolder);
    if (relative.empty() || relative == ".")
        return false;
    // Whole components are compared, so a file named "..a" counts as inside.
    return *relative.begin() != "..";
}

// The absolute path with every symbolic link on it resolved, dangling ones included (a link to
// a missing file still says where a write would land). False on a loop or an unreadable link.
bool CanonicalForm(const fs::path& inPath, fs::path& outPath)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(inPath, error);
    if (error)
        return false;
    std::deque<fs::path> todo;
    for (const fs::path& part : absolute.relative_path())
        todo.push_back(part);
    fs::path done = absolute.root_path();
    int links = 0;
    while (!todo.empty())
    {
        const fs::path part = todo.front();
        todo.pop_front();
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // Links before this point are already resolved, so ".." leaves the link's target, not
            // the folder that holds the link.
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        // A missing part is no link and is kept as named, so a path that is yet to be created
        // still resolves.
        if (!fs::is_symlink(fs::symlink_status(next, error)))
        {
            done = next;
            continue;
        }
        // Links that point at each other would refill the queue forever; the 41st link ends the
        // walk.
        if (++links > 40)
            return false;
        const fs::path target = fs::read_symlink(next, error);
        if (error)
            return false;
        const fs::path targetParts = target.relative_path();
        std::vector<fs::path> parts(targetParts.begin(), targetParts.end());
        // The target's parts go ahead of those still waiting: with "l" linking to "b/c", "/a/l/x"
        // goes on as b, c, x from "/a". An absolute target restarts from its own root instead.
        todo.insert(todo.begin(), parts.begin(), parts.end());
        if (target.is_absolute())
            done = target.root_path();
    }
    outPath = done;
    return true;
}

} // namespace

std::string WideToUtf8(const std::wstring& inText)
{
    std::string text;
    try
    {
        utf8::utf32to8(inText.begin(), inText.end(), std::back_inserter(text));
    }
    catch (const utf8::exception& e)
    {
        throw std::runtime_error(std::string("invalid wide text: ") + e.what());
    }
    return text;
}

std::wstring Utf8ToWide(const std::string& inText)
{
    std::wstring text;
    try
    {
        utf8::utf8to32(inText.begin(), inText.end(), std::back_inserter(text));
    }
    catch (const utf8::exception& e)
    {
        throw std::runtime_error(std::string("invalid UTF-8 text: ") + e.what());
    }
    return text;
}

std::string ToFileSystemSeparators(std::string inPath)
{
    for (char& c : inPath)
        if (c == '\\')
            c = '/';
    return inPath;
}

bool IsSafeRelativePath(const std::string& inPath)
{
    if (inPath.empty() || inPath.find('\0') != std::string::npos)
        return false;
    const std::string path = ToFileSystemSeparators(inPath);
    if (path.front() == '/')
        return false;
    size_t start = 0;
    // The bound includes the size so that an empty part after a trailing slash is still a valid,
    // harmless step.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

bool ResolveInsideFolder(const fs::path& inFolder, const std::string& inPath, fs::path& outPath)
{
    if (inFolder.empty() || inPath.empty() || inPath.find('\0') != std::string::npos)
        return false;
    fs::path folder;
    if (!CanonicalForm(inFolder, folder))
        return false;
    const fs::path given(ToFileSystemSeparators(inPath));
    const fs::path joined = given.is_absolute() ? given : fs::absolute(inFolder) / given;
    // The lexical form must stay inside: "a/../../x" is refused even where "a" is a link that
    // would bring it back.
    fs::path lexicalFolder = fs::absolute(inFolder).lexically_normal();
    // A trailing separator is dropped: "/data/" becomes "/data".
    if (!lexicalFolder.has_filename())
        lexicalFolder = lexicalFolder.parent_path();
    const fs::path lexical = joined.lexically_normal();
    fs::path resolved;
    // An absolute path may name the folder as given or with its links resolved. The last test
    // refuses a link inside the folder that leads out of it.
    if ((!IsStrictlyInside(lexicalFolder, lexical) && !IsStrictlyInside(folder, lexical)) ||
        !CanonicalForm(lexical, resolved) || !IsStrictlyInside(folder, resolved))
        return false;
    // The caller gets the path with its links unresolved; on failure outPath is left unchanged.
    outPath = lexical;
    return true;
}

} // namespace Norvane::JuceNorvaneLib::ArchivePaths
