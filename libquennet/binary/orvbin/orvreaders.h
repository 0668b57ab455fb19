#pragma once

#include <QtGlobal>

class FileBlock;
class PresetDescription;
class QString;
class TreeItem;

namespace OrvBin {

class InputBlock;
class OutputBlock;
struct tCrossoverFir;

// Readers of the ORV records. Every element that the item's description has
// is set; elements the description lacks (as in WMBR presets) are passed
// over. Tree errors and TreeImportFailure pass to the caller.
void readOrvInput(TreeItem *input, const InputBlock &record, const FileBlock &header);
void readOrvOutput(TreeItem *output, const OutputBlock &record, const FileBlock &header,
                   const PresetDescription &description);
void readCrossoverFir(TreeItem *item, const tCrossoverFir *record);

// Sets a child from its binary value, or a flag child, when the item's
// description has that child; otherwise nothing happens.
void readChild(TreeItem *item, const QString &tag, qint32 binary);
void readFlag(TreeItem *item, const QString &tag, bool on);

// Rejects a count of the image that the description does not allow (reading
// must not address elements that do not exist), and a tree that did not take
// the count the image gives. Both throw TreeImportFailure.
void checkCount(int count, int maximum, const QString &what);
void checkChildren(const TreeItem *device, const QString &tag, int expected);

} // namespace OrvBin
