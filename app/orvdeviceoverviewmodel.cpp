/*
 * Presents serial ports and the devices found on them or elsewhere as table rows, and turns edits
 * into requests to the device. A row can start as a bare port, gain a device in onDeviceFound(),
 * and lose either again; it goes once it has neither. Signals from the device manager, the preset
 * manager and the devices lead to updateActions(), which sets the row's actions, and to the report
 * methods, which tell the views. The last reported look of the cells is kept per row, so repeated
 * states can be dropped. Row numbers shift with removals, so lasting references use the address of
 * the row's entry instead.
 */
#include "orvdeviceoverviewmodel.h"

#include "connectionpulser.h"
#include "device.h"
#include "deviceaddress.h"
#include "directlyconnecteddevice.h"
#include "monochromeicon.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "orvdevicemanager.h"
#include "presetmanager.h"
#include "simplecommandrequest.h"
#include "stylecolours.h"
#include "submitdevicedatarequest.h"
#include "versionnumber.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLoggingCategory>

// What a view shows of a cell: compared before a notification, so that a
// device repeating its state (ten times a second while monitored) repaints
// nothing.
struct OrvDeviceOverviewModel::CellLook
{
    // Part of the look although it is not painted: a changed edit value has to reach an editor
    // that is open.
    QVariant display;
    QVariant edit;
    QVariant font;
    QVariant foreground;
    // Filled in for the connection column alone; see lookOf().
    bool busy = false;
    bool enabled = false;

    bool operator==(const CellLook &other) const
    {
        return busy == other.busy && enabled == other.enabled && display == other.display && edit == other.edit
            && font == other.font && foreground == other.foreground;
    }
};

// Held through a unique pointer in the row list, so its address stays the same while rows are
// added and removed around it. The handlers of the row's actions rely on that address as their
// key.
struct OrvDeviceOverviewModel::DeviceRow
{
    // Null for a device without a port or whose port has gone.
    SerialPortInfo port;
    // Null while only the port is known.
    QPointer<Device> device;
    // Indexed by the action enumeration. The model is the QObject parent, and removeRows() deletes
    // them with the row.
    QVector<QAction *> actions;
    // The cells as last reported (or as the row was made).
    QVector<CellLook> reported;
};

namespace {

// Indexed by column, so the order must follow the column enumeration. An empty kind means plain
// text to the delegate.
const char *const cellKinds[OrvDeviceOverviewModel::ColumnCount] = {
    "", "", "connection", "valuelist", "valuelist", "button", "menu",
};

// Menu order of the actions of column 6.
constexpr int menuOrder[] = {
    OrvDeviceOverviewModel::ShowDeviceInfoAction,         OrvDeviceOverviewModel::RefreshDeviceAction,
    OrvDeviceOverviewModel::FirstSeparator,               OrvDeviceOverviewModel::UploadDddAction,
    OrvDeviceOverviewModel::UploadDeveloperProjectAction, OrvDeviceOverviewModel::SecondSeparator,
    OrvDeviceOverviewModel::UpdateFirmwareAction,         OrvDeviceOverviewModel::UploadCustomFirmwareAction,
    OrvDeviceOverviewModel::SwitchToFirmwareUploadAction, OrvDeviceOverviewModel::EraseFlashAction,
    OrvDeviceOverviewModel::ChangeVendorIdAction,         OrvDeviceOverviewModel::SendVendorDataAction,
};

// The input selection item: type 1, length 4, the input code, a zero byte.
QByteArray inputSelectionItem(int inputCode)
{
    // Input code 3 gives the bytes 1, 4, 3, 0. Only the low eight bits of the code are kept, so
    // codes must lie between 0 and 255.
    QByteArray item(4, '\0');
    item[0] = 1;
    item[1] = 4;
    item[2] = char(quint8(inputCode));
    return item;
}

bool hasKnownFirmware(const Device *device)
{
    return device && device->firmwareVersion() != VersionNumber(0, 0, 0, 0);
}

} // namespace

