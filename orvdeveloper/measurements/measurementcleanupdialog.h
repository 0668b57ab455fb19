#pragma once

#include <QDialog>
#include <QList>

class DefaultFlatMeasurementListModel;
class ExtendedBusyAnimation;
class PresetManager;
class QDialogButtonBox;
class QLabel;
class QListView;
class QStringListModel;

// "Clean Up Project": lists the project's measurements that no output of
// any preset uses, all selected, and deletes those the user leaves selected
// on "Remove Selected Measurements"; Cancel deletes nothing. exec() covers
// the dialog with a busy animation until the preset manager has written the
// working preset and delivered the unused ids, which may happen before or
// after the dialog's event loop starts (or after it ended: then they only
// fill the list). Made for one use.
//
// Object names: label, measurementListView, buttonBox, busyAnimation.
class MeasurementCleanUpDialog : public QDialog
{
    Q_OBJECT

public:
    // `presetManager` (not owned) gives the measurement list and the unused
    // ids; it must outlive the dialog.
    explicit MeasurementCleanUpDialog(PresetManager *presetManager, QWidget *parent = nullptr);
    ~MeasurementCleanUpDialog() override;

    // Asks for the unused measurements, then runs the dialog modally.
    int exec() override;
    // Deletes the selected measurements, then closes as accepted.
    void accept() override;

    // The unused ids in the order delivered; empty until they arrive.
    QList<int> unusedIds() const { return m_unusedIds; }

private:
    void showUnusedIds(const QList<int> &ids);

    PresetManager *m_presetManager;
    DefaultFlatMeasurementListModel *m_model;
    ExtendedBusyAnimation *m_busyAnimation;
    QList<int> m_unusedIds;
    QLabel *m_label;
    QListView *m_measurementListView;
    QDialogButtonBox *m_buttonBox;
    QStringListModel *m_names;
};
