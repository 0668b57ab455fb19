/*
 * Builds simulated devices from a small form and hands them to the device manager. Each change in
 * the form is copied to the factory at once by applyFormToFactory(), so buildMockDevice() needs
 * only to call build(). A built device is announced to the manager by plain pointer and then owned
 * by the list model, which also feeds the view. toggleMockDevice() works on the rows selected in
 * that view.
 */
#include "mockdevicedialog.h"

#include "mockdevicelistmodel.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicemanager.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "zevexception.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

// The order here is the order in the selector, so entries can be rearranged freely: each id is
// stored as its item's data and never derived from the row.
const QVector<int> &MockDeviceDialog::offeredDeviceTypes()
{
    static const QVector<int> types{140, 146, 141, 147, 142, 148, 143, 149, 128, 150, 144,
                                    151, 145, 152, 129, 130, 131, 132, 133, 136, 137};
    return types;
}

MockDeviceDialog::MockDeviceDialog(const ORVDeviceConfigRepo *registry, OrvDeviceManager *deviceManager,
                                   QWidget *parent)
    : QDialog(parent)
    , m_factory(std::make_unique<OrvMockDeviceFactory>(registry))
    , m_deviceManager(deviceManager)
    , m_deviceList(new MockDeviceListModel(this))
{
    // The widgets must exist before the selector is filled, and the factory gets its first
    // settings by a direct call. The signals are connected last, so filling the selector does not
    // run applyFormToFactory() for a half-prepared form.
    setupForm();
    for (int type : offeredDeviceTypes())
        m_typeSelector->addItem(registry->deviceTypeName(type), type);
    m_deviceListView->setModel(m_deviceList);
    applyFormToFactory();

    connect(m_toggleOnlineButton, &QPushButton::clicked, this, [this] { toggleMockDevice(); });
    connect(m_buildButton, &QPushButton::clicked, this, &MockDeviceDialog::buildMockDevice);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &MockDeviceDialog::applyFormToFactory);
    connect(m_typeSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MockDeviceDialog::applyFormToFactory);
    connect(m_danteBox, &QCheckBox::toggled, this, &MockDeviceDialog::applyFormToFactory);
    connect(m_aesBox, &QCheckBox::toggled, this, &MockDeviceDialog::applyFormToFactory);
}

// Defined here, where OrvMockDeviceFactory is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
MockDeviceDialog::~MockDeviceDialog() = default;

void MockDeviceDialog::setupForm()
{
    setObjectName(QStringLiteral("MockDeviceDialog"));
    setWindowTitle(tr("Mock Device Manager"));
    resize(400, 179);

    auto *columns = new QHBoxLayout(this);
    columns->setObjectName(QStringLiteral("horizontalLayout_2"));

    auto *left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout"));
    m_deviceListView = new QListView(this);
    m_deviceListView->setObjectName(QStringLiteral("deviceListView"));
    left->addWidget(m_deviceListView);
    m_toggleOnlineButton = new QPushButton(tr("Toggle Online State"), this);
    m_toggleOnlineButton->setObjectName(QStringLiteral("toggleOnlineButton"));
    // Without this the button would become the dialog's default when focused. Enter is meant for
    // the build button, which is made the default below.
    m_toggleOnlineButton->setAutoDefault(false);
    left->addWidget(m_toggleOnlineButton);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_2"));
    m_label = new QLabel(tr("<h1>Mocks</h1>"), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setTextFormat(Qt::RichText);
    right->addWidget(m_label);
    m_nameEdit = new QLineEdit(QStringLiteral("My Mock"), this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    right->addWidget(m_nameEdit);
    m_aesBox = new QCheckBox(tr("AES"), this);
    m_aesBox->setObjectName(QStringLiteral("aesBox"));
    right->addWidget(m_aesBox);
    m_danteBox = new QCheckBox(tr("Dante Ultimo"), this);
    m_danteBox->setObjectName(QStringLiteral("danteBox"));
    right->addWidget(m_danteBox);
    m_typeSelector = new QComboBox(this);
    m_typeSelector->setObjectName(QStringLiteral("typeSelector"));
    right->addWidget(m_typeSelector);
    m_buildButton = new QPushButton(tr("Build Device"), this);
    m_buildButton->setObjectName(QStringLiteral("buildButton"));
    m_buildButton->setDefault(true);
    right->addWidget(m_buildButton);
    columns->addLayout(right, 1);
}

// Copies the whole form whichever field changed. The name comes last because it is the one that
// can be refused; type and features are stored by then.
void MockDeviceDialog::applyFormToFactory()
{
    bool isNumber = false;
    const uint type = m_typeSelector->currentData().toUInt(&isNumber);
    // With no entry selected the data is not a number and the type becomes 0. Values above 0xFFFF,
    // beyond a 16-bit type id, also become 0.
    m_factory->setDeviceTypeId(isNumber && type <= 0xFFFF ? int(type) : 0);
    // AES is bit 1 and Dante bit 2, as in the device info dialog: both boxes checked give 2 | 4 =
    // 6.
    m_factory->setHwFeatures((m_aesBox->isChecked() ? 2u : 0u) | (m_danteBox->isChecked() ? 4u : 0u));
    try {
        m_factory->setName(m_nameEdit->text());
    } catch (const IllegalDeviceName &) {
        // Runs this operation again through textChanged, which stores it.
        m_nameEdit->setText(QStringLiteral("BAD NAME"));
    }
}

void MockDeviceDialog::buildMockDevice()
{
    std::unique_ptr<OrvMockDevice> device(m_factory->build());
    if (!device)
        return; // the factory has said why
    // Must precede the append: once the pointer has been moved, device.get() is null. The move
    // passes on ownership only, so the address given to the manager stays the same.
    m_deviceManager->announceDevice(device.get());
    m_deviceList->append(std::move(device));
}

void MockDeviceDialog::toggleMockDevice()
{
    const QModelIndexList selected = m_deviceListView->selectionModel()->selectedRows(0);
    if (selected.isEmpty()) {
        qWarning() << "What shall I toggle? No device selected.";
        return;
    }
    // Each selected row is switched by its own state, so a mixed selection swaps rather than
    // becoming uniform.
    for (const QModelIndex &index : selected) {
        OrvMockDevice *device = m_deviceList->deviceAt(index.row());
        if (!device)
            continue;
        if (device->isOnline()) {
            device->setOnline(false);
        } else {
            // Set before the announcement, so the manager meets a device that is already on line.
            // Going off line needs no call to the manager here.
            device->setOnline(true);
            m_deviceManager->announceDevice(device);
        }
    }
}