OrvDeviceOverviewModel::OrvDeviceOverviewModel(OrvDeviceManager *deviceManager, PresetManager *presetManager,
                                               const ORVDeviceConfigRepo *registry, bool developerMode,
                                               QObject *parent)
    : QAbstractTableModel(parent)
    , m_deviceManager(deviceManager)
    , m_presetManager(presetManager)
    , m_registry(registry)
    , m_developerMode(developerMode)
{
    // Rows are built from the ports alone, and devices join through deviceFound. No insert
    // notification is needed, since no view can be attached during construction.
    const QList<SerialPortInfo> ports = m_deviceManager->activeSerialPorts();
    for (const SerialPortInfo &port : ports) {
        auto entry = std::make_unique<DeviceRow>();
        entry->port = port;
        makeActions(*entry);
        m_rows.push_back(std::move(entry));
        updateActions(int(m_rows.size()) - 1);
        rememberLook(int(m_rows.size()) - 1);
    }

    connect(m_deviceManager, &OrvDeviceManager::activeSerialPortsChanged, this,
            &OrvDeviceOverviewModel::onActiveSerialPortsChanged);
    connect(m_deviceManager, &OrvDeviceManager::deviceFound, this, &OrvDeviceOverviewModel::onDeviceFound);
    connect(m_deviceManager, &OrvDeviceManager::portBusyStateChanged, this,
            &OrvDeviceOverviewModel::onPortBusyStateChanged);
    // The project's device type decides which uploads are allowed but appears in no cell, so
    // updating the actions is enough.
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &OrvDeviceOverviewModel::updateAllActions);
}

// Defined here because destroying the row list needs the complete DeviceRow, which the header only
// declares.
OrvDeviceOverviewModel::~OrvDeviceOverviewModel() = default;

// Null for a row number outside the table and for a row that is still a bare port.
Device *OrvDeviceOverviewModel::deviceAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return m_rows[size_t(row)]->device;
}

// Null when the device has no row or the index is not an action.
QAction *OrvDeviceOverviewModel::actionAt(Device *device, int index) const
{
    const int row = rowOf(device);
    if (row < 0 || index < 0 || index >= ActionCount)
        return nullptr;
    return m_rows[size_t(row)]->actions.at(index);
}

// Null for a device that was listed without a pulser, as unsupported ones are in developer mode.
ConnectionPulser *OrvDeviceOverviewModel::pulserFor(Device *device) const
{
    return m_pulsers.value(device);
}

int OrvDeviceOverviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int OrvDeviceOverviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Besides the views, lookOf() reads cells through this method, so what it returns for the display,
// edit, font and foreground roles also decides whether a change is reported.
QVariant OrvDeviceOverviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= ColumnCount)
        return QVariant();
    const DeviceRow &entry = *m_rows[size_t(index.row())];
    const Device *device = entry.device;
    const int column = index.column();

    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case NameColumn:
            if (device)
                return device->name();
            // A row without a device is either still being asked or has failed to answer; the
            // port's busy state tells which.
            return isBusy(entry) ? tr("Retrieving device info...") : tr("Failed getting device info");
        case TypeColumn:
            return Orv::modelNameForDevice(*m_registry, device);
        case ConnectionColumn:
            // The port takes precedence over the network address. A device without a port shows
            // "Offline", then "Virtual" if it has no address, and otherwise its address.
            if (!entry.port.isNull())
                return entry.port.portName();
            if (!device)
                return QString();
            if (!device->isOnline())
                return tr("Offline");
            return device->ipAddress().isNull() ? QStringLiteral("Virtual") : device->ipAddress().toString();
        case PresetColumn:
            return activePresetName(device);
        case InputColumn:
            return Orv::userInputNameForDevice(device);
        default:
            return QVariant();
        }
    case Qt::EditRole:
        // What the editors open on: the active preset's index (-1 when none
        // is known) and the selected input code.
        if (!device)
            return QVariant();
        if (column == PresetColumn)
            return device->activePresetIndex();
        if (column == InputColumn)
            return int(Orv::userInputForDevice(device));
        return QVariant();
    case Qt::ToolTipRole:
        if (column == NameColumn && device)
            return device->name();
        return QVariant();
    case Qt::FontRole:
        if (column == NameColumn && !device) {
            QFont font = QApplication::font();
            font.setItalic(true);
            return font;
        }
        return QVariant();
    case Qt::ForegroundRole:
        // Red marks the failed case only; while the port is busy the name text is italic in the
        // normal colour.
        if (column == NameColumn && !device && !isBusy(entry))
            return QBrush(styleRed);
        return QVariant();
    case Qt::SizeHintRole: {
        // Sizes follow the application font. With a height of 16 and an average character width of
        // 7, rows are 24 high and a unit is 9 (9.1 rounded), so the type column asks for 14 * 9 =
        // 126. A width of -1 leaves the width to the delegate.
        const QFontMetrics metrics(QApplication::font());
        const int height = int(metrics.height() * 1.5);
        const int unit = qRound(metrics.averageCharWidth() * 1.3);
        switch (column) {
        case TypeColumn:
        case ConnectionColumn:
            return QSize(14 * unit, height);
        case PresetColumn:
            return QSize(15 * unit, height);
        case InputColumn:
            return QSize(9 * unit, height);
        default:
            return QSize(-1, height);
        }
    }
    case ConnectionInfoRole:
        // A row without a device still has an address, made from its port.
        return QVariant::fromValue(device ? device->address() : DeviceAddress(entry.port));
    case CellKindRole:
        return QString::fromLatin1(cellKinds[column]);
    case ChoicesRole:
        switch (column) {
        case PresetColumn:
            return device ? device->presetList().names(0) : QStringList();
        case InputColumn: {
            QStringList names;
            if (device) {
                const Orv::UserInputTypeList inputs = Orv::userInputsForDevice(device->deviceData());
                for (Orv::UserInputType input : inputs)
                    names.append(Orv::userInputName(input));
            }
            return names;
        }
        case ControllerColumn:
            return QVariant::fromValue(entry.actions.at(ControllerAction));
        case MenuColumn: {
            QList<QAction *> actions;
            // The order of the menu is independent of the action enumeration, which is why the
            // list is built from the separate table.
            for (int action : menuOrder)
                actions.append(entry.actions.at(action));
            return QVariant::fromValue(actions);
        }
        default:
            return QStringList();
        }
    // Runs parallel to the names under ChoicesRole and must keep the same order and length. Three
    // presets give the values 0, 1 and 2, while inputs give their codes. These are the values that
    // come back in setData().
    case ChoiceValuesRole: {
        QVector<int> values;
        if (column == PresetColumn) {
            const int count = device ? device->presetList().count(0) : 0;
            for (int i = 0; i < count; ++i)
                values.append(i);
        } else if (column == InputColumn) {
            if (device) {
                const Orv::UserInputTypeList inputs = Orv::userInputsForDevice(device->deviceData());
                for (Orv::UserInputType input : inputs)
                    values.append(int(input));
            }
        } else {
            return QVariant();
        }
        return QVariant::fromValue(values);
    }
    case BusyRole:
        return isBusy(entry);
    default:
        return QVariant();
    }
}

// Sends a request and changes nothing in the model. The cell shows the new value once the device
// reports it, so true means that a request was made, not that the device has carried it out.
bool OrvDeviceOverviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= int(m_rows.size()))
        return false;
    Device *device = m_rows[size_t(index.row())]->device;
    // Rows without a device have no editors; nothing to send to.
    if (!device)
        return false;

    if (index.column() == PresetColumn) {
        qDebug() << "Recalling preset" << value << "...";
        SimpleCommandRequest *request = device->recallPresetAt(value.toInt(), 0);
        // The request travels with the failure signal, so a receiver can tell which one failed.
        // With the model as context the connection ends with the model.
        connect(request, &BasicRequest::failed, this,
                [this, request](BasicRequest::FailureReason reason) { emit presetRecallFailed(request, reason); });
        return true;
    }
    if (index.column() == InputColumn) {
        qDebug() << "Setting input" << Orv::userInputName(value.toInt()) << "...";
        SubmitDeviceDataRequest *request = device->submitDeviceDataExtension(inputSelectionItem(value.toInt()));
        connect(request, &BasicRequest::failed, this,
                [this, request](BasicRequest::FailureReason reason) { emit setInputFailed(request, reason); });
        return true;
    }
    return false;
}

