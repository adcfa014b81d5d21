#pragma once

#include <string>

namespace Norvane {

// Paths as the file widgets hold them: UTF-16 inside, UTF-8 for the file system.
// The path converted from UTF-8 to UTF-16; bad UTF-8 sequences are replaced.
std::u16string ToWidePath(const std::string& inPath);
// The path converted from UTF-16 to UTF-8; unpaired surrogates are replaced.
std::string FromWidePath(const std::u16string& inPath);

} // namespace Norvane
