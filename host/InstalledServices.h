// The services of the installed host: the plug-in that PlugTuner's "Plug-In" names (else the one
// beside the host), checked as PlugTuner checks it, and the hand-off that the plug-in makes.
#pragma once

#include <string>

#include "Session.h"

namespace kestrand::host {

class InstalledServices : public Services {
public:
    Json Declared() override;
    handoff::HandOffOutcome HandOff(std::string_view url) override;
};

// The plug-in file to read, as ANSI text: the value "Plug-In" of PlugTuner's key when it holds a
// text, else NPKestrand.dll in the host's own folder.
std::string InstalledPluginPath();

}  // namespace kestrand::host
