#include "flashlogbox.h"

#include "presetmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

FlashLogBox::FlashLogBox(PresetManager *presetManager, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint)
    , m_presetManager(presetManager)
    , m_log(new QPlainTextEdit(this))
    , m_button(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Flashing Device ..."));
    m_log->setObjectName(QStringLiteral("flashLog"));
    m_log->setMinimumSize(470, 250);
    // The log is the tools' record; typing into it would mix with their output.
    m_log->setReadOnly(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_log);
    layout->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, &FlashLogBox::cancelRequested);
    connect(m_presetManager, &PresetManager::logOutputAvailable, this, &FlashLogBox::appendToLog);
    connect(m_presetManager, &PresetManager::flashProjectFinished, this, &FlashLogBox::allowClosing);
    connect(this, &FlashLogBox::cancelRequested, m_presetManager, &PresetManager::cancelFlashing);
}

void FlashLogBox::appendToLog(const QString &text)
{
    writeAtEnd([&text](QTextCursor &end) { end.insertText(text); });
}

void FlashLogBox::writeAtEnd(const std::function<void(QTextCursor &)> &write)
{
    // At the end, not at the view's cursor: a selection the user makes to
    // copy a line must not split the output that arrives meanwhile. A view
    // scrolled to the end follows what arrives; one scrolled back stays.
    QScrollBar *scrollBar = m_log->verticalScrollBar();
    const bool following = scrollBar->value() == scrollBar->maximum();
    QTextCursor end(m_log->document());
    end.movePosition(QTextCursor::End);
    write(end);
    if (following)
        scrollBar->setValue(scrollBar->maximum());
}

void FlashLogBox::allowClosing(int exitCode)
{
    qDebug() << "Flash finished:" << Qt::hex << exitCode;
    QString line;
    if (exitCode == -1) {
        line = tr("<b>Failed to flash device.");
    } else if (exitCode == 0) {
        line = tr("<b>Flash finished successfully.</b>");
    } else {
        // Blanks that the rich text keeps, so that the code stands right-aligned.
        const QString code =
            QStringLiteral("%1").arg(exitCode, 8, 16, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
        line = tr("<b>Flash exited with error code %1.</b><br/><p>NOTE: This dialogue is used for flashing DSP "
                  "modules <i>without built-in USB connector</i>. To upload a project onto a device <i>with "
                  "built-in USB connector</i>, please use the option <b>Upload Designer Project</b> in the Device "
                  "Menu inside the %2 Manager window.</p>")
                   .arg(code, QCoreApplication::applicationName().toHtmlEscaped());
    }
    // On the line after the log's last, which ends in a line break when the
    // tool ended its output with one, and without when it was killed
    // mid-line.
    writeAtEnd([&line](QTextCursor &end) {
        if (!end.block().text().isEmpty())
            end.insertBlock();
        end.insertHtml(line);
    });

    m_flashing = false;
    disconnect(m_button, nullptr, this, nullptr);
    connect(m_button, &QPushButton::clicked, this, &QDialog::close);
    m_button->setText(tr("Close"));
}

int FlashLogBox::exec()
{
    m_presetManager->flashProject();
    return QDialog::exec();
}

void FlashLogBox::reject()
{
    if (m_flashing)
        return;
    QDialog::reject();
}
