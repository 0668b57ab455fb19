// The device information dialog against a simulated device that records
// what it is sent: the form's contents, what each kind of edit sends and in
// which order (items held against the Python encoder), the feature bits the
// dialog does not show, refused names and the failure boxes.

#include "builtinregistry.h"
#include "deviceinfodialog.h"
#include "guitest.h"
#include "identityitems.h"
#include "mockdevicefixture.h"
#include "orvdevicehelpers.h"
#include "recordingdevice.h"
#include "scriptedprompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using Outcome = RecordingDevice::Outcome;
// Lets an Outcome be stored in a QVariant, which the data column in failures_data() needs.
Q_DECLARE_METATYPE(RecordingDevice::Outcome)

class TestDeviceInfoDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formShowsTheDevice();
    void unknownTypeNames();
    void inputConfigurationText_data();
    void inputConfigurationText();
    void edits_data();
    void edits();
    void refusedNames_data();
    void refusedNames();
    void failures_data();
    void failures();

private:
    // Replaces m_device and returns a borrowed pointer to it. Call it before openDialog(), which
    // hands m_device to the dialog.
    RecordingDevice *makeDevice(const DeviceData &data);
    std::unique_ptr<DeviceInfoDialog> openDialog();
    template<typename T>
    T *field(const char *name) const
    {
        // Widgets are found by object name, so the names set in the dialog are part of what these
        // tests rely on. findChild() gives null when the name or the type does not match.
        return m_dialog->findChild<T *>(QLatin1String(name));
    }
    // Waits until the dialog has ended (accepted or rejected).
    bool waitForEnd() const;

    // The order of these three members matters: they are destroyed in reverse, so the dialog goes
    // before the device it shows, and the device before the registry it was built with.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<RecordingDevice> m_device;
    std::unique_ptr<DeviceInfoDialog> m_dialog;
};

void TestDeviceInfoDialog::initTestCase()
{
    // Makes the pointer type known by this name, so that it can pass through queued connections
    // and signal spies.
    qRegisterMetaType<Device *>("Device*");
    // Built once for the whole run; the devices and dialogs of the single tests share it.
    m_registry = makeBuiltinRegistry();
}

void TestDeviceInfoDialog::cleanup()
{
    // The dialog goes first because it was given a raw pointer to the device.
    m_dialog.reset();
    m_device.reset();
}

RecordingDevice *TestDeviceInfoDialog::makeDevice(const DeviceData &data)
{
    m_device = std::make_unique<RecordingDevice>(*m_registry, data);
    return m_device.get();
}

std::unique_ptr<DeviceInfoDialog> TestDeviceInfoDialog::openDialog()
{
    // Needs a device from makeDevice(). The caller has to keep the result in m_dialog, because
    // field() and waitForEnd() look there.
    auto dialog = std::make_unique<DeviceInfoDialog>(m_device.get(), m_registry.get());
    dialog->show();
    return dialog;
}

bool TestDeviceInfoDialog::waitForEnd() const
{
    // Accepting and rejecting both hide the dialog, so visibility tells the end and result() then
    // tells which one it was. The event loop runs meanwhile, which lets the device's answers and
    // timeouts arrive. False after 5 seconds.
    return QTest::qWaitFor([this] { return !m_dialog->isVisible(); }, 5000);
}

