// The vendor id dialog against a simulated device that records what it is
// sent: the offered vendors, the Ok button following choice and on-line
// state, the item that keeps the device's whole feature word (held against
// the Python encoder), and the failure box per reason.

#include "builtinregistry.h"
#include "guitest.h"
#include "recordingdevice.h"
#include "scriptedprompter.h"
#include "vendoriddialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using Outcome = RecordingDevice::Outcome;
// Makes the outcome usable as a column type in failures_data and in the QFETCH that reads it.
Q_DECLARE_METATYPE(RecordingDevice::Outcome)

class TestVendorIdDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void currentVendorSelected_data();
    void currentVendorSelected();
    void okFollowsTheOnlineState();
    void sentItemKeepsTheFeatureWord();
    void failures_data();
    void failures();

private:
    void open(const DeviceData &data);
    template<typename T>
    T *field(const char *name) const
    {
        // Both the object name and the type T must match, otherwise the result is null; the
        // callers rely on the names used in the form.
        return m_dialog->findChild<T *>(QLatin1String(name));
    }
    QComboBox *selector() const { return field<QComboBox>("vendorSelector"); }
    QPushButton *okButton() const { return field<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }

    // Declared in the order of use, so that destruction runs backwards from the dialog to the
    // device and the registry.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<RecordingDevice> m_device;
    std::unique_ptr<VendorIdDialog> m_dialog;
};

void TestVendorIdDialog::initTestCase()
{
    qRegisterMetaType<Device *>("Device*");
    m_registry = makeBuiltinRegistry();
}

void TestVendorIdDialog::cleanup()
{
    // The dialog works on a bare pointer to the device and is therefore destroyed first.
    m_dialog.reset();
    m_device.reset();
}

void TestVendorIdDialog::open(const DeviceData &data)
{
    m_device = std::make_unique<RecordingDevice>(*m_registry, data);
    m_dialog = std::make_unique<VendorIdDialog>(m_device.get());
    m_dialog->show();
}

void TestVendorIdDialog::currentVendorSelected_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("selected");
    // The last column is a position in the list, not an id. Ids start at 1, so vendor 4 is
    // expected at index 3; -1 means that no entry is selected.
    QTest::newRow("Velmora") << 4 << "Velmora" << 3;
    QTest::newRow("Quennet") << 1 << "Quennet" << 0;
    QTest::newRow("not set: none selected") << 255 << "NOT SET" << -1;
    // An id outside the list is still shown, as hex, but must not select some other entry in its
    // place.
    QTest::newRow("unlisted vendor") << 9 << "0x9" << -1;
}

void TestVendorIdDialog::currentVendorSelected()
{
    QFETCH(int, vendor);
    QFETCH(QString, current);
    QFETCH(int, selected);
    open(RecordingDevice::record(QStringLiteral("Stage <i>Left</i>"), 0x84, 1, quint8(vendor)));

    QCOMPARE(m_dialog->objectName(), QStringLiteral("VendorIdDialog"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Change Vendor Id..."));
    // The name is the device's text, not markup.
    QCOMPARE(field<QLabel>("headerLabel")->text(),
             QStringLiteral("<h2>Change Vendor Id for \"Stage &lt;i&gt;Left&lt;/i&gt;\":</h2>"));
    QCOMPARE(field<QLineEdit>("currentVendorDisplay")->text(), current);
    QStringList entries;
    QList<uint> ids;
    for (int i = 0; i < selector()->count(); ++i) {
        entries << selector()->itemText(i);
        // The id travels as item data beside the text, so both lists are checked, entry by entry
        // in the same order.
        ids << selector()->itemData(i).toUInt();
    }
    QCOMPARE(entries, (QStringList{"Quennet", "Brel", "TELV", "Velmora"}));
    QCOMPARE(ids, (QList<uint>{1, 2, 3, 4}));
    QCOMPARE(selector()->currentIndex(), selected);
    // Right after opening, the selection is the device's own vendor or none at all, so there is
    // nothing to send yet.
    QVERIFY(!okButton()->isEnabled());

    selector()->setCurrentIndex(2);
    // Index 2 stands for vendor 3, so Ok is enabled unless the device already has that vendor.
    QCOMPARE(okButton()->isEnabled(), vendor != 3);
    if (vendor == 4)
        GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("vendoriddialog"));
}

void TestVendorIdDialog::okFollowsTheOnlineState()
{
    open(RecordingDevice::record(QStringLiteral("Stage"), 0x84, 1, 4));
    // The device has vendor 4 and index 0 is vendor 1, so this is a real change and Ok is enabled.
    selector()->setCurrentIndex(0);
    QVERIFY(okButton()->isEnabled());
    m_device->setOnline(false);
    QVERIFY(!okButton()->isEnabled());
    // The choice survives the time off line: Ok comes back without a new selection.
    m_device->setOnline(true);
    QVERIFY(okButton()->isEnabled());
    // Back to the device's own vendor.
    selector()->setCurrentIndex(3);
    QVERIFY(!okButton()->isEnabled());
}

void TestVendorIdDialog::sentItemKeepsTheFeatureWord()
{
    // Has bits set far above the lowest seven, so an item that carried only a few feature bits
    // would be noticed.
    const quint32 features = 0xDEAD0045;
    open(RecordingDevice::record(QStringLiteral("Stage"), 0x88, 2024, 255, features));
    ScriptedPrompter prompts;
    // If the name were missing, findText would give -1, nothing would be selected, and the wait
    // below would fail.
    selector()->setCurrentIndex(selector()->findText(QStringLiteral("Brel")));
    QTest::mouseClick(okButton(), Qt::LeftButton);

    QVERIFY(QTest::qWaitFor([this] { return !m_dialog->isVisible(); }, 5000));
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QVERIFY(prompts.messages().isEmpty());
    // Only the vendor differs from the device's record, 2 instead of 255; type, serial number and
    // feature word must be sent back as they were.
    QCOMPARE(m_device->submissions(), QList<QByteArray>{itemSubmission(pythonVendorItem(features, 0x88, 2024, 2))});
    QTRY_COMPARE(int(m_device->deviceData().vendorId()), 2);
    QCOMPARE(m_device->deviceData().hwFeatures(), features);
}

void TestVendorIdDialog::failures_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reasonText");
    QTest::newRow("timed out") << Outcome::TimedOut << "Request timed out.";
    QTest::newRow("rejected") << Outcome::Rejected << "Request rejected by device.";
    QTest::newRow("aborted") << Outcome::Unprocessable << "Error processing request.";
}

void TestVendorIdDialog::failures()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, reasonText);
    open(RecordingDevice::record(QStringLiteral("Stage"), 0x84, 1, 1));
    ScriptedPrompter prompts;
    // The device has vendor 1, so index 3, vendor 4, is a new choice that can be sent.
    selector()->setCurrentIndex(3);
    m_device->setOutcome(outcome);
    // Calling accept() does not settle the result: the dialog stays until the device has answered
    // and ends as rejected when the write fails.
    m_dialog->accept();

    QVERIFY(QTest::qWaitFor([this] { return !m_dialog->isVisible(); }, 5000));
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.title, QStringLiteral("Error Setting Vendor ID"));
    QCOMPARE(box.text,
             QStringLiteral("Oops! Something went wrong while trying to assign a new vendor id to \"Stage\":\n")
                 + reasonText);
    // The vendor from the start is still in place, so the failed request changed nothing on the
    // device.
    QCOMPARE(int(m_device->deviceData().vendorId()), 1);
}

SORVANE_GUITEST_MAIN(TestVendorIdDialog)
#include "tst_vendoriddialog.moc"
