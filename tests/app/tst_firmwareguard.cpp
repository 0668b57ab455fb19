/*
 * Tests the question OrvManagerWindow asks before an action that needs newer firmware on a device.
 * A test puts a mock device with a chosen firmware version into the window, queues the answers in
 * a ScriptedPrompter that stands in for real message boxes, and calls passesFirmwareGuard() with
 * the device's row. It then compares the returned decision and the recorded boxes with what the
 * data row expects. Answers must be queued before the call, since the boxes are answered while it
 * runs.
 */
#include "builtinregistry.h"
#include "guitest.h"
#include "isolatedenvironment.h"
#include "orvdevicehelpers.h"
#include "orvdevicemanager.h"
#include "orvdeviceoverviewmodel.h"
#include "orvmanagerwindow.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "scriptedprompter.h"
#include "versionnumber.h"

#include <QtTest>

#include <memory>

// Lets the enum travel in a QVariant, as QTest columns and QFETCH require. The macro has to stand
// at global scope and ahead of the first use.
Q_DECLARE_METATYPE(OrvManagerWindow::FirmwarePrompt)

// The prompts that guard the controller, the DDD upload and the project
// upload when the device's firmware is too old for them.
class TestFirmwareGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSettings and QStandardPaths derive their default locations from these two names, so
        // they are set before any window is created.
        QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
        m_registry = makeBuiltinRegistry();
    }
    void init()
    {
        // The window is created inside the isolated environment, so the environment has to exist
        // first.
        m_environment = std::make_unique<IsolatedEnvironment>();
        m_window = std::make_unique<OrvManagerWindow>(m_registry.get(), 16, QHostAddress(), false, nullptr,
                                                      QStringLiteral(SORVANE_APP_DIR));
        Prompter::install(&m_prompter);
    }
    void cleanup()
    {
        // The prompter is taken out and emptied after each row, so an unused answer or a recorded
        // box cannot leak into the next one.
        Prompter::install(nullptr);
        m_prompter.clear();
        // The window goes before the device, because its manager was given a plain pointer to the
        // device. Leaving this to the destructors would reverse it: members die in the opposite
        // order of their declaration, the device ahead of the window.
        m_window.reset();
        m_device.reset();
        m_environment.reset();
    }

    void guard_data()
    {
        QTest::addColumn<OrvManagerWindow::FirmwarePrompt>("prompt");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("answer"); // empty: closed; "-": no box expected
        QTest::addColumn<bool>("passes");
        QTest::addColumn<int>("boxes"); // the prompt, and the refused update behind "Update"

        using P = OrvManagerWindow::FirmwarePrompt;
        QTest::newRow("controller at threshold") << P::Needed << "0.9.9.103" << "-" << true << 0;
        QTest::newRow("controller below, cancel") << P::Needed << "0.9.9.102" << "Cancel" << false << 1;
        QTest::newRow("controller below, closed") << P::Needed << "0.9.9.102" << "" << false << 1;
        QTest::newRow("controller below, update refused")
            << P::Needed << "0.9.9.102" << "Update Firmware Now" << false << 2;
        QTest::newRow("DDD at threshold") << P::Required << "1.0.0.5" << "-" << true << 0;
        QTest::newRow("DDD below, cancel") << P::Required << "1.0.0.4" << "Cancel" << false << 1;
        QTest::newRow("project above") << P::Recommended << "1.2.0.0" << "-" << true << 0;
        // The only row in which a box appears and the guard still lets the action through; just
        // the Recommended prompt offers a way to skip.
        QTest::newRow("project below, skip")
            << P::Recommended << "1.0.0.4" << "Skip the update - I know what I'm doing!" << true << 1;
        QTest::newRow("project below, cancel") << P::Recommended << "0.128.0.100" << "Cancel" << false << 1;
        QTest::newRow("project below, update refused")
            << P::Recommended << "1.0.0.4" << "Update Firmware Now (Recommended)" << false << 2;
    }
    void guard()
    {
        QFETCH(OrvManagerWindow::FirmwarePrompt, prompt);
        QFETCH(QString, firmware);
        QFETCH(QString, answer);
        QFETCH(bool, passes);
        QFETCH(int, boxes);

        const int row = addDevice(QStringLiteral("Stage <b>Left</b>"), VersionNumber::fromString(firmware));
        QVERIFY(row >= 0);
        // Answers are used up in the order of the boxes. For an update that is refused, the button
        // text answers the prompt and the Ok queued after it answers the refusal, giving two boxes
        // and a guard that returns false.
        if (answer.isEmpty())
            m_prompter.closeNext();
        else if (answer != QLatin1String("-"))
            m_prompter.pressNext(answer);
        // Updating is not possible yet: its refusal box is answered too.
        if (boxes == 2)
            m_prompter.pressNext(QMessageBox::Ok);

        // The three checks complement each other: the decision itself, no box more or fewer than
        // expected, and no queued answer left over.
        QCOMPARE(m_window->passesFirmwareGuard(prompt, row), passes);
        QCOMPARE(m_prompter.messages().size(), boxes);
        QCOMPARE(m_prompter.pendingAnswers(), 0);
        if (boxes > 0) {
            const ScriptedPrompter::Message &box = m_prompter.messages().first();
            QCOMPARE(box.icon, QMessageBox::Information);
            QVERIFY(box.hasParent);
            // Only ties the box shown to firmwarePromptMessage(); the literal wording is pinned in
            // promptTexts().
            QCOMPARE(box.title, m_window->firmwarePromptMessage(prompt, row).title);
        }
        if (boxes == 2)
            QCOMPARE(m_prompter.messages().at(1).title, QStringLiteral("Firmwareupdate unsupported"));
    }

    void promptTexts_data()
    {
        QTest::addColumn<OrvManagerWindow::FirmwarePrompt>("prompt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");

        using P = OrvManagerWindow::FirmwarePrompt;
        // The only text with a placeholder, filled with the model name in promptTexts(). The tags
        // in the device name are expected back unchanged.
        QTest::newRow("needed") << P::Needed << "Firmware Update Needed"
                                << "In order to work with this version of %1 Controller, the firmware on "
                                   "\"Stage <b>Left</b>\" needs an update."
                                << QStringList{"Update Firmware Now", "Cancel"};
        QTest::newRow("required") << P::Required << "Firmware Update Required"
                                  << "Before I can upload a DDD to \"Stage <b>Left</b>\", the firmware on the "
                                     "device needs an update."
                                  << QStringList{"Update Firmware Now", "Cancel"};
        QTest::newRow("recommended")
            << P::Recommended << "Firmware Update Recommended"
            << "The current firmware on \"Stage <b>Left</b>\" doesn't support all features needed by our software. "
               "This means that uploading the project without firmware update may lead to malfunction. Therefore, "
               "we strongly recommend updating the firmware first."
            << QStringList{"Update Firmware Now (Recommended)", "Skip the update - I know what I'm doing!", "Cancel"};
    }
    void promptTexts()
    {
        QFETCH(OrvManagerWindow::FirmwarePrompt, prompt);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);

        const int row = addDevice(QStringLiteral("Stage <b>Left</b>"), VersionNumber(0, 1, 0, 0));
        QVERIFY(row >= 0);
        // Cancel is the one answer that all three prompts offer and that ends without a second
        // box.
        m_prompter.pressNext(QMessageBox::Cancel);
        QVERIFY(!m_window->passesFirmwareGuard(prompt, row));
        QCOMPARE(m_prompter.messages().size(), 1);
        const ScriptedPrompter::Message &box = m_prompter.messages().first();
        QCOMPARE(box.title, title);
        // arg() is called only where there is a placeholder, because QString warns when it finds
        // none. modelName() needs the device that addDevice() has just made.
        QCOMPARE(box.text, text.contains(QLatin1String("%1")) ? text.arg(modelName()) : text);
        // List comparison respects order, so this also fixes the sequence in which the buttons
        // were recorded.
        QCOMPARE(box.buttons, buttons);
        // A device name is text, never markup.
        QCOMPARE(m_window->firmwarePromptMessage(prompt, row).textFormat, Qt::PlainText);
    }

    void rowWithoutDeviceIsNotGuarded()
    {
        // Rows count from 0, so rowCount() is the first index past the end. The guard must answer
        // false there without showing a box, even for Recommended, the prompt that can be skipped.
        QCOMPARE(m_window->deviceModel()->deviceAt(m_window->deviceModel()->rowCount()), nullptr);
        QVERIFY(!m_window->passesFirmwareGuard(OrvManagerWindow::FirmwarePrompt::Recommended,
                                               m_window->deviceModel()->rowCount()));
        QVERIFY(m_prompter.messages().isEmpty());
    }

