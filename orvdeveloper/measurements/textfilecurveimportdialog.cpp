#include "textfilecurveimportdialog.h"

#include "curvemath.h"
#include "measurementimportcurveplot.h"
#include "numberdoublespinbox.h"
#include "numberspinbox.h"
#include "screenroom.h"
#include "stringtablemodel.h"
#include "textfilecurveimporter.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QTimer>

namespace {

QPlainTextEdit *textDisplay(const QString &name, const QString &toolTip)
{
    auto *display = new QPlainTextEdit;
    display->setObjectName(name);
    display->setReadOnly(true);
    display->setLineWrapMode(QPlainTextEdit::NoWrap);
    display->setToolTip(toolTip);
    return display;
}

// A box that only shows a value.
template<typename Box>
void makeDisplayOnly(Box *box)
{
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setFocusPolicy(Qt::NoFocus);
}

} // namespace

TextFileCurveImportDialog::TextFileCurveImportDialog(TextFileCurveImporter *importer, QWidget *parent)
    : QDialog(parent)
    , m_importer(importer)
    , m_headerLinesSpinBox(new NumberSpinBox)
    , m_columnSeparatorBox(new QComboBox)
    , m_decimalMarkBox(new QComboBox)
    , m_columnsBox(new QComboBox)
    , m_sampleRateBox(new NumberDoubleSpinBox)
    , m_numberOfLinesBox(new NumberSpinBox)
    , m_ignoreFooterBox(new QCheckBox)
    , m_statusLabel(new QLabel(tr("Ready for import...")))
    , m_plot(new MeasurementImportCurvePlot)
    , m_splitter(new QSplitter(Qt::Vertical))
    , m_headerDisplay(textDisplay(QStringLiteral("headerDisplay"), tr("ignored header content")))
    , m_tableView(new QTableView)
    , m_footerDisplay(textDisplay(QStringLiteral("footerDisplay"), tr("ignored footer content")))
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel))
{
    setObjectName(QStringLiteral("TextFileCurveImportDialog"));
    setWindowTitle(tr("Importing Curve from Text File ..."));
    // Wider than the 699 pixels of old, so that the table's three columns
    // show beside the settings.
    resize(780, 385);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));

    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setSizeConstraint(QLayout::SetFixedSize);
    m_headerLinesSpinBox->setObjectName(QStringLiteral("headerLinesSpinBox"));
    m_headerLinesSpinBox->setRange(0, 99);
    form->addRow(tr("Number of header lines"), m_headerLinesSpinBox);
    m_columnSeparatorBox->setObjectName(QStringLiteral("columnSeparatorBox"));
    m_columnSeparatorBox->addItems({tr("Comma"), tr("Semicolon"), tr("White Space")});
    form->addRow(tr("Column separator"), m_columnSeparatorBox);
    m_decimalMarkBox->setObjectName(QStringLiteral("decimalMarkBox"));
    m_decimalMarkBox->addItems({tr("Dot"), tr("Comma")});
    form->addRow(tr("Decimal mark"), m_decimalMarkBox);
    m_columnsBox->setObjectName(QStringLiteral("columnsBox"));
    m_columnsBox->addItems({tr("Frequency/Real/Imag"), tr("Frequency/Magnitude[Pa]/Phase"),
                            tr("Frequency/Magnitude[dB]/Phase")});
    form->addRow(tr("Columns"), m_columnsBox);
    m_sampleRateBox->setObjectName(QStringLiteral("sampleRateBox"));
    makeDisplayOnly(m_sampleRateBox);
    m_sampleRateBox->setDecimals(1);
    m_sampleRateBox->setMaximum(1000);
    m_sampleRateBox->setSuffix(tr(" kHz"));
    form->addRow(tr("Sample rate"), m_sampleRateBox);
    m_numberOfLinesBox->setObjectName(QStringLiteral("numberOfLinesBox"));
    makeDisplayOnly(m_numberOfLinesBox);
    m_numberOfLinesBox->setMaximum(9999999);
    form->addRow(tr("Number of lines"), m_numberOfLinesBox);
    m_ignoreFooterBox->setObjectName(QStringLiteral("ignoreFooterBox"));
    form->addRow(tr("Ignore Footer"), m_ignoreFooterBox);
    grid->addLayout(form, 0, 0);

    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setWordWrap(true);
    grid->addWidget(m_statusLabel, 1, 0);

    m_plot->setObjectName(QStringLiteral("plot"));
    // 200 pixels suit 96 dpi; Qwt's fonts grow with the resolution, and the
    // level axis keeps the height its title needs.
    m_plot->setVerticalTitlesKeptWhole(true);
    m_plot->setMaximumSize(1000, qMax(200, m_plot->heightForVerticalTitles()));
    grid->addWidget(m_plot, 2, 0);

    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setToolTip(tr("evaluated data"));
    m_tableView->setModel(m_importer->model());
    // Columns as wide as their captions and numbers (Qt measures the shown
    // rows only).
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tableView->verticalHeader()->setDefaultSectionSize(m_tableView->fontMetrics().height() + 4);
    m_splitter->addWidget(m_headerDisplay);
    m_splitter->addWidget(m_tableView);
    m_splitter->addWidget(m_footerDisplay);
    // The table gets most of the height; header and footer are a few lines.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 4);
    m_splitter->setStretchFactor(2, 1);
    m_footerDisplay->hide();
    grid->addWidget(m_splitter, 0, 1, 3, 1);
    grid->setColumnStretch(1, 1);

    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    grid->addWidget(m_buttonBox, 3, 0, 1, 2);

    connect(m_headerLinesSpinBox, qOverload<int>(&QSpinBox::valueChanged), m_importer,
            &TextFileCurveImporter::setHeaderLines);
    connect(m_columnsBox, qOverload<int>(&QComboBox::currentIndexChanged), m_importer,
            &TextFileCurveImporter::setColumns);
    connect(m_ignoreFooterBox, &QCheckBox::toggled, m_importer, &TextFileCurveImporter::setIgnoreFooter);
    connect(m_ignoreFooterBox, &QCheckBox::toggled, m_footerDisplay, &QWidget::setVisible);
    connect(m_columnSeparatorBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_importer->setColumnSeparator(separatorForIndex(index)); });
    connect(m_decimalMarkBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_importer->setLocale(localeForIndex(index)); });
    connect(m_importer, &TextFileCurveImporter::headerChanged, m_headerDisplay, &QPlainTextEdit::setPlainText);
    connect(m_importer, &TextFileCurveImporter::footerChanged, m_footerDisplay, &QPlainTextEdit::setPlainText);
    connect(m_importer, &TextFileCurveImporter::resultChanged, this, &TextFileCurveImportDialog::updateResult);
    connect(m_tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TextFileCurveImportDialog::scheduleWidening);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    updateResult();
}

