// The chord-shape data reader: any bytes, as the database would read its embedded text.
#include "FuzzSupport.h"
#include "core/shapes/ShapeDatabase.h"
#include "core/shapes/ShapeJsonReader.h"

#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    try
    {
        (void) qel::shapes::ShapeJsonReader::parseValue (text, 0);
    }
    catch (const std::invalid_argument&)
    {
        // Errors are the reader's way of saying no.
    }
    (void) qel::shapes::parseShapeDatabase (text);
    return 0;
}
