#pragma once

#include <QByteArray>

// Holds one binary preset image (an implicitly shared byte array).
class GenericBinaryFile
{
public:
    GenericBinaryFile() = default;
    explicit GenericBinaryFile(const QByteArray &image) : m_image(image) {}
    virtual ~GenericBinaryFile();

    const QByteArray &image() const { return m_image; }
    // Writable access; views made on it point into this array.
    QByteArray &image() { return m_image; }

private:
    QByteArray m_image;
};
