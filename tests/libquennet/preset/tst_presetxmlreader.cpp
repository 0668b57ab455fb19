/*
 * Turns what a reader makes of a document into a list of text lines (item tree, routing matrix,
 * log) and passes when the lists of the two readers are equal. The data functions build documents
 * as rows; the test functions hand each to compareReaders, which runs outcome once for each reader
 * on each kind of device. outcome collects the log through one global pointer, so readings have to
 * run one after the other. The descriptions loaded in initTestCase serve both readers and the data
 * functions, which write presets from them, so that step has to come first.
 */
#include "builtinresources.h"
#include "describedpresets.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "maximalpreset.h"
#include "memorydevice.h"
#include "presetdescription.h"
#include "presetfixtures.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "tst_presetxmlreader_reference.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>
#include <vector>

// The product reader against the reader it replaced (kept as
// tst_presetxmlreader_reference.h): every document the tests know, read from
// a buffer (plain documents take the reader's own pass) and from a file
// (QXmlStreamReader), must give the same preset or none, and the same log
// messages in the same order.

namespace {

// Global because a Qt message handler is a plain function and cannot carry its target. It is null
// except while outcome runs a reader.
QStringList *capturedMessages = nullptr;

// The number of the message type goes before the text, so the same words logged as a warning ("1
// ...") and as a critical message ("2 ...") count as different. The context is left out, as the
// two readers log from different source places.
void captureMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (capturedMessages)
        capturedMessages->append(QString::number(type) + QLatin1Char(' ') + message);
}

// Exact text of a value: its type, and doubles, floats and taps by their bits.
QString exactValue(const QVariant &value)
{
    // The type name keeps an int 3 ("int:3") apart from a string 3 ("QString:3"). An invalid value
    // has neither name nor text and becomes a bare colon.
    const QString type = QString::fromLatin1(value.typeName());
    if (value.userType() == floatVectorMetaTypeId()) {
        QStringList taps;
        for (float tap : variantToFloatVector(value)) {
            quint32 bits = 0;
            // Copying the bytes is the defined way to see a float's bits; reading it through an
            // integer pointer would break the aliasing rules. A tap of 1 gives 3f800000.
            std::memcpy(&bits, &tap, sizeof bits);
            taps << QString::number(bits, 16);
        }
        return type + QLatin1Char(':') + taps.join(QLatin1Char(','));
    }
    // Bits are stricter than a numeric comparison: -0.0 gives 8000000000000000 and 0.0 gives 0,
    // though they compare equal, and a NaN can match itself.
    if (value.userType() == QMetaType::Double) {
        const double number = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        return type + QLatin1Char(':') + QString::number(bits, 16);
    }
    return type + QLatin1Char(':') + value.toString();
}

// Writes the parent before its children, indented by one blank per level, so an item read at the
// wrong depth gives a different line even when tag and value agree.
void dumpItem(const TreeItem *item, int depth, QStringList &lines)
{
    lines << QString(depth, QLatin1Char(' ')) + item->xmlTag() + QLatin1Char('=') + exactValue(item->value());
    for (const TreeItem *child : item->allChildren())
        dumpItem(child, depth + 1, lines);
}

// Everything a read preset holds, or "no preset".
QStringList dumpPreset(const DevicePreset *preset)
{
    // Stays the first and only preset line for a null preset; compareReaders looks for this exact
    // text there.
    if (!preset)
        return {QStringLiteral("no preset")};
    QStringList lines{QStringLiteral("type %1").arg(preset->presetTypeId())};
    dumpItem(preset->rootItem(), 0, lines);
    const RoutingMatrix *matrix = preset->routingMatrix();
    lines << QStringLiteral("routing %1x%2").arg(matrix->inputCount()).arg(matrix->outputCount());
    // Lists all cells, not just connected ones, so an entry that one reader changed and the other
    // left alone shows up.
    for (int i = 0; i < matrix->inputCount(); ++i) {
        for (int j = 0; j < matrix->outputCount(); ++j) {
            const RoutingItem entry = matrix->entry(i, j);
            // Seventeen significant digits are enough to tell any two finite doubles apart; 0.1
            // prints as 0.10000000000000001.
            lines << QStringLiteral("%1,%2: %3 %4 %5 %6")
                         .arg(i)
                         .arg(j)
                         .arg(entry.gain(), 0, 'g', 17)
                         .arg(entry.delay(), 0, 'g', 17)
                         .arg(entry.isActive())
                         .arg(entry.isExcluded());
        }
    }
    return lines;
}


