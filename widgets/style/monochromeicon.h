#pragma once

#include <QIcon>
#include <QString>

// A monochrome icon of the built-in set by its name (without folder and
// ".png", for example "spanner32") in one of two colour schemes: 0, dark
// brown for light panels (disabled: black); 1, white for dark panels
// (disabled: grey). A name the set does not hold gives an icon without image.
QIcon monochromeIcon(const QString &name, int scheme);
