#include "presetimportdialog.h"

#include "commonconstants.h"
#include "dbmanager.h"
#include "orvdeviceconfigrepo.h"
#include "presetlistsqlmodel.h"
#include "projectsettings.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int rightColumnWidth = 150;

// The browser's details list sizes its columns once, for its font at the
// time and for a long name, and lets them run past its right edge: sizes and
// dates were cut short or out of sight. Here the size, type and date columns
// take what their texts need and the name column the rest, where it elides
// in the middle as names do in this browser. The list is at least wide
// enough for the widest size, type and date likely to show (measured as the
// file system model writes them) beside a name of about 20 characters.
void fitDetailsColumns(QTreeView *details)
{
    QHeaderView *header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);

    const QFontMetrics metrics(details->font());
    // The text margins on both sides of a cell, and a little slack.
    const int cellMargins = 2 * (details->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, details) + 1) + 4;
    const QLocale locale = QLocale::system();
    const QStringList widestTexts{
        locale.formattedDataSize(qint64(1023.99 * 1024 * 1024)),
        QStringLiteral("%1 File").arg(QString(projectFileSuffix).remove(QLatin1Char('.'))),
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat),
    };
    const int icon = details->iconSize().isValid()
                         ? details->iconSize().width()
                         : details->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, details);
    int width = metrics.averageCharWidth() * 20 + icon + cellMargins;
    for (int column = 1; column <= widestTexts.size() && column < header->count(); ++column) {
        if (!header->isSectionHidden(column))
            width += qMax(header->sectionSizeHint(column),
                          metrics.horizontalAdvance(widestTexts.at(column - 1)) + cellMargins);
    }
    width += details->verticalScrollBar()->sizeHint().width() + 2 * details->frameWidth();
    details->setMinimumWidth(qMax(details->minimumWidth(), width));
    // The browser's splitter and stacks would learn of the new minimum only
    // from posted layout requests, after the dialog has taken its minimum
    // size: their cached sizes go now.
    for (QWidget *widget = details->parentWidget(); widget && !widget->isWindow(); widget = widget->parentWidget()) {
        widget->updateGeometry();
        if (widget->layout())
            widget->layout()->invalidate();
    }
}

} // namespace

PresetImportDialog::PresetImportDialog(ORVDeviceConfigRepo *registry, DeviceConfigRepo::DeviceTypeId currentType,
                                       const QString &startDirectory, QWidget *parent)
    : QDialog(parent)
    , m_currentType(currentType)
    , m_registry(registry)
    , m_fileBrowser(new QFileDialog(this, QString(), QString(), QString()))
    , m_messageLabel(new QLabel(this))
    , m_presetList(new QListView(this))
{
    setWindowTitle(tr("Import Presets from Project..."));

    // Embedded as a child widget, which only the toolkit's own dialog allows.
    m_fileBrowser->setOption(QFileDialog::DontUseNativeDialog);
    m_fileBrowser->setWindowFlags(Qt::Widget);
    m_fileBrowser->setFileMode(QFileDialog::ExistingFile);
    qDebug() << "Starting in directory" << startDirectory;
    m_fileBrowser->setDirectory(startDirectory);
    m_fileBrowser->setNameFilter(tr("Designer Project File (*%2)").arg(projectFileSuffix));
    m_fileBrowser->setLabelText(QFileDialog::Accept, tr("Import Presets"));

    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextFormat(Qt::RichText);
    m_presetList->setObjectName(QStringLiteral("presetList"));
    m_presetList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_messageLabel->setFixedWidth(rightColumnWidth);
    m_presetList->setFixedWidth(rightColumnWidth);

    auto *rightColumn = new QVBoxLayout;
    rightColumn->addWidget(m_messageLabel);
    rightColumn->addWidget(m_presetList);
    rightColumn->setContentsMargins(9, 9, 9, 9);
    rightColumn->setSizeConstraint(QLayout::SetFixedSize);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_fileBrowser);
    layout->addWidget(line);
    layout->addLayout(rightColumn);

    connect(m_fileBrowser, &QFileDialog::rejected, this, &QDialog::reject);
    connect(m_fileBrowser, &QFileDialog::accepted, this, &PresetImportDialog::onBrowserAccepted);
    connect(m_fileBrowser, &QFileDialog::currentChanged, this, &PresetImportDialog::onCurrentFileChanged);

    updateState();
    // The designed size suits one font at one dpi. The browser's filter box
    // keeps to a few characters (a style sheet's minimum width holds it
    // there), but our filter text is read whole: the box takes its width and
    // the dialog grows where its content needs more.
    ensurePolished();
    if (auto *filterBox = m_fileBrowser->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        filterBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        filterBox->setMinimumWidth(qMax(filterBox->minimumWidth(), filterBox->minimumSizeHint().width()));
    }
    if (auto *details = m_fileBrowser->findChild<QTreeView *>(QStringLiteral("treeView")))
        fitDetailsColumns(details);
    setMinimumSize(QSize(640, 480).expandedTo(minimumSizeHint()));
}

