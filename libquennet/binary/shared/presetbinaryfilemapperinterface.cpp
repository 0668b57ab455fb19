#include "presetbinaryfilemapperinterface.h"

PresetBinaryFileMapperInterface::~PresetBinaryFileMapperInterface() = default;
