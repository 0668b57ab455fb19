#pragma once

#include <QDialog>

#include <memory>

class MockDeviceListModel;
class ORVDeviceConfigRepo;
class OrvDeviceManager;
class OrvMockDeviceFactory;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

// "Mock Device Manager", a developer tool of the manager window: builds
// simulated devices of any supported type from the form, announces each to
// the device manager (so the device table lists it) and switches the
// selected ones off and on line.
class MockDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    // The device types offered, in the order of the type selector.
    static const QVector<int> &offeredDeviceTypes();

    // Neither the registry nor the device manager is owned; both must
    // outlive the dialog and the devices it builds.
    MockDeviceDialog(const ORVDeviceConfigRepo *registry, OrvDeviceManager *deviceManager,
                     QWidget *parent = nullptr);
    ~MockDeviceDialog() override;

    MockDeviceListModel *deviceList() const { return m_deviceList; }
    const OrvMockDeviceFactory &factory() const { return *m_factory; }

    QListView *deviceListView() const { return m_deviceListView; }
    QPushButton *toggleOnlineButton() const { return m_toggleOnlineButton; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QCheckBox *aesBox() const { return m_aesBox; }
    QCheckBox *danteBox() const { return m_danteBox; }
    QComboBox *typeSelector() const { return m_typeSelector; }
    QPushButton *buildButton() const { return m_buildButton; }

    void toggleMockDevice();
    void buildMockDevice();
    void applyFormToFactory();

private:
    void setupForm();

    std::unique_ptr<OrvMockDeviceFactory> m_factory;
    OrvDeviceManager *m_deviceManager;
    MockDeviceListModel *m_deviceList;
    QListView *m_deviceListView = nullptr;
    QPushButton *m_toggleOnlineButton = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QCheckBox *m_aesBox = nullptr;
    QCheckBox *m_danteBox = nullptr;
    QComboBox *m_typeSelector = nullptr;
    QPushButton *m_buildButton = nullptr;
};
