// Text between engine strings and UTF-16.
#pragma once

#include "String.h"
#include "zwrt_api.h"

#include <cstdint>

namespace zwstorage {

// The engine text as UTF-16; a text handle that is not live leaves the
// target as it is. 0, or -2500 when the text cannot be copied out.
int32_t LStrToWide(HostStringHandle text, vrk::WString* out);
// Writes the text into the live handle in place. 0, or -2500 when the
// handle is not live or cannot be resized (it then keeps its old text).
int32_t WideToLStr(const vrk::WString& text, HostStringHandle out);

// The same inside an export's guarded work: a failure ends the work.
vrk::WString WideOf(HostStringHandle text);
void StoreText(const vrk::WString& text, HostStringHandle out);
// Makes *out a live string handle (a new empty one when it is not); whether
// it is live now.
bool EnsureText(HostStringHandle* out);
// A new empty string handle holding the text; a handle that cannot be
// made or filled ends the work with -2500 and leaves nothing behind.
HostStringHandle NewText(const vrk::WString& text);

} // namespace zwstorage
