#ifndef SENSOR_ONVIF_IMAGINGMAP_H
#define SENSOR_ONVIF_IMAGINGMAP_H

// The mapping of tt:ImagingSettings20 (and its extensions) onto the keys of
// the key-command map, as one table: each row is one ONVIF field, where it
// stands in the settings and in the options, the key it reads and writes,
// and how the two kinds of value convert. Settings, options and the
// SetImagingSettings parser are all driven by it.

#include <stddef.h>

#include <string>
#include <vector>

#include "StyleOffers.h"
#include "sensorcontroller/platform/PlatformTypes.h"

namespace sensoronvif {

class XmlWriter;

enum class FieldKind {
    Level,            // xs:float, the key's own value: a slider's range or a combo's choices
    Scaled,           // xs:float, the key's value times the row's scale (centimetres as metres)
    Normalised,       // xs:float 0..1 spread over the key's range; its option is a flag
    Mode,             // an enumeration: each name onto a key value
    ExposureTime,     // microseconds; the key's value is a shutter code
    IrisAttenuation,  // dB below fully open; the key's value is an iris position
    BoundaryOffset,   // -1..1 around the factory value (0), the key's range at the ends; its option is a flag
    Duration,         // xs:duration; the key's value in seconds
    BoundaryTypes     // options only: the boundary types of the IR cut filter adjustment
};

// One name of an enumeration onto a key value. A name may appear more than
// once: its first value is the one written, the others read as the same
// name (the page's shutter-priority exposure reads as AUTO), and setting a
// name the key already reads as leaves the key alone.
struct ModeValue {
    const char* name;
    s32 value;
};

struct ImagingField {
    // Below tt:ImagingSettings20, segments joined by '/'; "Name[Type]" is an
    // element told apart by its BoundaryType child. Null: options only.
    const char* settingsPath;
    // Below tt:ImagingOptions20. Null: no option of its own.
    const char* optionsPath;
    u32 key;
    FieldKind kind;
    const ModeValue* modes;  // Mode and BoundaryTypes
    size_t modeCount;
    double scale;            // Scaled
    // The element around it exists only when this field is offered (the
    // schema requires it there).
    bool required;
};

const ImagingField* imagingFields();
size_t imagingFieldCount();

// What one field offers on a channel (the controller's channel number),
// from the fitted style: nothing where the library's key catalogue says a
// set of the field's key never reaches the processor on that channel.
struct FieldOffer {
    bool offered = false;
    const KeyOffer* key = nullptr;
    bool discrete = false;            // a client's value snaps to the nearest of `values`
    std::vector<s32> values;          // discrete: the key values on offer
    double min = 0;                   // the range in ONVIF units
    double max = 0;
    std::vector<std::string> names;   // Mode, BoundaryTypes: the names on offer, in the table's order
};

FieldOffer offerOf(const ImagingField& p_field, const StyleOffers& p_style, int p_nChannel);

// The ONVIF text of a key value; false when the value has none (a code the
// table does not know, a mode no name stands for).
bool onvifText(const ImagingField& p_field, const FieldOffer& p_offer, s32 p_nValue, std::string& p_text);

// The key value for a client's text. p_nCurrent is the key's value now
// (a mode that already reads as the name asked for is kept). False with
// the problem, in words for the fault, when the text is no value of the
// field or lies outside what is offered.
bool keyValueOf(const ImagingField& p_field, const FieldOffer& p_offer, const std::string& p_text, s32 p_nCurrent,
                s32& p_nValue, std::string& p_problem);

// The option of a field, as the element(s) p_leaf of tt:ImagingOptions20.
void writeOption(const ImagingField& p_field, const FieldOffer& p_offer, const std::string& p_leaf, XmlWriter& p_out);

// Whether the field's option is a flag that is written (true or false) whenever its element is.
bool isFlagOption(const ImagingField& p_field);

}  // namespace sensoronvif

#endif
