// Converts a streamed component (the binary form a form designer stores in an RCDATA resource,
// beginning with "TPF0") into its text form:
//
//   object Form1: TForm1
//     Caption = 'Main'
//     Items.Strings = (
//       'one'
//       'two')
//     object Button1: TButton
//       Left = 8
//     end
//   end
//
// Every byte is read through ByteReader; damaged or truncated data raises FormatError.
#pragma once

#include <cstdint>
#include <span>

#include "StringList.h"

namespace kestrand {

// The text form of the component in `data`, one line per list item. Characters outside
// printable ASCII in string values are written as #code (the byte for ANSI strings, the UTF-16
// code unit for wide ones), so the text holds the same value in every build.
TStringList ComponentToText(std::span<const std::uint8_t> data);

}  // namespace kestrand
