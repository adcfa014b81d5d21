#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

class Button;
class PlaylistComponent;

// What the enhancer posts to itself when a drag from the result list has ended.
class PWEMessage : public juce::Message
{
public:
    explicit PWEMessage(std::string inName) : mName(std::move(inName)) {}
    std::string mName;
};

// A container of the browser's GUI that, while presets are dragged out of the result list, opens
// the playlist panel (switches its open button on; a scrolled view around it shows it whole from
// the drag's start, or the drag could not reach it), passes the drag on to the playlist view below
// it, and closes the panel again once the drag ended if it was closed when the drag began. Its slots
// "DragStartedFromRL" and "DragEndedFromRL" are wired to the result list's drag signals. Message
// thread only.
class PlaylistWorkflowEnhancer : public DeclarativeUI::SmartComponent,
                                 public DeclarativeUI::ISmartComponentListener,
                                 public juce::DragAndDropTarget,
                                 public juce::MessageListener
{
public:
    static constexpr const char* kPlaylistViewName = "Playlists Filter";

    PlaylistWorkflowEnhancer(const std::string& inName, std::string inButtonName);
    ~PlaylistWorkflowEnhancer() override;

    // The creator of "playlist-workflow-enhancer": "button-name" is required.
    static PlaylistWorkflowEnhancer* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                            DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDragEnter(const SourceDetails& inDetails) override;
    void itemDragMove(const SourceDetails& inDetails) override;
    void itemDragExit(const SourceDetails& inDetails) override;
    void itemDropped(const SourceDetails& inDetails) override;

    void handleMessage(const juce::Message& inMessage) override;

    // The slots' work.
    void DragStartedFromResultList();
    void DragEndedFromResultList();

    const std::string& GetButtonName() const { return mButtonName; }
    Button* GetOpenButton() const { return mOpenButton; }
    PlaylistComponent* GetPlaylistView() const { return mPlaylistComponent; }
    bool WasButtonOn() const { return mButtonWasOn; }
    bool IsForwardingToPlaylist() const { return mForwardingToPlaylist; }

private:
    // The drag's details with the position in the playlist view's coordinates.
    SourceDetails Forwarded(const SourceDetails& inDetails) const;
    // Whether the position lies inside the playlist view's parent.
    bool IsOverPlaylistView(const SourceDetails& inDetails) const;
    void SwitchButton(bool inOn);
    // Scrolls the viewport that holds the enhancer (if any) so that the whole enhancer shows.
    void ScrollIntoView();

    std::string mButtonName;
    Button* mOpenButton = nullptr;                   // not owned
    PlaylistComponent* mPlaylistComponent = nullptr; // not owned
    bool mButtonWasOn = false;
    bool mForwardingToPlaylist = false;
};

} // namespace Norvane::JuceNorvaneLib
