// The vendor data dialog against a simulated device that records what it is
// sent: the form, the item (held against the Python encoder), the vendor
// names, an off-line device and the failure box per reason.

#include "builtinregistry.h"
#include "guitest.h"
#include "recordingdevice.h"
#include "scriptedprompter.h"
#include "vendordatadialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using Outcome = RecordingDevice::Outcome;
// QTest can carry the outcome through a data column and QFETCH only if its type is known to the
// meta-type system.
Q_DECLARE_METATYPE(RecordingDevice::Outcome)

class TestVendorDataDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formShowsTheDevice();
    void sentItem_data();
    void sentItem();
    void vendorNames_data();
    void vendorNames();
    void offlineDeviceCannotBeWritten();
    void failures_data();
    void failures();

private:
    // Builds the device first and the dialog on top of it, then shows the dialog. Tests that need
    // the device in another state beforehand have to do these steps themselves.
    void open(const DeviceData &data);
    template<typename T>
    T *field(const char *name) const
    {
        // Finds a child by both object name and widget type and gives null if either differs. The
        // tests use the result directly, so renaming a widget in the form means changing the names
        // here.
        return m_dialog->findChild<T *>(QLatin1String(name));
    }
    QPushButton *okButton() const { return field<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }

    // The dialog holds bare pointers to the device and the registry. Members are destroyed in
    // reverse order, so the dialog goes first.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<RecordingDevice> m_device;
    std::unique_ptr<VendorDataDialog> m_dialog;
};

void TestVendorDataDialog::initTestCase()
{
    // Registers the pointer type under its written name, which Qt needs to carry it as an argument
    // of queued signals.
    qRegisterMetaType<Device *>("Device*");
    m_registry = makeBuiltinRegistry();
}

void TestVendorDataDialog::cleanup()
{
    // The dialog was built on the device's bare pointer, so it has to go before the device does.
    m_dialog.reset();
    m_device.reset();
}

void TestVendorDataDialog::open(const DeviceData &data)
{
    m_device = std::make_unique<RecordingDevice>(*m_registry, data);
    m_dialog = std::make_unique<VendorDataDialog>(m_device.get(), m_registry.get());
    m_dialog->show();
}

void TestVendorDataDialog::formShowsTheDevice()
{
    // The markup in the name must come out as plain characters. The feature word 0b1000010 has
    // bits 1 and 6 set, which are the second and the last check box in the list below.
    open(RecordingDevice::record(QStringLiteral("Stage <b>Left</b>"), 0x88, 1234, 2, 0b1000010));
    QCOMPARE(m_dialog->objectName(), QStringLiteral("VendorDataDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("System Vendor Data"));
    // A simulated device has no address: an empty text.
    QCOMPARE(field<QLabel>("connLabel")->text(), QStringLiteral("Enter Vendor Data for \"Stage <b>Left</b>\" ():"));
    QCOMPARE(field<QLabel>("connLabel")->textFormat(), Qt::PlainText);
    QCOMPARE(field<QSpinBox>("deviceIdBox")->value(), 0x88);
    // The expected text is taken from the registry itself, so renaming the type there does not
    // break this check.
    QCOMPARE(field<QLineEdit>("deviceIdDisplay")->text(), m_registry->deviceTypeName(0x88));
    QCOMPARE(field<QSpinBox>("serialNumberSpinBox")->value(), 1234);
    QCOMPARE(field<QSpinBox>("vidBox")->value(), 2);
    QCOMPARE(field<QSpinBox>("vidBox")->maximum(), 255);
    QCOMPARE(field<QLineEdit>("vidDisplay")->text(), QStringLiteral("Brel"));
    QList<bool> boxes;
    for (const char *name : {"analog2CheckBox", "aESCheckBox", "ultimoCheckBox", "sRConverterCheckBox",
                             "intShiftRegCheckBox", "extShiftRegCheckBox", "extMCUCheckBox"})
        boxes << field<QCheckBox>(name)->isChecked();
    QCOMPARE(boxes, (QList<bool>{false, true, false, false, false, false, true}));
    QVERIFY(okButton()->isEnabled());
    GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("vendordatadialog"));
}

void TestVendorDataDialog::sentItem_data()
{
    QTest::addColumn<quint32>("deviceFeatures");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<quint32>("sentFeatures");

    // These are the values the device already has, so no field changes, yet pressing Ok must still
    // send the item.
    QTest::newRow("unchanged form, sent all the same") << 0b101u << 0x84 << 4321 << 1 << 0b101u;
    QTest::newRow("type 300, serial 1234, vendor 4, bits 0 and 2") << 0u << 300 << 1234 << 4 << 0b101u;
    // Bits 7 to 31 are not shown and go as 0: the deliberate overwrite.
    QTest::newRow("high bits cleared") << 0xFFFFFF80u << 0x84 << 4321 << 1 << 0u;
    // All seven shown bits are set, and the numbers are the largest that fit into 16, 16 and 8
    // bits.
    QTest::newRow("largest values") << 0x7Fu << 65535 << 65535 << 255 << 0x7Fu;
}

void TestVendorDataDialog::sentItem()
{
    QFETCH(quint32, deviceFeatures);
    QFETCH(int, type);
    QFETCH(int, serial);
    QFETCH(int, vendor);
    QFETCH(quint32, sentFeatures);

    open(RecordingDevice::record(QStringLiteral("Stage"), 0x84, 4321, 1, deviceFeatures));
    ScriptedPrompter prompts;
    field<QSpinBox>("deviceIdBox")->setValue(type);
    field<QSpinBox>("serialNumberSpinBox")->setValue(serial);
    field<QSpinBox>("vidBox")->setValue(vendor);
    // The position in this array is the bit number in the feature word, so the order must stay as
    // it is.
    const char *boxes[] = {"analog2CheckBox", "aESCheckBox", "ultimoCheckBox", "sRConverterCheckBox",
                           "intShiftRegCheckBox", "extShiftRegCheckBox", "extMCUCheckBox"};
    // Every box is set either way, which also clears those ticked from the device. For 0b101 boxes
    // 0 and 2 end up checked and the other five unchecked.
    for (int bit = 0; bit < 7; ++bit)
        field<QCheckBox>(boxes[bit])->setChecked(sentFeatures & (1u << bit));
    QTest::mouseClick(okButton(), Qt::LeftButton);

    // The dialog does not close on the click but after the device has answered, so the test waits
    // up to five seconds.
    QVERIFY(QTest::qWaitFor([this] { return !m_dialog->isVisible(); }, 5000));
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(prompts.messages().isEmpty());
    // The expected bytes come from the Python encoder, so a mistake in the C++ encoding cannot
    // cancel itself out. The size check catches a script that returned nothing.
    const QByteArray expected = pythonVendorItem(sentFeatures, type, serial, vendor);
    QCOMPARE(expected.size(), 18);
    QCOMPARE(m_device->submissions(), QList<QByteArray>{itemSubmission(expected)});
    // The device took all four fields.
    QTRY_COMPARE(int(m_device->deviceData().vendorId()), vendor);
    // The check above retries until the new vendor has arrived, so the remaining fields are
    // compared without waiting.
    QCOMPARE(m_device->deviceData().hwFeatures(), sentFeatures);
    QCOMPARE(int(m_device->deviceData().deviceTypeId()), type);
    QCOMPARE(int(m_device->deviceData().serial()), serial);
}

void TestVendorDataDialog::vendorNames_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("name");
    QTest::newRow("not set") << 255 << "NOT SET";
    QTest::newRow("Velmora") << 4 << "Velmora";
    // A vendor without a name is shown as lower-case hex without padding: 17 becomes 0x11 and 10
    // becomes 0xa.
    QTest::newRow("unnamed 17") << 17 << "0x11";
    QTest::newRow("unnamed 10") << 10 << "0xa";
    QTest::newRow("unnamed 0") << 0 << "0x0";
}