QVariant OrvDeviceOverviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn:
            return tr("Name");
        case TypeColumn:
            return tr("Type");
        case ConnectionColumn:
            return tr("Connection");
        case PresetColumn:
            return tr("Current Preset");
        case InputColumn:
            return tr("Input");
        case ControllerColumn:
            return tr("Controller");
        case MenuColumn:
            return tr("Menu");
        default:
            break;
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Decides per cell whether it can be used. The delegate carries the enabled flag over to its
// buttons and closes editors of cells that lose it.
Qt::ItemFlags OrvDeviceOverviewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return result;
    const int column = index.column();
    // Editable says what kind of column it is, not whether it can be used now. Views open no
    // editor on a cell that is disabled below.
    if (column == PresetColumn || column == InputColumn)
        result |= Qt::ItemIsEditable;

    const Device *device = m_rows[size_t(index.row())]->device;
    bool enabled = true;
    // Without a device the menu cell alone stays usable, because actions such as refreshing work
    // on the bare port. An offline device disables the whole row. Online, the preset cell needs a
    // filled list with at least one entry, and the controller cell a device type that supports it.
    if (!device)
        enabled = column == MenuColumn;
    else if (!device->isOnline())
        enabled = false;
    else if (column == PresetColumn)
        enabled = device->presetList().isFilled() && device->presetList().count(0) > 0;
    else if (column == ControllerColumn)
        enabled = isControllerAvailable(device);
    if (!enabled)
        result &= ~Qt::ItemIsEnabled;
    return result;
}

bool OrvDeviceOverviewModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > int(m_rows.size()))
        return true;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    // The actions are children of the model, so without this they would pile up until the model
    // itself is destroyed.
    for (int i = row; i < row + count; ++i)
        qDeleteAll(m_rows[size_t(i)]->actions);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    endRemoveRows();
    return true;
}

// Brings the rows in line with the manager's current ports: new ports are appended first, then
// rows whose port has gone are updated or removed.
void OrvDeviceOverviewModel::onActiveSerialPortsChanged()
{
    const QList<SerialPortInfo> ports = m_deviceManager->activeSerialPorts();
    for (const SerialPortInfo &port : ports) {
        if (rowOfPort(port) < 0)
            appendRow(port, nullptr);
    }

    // Collected as addresses, because each removal shifts the rows behind it: with rows 1 and 2
    // gone, removing row 1 turns row 2 into row 1.
    QList<const DeviceRow *> gone;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        DeviceRow &entry = *m_rows[size_t(row)];
        if (entry.port.isNull() || ports.contains(entry.port))
            continue;
        // A device can outlive its port, so its row stays and shows the connection state without
        // one. A row that was nothing but the port is removed after the loop.
        if (entry.device) {
            entry.port = SerialPortInfo();
            updateActions(row);
            reportRowChanged(row);
        } else {
            gone.append(&entry);
        }
    }
    for (const DeviceRow *entry : qAsConst(gone))
        removeRows(rowOfEntry(entry), 1);
}

