#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A DSP module without USB connector for the screenshot mode's flashing: a
// tool folder laid out as beside the program, in which the system's srec_cat
// (linked) builds the real flash image from loaders it wrote itself, and a
// stand-in for flashrom writes that image into a file that plays the
// module's flash chip and reads it back. The stand-in holds the write open
// until release(), so that a picture can show the flashing in progress, and
// gives up after 30 s. POSIX only: the stand-in is a shell script.
class SimulatedFlashModule
{
public:
    SimulatedFlashModule();
    SimulatedFlashModule(const SimulatedFlashModule &) = delete;
    SimulatedFlashModule &operator=(const SimulatedFlashModule &) = delete;

    // False when srec_cat is not installed or the folder could not be laid
    // out; the flashing then fails as where the tools are missing.
    bool isValid() const { return m_valid; }
    QString toolFolder() const { return m_folder.path(); }
    // Lets the stand-in finish the write it holds open.
    void release();
    // What the module's flash holds after a write; empty before one.
    QByteArray flashContent() const;

private:
    bool layOut();

    QTemporaryDir m_folder;
    bool m_valid = false;
};
