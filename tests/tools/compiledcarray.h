#pragma once

// The C compiler as the independent reader of the C array exports
// (`unsigned int array[]`, `array_length`, `ARRAY_LENGTH`): gcc builds a
// program that includes the export and prints the words it holds.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QVector>
#include <QtEndian>

#include <optional>

// gcc's path, empty when it is not installed (tests skip then).
inline QString cCompilerPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("gcc"));
}

// The words of the array that the C file at `cFile` defines, as the compiled
// program reads them. The three lengths the file states must agree with the
// array's size. std::nullopt, with the reason in *error, when the file does not
// compile (warnings count as errors) or the program fails.
inline std::optional<QVector<quint32>> compiledCArray(const QString &cFile, QString *error)
{
    QTemporaryDir dir;
    QFile main(dir.filePath(QStringLiteral("main.c")));
    if (!dir.isValid() || !main.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the C program");
        return std::nullopt;
    }
    main.write("#include <stdio.h>\n#include \"" + QFile::encodeName(cFile) + "\"\n"
               "int main(void) {\n"
               "  if (sizeof(array) / sizeof(array[0]) != array_length || array_length != ARRAY_LENGTH) return 2;\n"
               "  for (unsigned long i = 0; i < array_length; ++i) printf(\"%08x\\n\", array[i]);\n"
               "  return 0;\n}\n");
    main.close();

    const QString program = dir.filePath(QStringLiteral("dump"));
    QProcess compile;
    compile.start(cCompilerPath(), {QStringLiteral("-std=c99"), QStringLiteral("-Wall"), QStringLiteral("-Werror"),
                                    QStringLiteral("-o"), program, main.fileName()});
    if (!compile.waitForFinished(60000) || compile.exitStatus() != QProcess::NormalExit || compile.exitCode() != 0) {
        *error = QStringLiteral("gcc failed: ") + compile.errorString() + QLatin1Char(' ')
                 + QString::fromLocal8Bit(compile.readAllStandardError());
        return std::nullopt;
    }
    QProcess run;
    run.start(program, QStringList());
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        *error = QStringLiteral("the compiled program failed with code %1 (2: the lengths disagree)")
                     .arg(run.exitCode());
        return std::nullopt;
    }
    QVector<quint32> words;
    const QList<QByteArray> lines = run.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty())
            words.append(line.toUInt(nullptr, 16));
    }
    return words;
}

// The 32-bit words of a binary image in the given byte order; a last partial
// word is padded with zero bytes at its end.
inline QVector<quint32> imageWords(QByteArray image, bool littleEndian)
{
    image.append(QByteArray((4 - image.size() % 4) % 4, '\0'));
    QVector<quint32> words;
    for (int i = 0; i < image.size(); i += 4)
        words.append(littleEndian ? qFromLittleEndian<quint32>(image.constData() + i)
                                  : qFromBigEndian<quint32>(image.constData() + i));
    return words;
}
