#pragma once

#include <QString>

namespace talvex::info {

// The program's embedded raw-data texts live in this resource folder, one file a text,
// named in capitals ("MYABOUT"). Any part of the program (or a test) may add texts there.
QString RawDataFolder();

// The text of the embedded raw-data resource `name`, found whatever the case of the name.
// The bytes are 8-bit text; the result ends at the first zero byte, if the data holds one.
// A name that matches no resource gives an empty text.
QString LoadTextResource(const QString &name);

} // namespace talvex::info
