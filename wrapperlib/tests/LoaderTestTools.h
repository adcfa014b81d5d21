#pragma once

// Helpers for the parameter-file loader tests: XML snippets parsed in memory and the message part
// of a thrown error.

#include <rapidxml/rapidxml.hpp>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// A parsed XML text; its first element is Root().
class XmlText
{
public:
    explicit XmlText(const std::string& inText)
        : mBuffer(inText.begin(), inText.end())
    {
        mBuffer.push_back('\0');
        mDocument.parse<0>(mBuffer.data());
    }
    XmlText(const XmlText&) = delete;
    XmlText& operator=(const XmlText&) = delete;

    rapidxml::xml_node<char>* Root() { return mDocument.first_node(); }

private:
    std::vector<char> mBuffer;
    rapidxml::xml_document<char> mDocument;
};

// The text of what inAction throws, without the "(location::Line n)" that a CException appends;
// empty when nothing is thrown.
inline std::string ErrorOf(const std::function<void()>& inAction)
{
    try
    {
        inAction();
    }
    catch (const std::exception& error)
    {
        std::string text = error.what();
        const size_t line = text.rfind("::Line ");
        if (line != std::string::npos && text.back() == ')')
        {
            const size_t open = text.rfind('(', line);
            if (open != std::string::npos)
                text.erase(open);
        }
        return text;
    }
    return {};
}

// Writes fan0.xml ... fan<depth - 1>.xml into the folder: parameter files without parameters, each
// including the next one twice. Read naively, fan0.xml costs 2^depth reads.
inline void WriteIncludeFan(const std::filesystem::path& inFolder, int inDepth)
{
    for (int i = 0; i < inDepth; ++i)
    {
        std::ofstream file(inFolder / ("fan" + std::to_string(i) + ".xml"));
        file << "<rootnode>";
        if (i + 1 < inDepth)
            for (int copy = 0; copy < 2; ++copy)
                file << "<xmlfile_parameters filename=\"fan" << i + 1 << ".xml\"/>";
        file << "</rootnode>";
    }
}
