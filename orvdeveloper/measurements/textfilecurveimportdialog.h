#pragma once

#include <QDialog>

class MeasurementImportCurvePlot;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLocale;
class QPlainTextEdit;
class QRegularExpression;
class QSpinBox;
class QSplitter;
class QTableView;
class TextFileCurveImporter;

// "Importing Curve from Text File ...": the user tunes a
// TextFileCurveImporter (header lines, separator, decimal mark, column
// layout, footer) while the dialog shows the ignored header and footer, the
// table as split, a level preview, the recognised sample rate and line
// count and the parse status. OK is enabled only at status Ready; the
// caller reads the importer's result after an accepted dialog. Modal, made
// for one import. Whenever the table shows the columns to import (the first
// row split into three fields, from the first open on, also while a caption
// line keeps the file from reading), the shown dialog widens until they show
// whole beside the settings, as far as the screen's available area allows.
//
// Object names (for tests and pictures): headerLinesSpinBox,
// columnSeparatorBox, decimalMarkBox, columnsBox, sampleRateBox,
// numberOfLinesBox, ignoreFooterBox, statusLabel, plot, splitter,
// headerDisplay, tableView, footerDisplay, buttonBox.
class TextFileCurveImportDialog : public QDialog
{
    Q_OBJECT

public:
    // The importer (not owned) must outlive the dialog and be loaded.
    explicit TextFileCurveImportDialog(TextFileCurveImporter *importer, QWidget *parent = nullptr);
    ~TextFileCurveImportDialog() override;

    // The separator of an index of the "Column separator" box: \, \; or
    // \s+; an empty expression for any other index.
    static QRegularExpression separatorForIndex(int index);
    // The locale of an index of the "Decimal mark" box: C (dot) or German
    // (comma).
    static QLocale localeForIndex(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateResult();
    // The table's columns are the three to import, whether or not the
    // file reads yet.
    bool showsImportColumns() const;
    // Soon, once the table's columns have taken their widths.
    void scheduleWidening();
    void widenForTable();

    TextFileCurveImporter *m_importer;
    QSpinBox *m_headerLinesSpinBox;
    QComboBox *m_columnSeparatorBox;
    QComboBox *m_decimalMarkBox;
    QComboBox *m_columnsBox;
    QDoubleSpinBox *m_sampleRateBox;
    QSpinBox *m_numberOfLinesBox;
    QCheckBox *m_ignoreFooterBox;
    QLabel *m_statusLabel;
    MeasurementImportCurvePlot *m_plot;
    QSplitter *m_splitter;
    QPlainTextEdit *m_headerDisplay;
    QTableView *m_tableView;
    QPlainTextEdit *m_footerDisplay;
    QDialogButtonBox *m_buttonBox;
    bool m_wideningScheduled = false;
};
