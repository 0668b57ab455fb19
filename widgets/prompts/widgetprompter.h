#pragma once

#include "prompter.h"

// The program's prompter: a QMessageBox built from the message, and the
// toolkit's file dialogs.
class WidgetPrompter : public Prompter
{
public:
    int ask(QWidget *parent, const PromptMessage &message) override;
    QString openFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &directory,
                         const QString &filter) override;
};
