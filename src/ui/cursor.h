// The pointing-hand cursor of links and buttons. Qt knows it on every
// platform, macOS included, so there is nothing to fall back from.
#pragma once

#include <QCursor>

namespace sondrik {

inline QCursor pointer_cursor_shape() {
    return QCursor(Qt::PointingHandCursor);
}

}  // namespace sondrik
