#include "prompter.h"

#include "widgetprompter.h"

PromptButton PromptButton::standard(QMessageBox::StandardButton button, const QString &relabel)
{
    PromptButton result;
    result.standardButton = button;
    result.text = relabel;
    return result;
}

PromptButton PromptButton::custom(const QString &text, QMessageBox::ButtonRole role)
{
    PromptButton result;
    result.text = text;
    result.role = role;
    return result;
}

PromptMessage PromptMessage::withButtons(QMessageBox::Icon icon, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton)
{
    PromptMessage message;
    message.icon = icon;
    message.title = title;
    message.text = text;
    // Ascending enum order, the order in which QMessageBox adds a set of buttons.
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.testFlag(QMessageBox::StandardButton(bit)))
            message.buttons.append(PromptButton::standard(QMessageBox::StandardButton(bit)));
    }
    message.defaultButton = message.indexOf(defaultButton);
    return message;
}

int PromptMessage::indexOf(QMessageBox::StandardButton button) const
{
    if (button == QMessageBox::NoButton)
        return -1;
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i).standardButton == button)
            return i;
    }
    return -1;
}

Prompter::~Prompter() = default;

QMessageBox::StandardButton Prompter::critical(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent, PromptMessage::withButtons(QMessageBox::Critical, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::warning(QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent, PromptMessage::withButtons(QMessageBox::Warning, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::information(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent,
                       PromptMessage::withButtons(QMessageBox::Information, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::question(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return askStandard(parent, PromptMessage::withButtons(QMessageBox::Question, title, text, buttons, defaultButton));
}

QMessageBox::StandardButton Prompter::askStandard(QWidget *parent, const PromptMessage &message)
{
    const int pressed = ask(parent, message);
    if (pressed < 0 || pressed >= message.buttons.size())
        return QMessageBox::NoButton;
    return message.buttons.at(pressed).standardButton;
}

namespace {

Prompter *installedPrompter = nullptr;

} // namespace

Prompter &Prompter::current()
{
    static WidgetPrompter widgetPrompter;
    return installedPrompter ? *installedPrompter : widgetPrompter;
}

Prompter *Prompter::install(Prompter *prompter)
{
    Prompter *previous = installedPrompter;
    installedPrompter = prompter;
    return previous;
}
