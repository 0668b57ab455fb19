/*
 * Translates upload messages into prompts, shows them through the current Prompter and reduces the
 * answer to yes or no.
 */
#include "prompteruploadasker.h"

PromptMessage PrompterUploadAsker::promptMessage(const UploadMessage &message)
{
    PromptMessage prompt;
    prompt.icon = message.icon;
    prompt.title = message.title;
    prompt.text = message.text;
    prompt.textFormat = message.format;
    if (message.acceptButton.isEmpty()) {
        prompt.buttons = {PromptButton::standard(QMessageBox::Ok)};
    } else {
        prompt.buttons = {PromptButton::custom(message.acceptButton, QMessageBox::AcceptRole),
                          PromptButton::standard(QMessageBox::Cancel)};
    }
    return prompt;
}

bool PrompterUploadAsker::ask(QWidget *parent, const UploadMessage &message)
{
    // Index 0 is the accept button, or the lone OK, so confirming a plain notice also gives true.
    return Prompter::current().ask(parent, promptMessage(message)) == 0;
}
