#include "abstractpresetpreprocessor.h"

AbstractPresetPreprocessor::~AbstractPresetPreprocessor() = default;
