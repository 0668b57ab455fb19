#pragma once

#include <QByteArray>
#include <QString>

// Writes binary preset images to files, raw or as C source. File failures are
// logged and reported by the result.
class BinaryPresetExporter
{
public:
    // Writes the image to path (replacing the file). False when the file could
    // not be written; the warning log names the path and the cause.
    static bool writeBinary(const QByteArray &image, const QString &path);
    // Writes the image as a C array of 32-bit words; with reverseBytes every
    // word is the value of the image's little-endian word.
    static bool writeCArray(const QByteArray &image, const QString &path, bool reverseBytes);
    static QByteArray cArrayText(const QByteArray &image, bool reverseBytes);
};
