/*
 * Converts text between UTF-8 and wide strings, decides whether a name or path may be used below a
 * given folder, and writes a file by swapping in a finished temporary. The text checks look at the
 * string alone, while ResolveInsideFolder also asks the disk, because a symbolic link can lead out
 * of a folder that still appears in the path. Bad text makes the conversions throw; a refused path
 * or a failed write gives false.
 */
#include "Preset/ArchivePaths.h"

#include <utf8.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib::ArchivePaths {

namespace {

// Both conversions treat one wchar_t as one whole code point; with 16-bit units the halves of a
// surrogate pair would each be refused.
static_assert(sizeof(wchar_t) == 4, "wide texts are UTF-32 on this platform");

// Whether the path lies strictly below the folder; both are absolute and normalised.
bool IsStrictlyInside(const fs::path& inFolder, const fs::path& inPath)
{
    // From "/p", "/p/a" gives "a", "/p" itself gives "." and "/q" gives "../q". Comparing the
    // whole first component lets a name such as "..x" pass.
    const fs::path relative = inPath.lexically_relative(inFolder);
    if (relative.empty() || relative == ".")
        return false;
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
    // Components still to walk; a link's target is put in front of the rest. With "/a/l/x" and l
    // linking to "../b", done goes "/a", then "/", "/b" and "/b/x". An absolute target restarts
    // from its root.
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
            // Links before this point are already resolved, so the parent taken is the real one,
            // not the one the spelling suggests.
            done = done.parent_path();
            continue;
        }
        const fs::path next = done / part;
        if (!fs::is_symlink(fs::symlink_status(next, error)))
        {
            done = next;
            continue;
        }
        if (++links > 40)
            return false;
        const fs::path target = fs::read_symlink(next, error);
        if (error)
            return false;
        const fs::path targetParts = target.relative_path();
        std::vector<fs::path> parts(targetParts.begin(), targetParts.end());
        todo.insert(todo.begin(), parts.begin(), parts.end());
        if (target.is_absolute())
            done = target.root_path();
    }
    outPath = done;
    return true;
}

std::string ErrnoText(const std::string& inWhat, const fs::path& inPath)
{
    return inWhat + " " + inPath.string() + ": " + std::strerror(errno);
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

bool IsValidNameComponent(const std::string& inName)
{
    if (inName == "." || inName == "..")
        return false;
    // The explicit length 3 keeps the null character in the searched set; an empty name passes.
    return inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool IsSafeRelativePath(const std::string& inPath)
{
    if (inPath.empty() || inPath.find('\0') != std::string::npos)
        return false;
    const std::string path = ToFileSystemSeparators(inPath);
    if (path.front() == '/')
        return false;
    size_t start = 0;
    // Only a whole component equal to ".." is refused, so "a..b" passes and "a\.." does not. With
    // "<=" a trailing slash just yields one last empty component.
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
    // A folder written "/p/" keeps an empty last component when normalised; this reduces it to
    // "/p".
    if (!lexicalFolder.has_filename())
        lexicalFolder = lexicalFolder.parent_path();
    const fs::path lexical = joined.lexically_normal();
    fs::path resolved;
    // With folder "/l" linking to "/d", both "/l/x" and "/d/x" are accepted as spelled. The
    // resolved form is then held against the resolved folder, which refuses "sub/x" where sub
    // links elsewhere.
    if ((!IsStrictlyInside(lexicalFolder, lexical) && !IsStrictlyInside(folder, lexical)) ||
        !CanonicalForm(lexical, resolved) || !IsStrictlyInside(folder, resolved))
        return false;
    // The caller gets the path with its links unresolved; on failure outPath is left alone.
    outPath = lexical;
    return true;
}

bool WriteFileReplacing(const fs::path& inPath, const std::string& inBytes, bool inReplaceEmptyFolder,
                        std::string& outError)
{
    static std::atomic<unsigned> sCounter{0};
    std::random_device random;
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt)
    {
        temporary = inPath;
        temporary += ".tmp" + std::to_string(random() % 1000000) + "_" + std::to_string(sCounter++);
        // O_EXCL refuses a name already taken, even by a dangling link, so no other file is
        // overwritten; only that case earns another try.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
        {
            outError = ErrnoText("cannot create", temporary);
            return false;
        }
    }
    if (fd < 0)
    {
        outError = "cannot create a temporary file beside " + inPath.string();
        return false;
    }

    // Callers build the errno text as the argument, before close and unlink here can change errno.
    auto fail = [&](const std::string& inError) {
        outError = inError;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    };
    size_t written = 0;
    while (written < inBytes.size())
    {
        const ssize_t count = ::write(fd, inBytes.data() + written, inBytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail(ErrnoText("cannot write", temporary));
        // write may take only part of the bytes, so the next round continues after those already
        // written.
        written += static_cast<size_t>(count);
    }
    // The bytes must reach the disk before the rename makes them visible under the final name.
    if (::fsync(fd) != 0)
        return fail(ErrnoText("cannot write", temporary));
    const int closed = ::close(fd);
    // Cleared before the result is checked, so that fail does not close the descriptor a second
    // time.
    fd = -1;
    if (closed != 0)
        return fail(ErrnoText("cannot write", temporary));

    std::error_code error;
    // symlink_status does not follow links, so a link to a folder is replaced itself. A folder
    // with content makes remove fail and stays.
    if (inReplaceEmptyFolder && fs::is_directory(fs::symlink_status(inPath, error)))
    {
        fs::remove(inPath, error);
        if (error)
            return fail("cannot remove " + inPath.string() + ": " + error.message());
    }
    // The temporary lies beside the target, so the rename swaps the name in one step and readers
    // see either the old or the new file.
    if (::rename(temporary.c_str(), inPath.c_str()) != 0)
        return fail(ErrnoText("cannot replace", inPath));
    return true;
}

} // namespace Norvane::JuceNorvaneLib::ArchivePaths
