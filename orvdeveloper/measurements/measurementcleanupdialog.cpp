/*
 * Asks the preset manager for ids, shows their names as a list and turns the rows left selected
 * into deletions. exec() starts the request and then the modal loop; the reply reaches
 * showUnusedIds(), which fills the list, and accept() carries out the choice. Names and ids are
 * kept apart: m_names feeds the view, m_unusedIds holds the ids, and the row number is what links
 * them, so both must stay in the same order.
 */
#include "measurementcleanupdialog.h"

#include "defaultflatmeasurementlistmodel.h"
#include "extendedbusyanimation.h"
#include "presetmanager.h"
#include "stylecolours.h"
#include "widgetresources.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

// The initializer list already calls presetManager, so it must not be null.
MeasurementCleanUpDialog::MeasurementCleanUpDialog(PresetManager *presetManager, QWidget *parent)
    : QDialog(parent)
    , m_presetManager(presetManager)
    , m_model(presetManager->measurementModel())
    , m_busyAnimation(nullptr)
    , m_label(new QLabel)
    , m_measurementListView(new QListView)
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel))
    , m_names(new QStringListModel(this))
{
    initWidgetResources();
    setObjectName(QStringLiteral("MeasurementCleanUpDialog"));
    setWindowTitle(tr("Clean Up Project"));
    resize(328, 277);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setWordWrap(true);
    // Alone (no unused measurements) it stays at the top.
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setText(tr("The following measurements are not in use within this project and can thus be "
                        "removed. Select to delete, unselect to keep:"));
    layout->addWidget(m_label);

    m_measurementListView->setObjectName(QStringLiteral("measurementListView"));
    m_measurementListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_measurementListView->setDropIndicatorShown(false);
    m_measurementListView->setSelectionMode(QAbstractItemView::MultiSelection);
    m_measurementListView->setModel(m_names);
    layout->addWidget(m_measurementListView);

    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &MeasurementCleanUpDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Made after the layout has taken in the other widgets and not added to it, so the animation
    // lies above them as an overlay instead of taking a place in the column.
    m_busyAnimation = new ExtendedBusyAnimation(QStringLiteral("://resources/busy.gif"), this);
    m_busyAnimation->setObjectName(QStringLiteral("busyAnimation"));
    m_busyAnimation->setExplanation(tr("Preparing Project for Clean-up..."));
    m_busyAnimation->setAutoFillBackground(true);
    m_busyAnimation->setStyleSheet(overlayStyleSheet);
}

MeasurementCleanUpDialog::~MeasurementCleanUpDialog() = default;

int MeasurementCleanUpDialog::exec()
{
    // Must come before the request: a reply delivered at once clears the busy state, and setting
    // it afterwards would leave the overlay up for good.
    m_busyAnimation->setBusy(true);
    // The ids may come at once, inside the event loop, or (after a long
    // FIR design) once the dialog is gone.
    QPointer<MeasurementCleanUpDialog> self(this);
    m_presetManager->unusedMeasurementIds([self](QList<int> ids) {
        if (self)
            self->showUnusedIds(ids);
    });
    return QDialog::exec();
}

void MeasurementCleanUpDialog::showUnusedIds(const QList<int> &ids)
{
    m_busyAnimation->setBusy(false);
    // m_unusedIds stays empty here, so the remaining OK button just closes the dialog.
    if (ids.isEmpty()) {
        m_label->setText(tr("There are no unused measurements in this project."));
        m_measurementListView->hide();
        m_buttonBox->setStandardButtons(QDialogButtonBox::Ok);
        return;
    }
    m_unusedIds = ids;
    QStringList names;
    for (const int id : ids)
        names.append(m_model->nameForId(id));
    m_names->setStringList(names);
    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Remove Selected Measurements"));
    // Selecting has to follow setStringList(), because resetting the model clears the selection.
    m_measurementListView->selectAll();
}

void MeasurementCleanUpDialog::accept()
{
    if (!m_unusedIds.isEmpty()) {
        const QModelIndexList selected = m_measurementListView->selectionModel()->selectedRows(0);
        // The chosen measurements go together: one that the project cannot
        // lose ends the run with all of them kept.
        m_presetManager->storeWhole([this, &selected] {
            // Removing a measurement leaves m_names and m_unusedIds untouched, so the selected
            // rows stay valid throughout the loop. With ids 4, 9 and 12 and the middle row
            // unselected, rows 0 and 2 remove 4 and 12.
            for (const QModelIndex &index : selected) {
                if (index.row() < m_unusedIds.size())
                    m_model->removeMeasurementById(m_unusedIds.at(index.row()));
            }
            return true;
        });
    }
    QDialog::accept();
}
