#include "actions/SamplePaths.h"

#include "CLog.h"
#include "FileTools.h"
#include "Resources.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Norvane::WrapperLib {

std::string NormalizePathSeparators(const fs::path& inPath)
{
    std::string text = inPath.u8string();
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

fs::path NormalizePathLexically(const fs::path& inPath)
{
    const std::vector<fs::path> elements(inPath.begin(), inPath.end());
    if (elements.size() == 1 && elements[0] == ".")
        return ".";

    const std::size_t rootCount = (inPath.has_root_name() ? 1 : 0) + (inPath.has_root_directory() ? 1 : 0);
    std::vector<fs::path> kept; // last element first
    std::size_t pending = 0;
    for (std::size_t i = elements.size(); i-- > rootCount;)
    {
        const fs::path& element = elements[i];
        // An empty element is the one a trailing separator leaves: a ".".
        if (element.empty() || element == ".")
            continue;
        if (element == "..")
        {
            ++pending;
            continue;
        }
        if (pending > 0)
        {
            --pending;
            continue;
        }
        kept.push_back(element);
    }

    fs::path result;
    for (std::size_t i = 0; i < rootCount && i < elements.size(); ++i)
        result /= elements[i];
    // Nothing lies above a root: ".." elements that would climb there are dropped.
    if (rootCount == 0)
        for (std::size_t i = 0; i < pending; ++i)
            result /= "..";
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        result /= *it;
    return result;
}

fs::path MakePathWeaklyCanonical(const fs::path& inPath)
{
    const std::vector<fs::path> elements(inPath.begin(), inPath.end());
    const auto join = [&elements](std::size_t inFrom, std::size_t inTo) {
        fs::path joined;
        for (std::size_t i = inFrom; i < inTo; ++i)
            joined /= elements[i];
        return joined;
    };

    // A part the file system refuses to look at (no permission, a loop of links) counts as one
    // that does not exist: the path is still made, from the parts that can be looked at.
    std::size_t headCount = elements.size();
    std::error_code error;
    while (headCount > 0 && !fs::exists(join(0, headCount), error))
        --headCount;
    const fs::path head = join(0, headCount);
    const fs::path tail = NormalizePathLexically(join(headCount, elements.size()));

    if (!head.empty())
    {
        fs::path result = fs::canonical(head);
        if (!tail.empty())
            result /= tail;
        return result;
    }
    if (tail.empty() || tail.is_absolute())
        return tail;
    return fs::canonical(fs::current_path()) / tail;
}

std::string NormalizePathForIndex(const std::string& inText)
{
    // Stored texts may come from machines that separate with backslashes: read those as separators.
    const fs::path path = fs::u8path(NormalizePathSeparators(fs::u8path(inText)));
    return NormalizePathSeparators(NormalizePathLexically(path));
}

std::string GetSamplesFolderPath(const std::string& inInstrumentName)
{
    const std::string suffix = inInstrumentName.empty() ? std::string() : "/" + inInstrumentName;
    std::string chosen = Resources::GetInstance()->GetProgramDataPath() + "/Norvane/Samples" + suffix;

    const fs::path first = fs::u8path(chosen);
    if (!fs::exists(first) || fs::is_empty(first))
    {
        const std::string above = GetDirectoryOfPath(GetDirectoryOfPath(GetDirectoryOfPath(GetDyLibFullPath())));
        const std::string second = above + "/data/sample" + suffix;
        if (fs::exists(fs::u8path(second)))
            chosen = second;
    }

    const fs::path chosenPath = fs::u8path(chosen);
    if (!fs::exists(chosenPath))
        fs::create_directories(chosenPath);

    NLOG("description", kLogInfo, "[CONF] Samples located on ", chosen);
    return chosen;
}

} // namespace Norvane::WrapperLib