void TestDeviceInfoDialog::formShowsTheDevice()
{
    // A device assigned to a model, firmware 1.2.3 beta 101, Analog 2 and Dante.
    makeDevice(RecordingDevice::record(QStringLiteral("Stage <Left>"), 0x88, 4711, 4, 0b101, 0x01020365));
    // The model name and number belong to the device-data extension, not to the record made above,
    // so they are submitted to the simulated device separately.
    QVERIFY(MockFixture::run(m_device->submitDeviceDataExtension(
                                 IdentityItems::modelIdentity(QStringLiteral("R506LOW"), 506)))
                .finished);
    // The dialog is built from this device object, so it must not open before the object itself
    // reads 506.
    QTRY_COMPARE(Orv::modelId(m_device->deviceDataExtension()), quint16(506));
    m_dialog = openDialog();

    QCOMPARE(m_dialog->objectName(), QStringLiteral("DeviceInfoDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Device Info"));
    QCOMPARE(field<QLineEdit>("deviceNameLineEdit")->text(), QStringLiteral("Stage <Left>"));
    QCOMPARE(field<QLineEdit>("deviceNameLineEdit")->maxLength(), 31);
    QCOMPARE(field<QLineEdit>("vendorLineEdit")->text(), QStringLiteral("Velmora"));
    QCOMPARE(field<QLineEdit>("modelLineEdit")->text(), QStringLiteral("R506LOW"));
    QCOMPARE(field<QLineEdit>("modelIdLineEdit")->text(), Orv::modelIdText(m_device.get()));
    // Vendor, type and model in hexadecimal: vendor 4 gives 0x04, type 0x88 gives 0088, and model
    // 506 gives 01fa.
    QCOMPARE(field<QLineEdit>("modelIdLineEdit")->text(), QStringLiteral("0x04:0088:01fa"));
    QCOMPARE(field<QSpinBox>("deviceIdBox")->value(), 0x88);
    QCOMPARE(field<QLineEdit>("deviceTypeLineEdit")->text(), m_registry->deviceTypeName(0x88));
    QVERIFY(!field<QLineEdit>("deviceTypeLineEdit")->text().isEmpty());
    // The firmware word 0x01020365 holds one byte for each part: 1, 2, 3 and 0x65, which is 101.
    QCOMPARE(field<QLineEdit>("firmwareVersionLineEdit")->text(), QStringLiteral("1.2.3.101-beta"));
    QCOMPARE(field<QLineEdit>("serialNoLineEdit")->text(), QStringLiteral("4711"));
    QCOMPARE(field<QLineEdit>("inputConfigurationLineEdit")->text(), QStringLiteral("2 Channel Analog + Dante"));
    QList<bool> flags;
    // flag0Box to flag6Box stand for bits 0 to 6 of the feature word, so 0b101 checks the first
    // and the third.
    for (int bit = 0; bit < 7; ++bit)
        flags << field<QCheckBox>(qPrintable(QStringLiteral("flag%1Box").arg(bit)))->isChecked();
    QCOMPARE(flags, (QList<bool>{true, false, true, false, false, false, false}));
    // Nothing changed yet: no upload offered.
    QVERIFY(m_dialog->uploadButton()->isHidden());
    QCOMPARE(m_dialog->uploadButton()->text(), QStringLiteral("Upload Changes"));
    GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("deviceinfodialog"));
}

void TestDeviceInfoDialog::unknownTypeNames()
{
    makeDevice(RecordingDevice::record(QStringLiteral("Odd"), 0x0999));
    m_dialog = openDialog();
    // A type without a name leaves the field empty when the form opens; "-- unknown --" appears
    // only after a change in the type box.
    QCOMPARE(field<QLineEdit>("deviceTypeLineEdit")->text(), QString());
    QCOMPARE(field<QLineEdit>("modelLineEdit")->placeholderText(), QStringLiteral("not set"));
    field<QSpinBox>("deviceIdBox")->stepUp();
    QCOMPARE(field<QLineEdit>("deviceTypeLineEdit")->text(), QStringLiteral("-- unknown --"));
    // Going back to a type in the registry must replace the unknown text with its name.
    field<QSpinBox>("deviceIdBox")->setValue(0x88);
    QCOMPARE(field<QLineEdit>("deviceTypeLineEdit")->text(), m_registry->deviceTypeName(0x88));
    QVERIFY(m_dialog->uploadButton()->isVisible());
}

void TestDeviceInfoDialog::inputConfigurationText_data()
{
    QTest::addColumn<quint32>("features");
    QTest::addColumn<QString>("text");
    // Bit 0 chooses between the two analog texts, and bits 1, 2 and 3 append AES, Dante and SR
    // Converter in that order. 0b1010 has bit 0 clear and bits 1 and 3 set, which gives "DRC
    // Analog + AES + SR Converter".
    QTest::newRow("none") << 0u << "DRC Analog";
    QTest::newRow("analog 2 and Dante") << 0b0101u << "2 Channel Analog + Dante";
    QTest::newRow("AES and converter") << 0b1010u << "DRC Analog + AES + SR Converter";
    // 0x7F also sets bits 4 to 6, which add nothing to the text.
    QTest::newRow("all four, shift registers ignored") << 0x7Fu << "2 Channel Analog + AES + Dante + SR Converter";
}

