#pragma once

#include "prompter.h"

// The program's prompter: a QMessageBox built from the message, and the
// toolkit's file dialogs (the save dialog without its own overwrite
// question, which Prompter::saveFileName asks about the final name), both
// started at Prompter::dialogStart of the place the caller gave.
class WidgetPrompter : public Prompter
{
public:
    int ask(QWidget *parent, const PromptMessage &message) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;

protected:
    QString chooseSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                               const QString &filter, QString *selectedFilter, QString *shownFolder) override;
};
