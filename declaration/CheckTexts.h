// The texts for a refused plug-in file and a forbidden character. PlugTuner's string
// table and restool's declare command both take them from here, so the two always say the same.
// Plain C string literals (no doubled quotes) so that both the C++ compiler and windres read them.
#pragma once

#define KESTRAND_TEXT_CANNOT_OPEN_PLUGIN \
    "Cannot open the Kestrand Plug-In!\rPlease download the package again and reinstall..."
#define KESTRAND_TEXT_NOT_A_PLUGIN "This utility can only edit Kestrand Plugins!"
#define KESTRAND_TEXT_NOT_THE_MAKERS_PLUGIN \
    "This utility can only edit Kestrand Plugins!\rYou are currently trying to modify:\r\r"
#define KESTRAND_TEXT_FORBIDDEN_CHARACTER                                                                         \
    "The character \x22%c\x22 cannot be part of a file extension or MIME type:\rit separates the entries of the " \
    "plug-in's lists."
