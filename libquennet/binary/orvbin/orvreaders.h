#pragma once

class FileBlock;
class PresetDescription;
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

} // namespace OrvBin
