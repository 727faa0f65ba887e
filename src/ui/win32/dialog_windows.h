// What the window exports run: each makes the export's settings and then
// its window. Window handles pass as void*, so the exports need no
// windows.h.
#pragma once

#include <cstdint>

namespace dravenix::ui {

// The library's own module, stored once by the entry point when the library
// is loaded: the dialog templates and string tables are its resources.
void SetLibraryModule(void* module);

// The modal device list from the template for `languageIndex`, owned by
// `parent`; DialogBoxParamA's result (1 OK, 2 Cancel, 1010 Manual; -1 or 0
// when the dialog could not be made).
int RunModalList(void* parent, int32_t languageIndex, char* addressOut, char* nameOut, uint32_t* featureWord,
                 const char* const* models, int32_t modelCount, int32_t options, const char* title);

// Creates the hidden list panel as a child of `parent` and makes it the live
// panel; the panel, or null.
void* CreateListPanel(void* parent, int32_t languageIndex, uint32_t cookie, uint32_t kindMask, bool kindFilterOn);

// Destroys the live panel: nonzero on success, 0 when there is no panel.
int EndListPanel();

}  // namespace dravenix::ui
