/*
 * Hands test cases to a Python script and brings its answers back, so that C++ results can be held
 * against numpy and scipy. The cases travel as one compact JSON object on the script's standard
 * input, and the answers return as one object on its standard output. Two small converters turn
 * doubles into a JSON array and a pair of JSON arrays into complex values.
 */
#ifndef PYTHONREFERENCE_H
#define PYTHONREFERENCE_H

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <complex>
#include <vector>

// Runs a script of data/ (by default scipy_reference.py) with the project's
// Python (numpy, scipy) on a list of cases and returns its results, one per
// case; on failure the error text is set and the list is empty.
inline QJsonArray runPythonReference(const QJsonArray &cases, QString *error,
                                     const QString &script = QStringLiteral("scipy_reference.py"))
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), {QStringLiteral(SORVANE_TEST_DATA_DIR "/") + script});
    if (!python.waitForStarted(10000)) {
        *error = QStringLiteral("cannot start " SORVANE_PYTHON3 ": ") + python.errorString();
        return {};
    }
    python.write(QJsonDocument(QJsonObject{{QStringLiteral("cases"), cases}}).toJson(QJsonDocument::Compact));
    // Ends the script's input; a script that reads to the end would otherwise wait until the
    // timeout below.
    python.closeWriteChannel();
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit
        || python.exitCode() != 0) {
        *error = QStringLiteral("reference script failed: ")
            + QString::fromLocal8Bit(python.readAllStandardError());
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument answer = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("unreadable reference output: ") + parseError.errorString();
        return {};
    }
    const QJsonArray results = answer.object().value(QStringLiteral("results")).toArray();
    // A missing results array reads as an empty one and is caught here too when there were cases;
    // callers match answers to cases by position.
    if (results.size() != cases.size()) {
        *error = QStringLiteral("reference gave %1 results for %2 cases").arg(results.size()).arg(cases.size());
        return {};
    }
    return results;
}

inline QJsonArray toJsonArray(const std::vector<double> &values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

inline std::vector<std::complex<double>> complexFromJson(const QJsonObject &result)
{
    const QJsonArray re = result.value(QStringLiteral("re")).toArray();
    const QJsonArray im = result.value(QStringLiteral("im")).toArray();
    std::vector<std::complex<double>> values;
    // Stops at the shorter array; an entry that is not a number becomes 0.
    for (int i = 0; i < re.size() && i < im.size(); ++i)
        values.emplace_back(re.at(i).toDouble(), im.at(i).toDouble());
    return values;
}

#endif // PYTHONREFERENCE_H