void TestVendorDataDialog::vendorNames()
{
    QFETCH(int, vendor);
    QFETCH(QString, name);
    open(RecordingDevice::record(QStringLiteral("Stage"), 0x0999, 1, quint8(vendor)));
    QCOMPARE(field<QLineEdit>("vidDisplay")->text(), name);
    // The type the registry does not name, also as the dialog opens.
    QCOMPARE(field<QLineEdit>("deviceIdDisplay")->text(), QStringLiteral("-- unknown --"));
    // A spin box reports no change when set to the value it already has, so vendor 3 would need a
    // different target.
    field<QSpinBox>("vidBox")->setValue(vendor == 3 ? 1 : 3);
    QCOMPARE(field<QLineEdit>("vidDisplay")->text(), vendor == 3 ? QStringLiteral("Quennet") : QStringLiteral("TELV"));
}

void TestVendorDataDialog::offlineDeviceCannotBeWritten()
{
    // open() is not used here because the device has to be off line before the dialog is built.
    m_device = std::make_unique<RecordingDevice>(*m_registry, RecordingDevice::record(QStringLiteral("Stage")));
    m_device->setOnline(false);
    m_dialog = std::make_unique<VendorDataDialog>(m_device.get(), m_registry.get());
    m_dialog->show();
    QVERIFY(!okButton()->isEnabled());
    // Coming on line later does not enable it.
    m_device->setOnline(true);
    QVERIFY(!okButton()->isEnabled());
    field<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // An empty list shows that neither opening nor cancelling the dialog wrote anything to the
    // device.
    QCOMPARE(m_device->writes(), QList<int>());
}

void TestVendorDataDialog::failures_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reasonText");
    QTest::newRow("rejected") << Outcome::Rejected << "Request rejected by device.";
    QTest::newRow("timed out") << Outcome::TimedOut << "Request timed out.";
    QTest::newRow("aborted") << Outcome::Unprocessable << "Error processing request.";
}

void TestVendorDataDialog::failures()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, reasonText);
    open(RecordingDevice::record(QStringLiteral("Stage"), 0x84, 7, 2));
    ScriptedPrompter prompts;
    // The outcome must be set before the click, since the click is what sends the item.
    m_device->setOutcome(outcome);
    okButton()->click();

    QVERIFY(QTest::qWaitFor([this] { return !m_dialog->isVisible(); }, 5000));
    // A failed write still closes the dialog, but with the result of a cancelled one.
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error Sending Vendor Data"));
    QCOMPARE(box.text, QStringLiteral("Sending vendor data failed: ") + reasonText);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    // The device keeps the vendor it started with.
    QCOMPARE(int(m_device->deviceData().vendorId()), 2);
}

SORVANE_GUITEST_MAIN(TestVendorDataDialog)
#include "tst_vendordatadialog.moc"
