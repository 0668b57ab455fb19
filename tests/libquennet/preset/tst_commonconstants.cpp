/*
 * Checks the constants and name table used by the preset code, and the two texts that a user can
 * replace through settings. initTestCase moves the user's configuration into a temporary folder
 * and stores one value for each text, which has to happen before cipherKeyText() or
 * dddSignatureConstant() is first called, since both keep what they read first. The data-driven
 * settings tests go through the read functions with an INI file of their own, so they do not
 * depend on those kept values.
 */
#include "commonconstants.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestCommonConstants : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void hardwareInputNamesCoverEveryInput();
    void hardwareInputNames_data();
    void hardwareInputNames();

    void projectFileSuffixStripsToProjectName();
    void blockDataMarkerBytes();

    void cipherKeyTextFromSettings_data();
    void cipherKeyTextFromSettings();
    void cipherKeyTextReadFromUserSettings();
    void dddSignatureConstantFromSettings_data();
    void dddSignatureConstantFromSettings();
    void dddSignatureConstantReadFromUserSettings();

private:
    QTemporaryDir m_configHome;
};

void TestCommonConstants::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    // Keeps the user's own settings out of reach: QSettings looks here for the
    // user's INI files once it is first used.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TELV"),
                       QStringLiteral("Sorvane"));
    // Proves that the redirection took effect before anything is written. On failure the macro
    // returns from the function, so the writes below cannot land in the real user settings.
    QVERIFY(settings.fileName().startsWith(m_configHome.path()));
    // Both values differ from the built-in defaults, so the tests of the user settings can tell a
    // stored value from a fallback.
    settings.setValue(QLatin1String(cipherKeySettingsKey), QStringLiteral("Zz9Yy8Xx7Ww6Vv5U"));
    settings.setValue(QLatin1String(dddSignatureConstantSettingsKey), QStringLiteral("Own-Constant_0123456"));
}

void TestCommonConstants::hardwareInputNamesCoverEveryInput()
{
    QCOMPARE(Orv::hardwareInputNames.size(), 26);
    // Walks the table in its own order and expects the keys 0, 1, 2 and so on. Together with the
    // size of 26 this means the keys run from 0 to 25 without a gap.
    int expectedKey = 0;
    for (auto it = Orv::hardwareInputNames.cbegin(); it != Orv::hardwareInputNames.cend(); ++it) {
        QCOMPARE(static_cast<int>(it.key()), expectedKey++);
        QVERIFY(!it.value().isEmpty());
    }
}

void TestCommonConstants::hardwareInputNames_data()
{
    // The input is a plain int so that rows can also hold numbers outside the enumeration, such as
    // -1 and 26.
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("name");

    QTest::newRow("first device setting") << 0 << "Device Setting 1";
    QTest::newRow("device setting sum") << 2 << "Device Setting 1+2";
    QTest::newRow("analog sum") << 5 << "Analog 1+2";
    QTest::newRow("analog drc") << 6 << "Analog DRC";
    QTest::newRow("aes sum") << 9 << "AES 1+2";
    QTest::newRow("ultimo shows as Dante") << 10 << "Dante 1";
    QTest::newRow("dante 3+4") << 15 << "Dante 3+4";
    // "Off" stands between the two groups of inputs, so the numbering of the second group starts
    // at 17 rather than 16.
    QTest::newRow("off in the middle") << 16 << "Off";
    QTest::newRow("third device setting after off") << 17 << "Device Setting 3";
    QTest::newRow("analog 3+4") << 22 << "Analog 3+4";
    QTest::newRow("last") << 25 << "AES 3+4";
    QTest::newRow("below range") << -1 << QString();
    QTest::newRow("above range") << 26 << QString();
}

void TestCommonConstants::hardwareInputNames()
{
    QFETCH(int, input);
    QFETCH(QString, name);
    // value() answers an unknown key with an empty string, which is what the two out-of-range rows
    // expect.
    QCOMPARE(Orv::hardwareInputNames.value(static_cast<Orv::HardwareInput>(input)), name);
}

void TestCommonConstants::projectFileSuffixStripsToProjectName()
{
    QVERIFY(projectFileSuffix.startsWith(QLatin1Char('.')));
    const QString fileName = QStringLiteral("a") + projectFileSuffix;
    QCOMPARE(fileName, QStringLiteral("a.orvp"));
    // The dot belongs to the suffix, so taking its size off the end leaves the bare name: "a.orvp"
    // has six characters, minus five gives "a".
    QCOMPARE(fileName.chopped(projectFileSuffix.size()), QStringLiteral("a"));
}

void TestCommonConstants::blockDataMarkerBytes()
{
    QCOMPARE(blockDataMarker.size(), 7);
    // The length is given explicitly, so the comparison covers exactly seven bytes and not
    // whatever a terminator would delimit.
    QCOMPARE(blockDataMarker, QByteArray("\xDE\xAD\xBA\xBE\x08\x15\xFF", 7));
}

