#pragma once

#include <QFont>
#include <QString>

namespace talvex::metafile {

// The face a metafile names for text drawn in `font`. Metafiles are read on systems that
// know the classic faces, not the free ones fontconfig gives us in their place, so a face
// that stands in with the same metrics is named by the face it stands in for (Liberation
// Sans as Arial, Liberation Mono as Courier New, ...). Any other face is named as it
// resolves here.
QString MetafileFaceName(const QFont &font);

} // namespace talvex::metafile
