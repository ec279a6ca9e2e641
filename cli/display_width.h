// SPDX-License-Identifier: MIT
// How many terminal columns a text takes: a CJK character or an emoji takes
// two, a combining mark none, as wcwidth(3) counts them in a UTF-8 locale.
// Tables pad by this count, not by bytes, so that their columns stay in line
// whatever the names are written in.
#pragma once

#include <string>
#include <string_view>

namespace tarvex::cli {

// The columns of UTF-8 text (a byte that starts no valid sequence takes one,
// as does a character wcwidth calls unprintable).
size_t DisplayWidth(std::string_view text);

// text padded with spaces to width columns, on the right or on the left.
void AppendPaddedLeft(std::string& out, std::string_view text, size_t width);
void AppendPaddedRight(std::string& out, std::string_view text, size_t width);

}  // namespace tarvex::cli
