/*
 * Hands out one process-wide table, made on first use, whose Bind empties outMissing and returns
 * false.
 */
#include "PresetBrowser/SqliteEntryPoints.h"

#include "FileTools.h"

namespace Norvane::JuceNorvaneLib {

SqliteEntryPoints& SqliteEntryPoints::Get()
{
    static SqliteEntryPoints table;
    return table;
}

bool SqliteEntryPoints::Bind(const DynamicLibrary& /*inLibrary*/, std::string& outMissing)
{
    outMissing.clear();
    return false;
}

} // namespace Norvane::JuceNorvaneLib