// Gives a device its row: the one it already has, the one of its port, or a new one. The handlers
// for the device's signals are connected on the last two paths only, so finding a known device
// again does not connect them twice.
void OrvDeviceOverviewModel::onDeviceFound(Device *device)
{
    if (!device)
        return;
    const int existing = rowOf(device);
    const SerialPortInfo port = device->address().serialPort();

    if (existing >= 0) {
        // Found again, for example on a new port: the row takes the port over
        // from the port's own row.
        m_rows[size_t(existing)]->port = port;
        updateActions(existing);
        // Has to come before the removal below, which can shift the row that this number stands
        // for.
        reportRowChanged(existing);
        if (!port.isNull()) {
            for (int row = 0; row < int(m_rows.size()); ++row) {
                if (row != existing && m_rows[size_t(row)]->port == port) {
                    removeRows(row, 1);
                    // The removal has changed the row numbers the loop runs over, and the port has
                    // no further row of its own.
                    break;
                }
            }
        }
        return;
    }

    // A device type without a description in the registry gets no pulser, and gets a row only in
    // developer mode. Returning early also leaves its signals unconnected.
    if (m_registry->descriptionForDeviceType(device->deviceTypeId())) {
        initPulserForDevice(device);
    } else {
        qDebug() << "Detected unsupported device " << device->name() << "(" << Orv::modelIdText(device) << ")"
                 << ", enlisting:" << m_developerMode;
        if (!m_developerMode)
            return;
    }

    const int portRow = port.isNull() ? -1 : rowOfPort(port);
    if (portRow >= 0) {
        // The device moves into the row its port already has, so the user sees that row change
        // instead of a second one appearing.
        m_rows[size_t(portRow)]->device = device;
        updateActions(portRow);
        reportRowChanged(portRow);
    } else {
        // A device without port, or one whose port the list did not announce
        // before it: a row of its own at the end.
        appendRow(port, device);
    }

    // A device that leaves or comes back on line without a port change still
    // shows its new state.
    connect(device, &Device::onlineStateChanged, this, [this](Device *dev) {
        const int row = rowOf(dev);
        if (row < 0)
            return;
        updateActions(row);
        reportRowChanged(row);
    });
    connect(device, &Device::retrievedPresetList, this, &OrvDeviceOverviewModel::updatePresetSelector);
    // The position and flag in the signal are ignored; the cell's text is read from the device
    // again.
    connect(device, &Device::activePresetPositionChanged, this,
            [this, device](int, bool) { updatePresetSelector(device); });
    connect(device, &Device::deviceDataChanged, this, &OrvDeviceOverviewModel::onDeviceDataReceived);
    // The device is only a QObject by the time it reports its end: it is
    // passed on as the key it was, never cast back.
    connect(device, &QObject::destroyed, this, [this, device] { onDeviceDestroyed(device); });
}

// Uses the pointer as a key for the pulser table and does not read through it. The rows are then
// searched for those without a device, since the dead device can no longer be matched to its row.
void OrvDeviceOverviewModel::onDeviceDestroyed(const Device *device)
{
    m_pulsers.remove(device);
    // The guarded pointers are null by now: a row left without device and
    // without port has nothing to show any more.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        // The loop runs from the last row to the first, so a removal does not shift rows that are
        // still to be visited.
        const DeviceRow &entry = *m_rows[size_t(row)];
        if (entry.device)
            continue;
        if (entry.port.isNull()) {
            removeRows(row, 1);
        } else {
            // The port is still there, so the row goes back to being a bare port, with the actions
            // that fit it.
            updateActions(row);
            reportRowChanged(row);
        }
    }
}

void OrvDeviceOverviewModel::onPortBusyStateChanged(const SerialPortInfo &port)
{
    // The busy state affects the name text and its colour as well as the animation in the
    // connection cell, so the columns between those two are compared. An unlisted port is ignored.
    const int row = rowOfPort(port);
    if (row >= 0)
        reportChangedCells(row, NameColumn, ConnectionColumn);
}

void OrvDeviceOverviewModel::onDeviceDataReceived(Device *device)
{
    qDebug() << "Received device data for" << device->name();
    const int row = rowOf(device);
    if (row < 0)
        return;
    // Menu and controller actions depend on the device's state but are not part of the compared
    // look, so they are updated whether or not a cell has changed.
    updateActions(row);
    reportChangedCells(row);
}

void OrvDeviceOverviewModel::updatePresetSelector(Device *device)
{
    qDebug() << "Updating preset selector for" << device->name();
    const int row = rowOf(device);
    if (row >= 0)
        reportChangedCells(row, PresetColumn, PresetColumn);
}

// Starts the regular pulse that watches the connection to a supported device, and starts it again
// when the device returns.
void OrvDeviceOverviewModel::initPulserForDevice(Device *device)
{
    auto *pulser = new ConnectionPulser(device);
    m_pulsers.insert(device, pulser);
    pulser->startPulsing(pulsePeriod, connectionModeTimeout);

    // The pulser is the context, so this connection ends with it. A pulser that is still running
    // is left alone; one that went off is started again with the same timing.
    connect(device, &Device::onlineStateChanged, pulser, [pulser](Device *dev) {
        if (dev->isOnline() && pulser->connectionState() == ConnectionPulser::Off)
            pulser->startPulsing(pulsePeriod, connectionModeTimeout);
    });
    connect(pulser, &ConnectionPulser::connectionStateChanged, this,
            [device](ConnectionPulser::ConnectionState state, ConnectionPulser::ErrorCode errCode) {
                // Going off is expected when the device is offline. Only a pulser that stops while
                // the device still counts as online is worth a message, and a timeout is often the
                // first sign of a device leaving.
                if (!device->isOnline() || state != ConnectionPulser::Off)
                    return;
                if (errCode == ConnectionPulser::PulseTimedOut)
                    qDebug() << "Pulser lost connection to" << device->name()
                             << "due to timeout... is the device just going offline?";
                else
                    qWarning() << "Pulser lost connection to" << device->name() << "errCode=" << int(errCode);
            });
}