TextFileCurveImportDialog::~TextFileCurveImportDialog()
{
    // The table goes with the QDialog part, after this one: columns resized
    // on the way must not call back into what is already gone.
    disconnect(m_tableView->horizontalHeader(), nullptr, this, nullptr);
}

QRegularExpression TextFileCurveImportDialog::separatorForIndex(int index)
{
    switch (index) {
    case 0:
        return QRegularExpression(QStringLiteral("\\,"));
    case 1:
        return QRegularExpression(QStringLiteral("\\;"));
    case 2:
        return QRegularExpression(QStringLiteral("\\s+"));
    default:
        return QRegularExpression();
    }
}

QLocale TextFileCurveImportDialog::localeForIndex(int index)
{
    return index == 1 ? QLocale(QLocale::German) : QLocale::c();
}

void TextFileCurveImportDialog::updateResult()
{
    const SampledResult &result = m_importer->result();
    const MagnitudePhaseCurves curves = sampledToMagnitudePhase(result);
    m_plot->setCurve(curves.frequencies, curves.levels);

    const ZevAlgo::SamplingMetaData sampling = m_importer->resultSampling();
    const bool sampled = sampling.sampleRate > 0.0;
    m_sampleRateBox->setValue(sampled ? sampling.sampleRate / 1000.0 : 0.0);
    m_numberOfLinesBox->setValue(sampled ? sampling.pointCount : 0);

    const TextFileCurveImporter::Status status = m_importer->status();
    // Load failures are the caller's to report; the line keeps its text.
    if (status >= TextFileCurveImporter::NotNumeric)
        m_statusLabel->setText(m_importer->statusMessage());
    const bool ready = status == TextFileCurveImporter::Ready;
    m_statusLabel->setStyleSheet(ready ? QString()
                                       : QStringLiteral("color: ") + QColor(Qt::red).name());
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(ready);
    if (showsImportColumns())
        scheduleWidening();
}

bool TextFileCurveImportDialog::showsImportColumns() const
{
    // The first row split into three fields: whatever else holds the file
    // back (a caption line not skipped yet, a remark at its end), the table
    // shows the columns that will be imported.
    return m_importer->isLoaded() && m_importer->status() != TextFileCurveImporter::ColumnsNotIdentified;
}

void TextFileCurveImportDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    scheduleWidening();
}

void TextFileCurveImportDialog::scheduleWidening()
{
    if (m_wideningScheduled)
        return;
    m_wideningScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_wideningScheduled = false;
        widenForTable();
    });
}

void TextFileCurveImportDialog::widenForTable()
{
    // Before the columns are identified the table may hold whole lines:
    // the dialog grows for the columns that will be imported only, from
    // the first open on (a caption line splits into them before it is
    // skipped).
    if (!isVisible() || !showsImportColumns())
        return;
    // The settings' form grows with the font and the resolution, and the
    // table's third column would end behind its scroll bar.
    const QHeaderView *header = m_tableView->horizontalHeader();
    int columnsEnd = 0;
    for (int column = 0; column < qMin(3, header->count()); ++column)
        columnsEnd = qMax(columnsEnd, header->sectionPosition(column) + header->sectionSize(column));
    const int missing = columnsEnd - m_tableView->viewport()->width();
    if (missing <= 0)
        return;
    int wanted = width() + missing;
    const QRect room = availableWindowRoom(this);
    if (!room.isEmpty())
        wanted = qMin(wanted, room.width());
    if (wanted <= width())
        return;
    resize(wanted, height());
    moveIntoAvailableArea(this);
}
