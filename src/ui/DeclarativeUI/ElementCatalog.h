#pragma once

#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class ISmartComponentListener;
class IUndoSystem;
class SmartComponent;
class UIBuilder;

// What a component creator works with.
struct ComponentRequest
{
    UIBuilder& mBuilder;
    rapidxml::xml_node<char>* mElement;
    const std::string& mElementName;
    const std::string& mTitle;
    // Cleared for widgets that read their own children.
    bool& mBuildChildren;
    // Set by a creator that leaves this element to the builder's slider factory and custom components.
    bool& mPassedOn;
};

// What an action creator works with.
struct ActionRequest
{
    UIBuilder& mBuilder;
    rapidxml::xml_node<char>* mElement;
    const std::string& mElementName;
    const std::string& mTitle;
};

// What the builder knows beyond its own passes: the creator of each component and action element
// name, and the hooks for the shared components, the reserved constants and the commands of a
// built editor. Filled once, before the first build; an empty hook does nothing.
class ElementCatalog
{
public:
    using XmlNode = rapidxml::xml_node<char>;
    // A new widget (the caller owns it), or null.
    using ComponentCreator = std::function<SmartComponent*(const ComponentRequest&)>;
    using ActionCreator = std::function<ISmartComponentListener*(const ActionRequest&)>;
    // True and a new widget (or null) when the element is one of the slider views.
    using SliderCreator = std::function<bool(UIBuilder&, XmlNode*, const std::string& inElementName,
                                             const std::string& inTitle, SmartComponent*& outWidget)>;
    // True when the "sharedcomponents" child is one that the hook builds.
    using SharedComponentBuilder = std::function<bool(UIBuilder&, XmlNode*)>;
    using ReservedConstants = std::function<void(UIBuilder&, std::map<std::string, double>&)>;
    using Command = std::function<void(UIBuilder&)>;
    using NamesQuery = std::function<std::vector<std::string>(UIBuilder&)>;
    // False, with outError set, when the check fails.
    using Check = std::function<bool(UIBuilder&, std::string& outError)>;
    using UndoSystemQuery = std::function<IUndoSystem*(UIBuilder&)>;

    // Throw CException when the name is empty or already listed.
    void AddComponent(const std::string& inName, ComponentCreator inCreator);
    void AddAction(const std::string& inName, ActionCreator inCreator);
    // Null when the name is not listed.
    const ComponentCreator* FindComponent(const std::string& inName) const;
    const ActionCreator* FindAction(const std::string& inName) const;
    // The listed component element names, in name order.
    std::vector<std::string> ComponentNames() const;

    SliderCreator mSliders;
    SharedComponentBuilder mSharedComponents;
    ReservedConstants mReservedConstants;
    Command mOpenAboutBox;
    Command mFocusSearchBar;
    NamesQuery mTutorialNames;
    Check mCheckTutorials;
    // The undo history that the edits of the builder's widgets are recorded in.
    UndoSystemQuery mUndoSystem;

private:
    std::unordered_map<std::string, ComponentCreator> mComponents;
    std::unordered_map<std::string, ActionCreator> mActions;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