private:
    // Builds a device, announces it to the window's manager and returns its row, or -1 when the
    // factory builds nothing or the model does not list it. Call it once per test: the reset()
    // below destroys an earlier device that the window has already been told about.
    int addDevice(const QString &name, const VersionNumber &firmware)
    {
        OrvMockDeviceFactory factory(m_registry.get());
        factory.setDeviceTypeId(0x84);
        factory.setName(name);
        factory.setFirmwareVersion(firmware);
        m_device.reset(factory.build());
        if (!m_device)
            return -1;
        // The fixture keeps ownership; the manager gets a plain pointer. The row must be in the
        // model when this call returns, because the search follows at once, and it goes by
        // pointer, not by an assumed position.
        m_window->deviceManager()->announceDevice(m_device.get());
        for (int row = 0; row < m_window->deviceModel()->rowCount(); ++row) {
            if (m_window->deviceModel()->deviceAt(row) == m_device.get())
                return row;
        }
        return -1;
    }
    QString modelName() const;

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<OrvManagerWindow> m_window;
    std::unique_ptr<OrvMockDevice> m_device;
    ScriptedPrompter m_prompter;
};

// Looks the name up in the registry through the same helper namespace the application code
// provides, so the expected text needs no fixed model name. Valid only after addDevice() has
// succeeded, as m_device is null before that.
QString TestFirmwareGuard::modelName() const
{
    return Orv::modelNameForDevice(*m_registry, m_device.get());
}

SORVANE_GUITEST_MAIN(TestFirmwareGuard)
#include "tst_firmwareguard.moc"
