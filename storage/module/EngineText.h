// Text between engine strings and UTF-16.
#pragma once

#include "String.h"
#include "zwrt_api.h"

#include <cstdint>

namespace zwstorage {

// The engine text as UTF-16; a text handle that is not live leaves the
// target as it is. Always 0.
int32_t LStrToWide(HostStringHandle text, vrk::WString* out);
// Writes the text into the live handle in place; when the handle cannot be
// resized it keeps its old text. Always 0.
int32_t WideToLStr(const vrk::WString& text, HostStringHandle out);

} // namespace zwstorage
