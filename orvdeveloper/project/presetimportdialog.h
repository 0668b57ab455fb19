#pragma once

#include "deviceconfigrepo.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <memory>

class DbManager;
class ORVDeviceConfigRepo;
class QFileDialog;
class QLabel;
class QListView;

// Picks another project file and the presets in it that are to be copied
// into the working project. The toolkit's own file browser is embedded on the
// left (a platform dialog cannot be embedded); whenever its current file
// changes, the file is opened read-only and judged, and the right column
// shows the device types, a message and the file's presets, all selected.
// A file the browser accepts (a typed name too) is judged likewise unless it
// is the open one; only an importable file accepts the dialog, any other
// keeps it open with its message. The caller hands database() and
// selectedPresetIds() to the preset manager's import while the dialog still
// lives.
class PresetImportDialog : public QDialog
{
    Q_OBJECT

public:
    // What the chosen file allows, in the order updateState() decides it.
    enum ImportState {
        NoFile = 0,             // no project file is current
        CannotOpen = 1,         // the file does not open
        Unreadable = 2,         // not a format this program reads
        IncompatibleType = 3,   // another device type with another description
        ConvertedOnImport = 4,  // another device type with the same description
        SameType = 5,
    };
    Q_ENUM(ImportState)

    PresetImportDialog(ORVDeviceConfigRepo *registry, DeviceConfigRepo::DeviceTypeId currentType,
                       const QString &startDirectory, QWidget *parent);
    ~PresetImportDialog() override;

    // The browser's first selected file; empty when none.
    QString selectedFile() const;
    // Preset ids of the rows selected in the list.
    QSet<int> selectedPresetIds() const;
    // The chosen file, open read-only; null unless the current file ends in
    // ".orvp". Owned by the dialog.
    DbManager *database() const { return m_database.get(); }

    ImportState importState() const { return m_state; }
    QFileDialog *fileBrowser() const { return m_fileBrowser; }
    QLabel *messageLabel() const { return m_messageLabel; }
    QListView *presetListView() const { return m_presetList; }

public slots:
    void onCurrentFileChanged(const QString &path);
    void updateState();

private:
    void onBrowserAccepted();
    ImportState decideState() const;
    QString messageFor(ImportState state) const;

    DeviceConfigRepo::DeviceTypeId m_currentType;
    ORVDeviceConfigRepo *m_registry;
    std::unique_ptr<DbManager> m_database;
    QFileDialog *m_fileBrowser;
    QLabel *m_messageLabel;
    QListView *m_presetList;
    ImportState m_state = NoFile;
};
