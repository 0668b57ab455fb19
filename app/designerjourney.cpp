/*
 * Plays a user designing a loudspeaker project from start to upload by operating the real widgets.
 * run() chains the steps, and each relies on what earlier ones left behind: the designer window,
 * the demo device and the working preset. Most steps read their effect back from the preset, the
 * database or the widget, and the first failure ends the chain through fail(). The prompts and the
 * presets held by project and device are still recorded after a failure, as far as the journey
 * got.
 */
#include "designerjourney.h"
#include "eventloopwait.h"

#include "abstractconfigurationwidget.h"
#include "accordeonwidget.h"
#include "basicconfigurationwidget.h"
#include "binaryconverter.h"
#include "crossoverconfigurationwidget.h"
#include "crossovercontrol.h"
#include "crossoverfireditor.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "curveplotcurve.h"
#include "dbmanager.h"
#include "demodevicecontroller.h"
#include "devicepreset.h"
#include "devicetypeselector.h"
#include "floatvector.h"
#include "orvdeviceconfigrepo.h"
#include "orvdeveloperwindow.h"
#include "orvdeviceoverviewmodel.h"
#include "orvmanagerwindow.h"
#include "orvmockdevice.h"
#include "phaseplotcontrol.h"
#include "plotgroup.h"
#include "plotgroupcontrol.h"
#include "plotgroupplot.h"
#include "plusminuswidget.h"
#include "presetaddresses.h"
#include "presetmanager.h"
#include "orvpresetlistview.h"
#include "presetoverviewwidget.h"
#include "projectdeviceuploader.h"
#include "prompter.h"
#include "routingsimulation.h"
#include "curvecalculatorbase.h"

#include <qwt_plot_curve.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTimer>
#include <QtEndian>

namespace {

// Answers boxes and file dialogs from the journey's answers, as the user
// would, and notes each with its answer. Installed while it lives.
class JourneyPrompter : public Prompter
{
public:
    explicit JourneyPrompter(const QStringList &answers)
    {
        for (const QString &line : answers) {
            // Splits at the first equals sign, so "Save=a=b" answers the title "Save" with "a=b".
            // Lines without one, or with nothing before it, are dropped. Repeated titles queue
            // their answers in the order given.
            const int equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                m_answers[line.left(equals)].append(line.mid(equals + 1));
        }
        // Keeps the prompter that was in force so that the destructor can put it back; two of
        // these objects must therefore end in the reverse order of their creation.
        m_previous = Prompter::install(this);
    }
    ~JourneyPrompter() override { Prompter::install(m_previous); }

    const QStringList &log() const { return m_log; }
    bool everyPromptAnswered() const { return m_unanswered == 0; }

    int ask(QWidget *, const PromptMessage &message) override
    {
        // The answer is used up here even if no button matches it.
        const QString answer = take(message.title);
        for (int i = 0; i < message.buttons.size(); ++i) {
            if (!message.buttons.at(i).hidden && buttonText(message.buttons.at(i)) == answer) {
                note(QStringLiteral("box"), message.title, answer);
                // The index counts hidden buttons too, since it refers to the message's full list;
                // -1 stands for a box closed without a choice.
                return i;
            }
        }
        ++m_unanswered;
        // simplified() folds line breaks into spaces, which keeps a box's text within one line of
        // the log.
        note(QStringLiteral("box"), message.title, QStringLiteral("(closed) ") + message.text.simplified());
        return -1;
    }

    QString openFileName(QWidget *, const QString &caption, const QString &, const QString &) override
    {
        return answerFileDialog(QStringLiteral("open"), caption);
    }

protected:
    QString chooseSaveFileName(QWidget *, const QString &caption, const QString &directory, const QString &,
                               QString *, QString *shownFolder) override
    {
        // The folder is reported even for a cancelled dialog, then taken from the proposed
        // directory. The pointer is written without a check, so callers must pass a valid one. An
        // answer of /tmp/a.ddd reports /tmp.
        const QString path = answerFileDialog(QStringLiteral("save"), caption);
        *shownFolder = QFileInfo(path.isEmpty() ? directory : path).absolutePath();
        return path;
    }

private:
    // A file dialog with no answer is cancelled, and counts as unanswered.
    QString answerFileDialog(const QString &kind, const QString &caption)
    {
        const QString path = take(caption);
        if (path.isEmpty())
            ++m_unanswered;
        note(kind, caption, path.isEmpty() ? QStringLiteral("(cancelled)") : path);
        return path;
    }

