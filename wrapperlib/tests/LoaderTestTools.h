#pragma once

// Helpers for the parameter-file loader tests: XML snippets parsed in memory and the message part
// of a thrown error.

#include <rapidxml/rapidxml.hpp>

#include <exception>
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
