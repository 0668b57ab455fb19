#pragma once

#include "prompter.h"
#include "uploadasker.h"

// The project upload's questions and errors as boxes of the prompt layer, so
// that the manager window's uploads speak through Prompter like every other
// box of the window (and tests answer them from a script). Stateless; GUI
// thread only.
class PrompterUploadAsker : public AbstractUploadAsker
{
public:
    // The box an upload message becomes: OK alone, or the accept button
    // (index 0) beside Cancel.
    static PromptMessage promptMessage(const UploadMessage &message);

    bool ask(QWidget *parent, const UploadMessage &message) override;
};
