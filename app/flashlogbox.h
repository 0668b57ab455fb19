#pragma once

#include <QDialog>

#include <functional>

class PresetManager;
class QPlainTextEdit;
class QPushButton;
class QTextCursor;

// Shows the flashing of the working project onto a DSP module without USB
// connector: the tools' output as it comes and a closing line with the
// outcome. While flashing, its one button cancels and the box cannot be
// closed (no close button; Escape and reject() are ignored), since the tool
// would go on writing into the module behind it; afterwards the button
// closes it.
class FlashLogBox : public QDialog
{
    Q_OBJECT

public:
    // The preset manager is not owned and must outlive the box.
    FlashLogBox(PresetManager *presetManager, QWidget *parent = nullptr);

    bool isFlashing() const { return m_flashing; }
    QPlainTextEdit *log() const { return m_log; }
    QPushButton *button() const { return m_button; }

signals:
    void cancelRequested();

public slots:
    // The text as it came, at the end of the log (no line break added).
    void appendToLog(const QString &text);
    // The end of the flashing with the preset manager's finish code: -1 when
    // it could not start or the image could not be built, else the tool's.
    void allowClosing(int exitCode);
    // Starts the flashing, then runs the box modally.
    int exec() override;
    void reject() override;

private:
    void writeAtEnd(const std::function<void(QTextCursor &)> &write);

    PresetManager *m_presetManager;
    QPlainTextEdit *m_log;
    QPushButton *m_button;
    bool m_flashing = true;
};
