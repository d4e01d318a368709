// The copies of the plug-in that the installer placed for browsers that read plug-ins only from
// their own folder; its Add/Remove Programs entry lists them. They are the installed plug-in as
// those browsers see it, so a Set on the installed plug-in declares the same types in each of
// them: every browser then hands over the same downloads.
#pragma once

#include <string>
#include <vector>

namespace kestrand::editor {

// The copies that belong to the installation whose plug-in is `plugin` (in the machine's entry,
// then the user's); none when `plugin` is not an installed plug-in.
std::vector<std::string> BrowserCopiesOf(const std::string& plugin);

// Writes the two declaration lists into every copy of `plugin` that is still the maker's plug-in;
// a copy that is gone or was replaced by another file is left alone. An error in writing a copy
// is raised, so that Set can be tried again.
void DeclareInBrowserCopies(const std::string& plugin, const std::string& fileExtents, const std::string& mimeTypes);

}  // namespace kestrand::editor