    // A relabelled or custom button's text, else the standard button's
    // name ("Ok", "Save", "Discard").
    static QString buttonText(const PromptButton &button)
    {
        if (!button.text.isEmpty() || button.standardButton == QMessageBox::NoButton)
            return button.text;
        // QMessageBox registers its standard buttons as the flag type "StandardButtons".
        const QMetaObject &meta = QMessageBox::staticMetaObject;
        const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
        return QString::fromLatin1(buttons.valueToKey(button.standardButton));
    }

    QString take(const QString &title)
    {
        // Each answer serves once: two boxes with the same title need two lines. An unknown or
        // exhausted title yields a null string, which the callers treat as no answer.
        QStringList &answers = m_answers[title];
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    void note(const QString &kind, const QString &title, const QString &answer)
    {
        // Three fields separated by tabs: kind, title and answer. run() writes these lines to the
        // prompts file.
        m_log << kind + QLatin1Char('\t') + title + QLatin1Char('\t') + answer;
        qInfo().noquote() << "Designer journey:" << kind << title << "->" << answer;
    }

    Prompter *m_previous = nullptr;
    QHash<QString, QStringList> m_answers;
    QStringList m_log;
    int m_unanswered = 0;
};

// Types the number into the box as its user writes it, in the box's locale
// (0,9 under a German one) without group separators, and presses Enter.
void typeInto(QAbstractSpinBox *box, double number)
{
    // The locale is a copy, so the number option set on it does not change the box.
    QLocale locale = box->locale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Twelve significant digits keep the 'g' format out of exponent notation for values from
    // 0.0001 to just under 1e12, so 20000 is typed as "20000".
    const QString text = locale.toString(number, 'g', 12);
    qInfo().noquote() << "Designer journey: typed" << text << "into" << box->objectName();
    box->setFocus(Qt::OtherFocusReason);
    QLineEdit *edit = box->findChild<QLineEdit *>();
    // With the old text selected, the first character typed replaces it instead of being inserted
    // into it.
    if (edit)
        edit->selectAll();
    for (const QChar c : text) {
        // Line edits insert the text an event carries, so the key code can stay 0. sendEvent()
        // delivers at once and does not take ownership, which allows an event on the stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(box, &press);
    }
    // Enter ends the entry. Callers may read the preset directly afterwards, without processing
    // events first.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
}

// Picks the row from the box's list, as a click into the open list does.
void pick(QComboBox *box, int row)
{
    // setCurrentIndex() does not emit activated(), the signal Qt keeps for a user's choice, so it
    // is emitted by hand. The index is set first so that slots reading the box see the new row.
    box->setCurrentIndex(row);
    emit box->activated(row);
}

QAction *menuAction(QWidget *window, const QString &text)
{
    // Searches the window's children at every depth and compares the whole text, so the caller has
    // to pass it in the language the window shows. Returns null if nothing matches.
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

TreeItemAddress outputChild(int output, const QString &tag)
{
    return outputAddress(output).subAddress(tag);
}

QString presetNameOf(const DevicePreset &preset)
{
    // Within DesignerJourney's members the bare name presetName means the text to type, so they
    // reach the free function of that name through this helper.
    return presetName(&preset);
}

// The preset's name, then per output its FIR tap count and the first 16
// hex digits of SHA-256 over the taps as little-endian float32, in stored
// order.
QString holdingLines(const DevicePreset &preset)
{
    QString text = QStringLiteral("preset %1\n").arg(presetNameOf(preset));
    for (int n = 0; n < preset.outputCount(); ++n) {
        const FloatVector taps = variantToFloatVector(preset.value(outputChild(n, QStringLiteral("fir"))));
        // The buffer may start uninitialised because the loop below fills each of its bytes: 3
        // taps make 12 bytes, written at offsets 0, 4 and 8. The fixed byte order makes the
        // checksum independent of the host.
        QByteArray bytes(taps.size() * int(sizeof(float)), Qt::Uninitialized);
        for (int i = 0; i < taps.size(); ++i)
            qToLittleEndian(taps.at(i), bytes.data() + i * int(sizeof(float)));
        // SHA-256 gives 64 hex digits, of which the first 16 are kept. An output without taps
        // hashes an empty array and still gets its line.
        const QByteArray sum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
        text += QStringLiteral("output %1 taps %2 checksum %3\n")
                    .arg(n + 1)
                    .arg(taps.size())
                    .arg(QString::fromLatin1(sum));
    }
    return text;
}

} // namespace

QStringList DesignerJourney::answersFromEnvironment()
{
    // One answer per line. An unset variable gives an empty list, and the journey then runs with
    // no answers prepared.
    const QString value = qEnvironmentVariable(environmentVariable);
    return value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Only stores its arguments; the window is first used in run(), which needs it to be valid.
DesignerJourney::DesignerJourney(OrvManagerWindow *window, const QString &folder, QStringList answers,
                                 SaveFunction save)
    : m_window(window)
    , m_folder(folder)
    , m_answers(std::move(answers))
    , m_save(std::move(save))
{
}

// The result is always false, so a step can log its reason and stop in one statement.
bool DesignerJourney::fail(const QString &step) const
{
    qWarning().noquote() << "Designer journey failed:" << step;
    return false;
}

bool DesignerJourney::writeFile(const QString &name, const QString &text) const
{
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves an
    // earlier file of that name intact. It does not create the folder, which must exist. A failed
    // open and a failed commit both end in the message below.
    QSaveFile file(QDir(m_folder).filePath(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        file.write(text.toUtf8());
        if (file.commit())
            return true;
    }
    return fail(QStringLiteral("could not write %1: %2").arg(file.fileName(), file.errorString()));
}

bool DesignerJourney::run()
{
    qInfo() << "Designer journey: starting";
    // Installed before the first step and kept until run() returns, so that a box opened by any
    // step finds its answer.
    JourneyPrompter prompter(m_answers);
    // The order matters: && stops at the first step that fails, and later steps use pointers and
    // preset contents set up by earlier ones.
    bool ok = openDesigner() && startProject() && namePreset() && setOutputCount() && importMeasurements() && setCrossovers()
              && computeAndShowCurves() && uploadToDevice();
    // The call stands left of && so that it runs even when ok is already false; the same holds for
    // the prompts file below.
    ok = writeHoldings() && ok;
    ok = writeFile(QStringLiteral("designer-journey-prompts.txt"), prompter.log().join(QLatin1Char('\n')) + '\n')
         && ok;
    // Looked at after the steps, because a box closed without an answer need not have made its
    // step fail.
    if (!prompter.everyPromptAnswered())
        ok = fail(QStringLiteral("a box or file dialog had no answer"));
    // Null when the journey failed before the window opened.
    if (m_designer)
        m_designer->hide();
    qInfo() << "Designer journey:" << (ok ? "done" : "failed");
    return ok;
}

// Sets m_device and m_designer, on which the later steps depend. The demo action is a toggle, so
// it is triggered only while unchecked; triggering it again would switch the devices off.
bool DesignerJourney::openDesigner()
{
    // Demo devices on, as the Help menu's entry switches them.
    if (!m_window->demoDevicesAction()->isChecked())
        m_window->demoDevicesAction()->trigger();
    DemoDeviceController *demo = m_window->demoDeviceController();
    // The emptiness test has to come first, since first() must not be called on an empty list.
    if (!waitUntil([demo] { return !demo->demoDevices().isEmpty() && demo->demoDevices().first()->isOnline(); },
                   stepTimeoutMs))
        return fail(QStringLiteral("no demo device came online"));
    // Borrowed: the device belongs to the demo device controller.
    m_device = demo->demoDevices().first();

    m_window->openDeveloperButton()->click();
    m_designer = m_window->designerWindow();
    if (!m_designer)
        return fail(QStringLiteral("the designer window did not open"));
    // As the user gets it: at its opening size, or maximised on a smaller
    // screen.
    m_designer->show();
    // Lets the events posted by showing the window arrive before the next steps operate its
    // widgets.
    QCoreApplication::processEvents();
    return true;
}

bool DesignerJourney::startProject()
{
    QAction *newProject = menuAction(m_designer, QObject::tr("New Project"));
    if (!newProject)
        return fail(QStringLiteral("no \"New Project\" entry"));
    newProject->trigger();
    PresetManager *presets = m_window->presetManager();
    // The project counts as started once it holds exactly one preset, which need not be the case
    // yet when trigger() returns.
    if (!waitUntil([presets] { return presets->presetCount() == 1; }, stepTimeoutMs))
        return fail(QStringLiteral("the new project did not start"));

    // The device type of the demo device, picked in the project page's list.
    const int type = m_device->deviceTypeId();
    QComboBox *types = m_designer->presetOverview()->form().deviceTypeSelector;
    // Looks for the type number stored with each entry, so the wording of the list does not
    // matter; -1 means the type is not listed.
    const int row = types->findData(type);
    if (row < 0)
        return fail(QStringLiteral("the device type %1 is not offered").arg(type));
    pick(types, row);
    // Waits for both conditions, because namePreset() goes on to edit row 0 as the project's
    // single preset.
    if (!waitUntil([presets, type] { return presets->deviceTypeId() == type && presets->presetCount() == 1; },
                   stepTimeoutMs))
        return fail(QStringLiteral("the project did not take the device type %1").arg(type));
    return true;
}

bool DesignerJourney::namePreset()
{
    // A double click on the project's one preset opens its name for editing.
    QAbstractItemView *list = m_designer->presetOverview()->form().presetList;
    // Row 0 is the only preset, and column 1 holds its name.
    const QModelIndex index = list->model()->index(0, 1);
    list->setCurrentIndex(index);
    list->edit(index);
    QCoreApplication::processEvents();
    // Item views create their editors as children of the viewport, so the search starts there.
    auto *editor = list->viewport()->findChild<QLineEdit *>();
    if (!editor || !editor->isVisible())
        return fail(QStringLiteral("the preset's name cannot be edited"));
    // Typing then replaces the present name instead of adding to it.
    editor->selectAll();
    for (const QChar c : QString::fromLatin1(presetName)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &enter);
    // Qt's own item delegates queue the commit after Enter, so events have to run before the
    // stored name is read.
    QCoreApplication::processEvents();
    // Reads the name from the database instead of the list, which proves that the edit was saved.
    // A preset that cannot be loaded counts as having an empty name and fails the comparison.
    const QString stored = m_window->database()->projectPresetCopy(0)
                               ? presetNameOf(*m_window->database()->projectPresetCopy(0))
                               : QString();
    if (stored != QLatin1String(presetName))
        return fail(QStringLiteral("the preset is named \"%1\"").arg(stored));
    return true;
}

bool DesignerJourney::setOutputCount()
{
    auto *speakers = m_designer->page(OrvDeveloperWindow::SpeakersPage);
    m_designer->pageTabs()->setCurrentWidget(speakers);
    QCoreApplication::processEvents();
    DevicePreset *preset = m_window->presetManager()->workingPreset();
    // Only where the amplifier leaves the output count free are outputs
    // added or removed; elsewhere the design takes the first outputs and
    // the others are muted.
    PlusMinusWidget *plusMinus = speakers->plusMinusWidget();
    // isVisibleTo() asks whether the widget would show if its page did, so the answer does not
    // depend on the window being on screen.
    if (plusMinus->isVisibleTo(speakers)) {
        // The limit of six clicks ends the loop even if a click has no effect. With a target of 3,
        // a preset with 1 output needs two clicks on plus, and one with 5 needs two on minus.
        for (int clicks = 0; clicks < 6 && preset->outputCount() != outputCount; ++clicks) {
            QPushButton *button =
                preset->outputCount() < outputCount ? plusMinus->plusButton() : plusMinus->minusButton();
            // A disabled button means the count cannot go further. Too few outputs then fail
            // below, while surplus ones are muted.
            if (!button->isEnabled())
                break;
            button->click();
            QCoreApplication::processEvents();
        }
    }
    if (preset->outputCount() < outputCount)
        return fail(QStringLiteral("the preset has only %1 outputs").arg(preset->outputCount()));
    if (preset->outputCount() == outputCount)
        return true;

    auto *eq = m_designer->page(OrvDeveloperWindow::EqGainPage);
    m_designer->pageTabs()->setCurrentWidget(eq);
    QCoreApplication::processEvents();
    // All mute buttons share one object name, so their position in this list serves as the output
    // number.
    const QList<QPushButton *> mutes = eq->findChildren<QPushButton *>(QStringLiteral("muteButton"));
    for (int n = outputCount; n < preset->outputCount(); ++n) {
        // value() gives null for a position past the end, which the next test turns into a
        // failure.
        QPushButton *mute = mutes.value(n);
        if (!mute || !mute->isVisibleTo(eq) || !mute->isEnabled())
            return fail(QStringLiteral("output %1 cannot be muted").arg(n + 1));
        // A click toggles the button, so an output that is muted already is left alone.
        if (!mute->isChecked())
            mute->click();
        if (!preset->value(outputChild(n, QStringLiteral("mute"))).toBool())
            return fail(QStringLiteral("output %1 is not muted").arg(n + 1));
    }
    return true;
}

bool DesignerJourney::importMeasurements()
{
    // The cast is unchecked: the speakers page has to remain a BasicConfigurationWidget.
    auto *speakers = static_cast<BasicConfigurationWidget *>(m_designer->page(OrvDeveloperWindow::SpeakersPage));
    m_designer->pageTabs()->setCurrentWidget(speakers);
    DevicePreset *preset = m_window->presetManager()->workingPreset();
    for (int n = 0; n < outputCount; ++n) {
        speakers->outputTabWidget()->setCurrentIndex(n);
        QCoreApplication::processEvents();
        speakers->newButton(n)->click();
        // An id of 0 stands for no measurement; toInt() also gives 0 when the value is missing.
        const int id = preset->value(outputChild(n, QStringLiteral("measurement-id"))).toInt();
        if (id == 0)
            return fail(QStringLiteral("output %1 has no measurement after \"New\"").arg(n + 1));
    }
    // The microphone stood 0.9 m in front of the drivers; the page marks
    // the default distance, which is later than the sound arrived.
    typeInto(speakers->metresBox(), microphoneDistance_m);
    const double distance =
        preset->value(TreeItemAddress{QStringLiteral("device"), QStringLiteral("measurement-mic-distance")})
            .toDouble();
    // The tolerance absorbs rounding: 0.9 held as a 32-bit float is off by about 0.00000002 and
    // passes.
    if (qAbs(distance - microphoneDistance_m) > 1e-6)
        return fail(QStringLiteral("the microphone distance is %1 m").arg(distance));
    return true;
}

namespace {

// One edge of an output's band as the FIR editor shows it.
struct Edge
{
    const char *side; // "low" or "high"
    double frequency;
    // This text and the order below must equal entries of the editor's combo boxes, since
    // findText() compares exactly by default.
    const char *characteristic;
    const char *order;
};

// Woofer from 40 Hz, crossovers at 400 Hz and 3 kHz as fourth-order
// Linkwitz-Riley slopes, tweeter up to 20 kHz.
const Edge designEdges[DesignerJourney::outputCount][2] = {
    {{"low", 40, "Butterworth", "12 dB/Oct"}, {"high", DesignerJourney::crossoverFrequencies[0], "Linkwitz-Riley", "24 dB/Oct"}},
    {{"low", DesignerJourney::crossoverFrequencies[0], "Linkwitz-Riley", "24 dB/Oct"},
     {"high", DesignerJourney::crossoverFrequencies[1], "Linkwitz-Riley", "24 dB/Oct"}},
    {{"low", DesignerJourney::crossoverFrequencies[1], "Linkwitz-Riley", "24 dB/Oct"}, {"high", 20000, "Butterworth", "12 dB/Oct"}},
};

} // namespace

bool DesignerJourney::setCrossovers()
{
    // Unchecked like the cast for the speakers page: the crossover page has to be of this class.
    auto *crossover =
        static_cast<CrossoverConfigurationWidget *>(m_designer->page(OrvDeveloperWindow::CrossoverPage));
    m_designer->pageTabs()->setCurrentWidget(crossover);
    QCoreApplication::processEvents();
    // FIR crossovers that also equalise the measured drivers.
    pick(crossover->crossoverTypeBox(), 2);
    DevicePreset *preset = m_window->presetManager()->workingPreset();
    // Row 2 of the box is also the number the preset stores, so the same value is expected back.
    if (preset->value(TreeItemAddress{QStringLiteral("device"), QStringLiteral("xover-type")}).toInt() != 2)
        return fail(QStringLiteral("the crossover type did not change"));

    for (int n = 0; n < outputCount; ++n) {
        crossover->outputTabWidget()->setCurrentIndex(n);
        QCoreApplication::processEvents();
        CrossoverFirEditor *editor = crossover->firEditor(n);
        // Builds object names from side and field, such as "lowCutOff" and "OrderComboBox" giving
        // "lowCutOffOrderComboBox". A renamed widget yields null, which qobject_cast passes on to
        // the check below.
        const auto child = [editor](const QString &side, const char *what) {
            return editor->findChild<QWidget *>(side + QLatin1String(what));
        };
        for (const Edge &edge : designEdges[n]) {
            const QString side = edge.side == QLatin1String("low") ? QStringLiteral("lowCutOff")
                                                                  : QStringLiteral("highCutOff");
            auto *characteristic = qobject_cast<QComboBox *>(child(side, "CharacteristicComboBox"));
            auto *order = qobject_cast<QComboBox *>(child(side, "OrderComboBox"));
            auto *frequency = qobject_cast<QAbstractSpinBox *>(child(side, "FrequencyDoubleSpinBox"));
            if (!characteristic || !order || !frequency || !frequency->isEnabled())
                return fail(QStringLiteral("output %1's %2 edge cannot be edited").arg(n + 1).arg(edge.side));
            pick(characteristic, characteristic->findText(QLatin1String(edge.characteristic)));
            // The orders follow the characteristic.
            pick(order, order->findText(QLatin1String(edge.order)));
            typeInto(frequency, edge.frequency);
        }
        auto *taps = editor->findChild<QAbstractSpinBox *>(QStringLiteral("tapsBox"));
        if (!taps || !taps->isEnabled())
            return fail(QStringLiteral("output %1's taps cannot be edited").arg(n + 1));
        // Typed in the same way as the frequencies; the whole number converts to double exactly.
        typeInto(taps, firTaps);
    }

    // What the design asks, read back from the preset.
    for (int n = 0; n < outputCount; ++n) {
        // A separate pass after all outputs are edited, so it also notices when setting one output
        // changed an earlier one.
        const TreeItemAddress fir = outputChild(n, QStringLiteral("crossover-fir"));
        // Side 0 is the low edge and side 1 the high edge, both in designEdges and in the preset's
        // frequency list.
        for (int side = 0; side < 2; ++side) {
            const double frequency =
                preset->value(fir + TreeItemAddress{QStringLiteral("frequency"), side}).toDouble();
            // Half a hertz leaves room for rounding in the editor: 400.3 passes for 400, while 401
            // fails.
            if (qAbs(frequency - designEdges[n][side].frequency) > 0.5)
                return fail(QStringLiteral("output %1's %2 edge is at %3 Hz")
                                .arg(n + 1)
                                .arg(designEdges[n][side].side)
                                .arg(frequency));
        }
        if (preset->value(fir + TreeItemAddress{QStringLiteral("taps")}).toInt() != firTaps)
            return fail(QStringLiteral("output %1 has %2 taps")
                            .arg(n + 1)
                            .arg(preset->value(fir + TreeItemAddress{QStringLiteral("taps")}).toInt()));
    }
    return true;
}

bool DesignerJourney::computeAndShowCurves()
{
    PlotGroup *plots = m_designer->plotGroup();
    PlotGroupControl *control = plots->control();
    // Every output's net response and FIR, and the input's sum, ticked in
    // the curve list.
    QList<FullCurveId> wanted{FullCurveId(CurveType::Sum, ChannelKind::Input, 0)};
    // Two curves per output join the sum, so three outputs make seven curves to tick.
    for (int n = 0; n < outputCount; ++n) {
        wanted << FullCurveId(CurveType::Net, ChannelKind::Output, n)
               << FullCurveId(CurveType::Fir, ChannelKind::Output, n);
    }
    // The panel takes no clicks while it computes.
    const auto computed = [plots] { return plots->allCurvesAvailable() && !plots->isBusy(); };
    for (const FullCurveId &id : qAsConst(wanted)) {
        QCheckBox *box = control->checkBox(id);
        if (!box)
            return fail(QStringLiteral("no check box for the curve %1").arg(id.toString()));
        // Leaving the loop is not yet a failure: the wait after it tries once more and then
        // reports the state of the curves.
        if (!waitUntil(computed, 3 * stepTimeoutMs))
            break;
        // A curve may be ticked already, and a click would then untick it.
        if (!box->isChecked())
            box->click();
        if (!box->isChecked())
            return fail(QStringLiteral("the curve %1 could not be ticked").arg(id.toString()));
    }
    // The last tick may have started another computation, so the plots are read only after this
    // wait.
    if (!waitUntil(computed, 3 * stepTimeoutMs)) {
        const RoutingSimulation *simulation = m_window->presetManager()->routingSimulation();
        QStringList missing;
        for (const FullCurveId &id : simulation->curveIds()) {
            // A calculator of another class leaves the pointer null and is listed without a state.
            auto c = std::dynamic_pointer_cast<CurveCalculatorBase>(simulation->calculator(id));
            missing << id.toString() + QLatin1Char(' ') + (c ? c->stateName() : QString());
        }
        return fail(QStringLiteral("the curves did not complete (busy %1; incomplete: %2)")
                        .arg(plots->isBusy())
                        .arg(missing.join(QStringLiteral(", "))));
    }
    QCoreApplication::processEvents();

    bool ok = true;
    QString counts;
    // Names go with the plots by position; a plot beyond the fourth would be named by its index,
    // starting with "4".
    const QStringList plotNames{QStringLiteral("amplitude"), QStringLiteral("phase"), QStringLiteral("group-delay"),
                                QStringLiteral("fir-coefficients")};
    const QList<PlotGroupPlot *> allPlots = plots->plots();
    for (int p = 0; p < allPlots.size(); ++p) {
        PlotGroupPlot *plot = allPlots.at(p);
        QStringList lines;
        // Goes through all curve ids, not just those ticked above, so curves that were visible
        // from the start are counted too.
        for (const FullCurveId &id : PlotGroup::allCurveIds()) {
            const QwtPlotCurve *curve = plot->curve(id);
            if (curve && curve->isVisible() && curve->dataSize() > 0)
                lines << QStringLiteral("%1 %2").arg(id.toString()).arg(curve->dataSize());
        }
        const QString name = plotNames.value(p, QString::number(p));
        // A closed section is opened with a click on its header for the
        // picture, and closed again.
        auto *section = qobject_cast<AccordeonWidgetItem *>(plot->parentWidget());
        // A plot whose parent is not an accordion section counts as open and is saved as it
        // stands.
        const bool closed = section && !plot->isVisibleTo(section);
        if (closed) {
            section->header()->click();
            QCoreApplication::processEvents();
        }
        // The phases read as the drivers', without the design's latency.
        if (auto *control = plot->findChild<PhasePlotControl *>()) {
            // Clicked only while off, since another click would switch it off again.
            if (!control->automaticBox()->isChecked())
                control->automaticBox()->click();
            QCoreApplication::processEvents();
        }
        counts += QStringLiteral("plot %1 curves %2\n").arg(name).arg(lines.size());
        for (const QString &line : qAsConst(lines))
            counts += QStringLiteral("  %1\n").arg(line);
        // The save comes before && so that one failed picture does not prevent the remaining ones.
        ok = m_save(plot, QStringLiteral("designer-journey-plot-") + name) && ok;
        if (closed)
            section->header()->click();
    }
    ok = writeFile(QStringLiteral("designer-journey-curves.txt"), counts) && ok;

    return savePageTabs(m_designer, QStringLiteral("designer-journey-"), m_save) && ok;
}

bool DesignerJourney::savePageTabs(OrvDeveloperWindow *designer, const QString &prefix, const SaveFunction &save)
{
    bool ok = true;
    QTabWidget *tabs = designer->pageTabs();
    for (int tab = 0; tab < tabs->count(); ++tab) {
        // Each page is made current and its events are processed before the picture is taken; the
        // last tab stays selected afterwards.
        tabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        // A tab named "EQ / Gain" becomes "eq-gain". The slash has to go because it would separate
        // folders in the file name.
        QString name = tabs->tabText(tab).toLower();
        name.remove(QLatin1Char(' ')).replace(QLatin1Char('/'), QLatin1Char('-'));
        ok = save(designer, prefix + name) && ok;
    }
    return ok;
}

bool DesignerJourney::uploadToDevice()
{
    QAction *upload =
        m_window->deviceModel()->actionAt(m_device, OrvDeviceOverviewModel::UploadDeveloperProjectAction);
    // The model may give no action for the device, so null is tested before the enabled state.
    if (!upload || !upload->isEnabled())
        return fail(QStringLiteral("\"Upload Designer Project\" is not offered"));
    upload->trigger();
    // The upload waits for the working preset's write, then runs until its
    // last request ended.
    OrvManagerWindow *window = m_window;
    // The uploader exists as a child of the window only while an upload runs. This first wait
    // keeps the next one from succeeding before the uploader was created; its own result is not
    // used.
    waitUntil([window] { return window->findChild<ProjectDeviceUploader *>() != nullptr; }, stepTimeoutMs);
    if (!waitUntil([window] { return window->findChild<ProjectDeviceUploader *>() == nullptr; }, stepTimeoutMs))
        return fail(QStringLiteral("the upload did not end"));
    return true;
}

bool DesignerJourney::writeHoldings()
{
    // No device was found, so there is nothing to compare and neither file is written.
    if (!m_device)
        return false;
    DbManager *database = m_window->database();
    QString project;
    // A preset that cannot be loaded gets a line of its own, so the rest of the list is still
    // written.
    for (int row = 0; row < database->projectPresetCount(); ++row) {
        if (const std::unique_ptr<DevicePreset> preset = database->projectPresetCopy(row))
            project += holdingLines(*preset);
        else
            project += QStringLiteral("preset row %1 unreadable\n").arg(row);
    }
    QString device;
    const DevicePresetList list = m_device->presetList();
    for (int i = 0; i < list.count(); ++i) {
        const PresetPosition position = list.positionAt(i);
        // Entries with this flag set are left out of the device's list.
        if (position.flag)
            continue;
        // Converts the image stored on the device back into a preset, so that both files come from
        // holdingLines() and can be compared line by line.
        const std::unique_ptr<DevicePreset> preset =
            m_window->registry()->binaryConverter()->toPreset(m_device->storedImage(position));
        if (preset)
            device += holdingLines(*preset);
        else
            device += QStringLiteral("preset %1 unreadable\n").arg(list.nameAt(i));
    }
    // Both files are attempted: the second write comes before && and so does not depend on the
    // first.
    bool ok = writeFile(QStringLiteral("designer-journey-project.txt"), project);
    return writeFile(QStringLiteral("designer-journey-device.txt"), device) && ok;
}
