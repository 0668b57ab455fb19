/*
 * Hands the cases to the script as one JSON object on its standard input and reads the answers
 * from its standard output. A failed start, a bad exit or a wrong number of answers returns before
 * results is touched.
 */
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QVector>

#include <complex>
#include <vector>

// Runs data/crossover_reference.py (numpy, scipy) on a list of cases; one
// response per case lands in results. Returns the error text, empty on success.
inline QString runCrossoverReference(const QJsonArray &cases, QVector<std::vector<std::complex<double>>> *results)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), {QStringLiteral(SORVANE_TEST_DATA_DIR "/crossover_reference.py")});
    if (!python.waitForStarted(10000))
        return QStringLiteral("cannot start " SORVANE_PYTHON3 ": ") + python.errorString();
    python.write(QJsonDocument(QJsonObject{{"cases", cases}}).toJson(QJsonDocument::Compact));
    // Ends the script's input, so that a read up to the end of the input can return.
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QStringLiteral("reference script failed: ") + QString::fromLocal8Bit(python.readAllStandardError());
    const QJsonArray answers =
        QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("results").toArray();
    // Output that is not JSON parses to an empty array and so ends here as 0 results.
    if (answers.size() != cases.size())
        return QStringLiteral("reference gave %1 results for %2 cases").arg(answers.size()).arg(cases.size());
    for (const QJsonValue &answer : answers) {
        const QJsonArray re = answer.toObject().value("re").toArray();
        const QJsonArray im = answer.toObject().value("im").toArray();
        std::vector<std::complex<double>> values;
        for (int i = 0; i < re.size() && i < im.size(); ++i)
            values.emplace_back(re.at(i).toDouble(), im.at(i).toDouble());
        // Appends in the order of the cases, so the caller's row numbers fit only if results was
        // empty before.
        results->append(values);
    }
    return {};
}
