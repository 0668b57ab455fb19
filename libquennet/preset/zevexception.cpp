/*
 * Builds the error texts of the program's exceptions. Each subclass only formats its message and
 * passes it up to ZevException, which stores it; what(), raise() and clone() are implemented there
 * once for all of them.
 */
#include "zevexception.h"

// Converted here rather than in what(), which is noexcept and returns a pointer that needs storage
// living as long as the exception.
ZevException::ZevException(const QString &message)
    : m_message(message.toUtf8())
{
}

ZevException::~ZevException() = default;

const char *ZevException::what() const noexcept
{
    return m_message.constData();
}

// The thrown copy has the static type ZevException, so a handler for a subclass does not catch it.
void ZevException::raise() const
{
    throw ZevException(*this);
}

// The copy is allocated with new and belongs to the caller.
ZevException *ZevException::clone() const
{
    return new ZevException(*this);
}

TreeItemError::TreeItemError(const QString &message)
    : ZevException(message)
{
}

// The strings go into one arg() call, which fills the placeholders in a single pass, so a "%1"
// inside the value stays as it is. A value without a text form shows as empty, and the type name
// still tells what it was.
IllegalItemData::IllegalItemData(const QVariant &value, const QString &xmlTag)
    : TreeItemError(QStringLiteral("Illega data %1 (%2) for item of tag %3.")
                        .arg(value.toString(), QString::fromLatin1(value.typeName()), xmlTag))
{
}

ChildNotFoundError::ChildNotFoundError(const QString &itemName, const QString &childTag)
    : TreeItemError(QStringLiteral("ChildNotFoundError: %1 has not enough children named %2")
                        .arg(itemName, childTag))
{
}

FailedChildCreationError::FailedChildCreationError(const QString &itemName,
                                                   const QString &childTag,
                                                   const QString &reason)
    : TreeItemError(QStringLiteral("FailedChildCreationError: %1 could not create %2: %3")
                        .arg(itemName, childTag, reason))
{
}

PresetSaveFailed::PresetSaveFailed(const QString &filePath)
    : ZevException(QStringLiteral("Failed to save preset \"%1\".").arg(filePath))
{
}

IllegalPresetName::IllegalPresetName(const QString &name, const QString &reason)
    : ZevException(QStringLiteral("Illegal preset name \"%1\": %2").arg(name, reason))
{
}

TreeImportFailure::TreeImportFailure(const QString &message)
    : ZevException(message)
{
}

IllegalDeviceName::IllegalDeviceName(const QString &name)
    : ZevException(QStringLiteral("Illegal device name \"%1\".").arg(name))
{
}

ExtensionReplaceFailed::ExtensionReplaceFailed(const QString &what)
    : ZevException(QStringLiteral("Failed to replace extions: %1.").arg(what))
{
}

PresetIncompatible::PresetIncompatible(const QString &message)
    : ZevException(message)
{
}
