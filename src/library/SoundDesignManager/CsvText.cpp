/*
 * Turns rows of cells into CSV text and back, and writes text to disk. On the way out the escaped
 * cells are joined in memory, written to a ".tmp" file and renamed onto the target, and both
 * failure paths remove the temporary. ParseCsv undoes the quoting in one pass over the characters.
 */
#include "SoundDesignManager/CsvText.h"

#include "CLog.h"

#include <filesystem>
#include <fstream>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

namespace fs = std::filesystem;

std::string CsvField(const std::string& inText)
{
    if (inText.find_first_of(",\"\r\n") == std::string::npos)
        return inText;
    std::string quoted = "\"";
    for (char character : inText)
    {
        // An inner quote is written twice, so a"b becomes "a""b" and ParseCsv can tell it from the
        // closing quote.
        if (character == '"')
            quoted += '"';
        quoted += character;
    }
    return quoted + "\"";
}

std::string CsvText(const std::vector<std::vector<std::string>>& inRows)
{
    std::string text;
    for (const std::vector<std::string>& row : inRows)
    {
        for (size_t i = 0; i < row.size(); ++i)
            text += (i ? "," : "") + CsvField(row[i]);
        text += "\r\n";
    }
    return text;
}

bool WriteCsvFile(const std::string& inPath, const std::vector<std::vector<std::string>>& inRows)
{
    return WriteTextFile(inPath, CsvText(inRows));
}

bool WriteTextFile(const std::string& inPath, const std::string& inText)
{
    const fs::path target = fs::u8path(inPath);
    const fs::path temporary = fs::u8path(inPath + ".tmp");
    std::error_code error;
    {
        // Binary mode keeps CR LF as it is, where text mode on Windows would expand the LF again.
        // The block closes the stream before the rename.
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << inText;
        // Pushes buffered bytes out now, so a full disk shows in the good() test.
        stream.flush();
        if (!stream.good())
        {
            stream.close();
            fs::remove(temporary, error);
            NLOG("sounddesign", kLogError, "Could not write ", inPath);
            return false;
        }
    }
    fs::rename(temporary, target, error);
    if (error)
    {
        NLOG("sounddesign", kLogError, "Could not write ", inPath, ": ", error.message());
        // Overwrites error, so the message has to be logged first.
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

std::vector<std::vector<std::string>> ParseCsv(const std::string& inText)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string cell;
    bool quoted = false;
    // True once the current line has a character: a final line end adds no empty row, while "a,"
    // still gives two cells.
    bool any = false;
    for (size_t i = 0; i < inText.size(); ++i)
    {
        const char character = inText[i];
        any = true;
        if (quoted)
        {
            // Tested before the single quote, or the first of the pair would end the quoted part.
            if (character == '"' && i + 1 < inText.size() && inText[i + 1] == '"')
            {
                cell += '"';
                ++i;
            }
            else if (character == '"')
                quoted = false;
            else
                cell += character;
        }
        else if (character == '"')
            quoted = true;
        else if (character == ',')
        {
            row.push_back(cell);
            cell.clear();
        }
        else if (character == '\r' || character == '\n')
        {
            if (character == '\r' && i + 1 < inText.size() && inText[i + 1] == '\n')
                ++i;
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell.clear();
            any = false;
        }
        else
            cell += character;
    }
    if (any)
    {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
