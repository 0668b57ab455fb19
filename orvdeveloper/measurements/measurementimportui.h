#pragma once

#include <QString>

class MeasurementListModel;
class QWidget;

// The one way in for speaker measurements and extra curves from the user's
// files.
namespace MeasurementImportUI {

// Asks for a file (caption as the dialog's title; starting at the INI
// setting "measurementPath", by default the documents folder) and stores
// what it holds as new rows of `model`, the kind chosen by the file name's
// ending in any case: ".spk" every channel (MeasurementListModel::
// importMeasurementFromSpkFile), ".frq" MLSSA, ".mls" CLIO, ".crp" CLIO
// Pocket (each stored under the file name less its ending), anything else
// as a text table through TextFileCurveImportDialog (stored under the whole
// file name). Returns the row of the stored measurement (of the last
// channel), or -1 when the user cancelled or nothing was stored; a file that
// cannot be read, or holds nothing that can be stored, shows exactly one
// critical box "Import Error". A measurement that the working project
// cannot take is a failed write of the project, not the file's fault: the
// model's writeFailed tells it to the preset manager, which ends the run
// ("Project Not Written"), and no "Import Error" follows.
// On success "measurementPath" becomes the file's path. `parent` parents
// the file dialog, the text-import dialog and the boxes. Boxes and the file
// dialog go through Prompter. GUI thread only.
//
// Fits ExtraCurvePicker::ImportFunction; the Speakers page calls it with the
// caption "Import Measurement" and the project's measurement list.
int importMeasurementFromUserFile(const QString &caption, MeasurementListModel *model, QWidget *parent);

} // namespace MeasurementImportUI
