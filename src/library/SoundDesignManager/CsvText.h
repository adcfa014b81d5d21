#pragma once

// Text files the sound design tool exports: CSV (fields quoted where they must be) and plain text,
// each written beside its place and renamed over it once complete.
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

// The field as a CSV cell: quoted, with doubled quotes, when it holds a comma, a quote or a line end.
std::string CsvField(const std::string& inText);
// Rows of cells joined by commas, each line ended by CR LF.
std::string CsvText(const std::vector<std::vector<std::string>>& inRows);
bool WriteCsvFile(const std::string& inPath, const std::vector<std::vector<std::string>>& inRows);
// False, with nothing at the path changed, when the file cannot be written.
bool WriteTextFile(const std::string& inPath, const std::string& inText);
// Splits one CSV text into rows of cells (quoted cells unquoted).
std::vector<std::vector<std::string>> ParseCsv(const std::string& inText);

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
