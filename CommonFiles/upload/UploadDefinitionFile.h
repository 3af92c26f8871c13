#pragma once

class DefinitionFileChooser;

// The main window's "Upload definition file to Vesk DRAQ" command: uploads the package the user
// picks through chooser; when that does not succeed, the message "Failed to upload" (no icon) and
// the activity line "Upload Failed." at level 0. True when the definition was stored.
bool UploadDefinitionFile(DefinitionFileChooser& chooser);
