#pragma once

#include <QByteArray>
#include <QException>
#include <QString>
#include <QVariant>

// Root of the program's own exceptions: a QException carrying a UTF-8
// message. raise() and clone() produce a plain ZevException in every
// subclass, so an exception that crosses from a worker thread through a
// future arrives as ZevException with the same message; within one thread the
// subclasses are caught by their own types.
class ZevException : public QException
{
public:
    explicit ZevException(const QString &message);
    ZevException(const ZevException &other) = default;
    ZevException &operator=(const ZevException &other) = default;
    ~ZevException() override;

    // The message's UTF-8 bytes, zero-terminated, valid while the exception
    // lives.
    const char *what() const noexcept override;
    void raise() const override;
    ZevException *clone() const override;

    QString message() const { return QString::fromUtf8(m_message); }

private:
    QByteArray m_message;
};

// Base of the tree errors; never thrown itself.
class TreeItemError : public ZevException
{
public:
    explicit TreeItemError(const QString &message);
};

// A value that an element description cannot accept.
class IllegalItemData : public TreeItemError
{
public:
    IllegalItemData(const QVariant &value, const QString &xmlTag);
};

// An item has fewer children of a tag than asked for.
class ChildNotFoundError : public TreeItemError
{
public:
    ChildNotFoundError(const QString &itemName, const QString &childTag);
};

// A child could not be created ("Add not allowed." or "Child xml-tag not known.").
class FailedChildCreationError : public TreeItemError
{
public:
    FailedChildCreationError(const QString &itemName, const QString &childTag, const QString &reason);
};

class PresetSaveFailed : public ZevException
{
public:
    explicit PresetSaveFailed(const QString &filePath);
};

class IllegalPresetName : public ZevException
{
public:
    IllegalPresetName(const QString &name, const QString &reason);
};

// A binary preset image could not be turned into a preset tree.
class TreeImportFailure : public ZevException
{
public:
    explicit TreeImportFailure(const QString &message);
};

// A device name that is not 1 to 31 characters long.
class IllegalDeviceName : public ZevException
{
public:
    explicit IllegalDeviceName(const QString &name);
};

// A device-data extension could not be replaced.
class ExtensionReplaceFailed : public ZevException
{
public:
    explicit ExtensionReplaceFailed(const QString &what);
};

// A preset that a device's preset preprocessor cannot split into member presets.
class PresetIncompatible : public ZevException
{
public:
    explicit PresetIncompatible(const QString &message);
};
