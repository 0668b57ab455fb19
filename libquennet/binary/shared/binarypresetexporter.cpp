/*
 * Turns a preset into image bytes, optionally formats them as C source, and writes the result to a
 * file. Conversion finishes before the file is opened, so an exception from it leaves an existing
 * file untouched. The static writers skip the converter and share one write routine.
 */
#include "binarypresetexporter.h"

#include "binaryconverter.h"

#include <QSaveFile>
#include <QtDebug>

#include <algorithm>

namespace {

bool writeFile(const QByteArray &contents, const QString &path)
{
    // QSaveFile: a failed write leaves the old file (or none), never a torn image.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Cannot open" << path << "for writing:" << file.errorString();
        return false;
    }
    // A short count is a failure too, not just -1; cancelling discards what was written so far.
    if (file.write(contents) != contents.size()) {
        qWarning() << "Cannot write" << path << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // Only commit() puts the new contents at the path, so success can't be reported before it.
    if (!file.commit()) {
        qWarning() << "Cannot write" << path << ":" << file.errorString();
        return false;
    }
    return true;
}

} // namespace

BinaryPresetExporter::BinaryPresetExporter(const DeviceConfigRepo *registry)
    : m_converter(std::make_unique<BinaryConverter>(registry, nullptr))
{
}

BinaryPresetExporter::~BinaryPresetExporter() = default;

bool BinaryPresetExporter::exportBinary(const DevicePreset &preset, const QString &path)
{
    return writeBinary(m_converter->toBinary(preset), path);
}

bool BinaryPresetExporter::exportCArray(const DevicePreset &preset, const QString &path, bool reverseBytes)
{
    return writeCArray(m_converter->toBinary(preset), path, reverseBytes);
}

bool BinaryPresetExporter::writeBinary(const QByteArray &image, const QString &path)
{
    return writeFile(image, path);
}

bool BinaryPresetExporter::writeCArray(const QByteArray &image, const QString &path, bool reverseBytes)
{
    return writeFile(cArrayText(image, reverseBytes), path);
}

QByteArray BinaryPresetExporter::cArrayText(const QByteArray &image, bool reverseBytes)
{
    // Rounds up so that trailing bytes get a word: 5 bytes give 2 words, 0 bytes give none.
    const int words = (image.size() + 3) / 4;
    QByteArray text("unsigned int array[] = {\n");
    // A word takes 12 characters, plus a newline after every fourth, so 13 is an upper bound.
    text.reserve(text.size() + words * 13 + 120);
    for (int i = 0; i < words; ++i) {
        QByteArray word = image.mid(4 * i, 4);
        // Bytes 01 02 03 04 print as 0x01020304 unreversed and as 0x04030201 reversed.
        if (reverseBytes)
            std::reverse(word.begin(), word.end());
        text += "0x" + word.toHex() + (i % 4 == 3 ? " ,\n" : " ,");
    }
    // The length counts words, not bytes, in hexadecimal: a 64-byte image gives 00000010.
    const QByteArray length = QByteArray::number(words, 16).rightJustified(8, '0');
    text += "}; \n\n unsigned long array_length = 0x" + length + ";\n\n #define ARRAY_LENGTH 0x" + length + "\n\n";
    return text;
}
