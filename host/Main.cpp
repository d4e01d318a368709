// KestrandHost: the browsers' native messaging host. The browser starts it for its extension
// and speaks PROTOCOL.md on its standard input and output.
#include <windows.h>

#include <exception>
#include <string>
#include <vector>

#include "Caller.h"
#include "InstalledServices.h"
#include "Session.h"
#include "StdStreams.h"

int main(int argc, char** argv) {
    // The host has no window: a drive without a medium must not ask the user anything.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    kestrand::host::HandleSource input(GetStdHandle(STD_INPUT_HANDLE));
    kestrand::host::HandleSink output(GetStdHandle(STD_OUTPUT_HANDLE));
    kestrand::host::InstalledServices services;
    try {
        return kestrand::host::RunSession(input, output, services, kestrand::host::IsServedCaller(arguments));
    } catch (const std::exception&) {
        // Out of memory: the browser sees the host end, and its extension leaves the download to it.
        return 1;
    }
}