QByteArray written(const DevicePreset *preset)
{
    return PresetXmlWriter::writeToArray(*preset);
}

// A file that cannot be opened gives an empty array, and an empty document reads as no preset, so
// a row that expects one then fails.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// XML allows the declaration only at the very start of a document, so rows put it first, with
// nothing but a byte order mark ahead of it.
const QByteArray declaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

} // namespace

// QtTest finds the private slots by name and runs each one once per row of the slot with the same
// name and the ending _data.
class TestPresetXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void readsLikeReference_data();
    void readsLikeReference();
    void valueTextsReadLikeReference_data();
    void valueTextsReadLikeReference();
    void cutAndDamagedDocumentsReadLikeReference_data();
    void cutAndDamagedDocumentsReadLikeReference();

private:
    // The preset a reader makes of the document, with the messages it logs.
    template<class Load>
    QStringList outcome(Load load)
    {
        // The list is set before the handler goes in, since captureMessage drops what arrives
        // while the pointer is null.
        QStringList messages;
        capturedMessages = &messages;
        // Only the load itself runs under this handler. The previous one is back before the preset
        // is dumped, so messages from the dump or from deleting the preset do not count as the
        // reader's.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        // The loader's result is owned here and deleted on return; a null result is fine, as
        // dumpPreset handles it.
        std::unique_ptr<DevicePreset> preset(load());
        qInstallMessageHandler(previous);
        capturedMessages = nullptr;
        // Log lines follow the preset's lines, which keeps "type ..." or "no preset" in first
        // place.
        QStringList lines = dumpPreset(preset.get());
        for (const QString &message : qAsConst(messages))
            lines << QStringLiteral("log ") + message;
        return lines;
    }
    // Compares both readers on a buffer and on another device of the bytes;
    // `read` tells whether the reference read a preset.
    void compareReaders(const QByteArray &document, bool *read = nullptr);


    // Both readers get the same repository from here, so a difference between them cannot come
    // from the descriptions.
    DescribedPresets m_set;
};

void TestPresetXmlReader::initTestCase()
{
    initBuiltinDescriptions();
    // The program's preset type ids, so that the fuzz corpus reads as the
    // program reads it, and the fixture descriptions of the other tests.
    const QString unread = m_set.load({
        {{6500, 6503}, QStringLiteral(":/config"), true},
        {{2000}, QStringLiteral(":/vt3config"), true},
        {{6501}, QStringLiteral(":/userconfig"), true},
        {{6401}, QStringLiteral(":/wmbrconfig"), true},
        {{6502}, QStringLiteral(":/vmconfig"), false},
        {{7}, fixturePath("preset-fixture.xml"), true},
        {{42}, fixturePath("preset-fixture-nomatrix.xml"), true},
    });
    // load returns a text that is empty on success. A failure here makes QtTest skip the test
    // functions, rather than run them without descriptions.
    QVERIFY2(unread.isEmpty(), qPrintable(unread));
}