// Recomputes the state of the row's actions from the device, its port, the registry and the
// project's type. It has to be called after any change to the row's port or device, and it needs
// makeActions() to have filled the list.
void OrvDeviceOverviewModel::updateActions(int row)
{
    DeviceRow &entry = *m_rows[size_t(row)];
    const QVector<QAction *> &actions = entry.actions;
    const Device *device = entry.device;

    const bool online = device && device->isOnline();
    const bool direct = qobject_cast<const DirectlyConnectedDevice *>(device) != nullptr;
    const bool supported = device && m_registry->descriptionForDeviceType(device->deviceTypeId());
    const bool firmwareKnown = hasKnownFirmware(device);
    const bool controllerAvailable = isControllerAvailable(device);
    const int projectType = m_presetManager->deviceTypeId();
    // A project of the generic type fits every device; otherwise the two type ids have to be
    // equal.
    const bool projectMatch = device && (device->deviceTypeId() == projectType || projectType == genericDeviceTypeId);
    const bool portValid = !entry.port.isNull();

    // Takes enabled and visible separately. For a bare port, refreshing is enabled and visible,
    // showing the device info is visible but disabled, and the custom firmware upload is enabled
    // but hidden because no firmware version is known.
    const auto set = [&actions](int index, bool enabled, bool visible) {
        actions.at(index)->setEnabled(enabled);
        actions.at(index)->setVisible(visible);
    };
    set(ShowDeviceInfoAction, device != nullptr, true);
    set(UpdateFirmwareAction, direct && online, controllerAvailable);
    set(UploadCustomFirmwareAction, (direct && online) || portValid, firmwareKnown);
    set(SwitchToFirmwareUploadAction, portValid && m_developerMode, m_developerMode);
    set(UploadDddAction, online, controllerAvailable && supported);
    set(UploadDeveloperProjectAction, online && projectMatch && firmwareKnown, true);
    set(RefreshDeviceAction, online || portValid, true);
    set(ChangeVendorIdAction, online, true);
    set(SendVendorDataAction, true, m_developerMode && online);
    set(ControllerAction, online, controllerAvailable && supported);
    set(EraseFlashAction, online, true);

    QAction *ddd = actions.at(UploadDddAction);
    QAction *project = actions.at(UploadDeveloperProjectAction);
    // The actions are reused, so every branch sets texts and status tips anew; a blocked text from
    // an earlier state would otherwise stay.
    if (firmwareKnown) {
        ddd->setText(tr("Upload DDD..."));
        ddd->setStatusTip(QString());
        if (projectMatch) {
            project->setText(tr("Upload Designer Project"));
            project->setStatusTip(QString());
        } else {
            project->setText(tr("Upload Project Blocked (type incompatible)"));
            project->setStatusTip(tr("device: %1, project: %2")
                                      .arg(device ? m_registry->deviceTypeName(device->deviceTypeId())
                                                  : QStringLiteral("-"),
                                           m_registry->deviceTypeName(projectType)));
        }
    } else {
        const QString tip = tr("Device hardware is incompatible with this software version.");
        project->setText(tr("Upload Project Blocked (HW incompatible)"));
        project->setStatusTip(tip);
        ddd->setText(tr("Upload DDD Blocked (HW incompatible)"));
        ddd->setStatusTip(tip);
    }
}

// Sends no dataChanged: menus and buttons follow their QAction objects by themselves.
void OrvDeviceOverviewModel::updateAllActions()
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        updateActions(row);
}

// Reports the cells without comparing them, for changes of the device, its port or its online
// state. The look of the whole row is stored first, so that the next comparison starts from what
// the views have been told.
void OrvDeviceOverviewModel::reportRowChanged(int row, int firstColumn, int lastColumn)
{
    rememberLook(row);
    emit dataChanged(index(row, firstColumn), index(row, lastColumn));
}

