/*
 * Builds single widgets from XML text so that tests can look at what the factory makes. The Make
 * methods parse the element, pass its node, name and title to the builder's CreateComponent and
 * return the widget as owned by the caller. On the way the builder may call back into the
 * overrides here, which hand out stub controllers and log slider and custom-component requests in
 * mCalls. The builder works on the address of the root held beside it, so a Factory has to stay
 * alive while its builder is in use.
 */
#pragma once

#include "BindingTestSupport.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/StandardCatalog.h"
#include "UITestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace factorytest {

namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

// A base builder that records what reaches its fallbacks; names parameters "p1".."p9" by their number.
class TestBuilder : public DUI::UIBuilder
{
public:
    TestBuilder(DUI::SmartComponent* inRoot, int32_t inSlot, Norvane::JuceNorvaneLib::IPresetManager* inPresets = nullptr)
        : UIBuilder(inPresets, nullptr, inRoot, inSlot)
    {
        Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(GetCatalog());
        mContext.mStrict = false;
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            // "p3" gives 3, while "gain" and "p12" give -1. Only the length and the leading "p"
            // are checked, so the second character has to be a digit.
            return inName.size() == 2 && inName[0] == 'p' ? inName[1] - '0' : -1;
        };
    }

    // Bound widgets get a stub controller of a two-item parameter; actions (no component) none.
    std::unique_ptr<Norvane::JuceNorvaneLib::IParameterController>
    CreateParameterController(int32_t inParamId, DUI::SmartComponent* inComponent, DUI::IViewControlled*) override
    {
        if (!inComponent)
            return nullptr;
        auto controller = std::make_unique<bindingtest::StubController>(inParamId);
        controller->mItems = 2;
        return controller;
    }
    void SetControllerParamId(Norvane::JuceNorvaneLib::IParameterController*, int32_t) override {}

    bool CreateSlider(DUI::SmartComponent*& outWidget, XmlNode*, const std::string& inElementName,
                      const std::string& inTitle) override
    {
        // Logged before the name is tested, so a refused element shows up in mCalls too. On
        // refusal outWidget is left untouched.
        mCalls.push_back("slider " + inElementName);
        if (inElementName != "slider")
            return false;
        outWidget = new DUI::SmartComponent(inTitle);
        return true;
    }
    DUI::SmartComponent* CreateCustomComponent(XmlNode*, const std::string& inTitle) override
    {
        mCalls.push_back("custom " + inTitle);
        return nullptr;
    }
    void SetSlotName(const std::string& inName) { mSlotName = inName; }
    void SetFlags(uint32_t inFlags) { mFlags = inFlags; }

    std::vector<std::string> mCalls;
};

// A root, a builder over it, and the widgets it made.
struct Factory
{
    // The comma expression runs EnsureJuceGui before the root component is constructed; mRoot is
    // the first member, so nothing of JUCE is created earlier.
    explicit Factory(int32_t inSlot = 0, Norvane::JuceNorvaneLib::IPresetManager* inPresets = nullptr)
        : mRoot((uitest::EnsureJuceGui(), "root")), mBuilder(&mRoot, inSlot, inPresets)
    {
    }

    // The widget for an element given as XML; outBuildChildren tells whether its children are to be built.
    std::unique_ptr<DUI::SmartComponent> Make(const std::string& inXml, bool& outBuildChildren,
                                              const std::string& inTitle = "w")
    {
        uitest::XmlFragment xml(inXml);
        rapidxml::xml_node<char>* node = xml.Node();
        // Set before the call, so the caller reads true unless CreateComponent clears it.
        outBuildChildren = true;
        return std::unique_ptr<DUI::SmartComponent>(mBuilder.CreateComponent(
            node, std::string(node->name(), node->name_size()), inTitle, outBuildChildren));
    }
    std::unique_ptr<DUI::SmartComponent> Make(const std::string& inXml)
    {
        bool children = true;
        return Make(inXml, children);
    }

    // Declared before mBuilder, which receives its address: the root is constructed first and
    // destroyed last.
    DUI::SmartComponent mRoot;
    TestBuilder mBuilder;
};

} // namespace factorytest
