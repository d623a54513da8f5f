#pragma once

#include "corvaneappexport.h"
#include "logotone.h"

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>

namespace Corvane {

class LogoImageLoader;

// The longer side a logo is scaled down to before its pixels are read.
constexpr int logoMeasureSide = 96;

// The size a logo of `source` size is measured at: at most 96 pixels on the
// longer side, never enlarged, at least one pixel each way.
CORVANE_APP_TESTS_EXPORT QSize logoMeasureSize(QSize source);

// The tone of a decoded logo. The image is scaled to at most 96 pixels on its
// longer side (never enlarged) and read as premultiplied RGBA. Throws
// LogoError when it is empty or cannot be read.
// The aspect is that of `sourceSize` when given (the picture the image was
// decoded from), else the image's own.
CORVANE_APP_TESTS_EXPORT LogoTone measureLogo(const QImage &image, QSize sourceSize = QSize());

// Loads the logo through `loader` (its decoded copy or the disk cache first)
// and measures the decoded image. Throws
// LogoError, with timedOut set when `limit` passed first.
CORVANE_APP_TESTS_EXPORT QCoro::Task<LogoTone> measureLogo(LogoImageLoader *loader, QString url,
                                                           std::chrono::milliseconds limit);

} // namespace Corvane