PresetImportDialog::~PresetImportDialog()
{
    // The browser stores its list's header for every later file dialog of
    // the user's: it goes back to the columns the user can drag.
    if (auto *details = m_fileBrowser->findChild<QTreeView *>(QStringLiteral("treeView")))
        details->header()->setSectionResizeMode(QHeaderView::Interactive);
    // The list's model belongs to the database that goes first.
    m_presetList->setModel(nullptr);
}

QString PresetImportDialog::selectedFile() const
{
    return m_fileBrowser->selectedFiles().value(0);
}

QSet<int> PresetImportDialog::selectedPresetIds() const
{
    QSet<int> ids;
    const PresetListSqlModel *list = m_database ? m_database->presetList() : nullptr;
    if (!list || m_presetList->model() != list)
        return ids;
    // Only the shown column counts: selecting all selects every column,
    // while the user toggles the name cell alone.
    const QModelIndexList selected = m_presetList->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (index.column() == m_presetList->modelColumn())
            ids.insert(list->presetId(index.row()));
    }
    return ids;
}

void PresetImportDialog::onCurrentFileChanged(const QString &path)
{
    // At most one file is open: the list lets go of the old one first.
    m_presetList->setModel(nullptr);
    m_database.reset();
    // In any letter case: a project saved as "Gross.ORVP" keeps that name.
    if (path.endsWith(projectFileSuffix, Qt::CaseInsensitive))
        m_database = DbManager::openReadOnly(m_registry, path);
    updateState();
}

void PresetImportDialog::onBrowserAccepted()
{
    // A name typed into the browser is accepted without its file ever
    // becoming current: the open database may be another file's, or none.
    // The file to be imported is judged as a clicked one would be.
    const QString file = selectedFile();
    if (!m_database || QFileInfo(m_database->databaseName()).absoluteFilePath() != QFileInfo(file).absoluteFilePath())
        onCurrentFileChanged(file);
    if (m_state == ConvertedOnImport || m_state == SameType) {
        accept();
        return;
    }
    // The browser hid itself on accepting; the dialog stays with the
    // message that says why, and the user can pick another file.
    m_fileBrowser->show();
}

PresetImportDialog::ImportState PresetImportDialog::decideState() const
{
    if (!m_database)
        return NoFile;
    switch (m_database->fileState()) {
    case DbManager::Valid:
        break;
    case DbManager::NotOpen:
        return CannotOpen;
    default:
        return Unreadable;
    }
    const int fileType = m_database->projectSettings() ? m_database->projectSettings()->deviceTypeId() : 0;
    if (fileType == m_currentType)
        return SameType;
    return m_registry->haveSameDescription(fileType, m_currentType) ? ConvertedOnImport : IncompatibleType;
}

QString PresetImportDialog::messageFor(ImportState state) const
{
    switch (state) {
    case NoFile:
        return tr("Please select a Designer Project File to the left.");
    case CannotOpen:
        return tr("I cannot open this file.");
    case Unreadable:
        return tr("This file is not in a format that I can read.");
    case IncompatibleType:
        return tr("Presets cannot be imported from this project, as it belongs to an incompatible device type");
    case ConvertedOnImport:
        return tr("Selected presets will on import be converted.");
    case SameType:
        break;
    }
    return tr("The presets selected below will be imported:");
}

void PresetImportDialog::updateState()
{
    m_state = decideState();
    const bool importable = m_state == ConvertedOnImport || m_state == SameType;

    m_presetList->setModel(importable ? m_database->presetList() : nullptr);
    m_presetList->setModelColumn(1);
    m_presetList->selectAll();
    m_presetList->setVisible(m_state >= IncompatibleType);
    m_presetList->setEnabled(importable);

    QString text;
    if (m_state == IncompatibleType || m_state == ConvertedOnImport) {
        const ProjectSettings *settings = m_database->projectSettings();
        text = tr("<h3>Current Project Type</h3>%1").arg(m_registry->deviceTypeName(m_currentType))
               + tr("<h3>Selected Project Type</h3>%1")
                     .arg(settings ? m_registry->deviceTypeName(settings->deviceTypeId()) : QStringLiteral("-"));
    }
    text += QStringLiteral("<p>%1</p>").arg(messageFor(m_state));
    m_messageLabel->setText(text);

    // After the browser's own reaction to the same change, which sets the
    // button as it sees fit.
    QPointer<QDialogButtonBox> buttons = m_fileBrowser->findChild<QDialogButtonBox *>();
    QTimer::singleShot(0, this, [buttons, importable] {
        if (buttons && buttons->button(QDialogButtonBox::Open))
            buttons->button(QDialogButtonBox::Open)->setEnabled(importable);
    });
}