void TestPresetXmlReader::cleanupTestCase()
{
    // Objects passed to deleteLater wait for an event loop, and none runs here, so their deletion
    // is delivered by hand, for all receivers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Compares the readers on the same kind of device, never a buffer against a device. A difference
// fails the test and returns early, leaving *read untouched, so the caller has to initialise it.
void TestPresetXmlReader::compareReaders(const QByteArray &document, bool *read)
{
    // The outer lambda binds a loader and the repository and returns the callable without
    // arguments that outcome wants. The inner one captures these two by value because they are
    // parameters that end with the outer call; document outlives both and is captured by
    // reference.
    const auto fromBuffer = [&document](auto loadPreset, const DeviceConfigRepo *repo) {
        return [&document, loadPreset, repo] {
            // QBuffer takes a pointer to a non-const array, so each reading gets its own copy.
            QByteArray copy = document;
            QBuffer buffer(&copy);
            return loadPreset(&buffer, repo, nullptr);
        };
    };
    // Same shape as fromBuffer; the device is made inside the inner lambda, so no reading starts
    // where another stopped.
    const auto fromDevice = [&document](auto loadPreset, const DeviceConfigRepo *repo) {
        return [&document, loadPreset, repo] {
            MemoryDevice device(document);
            return loadPreset(&device, repo, nullptr);
        };
    };
    const QStringList expectedFromBuffer = outcome(fromBuffer(&ReferencePresetXmlReader::loadPreset, &m_set.repo));
    const QStringList expectedFromDevice = outcome(fromDevice(&ReferencePresetXmlReader::loadPreset, &m_set.repo));
    const QStringList fromBufferNow = outcome(fromBuffer(&PresetXmlReader::loadPreset, &m_set.repo));
    const QStringList fromDeviceNow = outcome(fromDevice(&PresetXmlReader::loadPreset, &m_set.repo));
    // The first differing line is the message; the whole lists the proof.
    const auto firstDifference = [](const QStringList &actual, const QStringList &expected) {
        // Looks only at the part both lists have; a surplus is left to the return below.
        for (int i = 0; i < qMin(actual.size(), expected.size()); ++i) {
            if (actual.at(i) != expected.at(i))
                return qMakePair(actual.at(i), expected.at(i));
        }
        // Reached when one list is the beginning of the other. With 5 actual and 7 expected lines,
        // actual.value(7) is out of range and empty, and expected.value(5) is the sixth line. No
        // dumped line is empty, so the pair differs and the QCOMPARE fails.
        return qMakePair(actual.value(expected.size()), expected.value(actual.size()));
    };
    if (fromBufferNow != expectedFromBuffer) {
        const auto difference = firstDifference(fromBufferNow, expectedFromBuffer);
        QCOMPARE(difference.first, difference.second);
    }
    if (fromDeviceNow != expectedFromDevice) {
        const auto difference = firstDifference(fromDeviceNow, expectedFromDevice);
        QCOMPARE(difference.first, difference.second);
    }
    // Answers for the reference reader on the buffer; by now the product reader has given the same
    // list.
    if (read)
        *read = expectedFromBuffer.first() != QLatin1String("no preset");
}

void TestPresetXmlReader::readsLikeReference_data()
{
    QTest::addColumn<QByteArray>("document");
    // Whether the document gives a preset (1) or not (0), so that a row that
    // stopped testing what it names shows; -1 for either.
    QTest::addColumn<int>("readable");

    // Types outside boundedTypes get the default row alone.
    for (int type : m_set.typeNames.keys()) {
        const QByteArray name = m_set.typeNames.value(type).toUtf8();
        QTest::addRow("default %d %s", type, name.constData()) << written(m_set.fresh(type)) << 1;
        if (m_set.boundedTypes.contains(type))
            QTest::addRow("maximal %d %s", type, name.constData())
                << written(m_set.maximal(type, 64)) << 1;
    }
    QTest::newRow("maximal config, 2048 taps")
        << written(m_set.maximal(6500, 2048)) << 1;
    {
        // The shape of a designer project's presets: 20 EQs and 3 filters per
        // output, 256 crossover taps.
        DevicePreset *preset = m_set.fresh(6500);
        for (TreeItem *output : preset->deviceItem()->children(QStringLiteral("output"))) {
            output->setChildCount(QStringLiteral("eq"), 20);
            output->setChildCount(QStringLiteral("filter"), 3);
            TreeItem *fir = output->child(QStringLiteral("crossover-fir"));
            FloatVector taps;
            // Gives 0 for the first tap and sin(0.1)/2, about 0.0499, for the second: mostly
            // fractions that need many digits in the document.
            for (int i = 0; i < 256; ++i)
                taps.append(std::sin(0.1f * float(i)) / float(i + 1));
            // The tap values go to the output's child "fir", while the flag and count below go to
            // "crossover-fir", which is what the variable fir points to. The count repeats the
            // loop's bound, so change both together.
            output->setChildValue(QStringLiteral("fir"), floatVectorToVariant(taps));
            fir->setChildValue(QStringLiteral("active"), true);
            fir->setChildValue(QStringLiteral("taps"), 256);
        }
        QTest::newRow("project preset") << written(preset) << 1;
    }

    // Markup and ready-made entities, characters of two to four UTF-8 bytes, line ends, control
    // characters and unusual blanks. The literals with hex escapes are split because an escape
    // takes in every hex digit that follows: "\x01b" would be one character.
    const QString texts[] = {
        QStringLiteral("<a href=\"x\"> & 'b' ]]> &amp;"),
        QStringLiteral("Größe Ünïcødé € 日本"),
        QString::fromUtf8("Mix \xF0\x9F\x8E\x9B x"),
        QStringLiteral("a\tb\r\nc\rd\ne"),
        QStringLiteral("a\x01" "b\x0b" "c\x7f" "d"),
        QStringLiteral("a") + QChar(0xfffd) + QChar(0xa0) + QChar(0x85) + QStringLiteral("b") + QChar(0x2003),
        QStringLiteral("   "),
        QString(),
    };
    int n = 0;
    for (const QString &text : texts) {
        for (int type : {6500, 42}) {
            DevicePreset *preset = type == 6500 ? m_set.maximal(type, 8)
                                                : m_set.fresh(type);
            preset->deviceItem()->child(QStringLiteral("name"))->setValue(text);
            // A preset is expected for each text, also the one with U+0001, which the row "control
            // character" expects to be refused when it stands raw in a document. So these rows
            // depend on how the writer puts it out.
            QTest::addRow("text %d, %s", n, qPrintable(m_set.typeNames.value(type)))
                << PresetXmlWriter::writeToArray(*preset) << 1;
        }
        ++n;
    }

    for (const char *fixture : {"golden-edited.xml", "golden-routing.xml"})
        QTest::addRow("fixture %s", fixture) << readAll(fixturePath(fixture)) << 1;
    const QDir corpus(QStringLiteral(SORVANE_SOURCE_DIR "/fuzz/corpus/presetxml"));
    const QStringList corpusFiles = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong path gives an empty list, and without this check the corpus rows would simply
    // vanish.
    QVERIFY(!corpusFiles.isEmpty());
    for (const QString &file : corpusFiles) {
        const QByteArray document = readAll(corpus.filePath(file));
        // Seeds read; of the past faults some read, some do not.
        QTest::addRow("corpus %s", qPrintable(file)) << document << (file.startsWith(QLatin1String("seed")) ? 1 : -1);
    }

    const QByteArray start = declaration + "<configuration preset-type-id=\"42\">\n";
    const QByteArray end = "\n</configuration>\n";
    // The flag becomes an int because QtTest checks the type of each value in a row against its
    // column.
    const auto row = [&](const char *name, const QByteArray &body, bool readable) {
        QTest::newRow(name) << start + body + end << int(readable);
    };
    // The two character references are decimal 49 and hexadecimal 32, the digits 1 and 2, so the
    // gain's text is "12".
    row("entities", "<device><name>a&amp;b&lt;&gt;&quot;&apos;</name><gain>&#49;&#x32;</gain></device>", true);
    // XML predefines just five entities; others, such as this one from HTML, need a declaration.
    row("unknown entity", "<device><name>&nbsp;</name></device>", false);
    row("carriage returns", "<device>\r\n<name>\r\nx\r\n</name></device>", true);
    row("non-ASCII text", "<device><name>Sa\xc3\xa4l \xe2\x82\xac</name></device>", true);
    // 0xE4 opens a sequence of three bytes in UTF-8, and the "l" after it cannot continue one.
    row("invalid UTF-8", "<device><name>Sa\xe4l</name></device>", false);
    // These two bytes would decode to 0x3C, "<", in a longer form than needed, which UTF-8
    // forbids.
    row("overlong UTF-8", "<device><name>\xc0\xbc</name></device>", false);
    // XML 1.0 excludes 0x01 from its characters but allows 0x7F, hence the opposite flags here and
    // in the next row.
    row("control character", "<device><name>a\x01</name></device>", false);
    row("delete character", "<device><name>a\x7f</name></device>", true);
    row("CDATA", "<device><name><![CDATA[x<y]]></name><gain><![CDATA[ 2 ]]></gain></device>", true);
    row("comment and instruction", "<device><!-- c --><?pi x?><gain>3</gain></device>", true);
    row("attribute", "<device><gain unit=\"dB\">3</gain></device>", true);
    row("namespace prefix", "<device><a:gain>3</a:gain></device>", false);
    // Text may not contain the sequence "]]>"; the next row has its parts, ">", "]>" and "]]",
    // which are allowed.
    row("end of CDATA in text", "<device><name>a]]>b</name></device>", false);
    row("greater-than in text", "<device><name>a>b]>c]]</name></device>", true);
    row("leaf with child elements", "<device><gain>1<x>2</x>3</gain><name>a\n <x>b</x>\n <y/>\n c\n</name></device>",
        true);
    row("entities around a child element", "<device><name>&lt;<x/>&gt; a&amp;b</name></device>", true);
    // The gain of 5 inside the unknown element comes before the device's own 4, so passing over
    // the tag but not its content would show.
    row("unknown elements", "<device><legacy><gain>5</gain><x/></legacy><gain>4</gain></device>", true);
    row("text beside elements", "<device>loose<gain>4</gain>text</device>", true);
    row("blanks in tags", "<device ><output ><mute /><fir/></output ></device >", true);
    row("mismatched end tag", "<device><name>x</nam></device>", false);
    row("unclosed element", "<device><name>x</device>", false);
    row("bad name", "<device><1gain>3</1gain></device>", false);
    row("two devices", "<device/><device/>", false);
    row("output where the device belongs", "<output/>", false);
    row("more inputs than allowed", "<device><input/><input/><input/></device>", false);
    row("tag in the wrong place", "<device><output><inputtype>Off</inputtype></output></device>", false);
    row("value the description rejects", "<device><input><inputtype>Bogus</inputtype></input></device>", false);
    // Enum texts have to match in letter case too.
    row("value in other letter case", "<device><input><inputtype>analog2</inputtype></input></device>", false);
    row("void leaf with text", "<device><output><marker>x</marker></output></device>", true);
    // Elements against the order of their rules, and those of one tag
    // interleaved with others: the n-th goes to the n-th such child.
    QTest::newRow("elements against rule order")
        << start + "<device><output><marker/><mute>1</mute></output><name>n</name><gain>3</gain></device>" + end << 1;
    // In document order the outputs get mute 1, mute 0, nothing and mute 1, and the inputs get
    // gain 2 and gain 4.
    QTest::newRow("same tags interleaved")
        << start + "<device><output><mute>1</mute></output><input><gain>2</gain></input><output><mute>0</mute>"
                   "</output><input><gain>4</gain></input><output/><output><mute>1</mute></output></device>" + end
        << 1;
    // The first connection is complete and has an unknown element besides, the second names input
    // 9 and output 0, the third is empty. A preset is expected all the same; what became of each
    // connection is compared through the routing and log lines.
    QTest::newRow("routing connections")
        << declaration + "<configuration preset-type-id=\"7\"><device><output/><output/></device>"
               "<routing-connection><routing-input>1</routing-input><routing-output>2</routing-output>"
               "<routing-gain>0.5</routing-gain><routing-delay>1e-3</routing-delay>"
               "<routing-active>1</routing-active><routing-exclude>0</routing-exclude><extra/></routing-connection>"
               "<routing-connection><routing-input>9</routing-input><routing-output>0</routing-output>"
               "</routing-connection><routing-connection/></configuration>"
        << 1;
    QTest::newRow("text after the document element") << start + "<device/>" + end + "trailing <garbage" << 1;
    // Unlike the garbage in the row before, bytes that are not UTF-8 refuse the document even
    // behind its end, so a reader may not stop checking at the closing tag.
    QTest::newRow("invalid UTF-8 after the document element")
        << start + "<device/>" + end + "\xc0\xc0<garbage" << 0;
    QTest::newRow("type id with leading zeros")
        << declaration + "<configuration preset-type-id=\"0042\"><device/></configuration>" << 1;
    // As long as 2147483647, the largest int, though the value is just 42: the number of digits
    // alone must not decide.
    QTest::newRow("type id of ten digits")
        << declaration + "<configuration preset-type-id=\"0000000042\"><device/></configuration>" << 1;
    QTest::newRow("empty document element") << declaration + "<configuration preset-type-id=\"42\"/>" << 0;
    QTest::newRow("second attribute")
        << declaration + "<configuration preset-type-id=\"42\" x=\"1\"><device/></configuration>" << 1;
    // 43 is not among the types loaded in initTestCase.
    QTest::newRow("unknown type id") << declaration + "<configuration preset-type-id=\"43\"><device/></configuration>"
                                     << 0;
    QTest::newRow("no declaration") << QByteArray("<configuration preset-type-id=\"42\"><device/></configuration>")
                                    << 1;
    QTest::newRow("subtree document")
        << declaration + "<subtree preset-type-id=\"42\"><device><name>x</name></device></subtree>" << 1;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("declaration only") << declaration << 0;

    // Encodings other than the UTF-8 the writer writes.
    const QByteArray body = "<configuration preset-type-id=\"42\"><device><name>Saal \xc3\xa4</name></device>"
                            "</configuration>\n";
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + declaration + body << 1;
    // Going through QString turns the two bytes C3 A4 into the single Latin-1 byte E4. The next
    // row puts the same bytes under a UTF-8 declaration, where E4 followed by "<" is invalid.
    QTest::newRow("Latin-1 declared")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
               + QTextCodec::codecForName("ISO-8859-1")->fromUnicode(QString::fromUtf8(body))
        << 1;
    QTest::newRow("Latin-1 bytes declared as UTF-8")
        << declaration + QTextCodec::codecForName("ISO-8859-1")->fromUnicode(QString::fromUtf8(body)) << 0;
    const QString utf16Text = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body);
    // The UTF-16 codec writes the byte order mark.
    QTest::newRow("UTF-16 with byte order mark") << QTextCodec::codecForName("UTF-16")->fromUnicode(utf16Text) << 1;
    QTest::newRow("UTF-16 declared, UTF-8 bytes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + body << 0;
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"X-NONE\"?>\n") + body << 0;
}