void TestCommonConstants::cipherKeyTextFromSettings_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: not set
    QTest::addColumn<QByteArray>("keyText");

    QTest::newRow("not set: built-in default") << QVariant() << QByteArray("Hq2Wn8Rt5Zk1Mv7P");
    // A key that is present but holds an empty text counts as not set.
    QTest::newRow("empty: built-in default") << QVariant(QString()) << QByteArray("Hq2Wn8Rt5Zk1Mv7P");
    QTest::newRow("set") << QVariant(QStringLiteral("Ab3De6Gh9Jk2Mn5P")) << QByteArray("Ab3De6Gh9Jk2Mn5P");
}

void TestCommonConstants::cipherKeyTextFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, keyText);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("keys.ini")), QSettings::IniFormat);
    // For the invalid variant nothing is written, which leaves the key absent instead of storing
    // an empty value.
    if (stored.isValid())
        settings.setValue(QLatin1String(cipherKeySettingsKey), stored);
    settings.sync();
    // The value is read through a second QSettings object on the same path, after sync() has
    // written out the first one.
    QSettings reread(dir.filePath(QStringLiteral("keys.ini")), QSettings::IniFormat);
    QCOMPARE(readCipherKeyText(reread), keyText);
}

void TestCommonConstants::cipherKeyTextReadFromUserSettings()
{
    QCOMPARE(cipherKeyText(), QByteArray("Zz9Yy8Xx7Ww6Vv5U"));

    // Read once: a later change of the settings does not switch keys under the
    // presets that are open.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TELV"),
                       QStringLiteral("Sorvane"));
    settings.setValue(QLatin1String(cipherKeySettingsKey), QStringLiteral("Other9Key8Text7X"));
    // The new text is stored for certain here, so the next comparison can only pass because the
    // function kept its first result.
    settings.sync();
    QCOMPARE(cipherKeyText(), QByteArray("Zz9Yy8Xx7Ww6Vv5U"));
}

void TestCommonConstants::dddSignatureConstantFromSettings_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: not set
    QTest::addColumn<QByteArray>("constant");
    // True where a stored text is refused; a missing or empty one falls back silently.
    QTest::addColumn<bool>("warned");

    const QByteArray builtIn("Rk4!Tz8#Wm2@Hq6$Vn9%");
    QTest::newRow("not set: built-in default") << QVariant() << builtIn << false;
    QTest::newRow("empty: built-in default") << QVariant(QString()) << builtIn << false;
    // Exactly 20 printable ASCII characters, mostly punctuation; the doubled backslash is a single
    // character.
    QTest::newRow("set") << QVariant(QStringLiteral("a~b}c|d{e`f_g^h]i[j\\")) << QByteArray("a~b}c|d{e`f_g^h]i[j\\") << false;
    // This text and the three refused ones below begin with the same ten characters, which the
    // test looks for in the warning.
    QTest::newRow("19 characters") << QVariant(QStringLiteral("abcdefghij123456789")) << builtIn << true;
    QTest::newRow("21 characters") << QVariant(QStringLiteral("abcdefghij12345678901")) << builtIn << true;
    // The length is right (10 + 1 + 9 = 20), so only the blank can cause the refusal.
    QTest::newRow("a blank") << QVariant(QStringLiteral("abcdefghij 123456789")) << builtIn << true;
    // This has 19 characters but 20 bytes in UTF-8, so a check of the encoded length alone would
    // let it through.
    QTest::newRow("not ASCII") << QVariant(QStringLiteral("abcdefghij12345678\u00e9")) << builtIn << true;
}

void TestCommonConstants::dddSignatureConstantFromSettings()
{
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, constant);
    QFETCH(bool, warned);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("keys.ini")), QSettings::IniFormat);
    if (stored.isValid())
        settings.setValue(QLatin1String(dddSignatureConstantSettingsKey), stored);
    settings.sync();
    QSettings reread(dir.filePath(QStringLiteral("keys.ini")), QSettings::IniFormat);

    // A message handler is a plain function pointer, so the lambda cannot capture anything and
    // needs a static list. The list outlives a row and is cleared for the next one.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings.append(text);
        });
    const QByteArray read = readDddSignatureConstant(reread);
    // The previous handler goes back before the checks, because a failing check returns from the
    // function and would leave the lambda installed for later tests.
    qInstallMessageHandler(previous);

    QCOMPARE(read, constant);
    // Holds for the fallback rows too: whatever is stored, the caller gets 20 bytes.
    QCOMPARE(read.size(), 20);
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    // The refused value never reaches the log.
    if (warned)
        QVERIFY(!warnings.first().contains(stored.toString().left(10)));
}

void TestCommonConstants::dddSignatureConstantReadFromUserSettings()
{
    // Expects the text stored by initTestCase, which has the required 20 characters and is
    // therefore accepted.
    QCOMPARE(dddSignatureConstant(), QByteArray("Own-Constant_0123456"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TELV"),
                       QStringLiteral("Sorvane"));
    // The replacement is itself a valid 20-character text, so a refusal cannot be the reason why
    // the old constant stays.
    settings.setValue(QLatin1String(dddSignatureConstantSettingsKey), QStringLiteral("Other-Constant-98765"));
    settings.sync();
    QCOMPARE(dddSignatureConstant(), QByteArray("Own-Constant_0123456"));
}

QTEST_GUILESS_MAIN(TestCommonConstants)
#include "tst_commonconstants.moc"
