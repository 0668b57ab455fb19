#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class BinaryConverter;
class DeviceConfigRepo;
class DevicePreset;

// Writes binary preset images to files, raw or as C source. File failures are
// logged and reported by the result; conversion failures (TreeImportFailure,
// tree errors) pass to the caller.
class BinaryPresetExporter
{
public:
    // The registry is not owned and must outlive the exporter.
    explicit BinaryPresetExporter(const DeviceConfigRepo *registry);
    ~BinaryPresetExporter();

    // Writes the preset's image to path (replacing the file). False when the
    // file could not be written; the warning log names the path and the cause.
    bool exportBinary(const DevicePreset &preset, const QString &path);
    // Writes the preset's image as a C array of 32-bit words; with
    // reverseBytes every word is the value of the image's little-endian word.
    bool exportCArray(const DevicePreset &preset, const QString &path, bool reverseBytes);

    // The two file formats for an image at hand.
    static bool writeBinary(const QByteArray &image, const QString &path);
    static bool writeCArray(const QByteArray &image, const QString &path, bool reverseBytes);
    static QByteArray cArrayText(const QByteArray &image, bool reverseBytes);

private:
    std::unique_ptr<BinaryConverter> m_converter;
};
