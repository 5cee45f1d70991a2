// The results of the unzip calls: their texts, and libzip's errors told as results.
#pragma once

#include <cstdint>

namespace lite_unzip {

// The text of a result; unknown results have one too.
const char* resultText(uint32_t result);

// A libzip error code (ZIP_ER_*) of an open, an item's open or its reading, as a result.
uint32_t openResult(int zipError);
uint32_t extractionResult(int zipError);

}  // namespace lite_unzip