void TestPresetXmlReader::readsLikeReference()
{
    QFETCH(QByteArray, document);
    QFETCH(int, readable);
    bool read = false;
    compareReaders(document, &read);
    // A failed QCOMPARE in compareReaders returns from that function only, so the failure has to
    // be asked for here, before read is used. Rows with -1 end here too.
    if (QTest::currentTestFailed() || readable < 0)
        return;
    QCOMPARE(read, readable == 1);
}

// Value texts in every kind of leaf and routing number: the number forms the
// writer gives, the forms only the document reader's conversions know, and
// numbers at the edges of their types.
void TestPresetXmlReader::valueTextsReadLikeReference_data()
{
    // There is no column for readability, as the same text can be fine in one place and refused in
    // another; only the agreement of the readers counts.
    QTest::addColumn<QByteArray>("document");

    // Many texts sit on either side of a limit. 2147483647 fits an int and 2147483648 does not;
    // 1.7976931348623157e308 is the largest double and the next text overflows; as floats,
    // 3.4028235e38 rounds to the largest and 3.4028236e38 to infinity, 1e-45 to the smallest above
    // zero and 7e-46 to zero. Entities are pasted in as they stand, so "&#49;" reaches the
    // conversion as "1".
    const QByteArray texts[] = {
        "12", "  12 ", "\n\t-7\n", "+5", "-0", "007", "+-1", "--1", "1 2", "", "   ", "x", "12x", "1,5",
        "2147483647", "-2147483648", "2147483648", "-2147483649", "999999999", "1000000000", "0000000000012",
        "1.5", "-0.0", "0.1", "0.30000000000000004", "1e3", "1E3", "1e+03", "1e-5", ".5", "5.", "1.e3", "1e", "1e+",
        "-", "+1.5", "1.5e0009", "inf", "-inf", "INF", "nan", "NaN", "infinity", "1e308", "1.7976931348623157e308",
        "1.7976931348623159e308", "1e400", "-1e400", "2.2250738585072014e-308", "2.2250738585072011e-308",
        "4.9e-324", "1e-400", "0e400", "0.000e-999", "123456789012345678901234567890",
        "0.1000000000000000055511151231257827021181583404541015625", "0x10", "1_000", "1.5 ", "true", "false",
        "TRUE", " true ", "untrue", "true false", "tru e", "&#49;", "&amp;", "1&lt;2", "3.4028235e38", "3.4028236e38",
        "1e-45", "7e-46", "1.17549435e-38", "-1.000000000e+00 2.5e-01\t+3 -0",
        "1.000000000e+00 2.000000000e+00 x", "+ 1", "1e5 2e5 3e5 ", "Analog2", "analog2", " Analog2 ", "Off",
        "Bogus", "Saal", "\xc3\xa4"};
    struct Place
    {
        const char *name;
        int typeId;
        const char *before;
        const char *after;
    };
    // before and after have to close each other's tags, so that only the text between them decides
    // how the document reads.
    const Place places[] = {
        {"int", 42, "<device><output><delay>", "</delay></output></device>"},
        {"double", 42, "<device><gain>", "</gain></device>"},
        {"bool", 42, "<device><output><mute>", "</mute></output></device>"},
        {"taps", 42, "<device><output><fir>", "</fir></output></device>"},
        {"enum", 42, "<device><input><inputtype>", "</inputtype></input></device>"},
        {"text", 42, "<device><name>", "</name></device>"},
        {"routing number", 7,
         "<device><output/></device><routing-connection><routing-input>1</routing-input><routing-output>",
         "</routing-output></routing-connection>"},
        {"routing gain", 7,
         "<device/><routing-connection><routing-input>1</routing-input><routing-output>1</routing-output>"
         "<routing-gain>",
         "</routing-gain></routing-connection>"},
    };
    for (const Place &place : places) {
        // Starts again for each place, so one number means the same text everywhere; 0 is "12".
        int n = 0;
        for (const QByteArray &text : texts) {
            // For the row's name only, to keep it on one line; the document gets the text
            // unchanged.
            QByteArray shown = text;
            shown.replace('\n', "\\n").replace('\t', "\\t");
            QTest::addRow("%s %d \"%s\"", place.name, n++, shown.constData())
                << declaration + "<configuration preset-type-id=\"" + QByteArray::number(place.typeId) + "\">\n"
                       + place.before + text + place.after + "\n</configuration>\n";
        }
    }
}