// Reports one connected range from the first to the last changed column: if columns 0 and 3
// differ, 1 and 2 are included although they stayed the same. Without a difference no signal goes
// out. The stored looks must exist already, so rememberLook() has to have run for the row.
void OrvDeviceOverviewModel::reportChangedCells(int row, int firstColumn, int lastColumn)
{
    QVector<CellLook> &reported = m_rows[size_t(row)]->reported;
    int firstChanged = -1;
    int lastChanged = -1;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        CellLook look = lookOf(row, column);
        if (look == reported[column])
            continue;
        // Stored before the signal, so that a handler that leads back here finds the cell
        // unchanged.
        reported[column] = std::move(look);
        if (firstChanged < 0)
            firstChanged = column;
        lastChanged = column;
    }
    if (firstChanged >= 0)
        emit dataChanged(index(row, firstChanged), index(row, lastChanged));
}

void OrvDeviceOverviewModel::rememberLook(int row)
{
    QVector<CellLook> &reported = m_rows[size_t(row)]->reported;
    reported.resize(ColumnCount);
    for (int column = 0; column < ColumnCount; ++column)
        reported[column] = lookOf(row, column);
}

// Goes through data() and flags() rather than the device, so the comparison sees exactly what a
// view would get.
OrvDeviceOverviewModel::CellLook OrvDeviceOverviewModel::lookOf(int row, int column) const
{
    const QModelIndex cell = index(row, column);
    CellLook look;
    look.display = data(cell, Qt::DisplayRole);
    look.edit = data(cell, Qt::EditRole);
    look.font = data(cell, Qt::FontRole);
    look.foreground = data(cell, Qt::ForegroundRole);
    // Limited to the one column that shows the animation; otherwise every busy change would count
    // as a change in all cells compared.
    look.busy = column == ConnectionColumn && data(cell, BusyRole).toBool();
    look.enabled = flags(cell).testFlag(Qt::ItemIsEnabled);
    return look;
}

// Either argument may be empty: a bare port has no device, and a device without a port passes a
// null port.
void OrvDeviceOverviewModel::appendRow(const SerialPortInfo &port, Device *device)
{
    const int row = int(m_rows.size());
    beginInsertRows(QModelIndex(), row, row);
    auto entry = std::make_unique<DeviceRow>();
    entry->port = port;
    entry->device = device;
    // Has to happen before endInsertRows(): views may ask for the new row's actions right then,
    // and data() indexes the list without checking.
    makeActions(*entry);
    m_rows.push_back(std::move(entry));
    endInsertRows();
    updateActions(row);
    rememberLook(row);
}

