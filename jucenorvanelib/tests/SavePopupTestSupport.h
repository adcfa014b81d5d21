/*
 * Supplies two popups as XML text, one string each plus both joined, so that tests can share one
 * layout. Each popup starts hidden, and its children are placed relative to its own corner. The
 * pieces have no common root element, so they need an enclosing one to be parsed.
 */
#pragma once

#include <string>

// The GUI's message popup and save popup as GUI XML, for the tests that build them with the
// builder: the components to put between a GUI file's "components" tags.
namespace popuptest {

// The buttons run right to left: number 1 spans 290 to 380 and number 2 spans 180 to 270, inside
// the width of 400.
inline constexpr const char* kMessagePopupComponent = R"(
  <message-popup title="MessagePopup" x="300" y="300" w="400" h="180" hide="1">
    <button title="MessagePopup Title" x="10" y="10" w="380" h="30" />
    <label title="MessagePopup Message" x="10" y="50" w="380" h="60" />
    <button title="MessagePopup Buttons 2" x="180" y="130" w="90" h="30" />
    <button title="MessagePopup Buttons 1" x="290" y="130" w="90" h="30" />
  </message-popup>
)";

// In each combo box the text and its button fill the width exactly: 250 + 30 = 280. Keep the three
// in step when resizing.
inline constexpr const char* kPresetSavePopupComponent = R"(
  <preset-save-popup title="PresetSavePopup" x="200" y="100" w="600" h="500" hide="1">
    <button title="Toolbar_Save_Title" x="10" y="10" w="580" h="30" />
    <textbox title="Save Preset Name Editor" x="10" y="50" w="280" h="30" editable="1" />
    <textbox title="Save Author Name Editor" x="300" y="50" w="280" h="30" editable="1" />
    <browsercombobox title="Save Pack Selector" x="10" y="90" w="280" h="30" item-type="Packs">
      <textbox title="Save Pack Selector text" x="0" y="0" w="250" h="30" editable="1" />
      <button title="Save Pack Selector button" x="250" y="0" w="30" h="30" />
    </browsercombobox>
    <browsercombobox title="Save Type Selector" x="300" y="90" w="280" h="30" item-type="Types">
      <textbox title="Save Type Selector text" x="0" y="0" w="250" h="30" editable="1" />
      <button title="Save Type Selector button" x="250" y="0" w="30" h="30" />
    </browsercombobox>
    <textbox title="Save Comment Name Editor" x="10" y="130" w="570" h="60" editable="1" />
    <editablesmartfilledcomponent title="Save Viewer Characteristics" x="10" y="200" w="570" h="200" item-h="24"
      padding="3" last-element="1" last-element-name=" + " edit-width="80" fontsize="13" />
    <button title="Save Buttons Cancel" x="350" y="450" w="100" h="30" />
    <button title="Save Buttons Ok" x="470" y="450" w="100" h="30" />
  </preset-save-popup>
)";

// The first operand is made a std::string because two char pointers cannot be added. The message
// popup comes first in the joined text.
inline const std::string kSavePopupComponents = std::string(kMessagePopupComponent) + kPresetSavePopupComponent;

} // namespace popuptest