void TestPresetXmlReader::valueTextsReadLikeReference()
{
    QFETCH(QByteArray, document);
    compareReaders(document);
}

// Every cut of a written document and random damage to it, read as a buffer
// and as a file: plain or not, broken or not.
void TestPresetXmlReader::cutAndDamagedDocumentsReadLikeReference_data()
{
    QTest::addColumn<QByteArray>("document");

    // A name full of characters that need escaping, so cuts and damage also fall within entities.
    DevicePreset *edited = m_set.fresh(7);
    edited->deviceItem()->child(QStringLiteral("name"))->setValue(QStringLiteral("<Hall & \"B\">"));
    const QByteArray documents[] = {
        written(m_set.maximal(7, 4)),
        readAll(fixturePath("golden-edited.xml")),
        PresetXmlWriter::writeToArray(*edited),
    };
    int n = 0;
    for (const QByteArray &document : documents) {
        // Cuts at every seventh byte, from the empty document up to but without the whole one: 20
        // bytes would give lengths 0, 7 and 14.
        for (int length = 0; length < document.size(); length += 7)
            QTest::addRow("document %d cut at %d", n, length) << document.left(length);
        // The seed is fixed for each document, so every run makes the same damage and a failing
        // row can be repeated.
        QRandomGenerator random(49 + n);
        // Characters that matter to markup, blanks or numbers, and two bytes that are not valid
        // UTF-8 on their own: 0x80 only continues a sequence and 0xC3 only opens one.
        const QByteArray replacements("<>/&;\"' \n\r\tax1-.e+\x80\xc3");
        for (int i = 0; i < 200; ++i) {
            QByteArray damaged = document;
            // Needs a document that is not empty, as the position has to lie below its size. One
            // byte is replaced and the length stays; i in the row's name keeps rows apart when a
            // position is drawn twice.
            const int at = random.bounded(damaged.size());
            damaged[at] = replacements.at(random.bounded(replacements.size()));
            QTest::addRow("document %d damaged at %d (%d)", n, at, i) << damaged;
        }
        ++n;
    }
}

void TestPresetXmlReader::cutAndDamagedDocumentsReadLikeReference()
{
    QFETCH(QByteArray, document);
    compareReaders(document);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because Q_OBJECT stands in a source file and the generated code needs the complete
// class.
QTEST_GUILESS_MAIN(TestPresetXmlReader)
#include "tst_presetxmlreader.moc"