void TestDeviceInfoDialog::inputConfigurationText()
{
    QFETCH(quint32, features);
    QFETCH(QString, text);
    // The leading :: picks the free function; without it the name would find this test's own
    // member.
    QCOMPARE(::inputConfigurationText(RecordingDevice::record(QStringLiteral("x"), 0x84, 1, 1, features)), text);
}

void TestDeviceInfoDialog::edits_data()
{
    QTest::addColumn<quint32>("features");  // the device's feature word
    QTest::addColumn<QString>("name");      // typed into the name field
    QTest::addColumn<int>("type");          // set in the type box
    QTest::addColumn<int>("toggledFlag");   // -1: none
    QTest::addColumn<quint32>("sentFeatures"); // in the item; unused when none is sent
    QTest::addColumn<bool>("itemSent");
    QTest::addColumn<bool>("recordSent");

    // The rows are to be read against the device made in edits(): name "Stage Left", type 0x84. A
    // column that repeats one of these means no change. A new name is sent as a whole record, a
    // new type or flag as an item.
    QTest::newRow("name only") << 0b11u << "Stage Right" << 0x84 << -1 << 0u << false << true;
    // Toggling bit 2 of 0b11 sets it, so the item must carry 0b111.
    QTest::newRow("flag only") << 0b11u << "Stage Left" << 0x84 << 2 << 0b111u << true << false;
    QTest::newRow("type only") << 0u << "Stage Left" << 0x88 << -1 << 0u << true << false;
    // Flag 6 is 1 << 6, or 0x40. With both kinds of change the item goes first and the record
    // follows.
    QTest::newRow("flag and name: item first") << 0u << "Stage Right" << 0x84 << 6 << 0x40u << true << true;
    QTest::newRow("typed and deleted again") << 0b1u << "Stage Left" << 0x84 << -1 << 0u << false << false;
    // The bits the dialog does not show stay the device's.
    QTest::newRow("high bits, name only") << 0xABCD0005u << "Stage Right" << 0x84 << -1 << 0u << false << true;
    // Bit 0 of 0xABCD0005 is set, so toggling clears it and gives 0xABCD0004. The upper half must
    // come through although no check box stands for it.
    QTest::newRow("high bits, flag cleared") << 0xABCD0005u << "Stage Left" << 0x84 << 0 << 0xABCD0004u << true
                                             << false;
}

void TestDeviceInfoDialog::edits()
{
    QFETCH(quint32, features);
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, toggledFlag);
    QFETCH(quint32, sentFeatures);
    QFETCH(bool, itemSent);
    QFETCH(bool, recordSent);

    makeDevice(RecordingDevice::record(QStringLiteral("Stage Left"), 0x84, 4321, 3, features));
    ScriptedPrompter prompts;
    m_dialog = openDialog();
    auto *nameEdit = field<QLineEdit>("deviceNameLineEdit");
    // One character is typed and taken back, so the upload button appears even in the row that
    // ends with no difference. It tells that something was edited; what is sent depends on what
    // differs from the device.
    nameEdit->setText(nameEdit->text() + QLatin1Char('x'));
    nameEdit->setText(name);
    field<QSpinBox>("deviceIdBox")->setValue(type);
    if (toggledFlag >= 0)
        field<QCheckBox>(qPrintable(QStringLiteral("flag%1Box").arg(toggledFlag)))->toggle();
    QVERIFY(m_dialog->uploadButton()->isVisible());

    QTest::mouseClick(m_dialog->uploadButton(), Qt::LeftButton);
    const bool sends = itemSent || recordSent;
    // Looked at right after the click, before waitForEnd() lets the answers in. The buttons are
    // disabled while a request is out; with nothing to send the dialog is accepted without
    // disabling them.
    QCOMPARE(m_dialog->findChild<QDialogButtonBox *>()->isEnabled(), !sends);
    QVERIFY(waitForEnd());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(prompts.messages().isEmpty());

    QList<QByteArray> expected;
    if (itemSent)
        expected << itemSubmission(pythonVendorItem(sentFeatures, type, 4321, 3));
    // mid() takes just the head of the list, which proves that a due item came first. The count on
    // the next line then rules out extra submissions.
    QCOMPARE(m_device->submissions().mid(0, expected.size()), expected);
    QCOMPARE(m_device->submissions().size(), int(itemSent) + int(recordSent));
    if (recordSent) {
        const QByteArray payload = m_device->submissions().last();
        // A whole record starts with two zero bytes, where items start with 01 00. The record
        // itself begins at byte 2.
        QCOMPARE(payload.left(2), QByteArray(2, '\0'));
        DeviceData sent;
        // The bytes must parse as a record before its fields can be read.
        QVERIFY(sent.append(payload.mid(2)));
        QCOMPARE(sent.name(), name);
        // The record carries the identity the item set before it.
        QCOMPARE(sent.hwFeatures(), itemSent ? sentFeatures : features);
        QCOMPARE(int(sent.deviceTypeId()), type);
        QCOMPARE(sent.serial(), quint16(4321));
    }
    // The device took it and reads as the dialog left it.
    QTRY_COMPARE(m_device->name(), name);
    QCOMPARE(m_device->deviceData().hwFeatures(), itemSent ? sentFeatures : features);
}