// Fills the entry's action list and connects it. The entry must already be at its final address,
// which holds for entries made through a unique pointer, as moving that pointer does not move the
// entry.
void OrvDeviceOverviewModel::makeActions(DeviceRow &entry)
{
    struct Made
    {
        const char *text;
        const char *icon;
        void (OrvDeviceOverviewModel::*signal)(int);
    };
    // One line per action, in the order of the action enumeration. A null text, icon or signal
    // means that the action gets none; the separators have none of the three.
    const Made made[ActionCount] = {
        {nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr},
        {QT_TR_NOOP("Show Device Info..."), "linedpaper32", &OrvDeviceOverviewModel::showDeviceInfoRequested},
        {QT_TR_NOOP("Update Firmware..."), "wrench32", &OrvDeviceOverviewModel::guidedFirmwareUpdateRequested},
        {QT_TR_NOOP("Upload Custom Firmware..."), "wrench32",
         &OrvDeviceOverviewModel::guidedFirmwareUploadRequested},
        {QT_TR_NOOP("Switch to Firmware Update Mode"), "wrench32",
         &OrvDeviceOverviewModel::switchToFirmwareUploadRequested},
        {QT_TR_NOOP("Upload DDD..."), "upload32", &OrvDeviceOverviewModel::uploadDddRequested},
        {QT_TR_NOOP("Upload Designer Project"), "boxupload32",
         &OrvDeviceOverviewModel::uploadDeveloperProjectRequested},
        {QT_TR_NOOP("Refresh Device Data"), "exchange32", &OrvDeviceOverviewModel::refreshDeviceRequested},
        {QT_TR_NOOP("Change Vendor Id..."), nullptr, &OrvDeviceOverviewModel::openVendorIdDialogRequested},
        {QT_TR_NOOP("Send Vendor Data..."), nullptr, &OrvDeviceOverviewModel::openVendorDataDialogRequested},
        {nullptr, "bargraph32", nullptr},
        {QT_TR_NOOP("Erase Flash"), nullptr, &OrvDeviceOverviewModel::eraseFlashRequested},
    };

    // Compared but not read through by the handlers, so it does no harm if the row has gone by
    // then.
    const DeviceRow *key = &entry;
    entry.actions.reserve(ActionCount);
    for (int i = 0; i < ActionCount; ++i) {
        auto *action = new QAction(this);
        if (i == FirstSeparator || i == SecondSeparator)
            action->setSeparator(true);
        if (made[i].text)
            action->setText(tr(made[i].text));
        if (made[i].icon)
            action->setIcon(monochromeIcon(QLatin1String(made[i].icon), 1));
        if (made[i].signal) {
            const auto signal = made[i].signal;
            connect(action, &QAction::triggered, this, [this, key, signal] {
                // The row is looked up when the action is triggered: an action made for row 4
                // reports row 3 after an earlier row has been removed.
                const int row = rowOfEntry(key);
                if (row >= 0)
                    emit(this->*signal)(row);
            });
        }
        entry.actions.append(action);
    }

    QAction *controller = entry.actions.at(ControllerAction);
    controller->setCheckable(true);
    // Uses toggled instead of triggered, so a change of the checked state made in code is passed
    // on as well, together with the new state.
    connect(controller, &QAction::toggled, this, [this, key](bool checked) {
        const int row = rowOfEntry(key);
        if (row >= 0)
            emit toggleControllerRequested(row, checked);
    });
}

int OrvDeviceOverviewModel::rowOf(const Device *device) const
{
    // Rows of bare ports hold a null device, so without this test a null argument would match the
    // first of them.
    if (!device)
        return -1;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row]->device == device)
            return int(row);
    }
    return -1;
}

int OrvDeviceOverviewModel::rowOfPort(const SerialPortInfo &port) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        // Rows without a port are skipped, so a null port matches nothing.
        if (!m_rows[row]->port.isNull() && m_rows[row]->port == port)
            return int(row);
    }
    return -1;
}

int OrvDeviceOverviewModel::rowOfEntry(const DeviceRow *entry) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].get() == entry)
            return int(row);
    }
    return -1;
}

// Gives "-" when there is no device, no active preset or an active index beyond the list. A preset
// that has been changed since it was recalled gets an asterisk, so "Flat" is shown as "Flat*".
QString OrvDeviceOverviewModel::activePresetName(const Device *device) const
{
    if (!device)
        return QStringLiteral("-");
    const int active = device->activePresetIndex();
    if (active < 0)
        return QStringLiteral("-");
    const DevicePresetList list = device->presetList();
    // Valid positions end one below the count: with three presets, index 3 is already outside.
    if (active >= list.count(0)) {
        qWarning() << "Active preset on device refers to non-existing position" << active;
        return QStringLiteral("-");
    }
    QString name = list.nameAt(active, 0);
    if (device->isActivePresetDirty())
        name += QLatin1Char('*');
    return name;
}

// Needs a known firmware version and a preset type other than 0 for the device's type. Null is
// allowed and gives false through the first test.
bool OrvDeviceOverviewModel::isControllerAvailable(const Device *device) const
{
    return hasKnownFirmware(device) && m_registry->presetTypeForDeviceType(device->deviceTypeId()) != 0;
}

// An offline device counts as not busy without asking the manager. A row without a device is asked
// for by its port's address.
bool OrvDeviceOverviewModel::isBusy(const DeviceRow &entry) const
{
    if (entry.device) {
        if (!entry.device->isOnline())
            return false;
        return m_deviceManager->isBusy(entry.device->address());
    }
    return m_deviceManager->isBusy(DeviceAddress(entry.port));
}
