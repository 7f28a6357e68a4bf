#ifndef SENSORCONTROLLER_SIM_PICTURE_FONT_H
#define SENSORCONTROLLER_SIM_PICTURE_FONT_H

// A 5x7 bitmap font of the picture's own making for its overlay and its
// mark: digits, capitals and a few signs.

#include <stdint.h>

namespace sensorpicture {

enum : int { kGlyphWidth = 5, kGlyphHeight = 7 };

// Seven rows, bit 4 the leftmost column; a character without a glyph is blank.
const uint8_t* glyph(char c);

}  // namespace sensorpicture

#endif
