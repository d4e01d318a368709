// The numbered resource types of the Windows resource format, under names of our own (the
// portable build has no system header to take them from).
#pragma once

#include <cstdint>

namespace kestrand {

constexpr std::uint16_t kCursorType = 1;
constexpr std::uint16_t kBitmapType = 2;
constexpr std::uint16_t kIconType = 3;
constexpr std::uint16_t kMenuType = 4;
constexpr std::uint16_t kDialogType = 5;
constexpr std::uint16_t kStringType = 6;
constexpr std::uint16_t kFontDirType = 7;
constexpr std::uint16_t kFontType = 8;
constexpr std::uint16_t kAcceleratorType = 9;
constexpr std::uint16_t kRCDataType = 10;
constexpr std::uint16_t kMessageTableType = 11;
constexpr std::uint16_t kGroupCursorType = 12;
constexpr std::uint16_t kGroupIconType = 14;
constexpr std::uint16_t kVersionType = 16;
constexpr std::uint16_t kDlgIncludeType = 17;
constexpr std::uint16_t kPlugPlayType = 19;
constexpr std::uint16_t kVxdType = 20;
constexpr std::uint16_t kAniCursorType = 21;
constexpr std::uint16_t kAniIconType = 22;
constexpr std::uint16_t kHtmlType = 23;
constexpr std::uint16_t kManifestType = 24;
constexpr std::uint16_t kToolbarType = 241;

}  // namespace kestrand