void TestDeviceInfoDialog::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // One character is enough to refuse the name: ü (U+00FC) lies within Latin-1, Ω (U+03A9) does
    // not.
    QTest::newRow("outside Latin-1") << QStringLiteral("Bühne Ωst");
}

void TestDeviceInfoDialog::refusedNames()
{
    QFETCH(QString, name);
    makeDevice(RecordingDevice::record(QStringLiteral("Stage Left")));
    ScriptedPrompter prompts;
    m_dialog = openDialog();
    field<QLineEdit>("deviceNameLineEdit")->setText(name);
    // A valid flag change waits beside the bad name. If the name were checked only when its record
    // is due, the item would already have gone out.
    field<QCheckBox>("flag1Box")->toggle();
    m_dialog->uploadButton()->click();

    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompts.messages().at(0).title, QStringLiteral("Invalid Device Name"));
    // Nothing sent, and the user can mend the name.
    QCOMPARE(m_device->writes(), QList<int>());
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_dialog->findChild<QDialogButtonBox *>()->isEnabled());
}

void TestDeviceInfoDialog::failures_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("text");
    // A rejection and a command that could not be built share this text; the timeout has its own.
    const QString system = QStringLiteral("Setting Device Info on Stage <Left> failed due to a system error.");
    QTest::newRow("timed out") << Outcome::TimedOut
                               << "I couldn't get an answer from Stage <Left> to our request for changing the "
                                  "Device Info.";
    QTest::newRow("rejected") << Outcome::Rejected << system;
    QTest::newRow("not processed") << Outcome::Unprocessable << system;
}

void TestDeviceInfoDialog::failures()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, text);
    makeDevice(RecordingDevice::record(QStringLiteral("Stage <Left>")));
    ScriptedPrompter prompts;
    m_dialog = openDialog();
    // Both changed: the failed item keeps the name from being sent.
    field<QLineEdit>("deviceNameLineEdit")->setText(QStringLiteral("Renamed"));
    field<QCheckBox>("flag3Box")->toggle();
    // Set once the form is open, so that the outcome meets only the upload.
    m_device->setOutcome(outcome);
    m_dialog->uploadButton()->click();

    QVERIFY(waitForEnd());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // One box although two changes were pending: the first failure ends the upload.
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Failed Setting Device Info"));
    QCOMPARE(box.text, text);
    // As plain text, the <Left> in the device name is shown as it is and not taken for a tag.
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    // The name never went: at most the item reached the device.
    for (const QByteArray &submission : m_device->submissions())
        QVERIFY(quint8(submission.at(0)) & 1);
    // After the failure the device object still has its old name, not the one typed into the form.
    QCOMPARE(m_device->name(), QStringLiteral("Stage <Left>"));
}

SORVANE_GUITEST_MAIN(TestDeviceInfoDialog)
#include "tst_deviceinfodialog.moc"
